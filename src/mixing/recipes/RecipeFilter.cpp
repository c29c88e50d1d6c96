/*
 * Narrows a mix's candidates by wrapping the current filter in a new one that evaluates an
 * expression per song. Each wrapper asks its own test first and then the filter it wraps, so the
 * filter added last is the first to refuse a song. The tests share the mix's evaluation context
 * and select the song by setting it there.
 */
#include "mixing/recipes/RecipeFilter.h"

#include "filters/EvaluationContext.h"
#include "filters/ExpressionEvaluation.h"
#include "filters/OperatorNodes.h"
#include "mixing/MixEngine.h"
#include "mixing/recipes/Constraint.h"

namespace Corvanta {

ExpressionRecipeFilter::ExpressionRecipeFilter(const Expression* condition, const Expression* test,
                                               bool negate) {
  if (condition) this->condition = condition->clone();
  if (test) {
    this->test = test->clone();
    if (negate) this->test = std::make_unique<NotExpression>(std::move(this->test));
  }
}

GenreFilter* ExpressionRecipeFilter::modifySongFilter(
    GenreFilter* filter, MixEngine* mix, Engine*, int, const std::vector<MusicData*>&,
    std::vector<std::unique_ptr<GenreFilter>>& owned) {
  // Without the mix's context nothing can be evaluated.
  if (!test || !mix || !mix->context) return filter;
  if (condition) {
    EvaluationContext& context = *mix->context;
    // The condition is judged once for the whole mix, so a song left in the shared context by an
    // earlier test must not influence it.
    context.song = nullptr;
    if (evaluateExpression(context, condition.get()) == 0.0) return filter;
  }
  // The new filter borrows the test, so this object must outlive it.
  owned.push_back(std::make_unique<PreFilter>(mix, test.get(), filter));
  return owned.back().get();
}

GenreFilter* ExpressionRecipeFilter::modifyProfileFilter(
    GenreFilter* filter, ProfileMixEngine*, Engine*, int, const std::vector<ProfileProvider*>&,
    std::vector<std::unique_ptr<GenreFilter>>&) {
  return filter;
}

bool PreFilter::acceptSong(Song* song) {
  EvaluationContext* context = mix ? mix->context.get() : nullptr;
  // Without a context the test is skipped and the inner filter alone decides.
  if (context) {
    context->song = song;
    if (evaluateExpression(*context, test) == 0.0) return false;
  }
  return inner ? inner->acceptSong(song) : true;
}

bool ConstraintFilter::acceptSong(Song* song) {
  return context && constraint ? constraint->testSong(*context, song) : true;
}

}  // namespace Corvanta
