#pragma once

#include <memory>
#include <vector>

#include "filters/Expression.h"
#include "mixing/recipes/Spice.h"

namespace Corvanta {

class Constraint;
class RecipeFilter;

// The `constraint` rule: between a minimum and a maximum share of the
// playlist must meet the element's expression. Absolute bounds (none or all)
// without a condition become recipe filters; otherwise the rule adds a
// constraint rejector to each song mix.
class ConstraintSpice : public CollectorSpice {
 public:
  static constexpr int kDefaultCutoff = 50;

  explicit ConstraintSpice(Recipe* recipe);
  ~ConstraintSpice() override;

  bool init(RecipeBook& book, Recipe& recipe, const XmlNode& element) override;
  bool addTo(RecipeBook& book, Recipe& recipe) override;
  bool setupSongCollector(MixEngine* mix, Engine* library, PlaylistLimit& limit, int mixKind,
                          int passKind, const std::vector<MusicData*>& seeds) override;

  ExpressionNode condition;  // may be null; tested once per mix
  std::vector<std::unique_ptr<Constraint>> constraints;
  std::vector<std::unique_ptr<RecipeFilter>> filters;
  Recipe* recipe;  // not owned
  bool anySeed = true;
};

}  // namespace Corvanta
