#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace Corvanta {

// Keyed XOR that keeps short texts from being readable at a glance. Byte i is
// combined with key character i mod 23; applying it twice gives the input back.

// All bytes of s scrambled (a scrambled byte may be zero).
std::vector<unsigned char> scrambleBytes(std::string_view s);
// The bytes unscrambled; the result ends at the first zero byte produced.
std::string unscrambleBytes(const unsigned char* bytes, size_t length);
// The characters before the first zero, scrambled; the result ends at the
// first zero byte produced.
std::string scrambleString(std::string_view s);
// Each wide character before the first zero combined with the key byte of its
// position; the result ends at the first zero character produced.
std::wstring scrambleWideString(std::wstring_view s);

}  // namespace Corvanta
