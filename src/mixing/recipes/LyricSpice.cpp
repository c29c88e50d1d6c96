#include "mixing/recipes/LyricSpice.h"

#include "library/Song.h"
#include "mixing/LyricDistance.h"

namespace Corvanta {

std::unique_ptr<SongDistance> LyricSpice::makeSongDistance(MixEngine* mix, Engine* library,
                                                           Song* seed, BySongs* generator) {
  return makeMultiSongDistance(mix, library, std::vector<MusicData*>{seed}, generator);
}

std::unique_ptr<SongDistance> LyricSpice::makeMultiSongDistance(
    MixEngine*, Engine* library, const std::vector<MusicData*>& seeds, BySongs*) {
  return makeLyricDistance(library, seeds);
}

std::unique_ptr<SongDistance> LyricStyleSpice::makeSongDistance(MixEngine*, Engine*, Song* seed,
                                                                BySongs*) {
  return makeLyricStyleDistance(seed);
}

std::unique_ptr<SongDistance> LyricStyleSpice::makeMultiSongDistance(
    MixEngine*, Engine*, const std::vector<MusicData*>& seeds, BySongs*) {
  return makeLyricStyleDistance(seeds);
}

}  // namespace Corvanta
