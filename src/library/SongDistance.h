#pragma once

#include <cstdint>
#include <unordered_set>
#include <vector>

namespace Corvanta {

class Fingerprint;
class MusicData;
class Profile;
class ProfileProvider;
class Song;

// Any analysis distance above this bound marks a far candidate; the
// weighted sums stop adding once they pass it.
constexpr double kFarDistance = 1.6e10;
// The answer for a rejected (avoided or excluded) song, just above kFarDistance.
constexpr double kRejectedDistance = 16000000001.0;
// A profile distance to a provider without profile.
constexpr double kMissingProfileDistance = 1e12;
// The profile term of a song without album or artist profile.
constexpr double kMissingProfileTerm = 196.0;
// FPDistance for a song without fingerprint or an empty list.
constexpr double kNoFingerprintDistance = 1000.0;

// How far a song is from what the distance was built around; smaller is
// closer.
class SongDistance {
 public:
  virtual ~SongDistance() = default;
  virtual double distance(Song* song) = 0;
  virtual const char* getName() const = 0;
};

// How far a profile provider is.
class ProfileProviderDistance {
 public:
  virtual ~ProfileProviderDistance() = default;
  virtual double distance(ProfileProvider* provider) = 0;
};

// The weighted analysis distance over values 0-32: the sum of squared
// weighted differences, returned as soon as it exceeds kFarDistance.
double songDistance(const MusicData* a, const MusicData* b);

class BasicSongDistance : public SongDistance {
 public:
  explicit BasicSongDistance(const MusicData* seed) : seed(seed) {}
  double distance(Song* song) override;
  const char* getName() const override { return "BasicSongDistance"; }

  const MusicData* seed;  // not owned
};

// Squared profile difference to a fixed profile.
class BasicProfileDistance : public ProfileProviderDistance {
 public:
  explicit BasicProfileDistance(const Profile* profile) : profile(profile) {}
  // kMissingProfileDistance (and a log line) for a provider without profile.
  double distance(ProfileProvider* provider) override;

  const Profile* profile;  // not owned
};

// The analysis distance to the seed weighted by the profile's values, plus
// a weight-scaled profile term (the profile angle x 13.5 with useAngle, else
// the squared profile difference).
class DistanceWithProfile : public SongDistance {
 public:
  // factor = (weight x 652 / 14.0) squared.
  DistanceWithProfile(const Profile* profile, int weight, bool useAngle, const MusicData* seed);
  double distance(Song* song) override;
  const char* getName() const override { return "DistanceWithProfile"; }
  // The distance from the current seed under the current profile;
  // kRejectedDistance while either is missing.
  double computeDistance(MusicData* song);

  double factor;
  int32_t weight;
  bool useAngle;
  const MusicData* seed;   // not owned
  const Profile* profile;  // not owned
};

// Nearest seed profile; -1.0 for a provider without profile, without seeds,
// or nearer to an avoided profile.
class MultiProfileDistance : public ProfileProviderDistance {
 public:
  double distance(ProfileProvider* provider) override;

  std::vector<const Profile*> seeds;  // not owned
  std::vector<const Profile*> avoid;  // not owned
};

// Nearest seed by songDistance; kRejectedDistance when an avoided song is
// nearer or the song is excluded. The caller fills the lists; without a seed
// every song is rejected. Seeds may be library or catalogue songs.
class MultiSongDistance : public SongDistance {
 public:
  // The int belongs to the mixing engine; no operation here reads it.
  explicit MultiSongDistance(int32_t mode) : mode(mode) {}
  double distance(Song* song) override;
  const char* getName() const override { return "MultiSongDistance"; }

  int32_t mode;
  std::vector<MusicData*> seeds;             // not owned
  std::vector<Song*> avoid;                  // not owned
  std::unordered_set<const Song*> excluded;  // not owned
};

// MultiSongDistance over DistanceWithProfile: each seed with the fixed
// profile, or else its own profile (the first seed's when it has none).
// Changes its own seed and profile while computing: one thread at a time.
class MultiSongDistanceWithProfile : public DistanceWithProfile {
 public:
  MultiSongDistanceWithProfile(int weight, bool useAngle, const Profile* fixed);
  double distance(Song* song) override;
  const char* getName() const override { return "MultiSongDistanceWithProfile"; }

  std::vector<MusicData*> seeds;             // not owned
  std::vector<Song*> avoid;                  // not owned
  std::unordered_set<const Song*> excluded;  // not owned
  bool fixedProfile;

 private:
  void aimAt(MusicData* target);
};

// Nearest fingerprint of the list by Fingerprint::distance.
class FPDistance : public SongDistance {
 public:
  double distance(Song* song) override;
  const char* getName() const override { return "FPDistance"; }

  std::vector<const Fingerprint*> fingerprints;  // not owned
};

}  // namespace Corvanta
