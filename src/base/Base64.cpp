/*
 * Converts bytes to base64 text and back. Both directions rest on one alphabet string: the encoder
 * indexes it, and the decoder uses a table inverted from it at compile time. A null pointer or a
 * length of zero or less gives an empty result either way.
 */
#include "base/Base64.h"

#include <algorithm>
#include <array>

namespace Corvanta {
namespace {

constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// 6-bit value of each byte; bytes outside the alphabet count as 0.
constexpr std::array<unsigned char, 256> makeReverseTable() {
  std::array<unsigned char, 256> t{};
  for (unsigned char v = 0; v < 64; ++v) t[static_cast<unsigned char>(alphabet[v])] = v;
  return t;
}

constexpr auto reverseTable = makeReverseTable();

}  // namespace

std::string base64Encode(const unsigned char* data, int length) {
  std::string out;
  if (!data || length <= 0) return out;
  const auto n = static_cast<std::size_t>(length);
  out.reserve((n + 2) / 3 * 4);
  std::size_t i = 0;
  // Three bytes form 24 bits, cut into four 6-bit indexes: 77, 97, 110 give 19, 22, 5, 46, which
  // is "TWFu".
  for (; i + 3 <= n; i += 3) {
    const unsigned v = (data[i] << 16) | (data[i + 1] << 8) | data[i + 2];
    out += alphabet[v >> 18];
    out += alphabet[(v >> 12) & 0x3F];
    out += alphabet[(v >> 6) & 0x3F];
    out += alphabet[v & 0x3F];
  }
  if (n - i == 1) {
    const unsigned v = data[i] << 16;
    out += alphabet[v >> 18];
    out += alphabet[(v >> 12) & 0x3F];
    out += "==";
  } else if (n - i == 2) {
    const unsigned v = (data[i] << 16) | (data[i + 1] << 8);
    out += alphabet[v >> 18];
    out += alphabet[(v >> 12) & 0x3F];
    out += alphabet[(v >> 6) & 0x3F];
    out += '=';
  }
  return out;
}

std::unique_ptr<unsigned char[]> base64Decode(const char* text, int length, int* outLength) {
  int ignored = 0;
  int& produced = outLength ? *outLength : ignored;
  produced = 0;
  if (!text || length <= 0) return nullptr;
  // Held in 64 bits because p * 6 can overflow an int. For "TWE=" p ends at 3 and out is min(3 -
  // 1, 18 / 8) = 2.
  long long p = length;
  while (p > 0 && text[p - 1] == '=') --p;
  // The length padded text gives, but never more bytes than the characters
  // before the padding carry (cut-off or unpadded text from outside).
  const long long out = std::min<long long>(p - length / 4, p * 6 / 8);
  // Text of padding alone, or a single character, carries no whole byte and ends here with length
  // 0.
  if (out <= 0) return nullptr;
  auto bytes = std::make_unique_for_overwrite<unsigned char[]>(static_cast<std::size_t>(out));
  long long written = 0;
  unsigned bits = 0;
  int held = 0;
  for (long long k = 0; k < p && written < out; ++k) {
    // Only the low held bits are still pending; older ones shift out of the top harmlessly.
    bits = (bits << 6) | reverseTable[static_cast<unsigned char>(text[k])];
    held += 6;
    if (held >= 8) {
      held -= 8;
      bytes[written++] = static_cast<unsigned char>((bits >> held) & 0xFF);
    }
  }
  produced = static_cast<int>(written);
  return bytes;
}

}  // namespace Corvanta
