#pragma once

#include <string>
#include <vector>

#include "filters/Expression.h"

namespace Corvanta {

class Engine;
class Recipe;
class Song;
class UserPlaylist;

// One control of a recipe as the evaluation context loads it into its
// parameters.
struct RecipeControlValue {
  static constexpr int kCheckbox = 1;
  static constexpr int kSlider = 2;

  int kind = 0;
  std::wstring parameter;
  bool checked = false;  // checkboxes
  double value = 0.0;    // sliders
};

// What the expression language needs of the parts built beside and above it:
// the field nodes and power columns, the user playlists, and the mixing
// layer's word lists and recipes. Each part registers its entries at
// start-up; until then an entry is null and the language does without it
// (noted at each entry).
struct ExpressionHooks {
  // Field nodes. Without them the artist tests of song phrases and the
  // "acoustic" keyword fail the parse.
  ExpressionNode (*makeArtistTypeExpression)() = nullptr;
  ExpressionNode (*makeLookupExpression)(int songField) = nullptr;
  ExpressionNode (*makeAcousticParamExpression)(int index) = nullptr;

  // Power columns, filled from the definitions file. Without them section
  // lines are ignored.
  void (*clearPowerColumns)() = nullptr;
  bool (*addPowerColumn)(const std::string& name, const std::string& expression,
                         int kind) = nullptr;

  // User playlists: whether the playlist's entries are loaded (without
  // looking at its file), loading them, and membership (entries not looked
  // up yet are looked up in the library). Without them no song is in a
  // playlist.
  bool (*playlistIsLoaded)(UserPlaylist* playlist) = nullptr;
  bool (*loadPlaylist)(UserPlaylist* playlist, Engine* library) = nullptr;
  bool (*playlistContainsSong)(UserPlaylist* playlist, Song* song, Engine* library) = nullptr;

  // The number of distinct words of b found among the words of a. Without
  // it, 0.
  int (*countCommonWords)(const std::string& a, const std::string& b,
                          bool skipCommonWords) = nullptr;

  // The controls of a recipe in order. Without it a recipe gives no
  // parameters.
  void (*recipeControls)(Recipe* recipe, std::vector<RecipeControlValue>& out) = nullptr;
};

// Entries left null keep what was registered before. Call at start-up,
// before any parse or evaluation.
void registerExpressionHooks(const ExpressionHooks& hooks);
const ExpressionHooks& expressionHooks();

}  // namespace Corvanta
