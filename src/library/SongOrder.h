#pragma once

namespace Corvanta {

class Song;

// Titles without leading article under the loose comparison; the exact
// titles break ties.
bool lessByTitle(const Song* a, const Song* b);

// Whether a comes before b in a song table sorted by the column (a song
// field code). Descending order swaps the two first. With secondary,
// the album and artist columns break ties by album and track.
bool compareSongsByColumn(int column, bool ascending, bool secondary, Song* a, Song* b);

// The same as a sort predicate.
struct SongColumnOrder {
  int column = 0;
  bool ascending = true;
  bool secondary = false;

  bool operator()(Song* a, Song* b) const {
    return compareSongsByColumn(column, ascending, secondary, a, b);
  }
};

}  // namespace Corvanta
