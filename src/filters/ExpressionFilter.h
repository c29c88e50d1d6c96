#pragma once

#include "filters/Expression.h"
#include "filters/SongFilter.h"

namespace Corvanta {

// A song filter whose test is one expression of the filter language (the
// library makes one from a search text that starts with "?"). Its own
// conditions, matchAll and negate play no part; its links still apply.
class ExpressionFilter : public SongFilter {
 public:
  // Takes the expression; the library passes kind 5.
  ExpressionFilter(ExpressionNode expression, int kind);
  ~ExpressionFilter() override;

  bool isExpressionFilter() const override { return true; }
  // True when the expression's value is not 0 (NaN matches).
  bool matchesSong(Engine* engine, Song* song) override;

  const Expression* expression() const { return expression_.get(); }

 private:
  ExpressionNode expression_;
};

}  // namespace Corvanta
