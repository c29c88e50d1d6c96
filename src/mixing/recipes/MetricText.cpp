/*
 * Collects output text as separate pieces with a running length, so that joining can reserve once
 * and then concatenate in order.
 */
#include "mixing/recipes/MetricText.h"

namespace Corvanta {

std::string MetricText::join() const {
  std::string out;
  out.reserve(static_cast<size_t>(length));
  for (const std::string& piece : pieces) out += piece;
  return out;
}

void appendMetricText(MetricText& text, std::string_view piece) {
  text.pieces.emplace_back(piece);
  text.length += static_cast<int>(piece.size());
}

}  // namespace Corvanta
