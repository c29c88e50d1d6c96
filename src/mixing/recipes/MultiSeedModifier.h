#pragma once

#include <memory>

#include "mixing/recipes/DistanceModifier.h"

namespace Corvanta {

// A modifier for which one seed is a list of one: the single-seed calls go
// to the multi-seed ones.
class MultiSeedModifier : public DistanceModifier {
 public:
  std::unique_ptr<SongDistance> modifySongDistance(MixEngine* mix, Engine* library, Song* seed,
                                                   std::unique_ptr<SongDistance> inner) override;
  std::unique_ptr<ProfileProviderDistance> modifyProfileDistance(
      ProfileMixEngine* mix, Engine* library, ProfileProvider* seed,
      std::unique_ptr<ProfileProviderDistance> inner) override;
};

}  // namespace Corvanta
