#pragma once

#include <vector>

#include "mixing/PlaylistLimit.h"

namespace Corvanta {

class Song;

// Ordering modes of a finished mix.
enum OrderMode : int {
  kOrderShuffle = 0,
  kOrderEnergy = 1,
  kOrderNearestChain = 2,
  kOrderFarthestChain = 3,
  kOrderSpacedRandom = 5,
  kOrderChainFirstFixed = 6,
  kOrderArtistSpread = 9,  // song lists only
};

// In place; false (unchanged) for a mode that is not supported.
bool orderSongs(std::vector<Song*>& songs, int mode);
bool orderEntries(ScoredSong* first, ScoredSong* end, int mode);
// The nearest (or farthest) neighbour chain with some positions fixed
// (fixed[i] true: never chosen, moved or used as a target).
void orderEntriesByChain(ScoredSong* first, ScoredSong* end, bool nearest,
                         const std::vector<bool>& fixed);

// The sum of analysis values 12, 25, 23 and 32; 0 when not analysed.
double songEnergy(const Song* song);

}  // namespace Corvanta
