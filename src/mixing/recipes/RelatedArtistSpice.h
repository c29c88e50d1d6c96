#pragma once

#include <memory>
#include <vector>

#include "mixing/recipes/Spice.h"

namespace Corvanta {

// The `related` ranking: its core ranking with the distances of songs by
// artists related to a seed's artist divided by the weight. Its element
// gives it no core, so a recipe file cannot make it work; a caller that
// builds one sets the core itself.
class RelatedArtistDistance : public DistanceSpice {
 public:
  bool init(RecipeBook& book, Recipe& recipe, const XmlNode& element) override;
  std::unique_ptr<SongDistance> makeSongDistance(MixEngine* mix, Engine* library, Song* seed,
                                                 BySongs* generator) override;
  std::unique_ptr<SongDistance> makeMultiSongDistance(MixEngine* mix, Engine* library,
                                                      const std::vector<MusicData*>& seeds,
                                                      BySongs* generator) override;
  bool supportsAggregate() const override { return true; }

  std::unique_ptr<DistanceSpice> core;  // may be null
  int hops = 1;
  double weight = 1.2;
};

}  // namespace Corvanta
