#pragma once

#include <memory>
#include <string>
#include <vector>

#include "mixing/recipes/Spice.h"
#include "mixing/recipes/SpiceJar.h"

namespace Corvanta {

// The `angle` ranking: candidates by the angle between their acoustic
// vectors and the seeds'. Takes no attributes.
class AngleSpice : public DistanceSpice {
 public:
  SpiceJar* getJar() override;
  // The nearest seed by the angle of the analysis values.
  std::unique_ptr<SongDistance> makeSongDistance(MixEngine* mix, Engine* library, Song* seed,
                                                 BySongs* generator) override;
  std::unique_ptr<SongDistance> makeMultiSongDistance(MixEngine* mix, Engine* library,
                                                      const std::vector<MusicData*>& seeds,
                                                      BySongs* generator) override;
  // The nearest seed by the angle of the profiles.
  std::unique_ptr<ProfileProviderDistance> makeProfileDistance(ProfileMixEngine* mix,
                                                               Engine* library,
                                                               ProfileProvider* seed) override;
  std::unique_ptr<ProfileProviderDistance> makeMultiProfileDistance(
      ProfileMixEngine* mix, Engine* library, const std::vector<ProfileProvider*>& seeds) override;
};

class AngleJar : public SpiceJar {
 public:
  std::string name() const override { return "angle"; }
  std::unique_ptr<Spice> create() override;
  // Declares nothing beyond the shared attributes.
  XmlElementSpec* addAttributes(XmlElementSpec& shared) override { return &shared; }
};

// The process-wide angle jar.
SpiceJar* getAngleJar();

}  // namespace Corvanta
