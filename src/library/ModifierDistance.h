#pragma once

#include <memory>

#include "library/SongDistance.h"

namespace Corvanta {

// Base of distances that change an inner distance (the mixing engine's
// tweaks). Owns its inner distances.
class ModifierDistance : public SongDistance, public ProfileProviderDistance {
 public:
  explicit ModifierDistance(std::unique_ptr<SongDistance> inner)
      : innerSongDistance(std::move(inner)) {}
  explicit ModifierDistance(std::unique_ptr<ProfileProviderDistance> inner)
      : innerProfileDistance(std::move(inner)) {}

  // Replace one inner distance, deleting the previous one.
  void setSongDistance(std::unique_ptr<SongDistance> inner) {
    innerSongDistance = std::move(inner);
  }
  void setProfileDistance(std::unique_ptr<ProfileProviderDistance> inner) {
    innerProfileDistance = std::move(inner);
  }

  using ProfileProviderDistance::distance;
  using SongDistance::distance;

  std::unique_ptr<SongDistance> innerSongDistance;                // may be null
  std::unique_ptr<ProfileProviderDistance> innerProfileDistance;  // may be null
};

}  // namespace Corvanta
