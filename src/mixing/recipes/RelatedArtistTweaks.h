#pragma once

#include <map>
#include <memory>

#include "library/ModifierDistance.h"

namespace Corvanta {

class Album;
class Artist;
class Song;

// Divides the inner distance of a song by the factor stored for its artist,
// album or the song itself (the default factor when none is stored; a factor
// of 0 leaves the distance). The profile side answers the inner profile
// distance, which the rules never provide (then 1e12).
// The key of a song for each kind of tweak: its artist, album or itself.
const Artist* tweakKey(const Song* song, const Artist*);
const Album* tweakKey(const Song* song, const Album*);
const Song* tweakKey(const Song* song, const Song*);

template <class Key>
class DistanceTweaks : public ModifierDistance {
 public:
  DistanceTweaks(std::unique_ptr<SongDistance> inner, std::map<const Key*, double> factors,
                 double defaultFactor = 1.0)
      : ModifierDistance(std::move(inner)),
        factors(std::move(factors)),
        defaultFactor(defaultFactor) {}

  double distance(Song* song) override {
    const double v =
        innerSongDistance ? innerSongDistance->distance(song) : kMissingProfileDistance;
    double f = defaultFactor;
    if (song != nullptr) {
      auto it = factors.find(tweakKey(song, static_cast<const Key*>(nullptr)));
      if (it != factors.end()) f = it->second;
    }
    return f == 0.0 ? v : v / f;
  }
  double distance(ProfileProvider* provider) override {
    return innerProfileDistance ? innerProfileDistance->distance(provider)
                                : kMissingProfileDistance;
  }

  std::map<const Key*, double> factors;
  double defaultFactor;
};

class ArtistDistanceTweaks : public DistanceTweaks<Artist> {
 public:
  using DistanceTweaks::DistanceTweaks;
  const char* getName() const override { return "ArtistDistanceTweaks"; }
};

class AlbumDistanceTweaks : public DistanceTweaks<Album> {
 public:
  using DistanceTweaks::DistanceTweaks;
  const char* getName() const override { return "AlbumDistanceTweaks"; }
};

class SongDistanceTweaks : public DistanceTweaks<Song> {
 public:
  using DistanceTweaks::DistanceTweaks;
  const char* getName() const override { return "SongDistanceTweaks"; }
};

}  // namespace Corvanta
