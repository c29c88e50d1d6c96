#pragma once

#include <memory>
#include <vector>

namespace Corvanta {

class Engine;
class MixEngine;
class MusicData;
class ProfileMixEngine;
class ProfileProvider;
class ProfileProviderDistance;
class Song;
class SongDistance;

// A rule that wraps the ranking distance. A modifier answers the inner
// distance itself or a new distance that owns it.
class DistanceModifier {
 public:
  virtual ~DistanceModifier() = default;
  virtual std::unique_ptr<SongDistance> modifySongDistance(MixEngine* mix, Engine* library,
                                                           Song* seed,
                                                           std::unique_ptr<SongDistance> inner) = 0;
  virtual std::unique_ptr<SongDistance> modifyMultiSongDistance(
      MixEngine* mix, Engine* library, const std::vector<MusicData*>& seeds,
      std::unique_ptr<SongDistance> inner) = 0;
  // Defaults answer the inner distance unchanged.
  virtual std::unique_ptr<ProfileProviderDistance> modifyProfileDistance(
      ProfileMixEngine* mix, Engine* library, ProfileProvider* seed,
      std::unique_ptr<ProfileProviderDistance> inner);
  virtual std::unique_ptr<ProfileProviderDistance> modifyMultiProfileDistance(
      ProfileMixEngine* mix, Engine* library, const std::vector<ProfileProvider*>& seeds,
      std::unique_ptr<ProfileProviderDistance> inner);
};

}  // namespace Corvanta
