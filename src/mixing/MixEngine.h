#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "mixing/PlaylistLimit.h"

namespace Corvanta {

class BySongs;
class Engine;
class EngineListener;
class EvaluationContext;
class GenreFilter;
class MusicData;
class Profile;
class Recipe;
class Song;
class SongDistance;

// At most this many seeds take part in a multi-seed mix.
extern int maxMixSeeds;
// Candidates this far or farther (or not a number) are dropped.
constexpr double kMaxCandidateDistance = 1.6e10;

// Turns seeds into a playlist: scores the analysed candidates of its source
// libraries (or an explicit candidate list) by their distance to the seeds
// and offers them nearest first to a PlaylistLimit whose rejectors shape
// the result. Made per mix and used once.
class MixEngine {
 public:
  MixEngine();
  MixEngine(int32_t amount, int32_t unit);
  ~MixEngine();
  MixEngine(const MixEngine&) = delete;
  MixEngine& operator=(const MixEngine&) = delete;

  // The first library with a listener gives the engine its listener.
  void addEngine(Engine* library);
  // Stores setupObject; makes the expression context for the first source
  // library with the recipe as parameter source.
  void setRecipeContext(void* setupObject, Recipe* recipe);
  // The context's seed list becomes this one seed.
  void setContextSeed(MusicData* seed);
  int64_t candidateCount() const;
  Song* nextSong();
  // The next analysed song the filter (may be null) accepts.
  Song* nextCandidate(GenreFilter* filter);
  void resetIteration() { sourceIndex = 0, songIndex = 0; }
  // Scores every candidate and offers them nearest first.
  void fillByDistance(GenreFilter* filter, SongDistance* distance, PlaylistLimit& target);

  // The legacy mix: the distance is built here from style, useAngle and the
  // seeds; variety adds a random rejector. Never throws.
  void mix(std::vector<MusicData*>& seeds, GenreFilter* filter, int style, int variety,
           int32_t amount, int32_t unit, bool keepSeeds, int artistWindowAmount,
           int artistWindowUnit, bool useAngle);
  // The recipe mix: the recipe sets up rejectors and supplies the distances.
  // Never throws.
  void mix(Engine* library, std::vector<MusicData*>& seeds, GenreFilter* filter, void* setupObject,
           Recipe* recipe, int32_t amount, int32_t unit, bool keepSeeds, int artistWindowAmount,
           int artistWindowUnit);

  // Offers the seeds found among the entries first (each taken out of the
  // array by moving the last entry into its place); true when any was
  // found.
  static bool offerSeedsFirst(const std::vector<Song*>& seeds, size_t count, PlaylistLimit& limit,
                              std::vector<ScoredSong>& entries);

  void* setupObject = nullptr;  // not owned, not read here
  std::vector<Engine*> sources;
  int32_t sourceIndex = 0;
  int32_t songIndex = 0;
  std::vector<Song*> candidates;
  PlaylistLimit limit;
  std::unique_ptr<EvaluationContext> context;
  EngineListener* listener = nullptr;
  int32_t listenerContext = 0;

 private:
  bool cancelled();
};

// The recipe's distance for one seed's pass of an aggregate mix: a library
// song through the single-seed factory, a catalogue song through the
// several-seed factory with a list of one.
std::unique_ptr<SongDistance> makeRecipePassDistance(Recipe& recipe, MixEngine* mix,
                                                     Engine* library, MusicData* seed,
                                                     BySongs* generator);
// A new distance for one seed: plain below style 1, else weighted by the
// given profile or the seed's own.
std::unique_ptr<SongDistance> makeSeedDistance(MusicData* seed, int style, bool useAngle,
                                               const Profile* profile);
// The library songs among the seeds, in seed order.
std::vector<Song*> seedSongsOf(const std::vector<MusicData*>& seeds);
// More than maxMixSeeds seeds: the first maxMixSeeds swap with random places
// (the caller's list is reordered). Answers how many take part.
size_t pickMixSeeds(std::vector<MusicData*>& seeds);
// Uniform shuffle with the project random source.
void shuffleEntries(ScoredSong* entries, size_t count);
// Appends a pass's accepted entries, as many as the merged array holds.
void appendPass(std::vector<ScoredSong>& merged, size_t capacity, const PlaylistLimit& pass);
// After the per-seed passes: the seeds first when keepSeeds, then the rest
// shuffled, offered to the limit.
void mergePasses(std::vector<ScoredSong>& merged, const std::vector<Song*>& seedSongs,
                 bool keepSeeds, PlaylistLimit& limit);

}  // namespace Corvanta
