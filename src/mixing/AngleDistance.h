#pragma once

#include <memory>
#include <vector>

#include "library/SongDistance.h"

namespace Corvanta {

class MusicData;
class Profile;
class ProfileProvider;
struct MixServices;

// The angle in radians between the 35 values of two profiles: 0 for the
// same direction, kHalfPi (1.5707963268) when either is missing or zero.
// The library reaches it as its profileAngle service.
double computeProfileAngle(const Profile* a, const Profile* b);

// Fills in the library's profileAngle service.
void registerAngleServices(MixServices& services);

// The angle between the analysis values of the seed and a song; kHalfPi
// unless both are analysed.
class SongAngleDistance : public SongDistance {
 public:
  explicit SongAngleDistance(const MusicData* seed) : seed(seed) {}
  double distance(Song* song) override;
  const char* getName() const override { return "SongAngleDistance"; }

  const MusicData* seed;  // not owned
};

// The smallest SongAngleDistance over several seeds; kHalfPi without seeds.
class MultiSongAngleDistance : public SongDistance {
 public:
  explicit MultiSongAngleDistance(std::vector<const MusicData*> seeds) : seeds(std::move(seeds)) {}
  double distance(Song* song) override;
  const char* getName() const override { return "MultiSongAngleDistance"; }

  std::vector<const MusicData*> seeds;  // not owned
};

// The profile angle between the seed's and an item's profiles.
class ProfileAngleDistance : public ProfileProviderDistance {
 public:
  explicit ProfileAngleDistance(ProfileProvider* seed) : seed(seed) {}
  double distance(ProfileProvider* item) override;
  static const char* getName() { return "ProfileAngleDistance"; }

  ProfileProvider* seed;  // not owned
};

// The smallest profile angle to a seed, pushed to kHalfPi when an avoided
// provider is strictly closer.
class MultiProfileAngleDistance : public ProfileProviderDistance {
 public:
  MultiProfileAngleDistance(std::vector<ProfileProvider*> seeds,
                            std::vector<ProfileProvider*> avoid)
      : seedProviders(std::move(seeds)), avoidProviders(std::move(avoid)) {}
  double distance(ProfileProvider* item) override;
  static const char* getName() { return "MultiProfileAngleDistance"; }

  std::vector<ProfileProvider*> seedProviders;   // providers not owned
  std::vector<ProfileProvider*> avoidProviders;  // providers not owned
};

std::unique_ptr<ProfileAngleDistance> makeProfileAngleDistance(ProfileProvider* seed);
std::unique_ptr<MultiProfileAngleDistance> makeMultiProfileAngleDistance(
    const std::vector<ProfileProvider*>& seeds, const std::vector<ProfileProvider*>& avoid);

}  // namespace Corvanta
