#pragma once

// Bytes as lower-case hex text, for expectations on digests and records.
// Header-only, so a benchmark can use it too.

#include <array>
#include <cstddef>
#include <string>
#include <vector>

namespace testtext {

inline std::string hex(const unsigned char* bytes, std::size_t n) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string text;
  text.reserve(2 * n);
  for (std::size_t i = 0; i < n; ++i) {
    text += digits[bytes[i] >> 4];
    text += digits[bytes[i] & 15];
  }
  return text;
}

template <std::size_t N>
std::string hex(const unsigned char (&bytes)[N]) {
  return hex(bytes, N);
}

template <std::size_t N>
std::string hex(const std::array<unsigned char, N>& bytes) {
  return hex(bytes.data(), N);
}

inline std::string hex(const std::vector<unsigned char>& bytes) {
  return hex(bytes.data(), bytes.size());
}

}  // namespace testtext
