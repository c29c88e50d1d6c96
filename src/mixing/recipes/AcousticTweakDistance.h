#pragma once

#include <array>
#include <memory>

#include "library/SongDistance.h"
#include "mixing/recipes/SpiceMetric.h"

namespace Corvanta {

class Profile;

// A tweak distance divides the inner distance by the weight for candidates
// on the wanted side of the target (strictly above it with `more`, strictly
// below without); a weight of 0 sends them to 1e12. Made without inner
// distance it serves as a metric test only.
class TweakDistanceBase : public SongDistance, public SpiceMetric, public ProfileProviderDistance {
 public:
  TweakDistanceBase(double weight, bool more) : weight(weight), more(more) {}

  double distance(Song* song) override;
  double distance(ProfileProvider* provider) override;
  bool matchArtist(Artist* artist) override;
  bool matchAlbum(Album* album) override;
  bool matchSong(Song* song) override;

  // Whether the candidate lies on the wanted side of the target.
  virtual bool meetsSong(const Song* song) const = 0;
  virtual bool meetsProfile(const Profile& profile) const = 0;
  // What a provider without profile gets: 1e12 for one value, the inner
  // distance for energy and multienergy.
  virtual bool refusesMissingProfile() const { return false; }

  double weight;
  bool more;
  std::unique_ptr<SongDistance> innerSongDistance;                // may be null
  std::unique_ptr<ProfileProviderDistance> innerProfileDistance;  // may be null

 protected:
  bool meets(double value, double target) const { return more ? value > target : target > value; }
  double scaled(double d) const { return weight == 0.0 ? kMissingProfileDistance : d / weight; }
};

// One analysis or profile value (index 0 to 34).
class AcousticTweakDistance : public TweakDistanceBase {
 public:
  AcousticTweakDistance(int index, double target, double weight, bool more)
      : TweakDistanceBase(weight, more), index(index), target(target) {}
  const char* getName() const override { return "AcousticTweakDistance"; }
  bool meetsSong(const Song* song) const override;
  bool meetsProfile(const Profile& profile) const override;
  bool refusesMissingProfile() const override { return true; }

  int index;
  double target;
};

// The absolute mood energy.
class CompositeAcousticTweakDistance : public TweakDistanceBase {
 public:
  CompositeAcousticTweakDistance(int index, double target, double weight, bool more)
      : TweakDistanceBase(weight, more), index(index), target(target) {}
  const char* getName() const override { return "CompositeAcousticTweakDistance"; }
  bool meetsSong(const Song* song) const override;
  bool meetsProfile(const Profile& profile) const override;

  int index;
  double target;
};

// Several values at once (multienergy: 11, 23 and 18), each against its
// own target; all must meet.
class MultiAcousticTweakDistance : public TweakDistanceBase {
 public:
  static constexpr int kMaxValues = 3;

  MultiAcousticTweakDistance(int count, const int* indexes, const double* targets, double weight,
                             bool more);
  const char* getName() const override { return "MultiAcousticTweakDistance"; }
  bool meetsSong(const Song* song) const override;
  bool meetsProfile(const Profile& profile) const override;

  int count;
  std::array<int, kMaxValues> indexes{};
  std::array<double, kMaxValues> targets{};
};

}  // namespace Corvanta
