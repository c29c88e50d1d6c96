#pragma once

#include <memory>
#include <vector>

#include "mixing/recipes/Spice.h"

namespace Corvanta {

// The `lyrics` ranking: how much of the seeds' weighted lyric vocabulary a
// candidate lacks. No profile distances.
class LyricSpice : public DistanceSpice {
 public:
  std::unique_ptr<SongDistance> makeSongDistance(MixEngine* mix, Engine* library, Song* seed,
                                                 BySongs* generator) override;
  std::unique_ptr<SongDistance> makeMultiSongDistance(MixEngine* mix, Engine* library,
                                                      const std::vector<MusicData*>& seeds,
                                                      BySongs* generator) override;
};

// The `lyricstyle` ranking: the lyric style values of a seed against the
// candidate's. No profile distances.
class LyricStyleSpice : public DistanceSpice {
 public:
  std::unique_ptr<SongDistance> makeSongDistance(MixEngine* mix, Engine* library, Song* seed,
                                                 BySongs* generator) override;
  std::unique_ptr<SongDistance> makeMultiSongDistance(MixEngine* mix, Engine* library,
                                                      const std::vector<MusicData*>& seeds,
                                                      BySongs* generator) override;
};

}  // namespace Corvanta
