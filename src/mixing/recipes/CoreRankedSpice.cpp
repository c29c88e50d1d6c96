/*
 * Turns a modifier rule into a complete ranking when core is set. enterRanked gives the recipe
 * this object in one of three roles, and the make methods then build a distance with the default
 * ranking and pass it to the matching modify method. The default ranking is created on first use
 * and kept in base_ for later calls. A null at any stage ends the chain with null.
 */
#include "mixing/recipes/CoreRankedSpice.h"

#include <string>
#include <utility>

#include "base/Xml.h"
#include "library/SongDistance.h"
#include "mixing/recipes/Recipe.h"

namespace Corvanta {

void CoreRankedSpice::readCore(const XmlNode& element) {
  const std::string coreText = element.getAttribute("core");
  if (coreText == "on" || coreText == "true") core = true;
}

// The recipe receives a bare pointer to this rule, so the rule must outlive the recipe's use of
// it. Core wins over asFilter: with both set the rule becomes the ranking and is not added to the
// filters.
void CoreRankedSpice::enterRanked(Recipe& recipe, bool asFilter) {
  if (core) {
    recipe.setRanking(this);
  } else if (asFilter) {
    recipe.filters.push_back(this);
  } else {
    recipe.modifiers.push_back(this);
  }
}

DistanceSpice* CoreRankedSpice::ranking() {
  // A null from makeDefaultRanking is not remembered as a result, so the next call tries again.
  if (!base_) base_ = makeDefaultRanking();
  return base_.get();
}

std::unique_ptr<SongDistance> CoreRankedSpice::makeSongDistance(MixEngine* mix, Engine* library,
                                                                Song* seed, BySongs* generator) {
  if (!core) return nullptr;
  DistanceSpice* base = ranking();
  if (base == nullptr) return nullptr;
  auto inner = base->makeSongDistance(mix, library, seed, generator);
  // The null test keeps the modifier from being handed an empty inner distance to wrap.
  return inner ? modifySongDistance(mix, library, seed, std::move(inner)) : nullptr;
}

std::unique_ptr<SongDistance> CoreRankedSpice::makeMultiSongDistance(
    MixEngine* mix, Engine* library, const std::vector<MusicData*>& seeds, BySongs* generator) {
  if (!core) return nullptr;
  DistanceSpice* base = ranking();
  if (base == nullptr) return nullptr;
  auto inner = base->makeMultiSongDistance(mix, library, seeds, generator);
  return inner ? modifyMultiSongDistance(mix, library, seeds, std::move(inner)) : nullptr;
}

std::unique_ptr<ProfileProviderDistance> CoreRankedSpice::makeProfileDistance(
    ProfileMixEngine* mix, Engine* library, ProfileProvider* seed) {
  if (!core) return nullptr;
  DistanceSpice* base = ranking();
  if (base == nullptr) return nullptr;
  auto inner = base->makeProfileDistance(mix, library, seed);
  return inner ? modifyProfileDistance(mix, library, seed, std::move(inner)) : nullptr;
}

std::unique_ptr<ProfileProviderDistance> CoreRankedSpice::makeMultiProfileDistance(
    ProfileMixEngine* mix, Engine* library, const std::vector<ProfileProvider*>& seeds) {
  if (!core) return nullptr;
  DistanceSpice* base = ranking();
  if (base == nullptr) return nullptr;
  auto inner = base->makeMultiProfileDistance(mix, library, seeds);
  return inner ? modifyMultiProfileDistance(mix, library, seeds, std::move(inner)) : nullptr;
}

}  // namespace Corvanta
