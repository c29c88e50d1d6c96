#pragma once

#include <mutex>

#include "filters/Expression.h"

namespace Corvanta {

// Serialises every parse (lock id 40): the vocabulary tables are read
// without their own lock.
extern std::recursive_mutex parserMutex;
constexpr int kParserLockId = 40;

// The tree of a filter expression, owned by the caller; null for a syntax
// error, an empty text or a text nested deeper than kMaxExpressionDepth.
// flags: 0 song context, 1 genre context, other values neither. Unknown
// words become texts and do not fail the parse. An exception while parsing
// is logged ("parseExpression") and gives null.
ExpressionNode parseExpression(const char* text, int flags);

}  // namespace Corvanta
