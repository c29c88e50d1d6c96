/*
 * Measures how alike songs or profiles are as the angle between their value vectors, where smaller
 * means closer. Missing or unanalysed data yields kHalfPi rather than an error, so the callers
 * need no special case. The classes that take several seeds reduce the same pairwise angles to one
 * minimum.
 */
#include "mixing/AngleDistance.h"

#include <algorithm>

#include "base/Numeric.h"
#include "library/MixServices.h"
#include "library/MusicData.h"
#include "library/Profile.h"
#include "library/Song.h"

namespace Corvanta {

double computeProfileAngle(const Profile* a, const Profile* b) {
  if (a == nullptr || b == nullptr) return kHalfPi;
  return vectorAngle(a->values.data(), b->values.data(), Profile::kValueCount);
}

void registerAngleServices(MixServices& services) { services.profileAngle = computeProfileAngle; }

namespace {

double songAngle(const MusicData* seed, const MusicData* song) {
  // The null tests must come first, since isAnalysed is called through the same pointers.
  if (seed == nullptr || song == nullptr || !seed->isAnalysed() || !song->isAnalysed()) {
    return kHalfPi;
  }
  return vectorAngle(seed->analysis.data(), song->analysis.data(), MusicData::kAnalysisCount);
}

const Profile* profileOf(ProfileProvider* provider) {
  return provider != nullptr ? provider->getProfile() : nullptr;
}

}  // namespace

double SongAngleDistance::distance(Song* song) { return songAngle(seed, song); }

double MultiSongAngleDistance::distance(Song* song) {
  // Starting at kHalfPi gives the answer for an empty seed list and also caps the result there.
  double best = kHalfPi;
  for (const MusicData* s : seeds) best = std::min(best, songAngle(s, song));
  return best;
}

double ProfileAngleDistance::distance(ProfileProvider* item) {
  return computeProfileAngle(profileOf(seed), profileOf(item));
}

double MultiProfileAngleDistance::distance(ProfileProvider* item) {
  // Fetched once, as it is compared with every seed and every avoided provider.
  const Profile* itemProfile = profileOf(item);
  double best = kHalfPi;
  for (ProfileProvider* s : seedProviders) {
    best = std::min(best, computeProfileAngle(profileOf(s), itemProfile));
  }
  for (ProfileProvider* a : avoidProviders) {
    // With a best of 0.4, an avoided provider at 0.3 rejects the item, while one at exactly 0.4
    // does not. An avoided provider without a profile measures kHalfPi, which best never exceeds,
    // so it has no effect.
    if (best > computeProfileAngle(profileOf(a), itemProfile)) return kHalfPi;
  }
  return best;
}

std::unique_ptr<ProfileAngleDistance> makeProfileAngleDistance(ProfileProvider* seed) {
  return std::make_unique<ProfileAngleDistance>(seed);
}

std::unique_ptr<MultiProfileAngleDistance> makeMultiProfileAngleDistance(
    const std::vector<ProfileProvider*>& seeds, const std::vector<ProfileProvider*>& avoid) {
  return std::make_unique<MultiProfileAngleDistance>(seeds, avoid);
}

}  // namespace Corvanta
