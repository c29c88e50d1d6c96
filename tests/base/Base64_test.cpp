#include "base/Base64.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Corvanta {
namespace {

std::string decode(const std::string& text) {
  int n = -1;
  auto bytes = base64Decode(text.data(), static_cast<int>(text.size()), &n);
  EXPECT_GE(n, 0);
  EXPECT_LE(static_cast<std::size_t>(n), text.size() * 3 / 4);
  return n > 0 ? std::string(reinterpret_cast<const char*>(bytes.get()), n) : std::string();
}

std::string encode(const std::string& bytes) {
  return base64Encode(reinterpret_cast<const unsigned char*>(bytes.data()),
                      static_cast<int>(bytes.size()));
}

TEST(Base64, EncodeAndDecodePaddedText) {
  const struct {
    std::string bytes;
    std::string text;
  } cases[] = {
      {"", ""},        {"a", "YQ=="},        {"ab", "YWI="},
      {"abc", "YWJj"}, {"abcd", "YWJjZA=="}, {std::string("\0\xFF\xFE", 3), "AP/+"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(encode(c.bytes), c.text);
    EXPECT_EQ(decode(c.text), c.bytes) << c.text;
  }
}

TEST(Base64, RoundTripsEveryLengthAndByte) {
  std::string bytes;
  for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
  for (std::size_t n = 0; n <= bytes.size(); n += 7) {
    const std::string part = bytes.substr(0, n);
    EXPECT_EQ(decode(encode(part)), part) << n;
  }
}

// Text from tags and replies may be cut off, unpadded or garbage: decoding
// stays inside the text and never claims more bytes than it carries.
TEST(Base64, HostileText) {
  const struct {
    std::string text;
    std::string bytes;
  } cases[] = {
      {"YWI", "ab"},  // unpadded
      {"YQ", "a"},
      {"Y", ""},     // not even one byte
      {"====", ""},  // padding only
      {"=", ""},
      {"YWJjZ", "abc"},       // a stray last character
      {"YW=j", "a\x60\x23"},  // '=' inside counts as 0
      {"Y Q==", "\x60\x04"},  // so does any byte outside the alphabet
  };
  for (const auto& c : cases) EXPECT_EQ(decode(c.text), c.bytes) << c.text;

  int n = 5;
  EXPECT_EQ(base64Decode(nullptr, 10, &n), nullptr);
  EXPECT_EQ(n, 0);
  n = 5;
  EXPECT_EQ(base64Decode("YWJj", -4, &n), nullptr);
  EXPECT_EQ(n, 0);
  // The given length bounds the read even without a terminator.
  const char unterminated[4] = {'Y', 'W', 'J', 'j'};
  auto bytes = base64Decode(unterminated, 4, &n);
  ASSERT_EQ(n, 3);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.get()), 3), "abc");
}

}  // namespace
}  // namespace Corvanta
