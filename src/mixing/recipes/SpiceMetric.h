#pragma once

namespace Corvanta {

class Album;
class Artist;
class Song;

// Per-item test of one rule, used to report how much of a library a rule
// accepts.
class SpiceMetric {
 public:
  virtual ~SpiceMetric() = default;
  virtual bool matchArtist(Artist* artist) = 0;
  virtual bool matchAlbum(Album* album) = 0;
  virtual bool matchSong(Song* song) = 0;
};

}  // namespace Corvanta
