/*
 * Declares a ranking whose distance objects, for one seed or many and for songs or profiles, share
 * one number taken from the recipe element, so it puts no candidate ahead of another.
 */
#pragma once

#include <memory>
#include <vector>

#include "filters/Expression.h"
#include "mixing/recipes/FixedDistance.h"
#include "mixing/recipes/Spice.h"

namespace Corvanta {

// The `fixed` ranking: every candidate at the same distance.
class FixedSpice : public DistanceSpice {
 public:
  bool init(RecipeBook& book, Recipe& recipe, const XmlNode& element) override;
  std::unique_ptr<SongDistance> makeSongDistance(MixEngine* mix, Engine* library, Song* seed,
                                                 BySongs* generator) override;
  std::unique_ptr<SongDistance> makeMultiSongDistance(MixEngine* mix, Engine* library,
                                                      const std::vector<MusicData*>& seeds,
                                                      BySongs* generator) override;
  std::unique_ptr<ProfileProviderDistance> makeProfileDistance(ProfileMixEngine* mix,
                                                               Engine* library,
                                                               ProfileProvider* seed) override;
  std::unique_ptr<ProfileProviderDistance> makeMultiProfileDistance(
      ProfileMixEngine* mix, Engine* library, const std::vector<ProfileProvider*>& seeds) override;

  // Copied into each FixedDistance as it is made, so a later change reaches only distances made
  // afterwards. It stays at 1000 unless init finds a non-empty attribute.
  double distance = FixedDistance::kDefaultDistance;
};

}  // namespace Corvanta
