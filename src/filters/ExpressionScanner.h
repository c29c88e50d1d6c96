#pragma once

#include <string_view>

#include "filters/Expression.h"

namespace Corvanta {

// One token: its number and, for value tokens, its node.
struct ScannedToken {
  int token = 0;
  ExpressionNode node;
};

// Cuts the text of a filter expression into tokens: keywords (any case),
// operators, numbers, quoted texts; every other word goes to the identifier
// lookup. Bytes without a rule are skipped. Not thread-safe: used under the
// parser lock.
class ExpressionScanner {
 public:
  // parseErrors receives bit 2 for every unknown word.
  ExpressionScanner(std::string_view text, int flags, int& parseErrors)
      : text_(text), flags_(flags), parseErrors_(parseErrors) {}

  // Token 0 at the end, and from then on.
  ScannedToken next();
  // Drops the rest of the text: every later request answers token 0.
  void stop() { position_ = text_.size(); }

 private:
  ScannedToken number(size_t start);

  std::string_view text_;
  size_t position_ = 0;
  int flags_;
  int& parseErrors_;
};

}  // namespace Corvanta
