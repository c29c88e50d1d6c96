/*
 * Decides whether a candidate lies on the wanted side of the seeds' target and scales its inner
 * distance if so. The base class handles null candidates, missing profiles and scaling, while the
 * subclasses only answer meetsSong and meetsProfile. Ranking and metric matching both rest on
 * these two answers, so a change to them affects both.
 */
#include "mixing/recipes/AcousticTweakDistance.h"

#include <algorithm>

#include "library/Album.h"
#include "library/Artist.h"
#include "library/Profile.h"
#include "library/Song.h"
#include "mixing/MoodGeometry.h"

namespace Corvanta {

double TweakDistanceBase::distance(Song* song) {
  const double d = innerSongDistance ? innerSongDistance->distance(song) : 0.0;
  // With weight 2.5 a distance of 100 becomes 40 for a song that meets the target and stays 100
  // for others. A null song keeps whatever the inner distance returned.
  return song != nullptr && meetsSong(song) ? scaled(d) : d;
}

double TweakDistanceBase::distance(ProfileProvider* provider) {
  const double d = innerProfileDistance ? innerProfileDistance->distance(provider) : 0.0;
  const Profile* profile = provider != nullptr ? provider->getProfile() : nullptr;
  // Has to come before meetsProfile, which takes a reference and cannot be given a missing
  // profile.
  if (profile == nullptr) return refusesMissingProfile() ? kMissingProfileDistance : d;
  return meetsProfile(*profile) ? scaled(d) : d;
}

bool TweakDistanceBase::matchArtist(Artist* artist) {
  return artist != nullptr && artist->getProfile() != nullptr &&
         meetsProfile(*artist->getProfile());
}

bool TweakDistanceBase::matchAlbum(Album* album) {
  return album != nullptr && album->getProfile() != nullptr && meetsProfile(*album->getProfile());
}

bool TweakDistanceBase::matchSong(Song* song) { return song != nullptr && meetsSong(song); }

namespace {
bool validIndex(int index) { return index >= 0 && index < MusicData::kAnalysisCount; }
}  // namespace

bool AcousticTweakDistance::meetsSong(const Song* song) const {
  // The index test must stand first, as it guards the array access; an invalid index means that no
  // candidate meets the target.
  return validIndex(index) && meets(song->analysis[index], target);
}

bool AcousticTweakDistance::meetsProfile(const Profile& profile) const {
  return validIndex(index) && meets(profile.values[index], target);
}

bool CompositeAcousticTweakDistance::meetsSong(const Song* song) const {
  // The energy is computed from the whole song, so the stored index plays no part.
  return meets(absoluteMoodEnergy(song), target);
}

bool CompositeAcousticTweakDistance::meetsProfile(const Profile& profile) const {
  return meets(profileMoodEnergy(&profile), target);
}

MultiAcousticTweakDistance::MultiAcousticTweakDistance(int count, const int* indexes,
                                                       const double* targets, double weight,
                                                       bool more)
    : TweakDistanceBase(weight, more), count(std::clamp(count, 0, kMaxValues)) {
  // The parameters hide the members of the same name. Plain count would be the unclamped argument:
  // for 5, this->count is 3 and the copy stays within the arrays.
  std::copy_n(indexes, this->count, this->indexes.begin());
  std::copy_n(targets, this->count, this->targets.begin());
}

bool MultiAcousticTweakDistance::meetsSong(const Song* song) const {
  for (int i = 0; i < count; ++i) {
    // One miss is enough to fail, and equality is a miss: with more and targets (10, 40, 30), the
    // values (11, 41, 30) do not pass.
    if (!validIndex(indexes[i]) || !meets(song->analysis[indexes[i]], targets[i])) return false;
  }
  return true;
}

bool MultiAcousticTweakDistance::meetsProfile(const Profile& profile) const {
  for (int i = 0; i < count; ++i) {
    if (!validIndex(indexes[i]) || !meets(profile.values[indexes[i]], targets[i])) return false;
  }
  return true;
}

}  // namespace Corvanta
