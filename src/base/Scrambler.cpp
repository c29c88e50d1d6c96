/*
 * Combines each character with the key byte of its position, taken from one helper so that all the
 * functions agree on it. The text forms stop at a zero, while the byte form keeps zeros, so its
 * length has to be kept with it.
 */
#include "base/Scrambler.h"

namespace Corvanta {

namespace {

// Changing the key makes every scrambled value already stored unreadable.
constexpr char kKey[] = "k3Strun#Q7vx-Marl0wE9zP";
// Leaves out the terminating zero, which as a key byte would let every 24th character through
// unchanged.
constexpr size_t kKeyLength = sizeof kKey - 1;
static_assert(kKeyLength == 23);

inline unsigned char keyByte(size_t i) { return static_cast<unsigned char>(kKey[i % kKeyLength]); }

}  // namespace

std::vector<unsigned char> scrambleBytes(std::string_view s) {
  std::vector<unsigned char> out(s.size());
  for (size_t i = 0; i < s.size(); ++i) out[i] = static_cast<unsigned char>(s[i]) ^ keyByte(i);
  return out;
}

std::string unscrambleBytes(const unsigned char* bytes, size_t length) {
  std::string out;
  if (!bytes) return out;
  out.reserve(length);
  for (size_t i = 0; i < length; ++i) {
    auto c = static_cast<unsigned char>(bytes[i] ^ keyByte(i));
    if (c == 0) break;
    out += static_cast<char>(c);
  }
  return out;
}

std::string scrambleString(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size() && s[i] != 0; ++i) {
    auto c = static_cast<unsigned char>(static_cast<unsigned char>(s[i]) ^ keyByte(i));
    if (c == 0) break;
    out += static_cast<char>(c);
  }
  return out;
}

std::wstring scrambleWideString(std::wstring_view s) {
  std::wstring out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size() && s[i] != 0; ++i) {
    // The key byte is below 256, so only the low eight bits change.
    wchar_t c = s[i] ^ static_cast<wchar_t>(keyByte(i));
    if (c == 0) break;
    out += c;
  }
  return out;
}

}  // namespace Corvanta
