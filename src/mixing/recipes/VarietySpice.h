#pragma once

#include <vector>

#include "filters/Expression.h"
#include "mixing/recipes/Spice.h"

namespace Corvanta {

// Random rejection in the collector: with variety v a song is refused with
// probability 1 - 1/(v + 1). Made by createSpice under "variety", which
// recipe files cannot reach.
class VarietySpice : public CollectorSpice {
 public:
  static constexpr int kMaxVariety = 9;

  bool init(RecipeBook& book, Recipe& recipe, const XmlNode& element) override;
  // Nothing for the collector of an aggregate mix.
  bool setupSongCollector(MixEngine* mix, Engine* library, PlaylistLimit& limit, int mixKind,
                          int passKind, const std::vector<MusicData*>& seeds) override;

  int variety = 0;
  ExpressionNode varietyExpression;  // may be null
};

}  // namespace Corvanta
