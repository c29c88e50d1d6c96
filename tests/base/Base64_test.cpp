#include "base/Base64.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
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

TEST(Base64, PaddingDecidesTheLength) {
  // The output length is the characters before the padding less a quarter of
  // the length: more '=' than a group needs take bytes away.
  const struct {
    std::string text;
    std::string bytes;
  } cases[] = {
      {"YWJj====", "ab"}, {"YWJjZA======", "abc"}, {"YWJjZGVm=", "abcdef"},  // 9 - 1 - 2 = 6
  };
  for (const auto& c : cases) EXPECT_EQ(decode(c.text), c.bytes) << c.text;
}

TEST(Base64, NoBytesGiveNull) {
  for (const std::string text : {"", "=", "====", "Y", "Y===", "A="}) {
    int n = 5;
    EXPECT_EQ(base64Decode(text.data(), static_cast<int>(text.size()), &n), nullptr) << text;
    EXPECT_EQ(n, 0) << text;
  }
}

// Text placed against inaccessible pages, so that a read outside it faults.
class GuardedText {
 public:
  explicit GuardedText(const std::string& text, bool atEnd) {
    page_ = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    void* m = ::mmap(nullptr, 3 * page_, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (m == MAP_FAILED) return;
    base_ = static_cast<char*>(m);
    ::mprotect(base_ + page_, page_, PROT_READ | PROT_WRITE);
    text_ = atEnd ? base_ + 2 * page_ - text.size() : base_ + page_;
    std::memcpy(text_, text.data(), text.size());
  }
  ~GuardedText() {
    if (base_) ::munmap(base_, 3 * page_);
  }
  GuardedText(const GuardedText&) = delete;
  GuardedText& operator=(const GuardedText&) = delete;
  const char* data() const { return text_; }

 private:
  size_t page_ = 0;
  char* base_ = nullptr;
  char* text_ = nullptr;
};

TEST(Base64, ReadsOnlyTheGivenCharacters) {
  for (const std::string text : {"====", "=", "YWJj", "YWI", "YWJjZ", "YQ=="}) {
    for (bool atEnd : {false, true}) {
      GuardedText guarded(text, atEnd);
      ASSERT_NE(guarded.data(), nullptr);
      int n = -1;
      auto bytes = base64Decode(guarded.data(), static_cast<int>(text.size()), &n);
      EXPECT_EQ(n, static_cast<int>(decode(text).size())) << text;
    }
  }
}

}  // namespace
}  // namespace Corvanta
