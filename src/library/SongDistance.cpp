/*
 * Scores how far a song or profile provider lies from one or more references, smaller meaning
 * nearer. The analysis scores all run through weightedDistance, either with the constant table
 * here or with the values of a profile as weights. The classes that hold lists first take the
 * minimum over their seeds and then turn down a candidate that lies nearer to an avoided entry.
 * DistanceWithProfile::computeDistance reads its seed and profile from members, which the
 * multi-seed subclass sets again before each call.
 */
#include "library/SongDistance.h"

#include <algorithm>

#include "base/Log.h"
#include "library/Fingerprint.h"
#include "library/MixServices.h"
#include "library/MusicData.h"
#include "library/Profile.h"
#include "library/Song.h"

namespace Corvanta {

namespace {

constexpr int kWeightedValues = 33;

constexpr double kAnalysisWeights[kWeightedValues] = {
    0.6155, 0.5708, 0.4791, 0.3225, 0.3674, 0.3134, 0.3801, 0.3614, 0.5196, 0.6381, 0.5665,
    0.683,  0.7226, 0.6776, 0.4397, 0.4886, 0.6143, 0.4203, 0.5788, 0.5556, 0.6005, 0.3928,
    0.2577, 0.6888, 0.6579, 0.6644, 0.6962, 0.5278, 0.7118, 0.6121, 0.4777, 0.6962, 0.6981};

// Sum of squared weighted differences over values 0-32, cut short above
// kFarDistance.
template <class Weights>
double weightedDistance(const MusicData& a, const MusicData& b, const Weights& weights) {
  double sum = 0.0;
  for (int i = 0; i < kWeightedValues; ++i) {
    const double d = static_cast<double>(a.analysis[i] - b.analysis[i]) * weights[i];
    sum += d * d;
    // The terms are squares, so the sum can only grow and stopping early never misjudges a near
    // song. A result above kFarDistance is therefore a partial sum: it says that the song is far,
    // not how far.
    if (sum > kFarDistance) return sum;
  }
  return sum;
}

}  // namespace

double songDistance(const MusicData* a, const MusicData* b) {
  return weightedDistance(*a, *b, kAnalysisWeights);
}

double BasicSongDistance::distance(Song* song) { return songDistance(seed, song); }

double BasicProfileDistance::distance(ProfileProvider* provider) {
  const Profile* p = provider->getProfile();
  if (!p) {
    logMessage(-1, "Missing profile in BasicProfileDistance.");
    return kMissingProfileDistance;
  }
  return Profile::distanceSquared(*profile, *p);
}

DistanceWithProfile::DistanceWithProfile(const Profile* profile, int weight, bool useAngle,
                                         const MusicData* seed)
    : weight(weight), useAngle(useAngle), seed(seed), profile(profile) {
  // The product is formed in 64 bits so that a large weight cannot overflow int. Weight 14 gives
  // 14 * 652 / 14 = 652 and a factor of 425104.
  const double scaled = static_cast<double>(static_cast<int64_t>(weight) * 652) / 14.0;
  factor = scaled * scaled;
}

double DistanceWithProfile::distance(Song* song) { return computeDistance(song); }

double DistanceWithProfile::computeDistance(MusicData* song) {
  // Nothing to weight with: as far as a rejected song.
  if (!seed || !profile) return kRejectedDistance;
  const double sum = weightedDistance(*seed, *song, profile->values);
  // A far song stays far whatever its profile adds, so the profile look-up is skipped.
  if (sum > kFarDistance) return sum;
  const Profile* q = song->getProfile();
  double term;
  if (useAngle) {
    term = profileAngle(profile, q) * 13.5;
  } else if (q) {
    term = Profile::distanceSquared(*profile, *q);
  } else {
    // Times factor, 196 cancels the squared 14 of the constructor: the penalty is (weight * 652)
    // squared, 425104 for weight 1.
    term = kMissingProfileTerm;
  }
  return term * factor + sum;
}

double MultiProfileDistance::distance(ProfileProvider* provider) {
  const Profile* p = provider->getProfile();
  // Squared differences are not negative, so -1.0 cannot be mistaken for a distance, but a caller
  // looking for the minimum must test for it first.
  if (!p || seeds.empty()) return -1.0;
  double d = Profile::distanceSquared(*seeds.front(), *p);
  for (size_t i = 1; i < seeds.size(); ++i)
    d = std::min(d, Profile::distanceSquared(*seeds[i], *p));
  for (const Profile* avoided : avoid) {
    // Strictly greater: a provider exactly as near to an avoided profile as to its best seed is
    // kept.
    if (d > Profile::distanceSquared(*p, *avoided)) return -1.0;
  }
  return d;
}

double MultiSongDistance::distance(Song* song) {
  if (seeds.empty()) return kRejectedDistance;
  double d = songDistance(song, seeds.front());
  for (size_t i = 1; i < seeds.size(); ++i) d = std::min(d, songDistance(song, seeds[i]));
  for (const Song* avoided : avoid) {
    if (d > songDistance(song, avoided)) return kRejectedDistance;
  }
  if (excluded.count(song)) return kRejectedDistance;
  return d;
}

MultiSongDistanceWithProfile::MultiSongDistanceWithProfile(int weight, bool useAngle,
                                                           const Profile* fixed)
    : DistanceWithProfile(fixed, weight, useAngle, nullptr), fixedProfile(fixed != nullptr) {}

// Must run before each computeDistance call, for seeds and avoided songs alike. It reads
// seeds.front(), so seeds must not be empty; distance checks that first.
void MultiSongDistanceWithProfile::aimAt(MusicData* target) {
  seed = target;
  if (fixedProfile) return;
  const Profile* own = target->getProfile();
  profile = own ? own : seeds.front()->getProfile();
}

double MultiSongDistanceWithProfile::distance(Song* song) {
  if (seeds.empty()) return kRejectedDistance;
  aimAt(seeds.front());
  double d = computeDistance(song);
  for (size_t i = 1; i < seeds.size(); ++i) {
    aimAt(seeds[i]);
    d = std::min(d, computeDistance(song));
  }
  for (Song* avoided : avoid) {
    aimAt(avoided);
    if (d > computeDistance(song)) return kRejectedDistance;
  }
  if (excluded.count(song)) return kRejectedDistance;
  return d;
}

double FPDistance::distance(Song* song) {
  if (!song->fingerprint || fingerprints.empty()) return kNoFingerprintDistance;
  double best = Fingerprint::distance(*song->fingerprint, *fingerprints.front());
  for (size_t i = 1; i < fingerprints.size(); ++i) {
    best = std::min(best, Fingerprint::distance(*song->fingerprint, *fingerprints[i]));
  }
  return best;
}

}  // namespace Corvanta
