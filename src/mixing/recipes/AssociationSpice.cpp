/*
 * Reads an element that must hold one distance ranking, keeps it as the core, and hands the seeds
 * to it whenever a song distance is asked for.
 */
#include "mixing/recipes/AssociationSpice.h"

#include "base/Xml.h"
#include "library/Song.h"
#include "library/SongDistance.h"
#include "mixing/recipes/Recipe.h"

namespace Corvanta {

bool AssociationSpice::init(RecipeBook& book, Recipe& recipe, const XmlNode& element) {
  for (const auto& child : element.children) {
    if (!isRuleElement(child->name)) {
      addRecipeError(book, recipe, L"Invalid XML inside association.");
      continue;
    }
    std::unique_ptr<Spice> rule = createSpice(book, recipe, *child);
    if (!rule || rule->asDistanceSpice() == nullptr) {
      addRecipeError(book, recipe, L"Invalid ranking inside association (1).");
      continue;
    }
    if (core) {
      addRecipeError(book, recipe, L"Association rule may not contain multiple rankings.");
      continue;
    }
    // asDistanceSpice was found non-null above, so the released object gets its new owner here.
    core.reset(rule.release()->asDistanceSpice());
  }
  // Errors above don't fail the rule by themselves: one good ranking beside one bad child still
  // returns true.
  if (!core) {
    addRecipeError(book, recipe, L"Association spice contains no core distance.");
    return false;
  }
  return true;
}

std::unique_ptr<SongDistance> AssociationSpice::makeSongDistance(MixEngine* mix, Engine* library,
                                                                 Song* seed, BySongs* generator) {
  // A single seed is treated as a list of one, so the core's multi-seed form answers both.
  return makeMultiSongDistance(mix, library, std::vector<MusicData*>{seed}, generator);
}

std::unique_ptr<SongDistance> AssociationSpice::makeMultiSongDistance(
    MixEngine* mix, Engine* library, const std::vector<MusicData*>& seeds, BySongs* generator) {
  return core ? core->makeMultiSongDistance(mix, library, seeds, generator) : nullptr;
}

}  // namespace Corvanta
