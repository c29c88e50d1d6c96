/*
 * Declares a ranking that owns a single nested ranking and takes its song distances from there.
 */
#pragma once

#include <memory>
#include <vector>

#include "mixing/recipes/Spice.h"

namespace Corvanta {

// The `associations` ranking: ranks by its one core ranking.
class AssociationSpice : public DistanceSpice {
 public:
  bool init(RecipeBook& book, Recipe& recipe, const XmlNode& element) override;
  std::unique_ptr<SongDistance> makeSongDistance(MixEngine* mix, Engine* library, Song* seed,
                                                 BySongs* generator) override;
  std::unique_ptr<SongDistance> makeMultiSongDistance(MixEngine* mix, Engine* library,
                                                      const std::vector<MusicData*>& seeds,
                                                      BySongs* generator) override;
  // Answered without asking the core, so it holds even before init has run.
  bool supportsAggregate() const override { return true; }

  // Set by init to the first valid ranking; while null, both song distances come back null.
  std::unique_ptr<DistanceSpice> core;  // may be null
};

}  // namespace Corvanta
