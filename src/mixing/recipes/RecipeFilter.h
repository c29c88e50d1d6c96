#pragma once

#include <memory>
#include <vector>

#include "filters/Expression.h"
#include "library/GenreFilter.h"

namespace Corvanta {

class Constraint;
class Engine;
class EvaluationContext;
class MixEngine;
class MusicData;
class ProfileMixEngine;
class ProfileProvider;

// A rule or constraint that narrows the mix's candidate filter. Filters it
// makes go to the owned list, which the mix engine deletes after the mix.
class RecipeFilter {
 public:
  virtual ~RecipeFilter() = default;
  virtual GenreFilter* modifySongFilter(GenreFilter* filter, MixEngine* mix, Engine* library,
                                        int mixKind, const std::vector<MusicData*>& seeds,
                                        std::vector<std::unique_ptr<GenreFilter>>& owned) = 0;
  virtual GenreFilter* modifyProfileFilter(GenreFilter* filter, ProfileMixEngine* mix,
                                           Engine* library, int mixKind,
                                           const std::vector<ProfileProvider*>& seeds,
                                           std::vector<std::unique_ptr<GenreFilter>>& owned) = 0;
};

// Keeps the songs for which the test is not 0 (those for which it is 0 with
// negate), unless the condition is 0 for the mix.
class ExpressionRecipeFilter : public RecipeFilter {
 public:
  // Stores copies of the expressions; either may be null (without a test
  // the filter changes nothing).
  ExpressionRecipeFilter(const Expression* condition, const Expression* test, bool negate);

  GenreFilter* modifySongFilter(GenreFilter* filter, MixEngine* mix, Engine* library, int mixKind,
                                const std::vector<MusicData*>& seeds,
                                std::vector<std::unique_ptr<GenreFilter>>& owned) override;
  // Unchanged.
  GenreFilter* modifyProfileFilter(GenreFilter* filter, ProfileMixEngine* mix, Engine* library,
                                   int mixKind, const std::vector<ProfileProvider*>& seeds,
                                   std::vector<std::unique_ptr<GenreFilter>>& owned) override;

  ExpressionNode condition;  // may be null
  ExpressionNode test;       // may be null
};

// A song passes when the test is not 0 for it in the mix's context and the
// inner filter (when there is one) accepts it.
class PreFilter : public GenreFilter {
 public:
  PreFilter(MixEngine* mix, const Expression* test, GenreFilter* inner)
      : mix(mix), test(test), inner(inner) {}
  bool acceptSong(Song* song) override;

  MixEngine* mix;          // not owned
  const Expression* test;  // not owned
  GenreFilter* inner;      // not owned, may be null
};

// A constraint's song test as a filter.
class ConstraintFilter : public GenreFilter {
 public:
  ConstraintFilter(EvaluationContext* context, Constraint* constraint)
      : context(context), constraint(constraint) {}
  bool acceptSong(Song* song) override;

  EvaluationContext* context;  // not owned
  Constraint* constraint;      // not owned
};

}  // namespace Corvanta
