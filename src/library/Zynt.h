#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace Corvanta {

// The identification service's 16-byte track identifier.
constexpr size_t kZyntSize = 16;

// 36 characters: lower-case hexadecimal in groups of 8-4-4-4-12 separated by
// '-'. Null formats as the empty text.
std::wstring zyntText(const uint8_t* zynt);
std::string zyntNarrowText(const uint8_t* zynt);

// Reads a 36-character ZYNT text (the dash positions are not examined) or
// 32 digits given as pairs with the low nibble first. The first digit of a
// pair must be hexadecimal; a second digit that is not counts as 0. Any
// other length fails. out is written only on success.
bool parseUuid(std::string_view text, uint8_t* out);

}  // namespace Corvanta
