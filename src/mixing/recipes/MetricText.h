#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace Corvanta {

// Output text built piece by piece; the caller joins the pieces.
struct MetricText {
  std::vector<std::string> pieces;
  int length = 0;  // total of the pieces' lengths

  std::string join() const;
};

void appendMetricText(MetricText& text, std::string_view piece);

}  // namespace Corvanta
