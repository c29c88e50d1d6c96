/*
 * Tests a song by evaluating the owned tree in a fresh context, where the cast to const keeps the
 * call off forwarders for non-const trees; without a tree nothing matches.
 */
#include "filters/ExpressionFilter.h"

#include "filters/EvaluationContext.h"
#include "filters/ExpressionEvaluation.h"

namespace Corvanta {

ExpressionFilter::ExpressionFilter(ExpressionNode expression, int kind)
    : SongFilter(kind), expression_(std::move(expression)) {}

ExpressionFilter::~ExpressionFilter() { expression_.reset(); }

bool ExpressionFilter::matchesSong(Engine* engine, Song* song) {
  if (!expression_) return false;
  EvaluationContext context(engine, song);
  return evaluateExpression(context, static_cast<const Expression*>(expression_.get())) != 0.0;
}

}  // namespace Corvanta
