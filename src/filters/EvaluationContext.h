#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "filters/Expression.h"

namespace Corvanta {

class Artist;
class Engine;
class Genre;
class MusicData;
class PlaylistLimit;
class Recipe;
class Song;

// Bits of EvaluationContext::errors.
constexpr uint32_t kMissingValueError = 1;  // wrong kind of value, or a missing target
constexpr uint32_t kDivisionByZero = 2;     // assigned, not added, by the division node

// What one evaluation task evaluates against: the library, the current song,
// the seeds and the playlist of a mix, named parameters and the error word.
// One context per thread: evaluation writes into it.
class EvaluationContext {
 public:
  // The parameters are loaded from the recipe's controls when one is given.
  EvaluationContext(Engine* engine, Song* song, Recipe* parameterSource = nullptr);
  ~EvaluationContext();
  EvaluationContext(const EvaluationContext&) = delete;
  EvaluationContext& operator=(const EvaluationContext&) = delete;

  // Replaces (and deletes) what the name held.
  void setParam(const std::wstring& name, ExpressionNode value);
  // Checkboxes become 1.0 or 0.0, sliders their value; other controls
  // nothing. Null: nothing.
  void loadParams(Recipe* source);
  // Null when absent.
  const Expression* findParam(const std::wstring& name) const;

  // The seed at seedIndex when it is a library song, else null.
  Song* currentSeed() const;
  // The song that fields read: the current seed in seed mode, else song.
  Song* subject() const { return seedDepth > 0 ? currentSeed() : song; }

  Engine* engine;
  Song* song;
  std::vector<MusicData*> seeds;  // not owned
  PlaylistLimit* list = nullptr;  // not owned; set while the mixer scores candidates
  Genre* genre = nullptr;         // what genre-context expressions speak of
  int seedDepth = 0;              // seed operators around the node being evaluated
  unsigned seedIndex = 0;
  int32_t now = 0;  // 0 until first asked, then fixed for the context's life
  std::map<std::wstring, ExpressionNode> params;
  uint32_t errors = 0;

  // Parameters evaluated inside one another, and what is left of the
  // nested evaluations that one outermost parameter may start: a parameter
  // that refers to itself stops there.
  int paramDepth = 0;
  int paramBudget = 0;
};

// The artist that artist fields read: the sub-artist of the song's artist
// whose service id is the song's custom field 17, else the song's artist.
Artist* specificArtistOf(const Song* song);

}  // namespace Corvanta
