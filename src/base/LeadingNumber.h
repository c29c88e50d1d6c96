#pragma once

// The decimal number at the start of a tag text ("7", " 07/12", "-3"), for
// narrow and wide text alike. Header only: the MP4 tag tool shares it
// without linking the library.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace Corvanta {

// Blanks and tabs skipped, then a sign (when signs are allowed), then the
// digits; 0 without a digit. The value stops growing at limit (and at
// -limit). *end, when given, becomes the index just past the last digit, or
// just past the blanks when there is none.
template <class Char>
constexpr std::int64_t leadingNumber(std::basic_string_view<Char> text, std::size_t* end,
                                     bool signs, std::int64_t limit) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == Char(' ') || text[i] == Char('\t'))) ++i;
  const std::size_t blanks = i;
  bool negative = false;
  if (signs && i < text.size() && (text[i] == Char('+') || text[i] == Char('-')))
    negative = text[i++] == Char('-');
  const std::size_t digits = i;
  std::int64_t value = 0;
  for (; i < text.size() && text[i] >= Char('0') && text[i] <= Char('9'); ++i)
    value = std::min(value * 10 + (text[i] - Char('0')), limit);
  if (end) *end = i == digits ? blanks : i;
  return negative ? -value : value;
}

// A track or year number of a tag: sign allowed, clamped to 32 bits.
template <class Char>
constexpr std::int32_t leadingNumber(std::basic_string_view<Char> text) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(
      leadingNumber(text, nullptr, true, std::int64_t{INT32_MAX} + 1), INT32_MIN, INT32_MAX));
}

}  // namespace Corvanta
