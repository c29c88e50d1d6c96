/*
 * Conversions between UTF-8, UTF-16, wide strings and 8-bit code pages are checked for valid,
 * damaged and truncated input. The functions come at two levels: some take and return whole
 * strings, while the convert functions move a source and a target cursor and answer with a status.
 * Damaged input is treated in different ways, depending on the function: kept reversibly, replaced
 * by U+FFFD, passed through, or refused with an empty result and a log line. Tests that care about
 * the log hold a LogCapture, which must exist before the first conversion. The values assume a
 * wchar_t wide enough for a whole code point, as on Linux.
 */
#include "base/WideString.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/Log.h"

namespace Corvanta {
namespace {

// Points the program log at a private file for one test and reads it back.
class LogCapture {
 public:
  LogCapture() {
    // mkdtemp writes the final name over the X characters, so this has to be a writable array and
    // not a pointer to a literal.
    char pattern[] = "/tmp/kestrune-widestring-XXXXXX";
    folder_ = mkdtemp(pattern);
    path_ = folder_ + "/log.txt";
    setLogFilePath(toWideString(path_));
  }
  ~LogCapture() {
    // The path is changed before the folder goes, so the log is not left naming a file inside a
    // removed folder. The error code form of remove_all reports a failure without throwing, which
    // matters in a destructor.
    setLogFilePath(static_cast<const wchar_t*>(nullptr));
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }
  // Reads the file afresh on each call and returns all that was logged since construction, so
  // later checks see earlier messages too. If no file was written, the stream fails to open and
  // the result is empty.
  std::string text() const {
    std::ifstream in(path_, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

 private:
  std::string folder_;
  std::string path_;
};

std::u16string units(std::initializer_list<char16_t> list) { return std::u16string(list); }

TEST(WideString, Utf8RoundTripsAndDecodesEveryLength) {
  const struct {
    const char* utf8;
    std::wstring wide;
  } cases[] = {
      {"", L""},
      {"abc", L"abc"},
      {"caf\xC3\xA9", L"caf\u00E9"},
      {"\xE2\x82\xAC", L"\u20AC"},
      {"\xF0\x9F\x98\x80", L"\U0001F600"},
      {"\xF4\x8F\xBF\xBF", L"\U0010FFFF"},
  };
  // Each row is checked in both directions, with sequences of one to four bytes up to U+10FFFF,
  // the last code point.
  for (const auto& c : cases) {
    EXPECT_EQ(toWideString(c.utf8), c.wide) << c.utf8;
    EXPECT_EQ(toUTF8(c.wide), c.utf8) << c.utf8;
    EXPECT_EQ(toUTF8String(c.wide.c_str()), c.utf8);
  }
  EXPECT_EQ(toWideString(static_cast<const char*>(nullptr)), L"");
  EXPECT_EQ(toUTF8StringOrEmpty(nullptr), "");
}

// A Linux file name need not be UTF-8: every byte that is not part of a
// well-formed sequence must come back unchanged.
TEST(WideString, NamesThatAreNotUtf8SurviveTheRoundTrip) {
  const std::vector<std::string> names = {
      "song\xFF.mp3",            // a byte never used by UTF-8
      "\xC0\x80",                // over-long form of zero
      "\xED\xA0\x80",            // an encoded surrogate
      "x\xE2\x82",               // a sequence cut off at the end
      "\xE2\x82y",               // a sequence cut off before ASCII
      "\x80\xBF",                // lone trailing bytes
      "\xF5\x80\x80\x80",        // a lead byte above the Unicode range
      "ok\xC3\xA9\xFE\xC3\xA9",  // valid text around a bad byte
  };
  // The wide form is free to look odd; what counts is that converting it back gives the same
  // bytes, or a file could not be opened by its converted name.
  for (const std::string& name : names) {
    const std::wstring wide = toWideString(name);
    EXPECT_EQ(toUTF8(wide), name);
  }
  // A stray byte becomes 0xDC00 plus its value, so 0xFF turns into 0xDCFF. Well-formed UTF-8
  // cannot decode to a surrogate, so these codes do not collide with real characters.
  EXPECT_EQ(toWideString("song\xFF.mp3"), std::wstring(L"song") + wchar_t(0xDCFF) + L".mp3");
  EXPECT_EQ(toWideString("\xC0\x80"), (std::wstring{wchar_t(0xDCC0), wchar_t(0xDC80)}));
}

// Text that is not a name keeps no raw byte: U+FFFD for each.
TEST(WideString, TextThatIsNotUtf8ShowsReplacements) {
  EXPECT_EQ(toWideText("ok\xC3\xA9\xFE\xC3\xA9"), L"ok\u00E9\uFFFD\u00E9");
  EXPECT_EQ(toWideText("\xED\xA0\x80!"), L"\uFFFD\uFFFD\uFFFD!");
  EXPECT_EQ(toWideText("x\xE2\x82"), L"x\uFFFD\uFFFD");
  EXPECT_EQ(toWideText("\xF0\x9F\x98\x80"), L"\U0001F600");
  // The replacement is final: the byte 0xE9 is lost, and converting back gives the three bytes of
  // U+FFFD. File names must therefore go through toWideString.
  EXPECT_EQ(toUTF8(toWideText("caf\xE9")), "caf\xEF\xBF\xBD");
}

TEST(WideString, FileWithNonUtf8NameIsFoundThroughItsWideName) {
  char pattern[] = "/tmp/kestrune-widename-XXXXXX";
  const std::string folder = mkdtemp(pattern);
  const std::string raw = folder + "/a\xFFz.txt";
  { std::ofstream(raw) << "x"; }
  bool found = false;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::wstring wide = toWideString(entry.path().filename().native());
    if (wide == std::wstring(L"a") + wchar_t(0xDCFF) + L"z.txt") {
      // The lookup uses the name converted back to bytes, so it succeeds just when the raw 0xFF
      // has been restored.
      found = std::filesystem::exists(folder + "/" + toUTF8(wide));
    }
  }
  EXPECT_TRUE(found);
  std::filesystem::remove_all(folder);
}

TEST(WideString, Utf8OfCharactersUtf8CannotHold) {
  EXPECT_EQ(toUTF8(std::wstring(1, wchar_t(0xD800))), "\xEF\xBF\xBD");
  // 0xDC7F lies one below 0xDC80, the lowest code that stands for a raw byte, so it is an ordinary
  // lone surrogate and is replaced.
  EXPECT_EQ(toUTF8(std::wstring(1, wchar_t(0xDC7F))), "\xEF\xBF\xBD");
  EXPECT_EQ(toUTF8(std::wstring(1, wchar_t(0x110000))), "\xEF\xBF\xBD");
  EXPECT_EQ(toUTF8(std::wstring(1, wchar_t(-1))), "\xEF\xBF\xBD");
}

TEST(WideString, IsLegalUtf8) {
  const struct {
    std::string bytes;
    bool legal;
  } cases[] = {
      {"\xC2\x80", true},
      {"\xE0\xA0\x80", true},
      {"\xE0\x9F\x80", false},
      {"\xED\x9F\xBF", true},
      {"\xED\xA0\x80", false},
      {"\xF0\x90\x80\x80", true},
      {"\xF0\x8F\xBF\xBF", false},
      {"\xF4\x8F\xBF\xBF", true},
      {"\xF4\x90\x80\x80", false},
      {"\xC1\xBF", false},
      {"\x80", false},
      {"\xF5\x80\x80\x80", false},
      {"\xE2\x82\x41", false},
      {"\xC2\xC0", false},
      {"A", true},
  };
  // The rows sit on the edges of the second byte: after 0xE0 it starts at 0xA0, after 0xED it ends
  // at 0x9F, after 0xF0 it starts at 0x90, and after 0xF4 it ends at 0x8F. One step beyond means
  // an over-long form, a surrogate or a value above U+10FFFF.
  for (const auto& c : cases) {
    EXPECT_EQ(isLegalUTF8(reinterpret_cast<const UTF8*>(c.bytes.data()),
                          static_cast<int>(c.bytes.size())),
              c.legal)
        << testing::PrintToString(c.bytes);
  }
  const UTF8 five[] = {0xF8, 0x80, 0x80, 0x80, 0x80};
  EXPECT_FALSE(isLegalUTF8(five, 5));
  EXPECT_FALSE(isLegalUTF8(five, 0));
}

TEST(WideString, ToUtf16) {
  LogCapture log;
  // 0x1F600 - 0x10000 = 0xF600. Its upper ten bits, 0x3D, are added to 0xD800 and its lower ten,
  // 0x200, to 0xDC00.
  EXPECT_EQ(toUTF16(L"\U0001F600"), units({0xD83D, 0xDE00}));
  EXPECT_EQ(toUTF16(L"\U0001F600").c_str()[2], 0);
  EXPECT_EQ(toUTF16(std::wstring(1, wchar_t(0xD800))), units({0xFFFD}));
  EXPECT_EQ(toUTF16(std::wstring(1, wchar_t(0x110000))), units({0xFFFD}));
  EXPECT_EQ(toUTF16(L"a\u00E9"), units({u'a', 0xE9}));
  // Replacing a character is no failure and leaves no log line.
  EXPECT_EQ(log.text(), "");
}

TEST(WideString, FromUtf16) {
  LogCapture log;
  const char16_t pair[] = {0xD83D, 0xDE00, 0};
  EXPECT_EQ(fromUTF16(pair), L"\U0001F600");
  const char16_t loneHigh[] = {0xD83D, u'A', 0};
  // An unpaired surrogate in front of another unit passes through unchanged, without a log line.
  EXPECT_EQ(fromUTF16(loneHigh), (std::wstring{wchar_t(0xD83D), L'A'}));
  const char16_t loneLow[] = {0xDE00, 0};
  EXPECT_EQ(fromUTF16(loneLow), std::wstring(1, wchar_t(0xDE00)));
  EXPECT_EQ(log.text(), "");
  const uint16_t endsHigh[] = {u'x', 0xD83D, 0};
  // A high surrogate as the last unit counts as cut-off input. The whole result is dropped,
  // including the 'x' before it, and the failure is logged.
  EXPECT_EQ(fromUTF16(endsHigh), L"");
  EXPECT_EQ(log.text(), "Error converting UTF16 to UTF32: sourceExhausted\n");
  // Counts code units up to the zero, whether or not they form valid characters.
  EXPECT_EQ(utf16Length(endsHigh), 2);
}

TEST(WideString, Utf8ToUtf16) {
  LogCapture log;
  EXPECT_EQ(utf8ToUTF16("a\xC3\xA9\xF0\x9F\x98\x80"), units({u'a', 0xE9, 0xD83D, 0xDE00}));
  EXPECT_EQ(log.text(), "");
  EXPECT_EQ(utf8ToUTF16("\xC0\x80"), u"");
  // The valid "ab" is given up too: a failed conversion returns nothing instead of a partial text.
  EXPECT_EQ(utf8ToUTF16("ab\xE2\x82"), u"");
  EXPECT_EQ(log.text(),
            "Error converting UTF8 to UTF16: sourceIllegal\n"
            "Error converting UTF8 to UTF16: sourceExhausted\n");
}

TEST(WideString, Utf32ToUtf16CursorsAndStrictness) {
  const wchar_t text[] = {L'a', wchar_t(0xD800), L'b'};
  char16_t out[8];
  {
    const UTF32* s = text;
    UTF16* t = out;
    // In strict mode a surrogate stops the conversion, and both cursors tell how far it got: one
    // character read and one unit written.
    EXPECT_EQ(convertUTF32toUTF16(&s, text + 3, &t, out + 8, strictConversion), sourceIllegal);
    EXPECT_EQ(s, text + 1);  // on the surrogate
    EXPECT_EQ(t, out + 1);
  }
  {
    // Above U+10FFFF, strict: flagged, skipped, and the rest still converted.
    const wchar_t big[] = {wchar_t(0x110000), L'z'};
    const UTF32* s = big;
    UTF16* t = out;
    EXPECT_EQ(convertUTF32toUTF16(&s, big + 2, &t, out + 8, strictConversion), sourceIllegal);
    // Unlike the surrogate above, this error leaves the source cursor at the end, so with
    // sourceIllegal the cursor need not mark the bad character.
    EXPECT_EQ(s, big + 2);
    // A fatal check, because out[0] holds no value unless a unit was written.
    ASSERT_EQ(t, out + 1);
    EXPECT_EQ(out[0], u'z');
  }
  {
    // One unit left for a pair: stop on that character.
    const wchar_t pairs[] = {L'a', wchar_t(0x1F600)};
    const UTF32* s = pairs;
    UTF16* t = out;
    EXPECT_EQ(convertUTF32toUTF16(&s, pairs + 2, &t, out + 2, lenientConversion), targetExhausted);
    EXPECT_EQ(s, pairs + 1);
    EXPECT_EQ(t, out + 1);
  }
}

TEST(WideString, Utf16ToUtf32CursorsAndStrictness) {
  wchar_t out[4];
  const char16_t loneLow[] = {u'a', 0xDC00, u'b'};
  const UTF16* s = loneLow;
  UTF32* t = out;
  EXPECT_EQ(convertUTF16toUTF32(&s, loneLow + 3, &t, out + 4, strictConversion), sourceIllegal);
  EXPECT_EQ(s, loneLow + 1);

  const char16_t highThenA[] = {0xD800, u'A'};
  s = highThenA;
  t = out;
  EXPECT_EQ(convertUTF16toUTF32(&s, highThenA + 2, &t, out + 4, strictConversion), sourceIllegal);
  // The cursor stays on the high surrogate that lacks its partner, not on the 'A' that revealed
  // it.
  EXPECT_EQ(s, highThenA);

  const char16_t pair[] = {u'x', 0xD83D, 0xDE00};
  s = pair;
  t = out;
  // There is room for one wide character, which 'x' takes. The source cursor must not end up
  // between the two halves of the pair, or a later call would start on a lone low surrogate.
  EXPECT_EQ(convertUTF16toUTF32(&s, pair + 3, &t, out + 1, lenientConversion), targetExhausted);
  EXPECT_EQ(s, pair + 1);  // the pair's first unit
  EXPECT_EQ(t, out + 1);
}

TEST(WideString, Utf8ToUtf16RewindsToTheLeadByte) {
  const UTF8 text[] = {'a', 0xF0, 0x9F, 0x98, 0x80, 'b'};
  char16_t out[4];
  const UTF8* s = text;
  UTF16* t = out;
  // Two units left but the pair needs them after 'a' took one.
  EXPECT_EQ(convertUTF8toUTF16(&s, text + 6, &t, out + 2, lenientConversion), targetExhausted);
  // The cursor is back on 0xF0, so the character can be converted whole once there is more room.
  EXPECT_EQ(s, text + 1);
  s = text;
  t = out;
  // The source ends after three of the four bytes. With the cursor on the lead byte, a caller can
  // keep the rest from there and go on when more bytes arrive.
  EXPECT_EQ(convertUTF8toUTF16(&s, text + 4, &t, out + 4, lenientConversion), sourceExhausted);
  EXPECT_EQ(s, text + 1);
  const UTF8 bad[] = {'a', 0xE0, 0x80, 0x80};
  s = bad;
  t = out;
  // Lenient mode does not accept over-long forms either.
  EXPECT_EQ(convertUTF8toUTF16(&s, bad + 4, &t, out + 4, lenientConversion), sourceIllegal);
  EXPECT_EQ(s, bad + 1);
}

TEST(WideString, EightBitCodePages) {
  const struct {
    const char* in;
    const char* windows1252;
    const char* latin1;
  } cases[] = {
      {"A", "A", "A"},
      {"\x80", "\xE2\x82\xAC", "\xC2\x80"},
      {"\x81", "\xC2\x81", "\xC2\x81"},
      {"\x8D\x8F\x90\x9D", "\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D", "\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D"},
      {"\x9F", "\xC5\xB8", "\xC2\x9F"},
      {"\x99", "\xE2\x84\xA2", "\xC2\x99"},
      {"\xE9", "\xC3\xA9", "\xC3\xA9"},
      {"\xFF", "\xC3\xBF", "\xC3\xBF"},
  };
  // The two code pages differ between 0x80 and 0x9F: 0x80 is U+20AC in Windows-1252 but U+0080 in
  // Latin-1. Bytes that Windows-1252 leaves undefined, such as 0x81, keep their own value.
  for (const auto& c : cases) {
    EXPECT_EQ(windows1252ToUTF8(c.in), c.windows1252) << testing::PrintToString(c.in);
    EXPECT_EQ(latin1ToUTF8(c.in), c.latin1) << testing::PrintToString(c.in);
  }
}

TEST(WideString, PlatformStringStandIns) {
  // A byte above 0x7F maps to the code point of the same value, so it must be widened as unsigned;
  // a sign-extended 0xE9 would give a different character.
  EXPECT_EQ(asciiToWideString("ab\xE9"), L"ab\u00E9");
  const uint16_t text[] = {u'a', 0xD83D, 0xDE00, 0xDC00, 0xD800, 0};
  // Lone surrogates become U+FFFD here, whereas fromUTF16 keeps them or fails. The last one stands
  // right before the closing zero, which must not be taken for its partner.
  EXPECT_EQ(utf16ToWideString(text), L"a\U0001F600\uFFFD\uFFFD");
  EXPECT_EQ(utf16ToUTF8String(text), "a\xF0\x9F\x98\x80\xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST(WideString, Copies) {
  EXPECT_STREQ(wideStrdup(L"ab\u00E9").get(), L"ab\u00E9");
  // A null input gives a null copy, while the OrEmpty helpers below turn null into an empty
  // string.
  EXPECT_EQ(wideStrdup(nullptr), nullptr);
  EXPECT_STREQ(narrowStrdup("xyz").get(), "xyz");
  bool owned = false;
  EXPECT_STREQ(fromUTF8("caf\xC3\xA9", &owned).get(), L"caf\u00E9");
  EXPECT_TRUE(owned);
  EXPECT_EQ(wstringOrEmpty(nullptr), L"");
  EXPECT_EQ(stringOrEmpty(nullptr), "");
  // The byte is taken over as it is, without conversion to UTF-8.
  EXPECT_EQ(charToString('\xE9'), std::string(1, '\xE9'));
}

}  // namespace
}  // namespace Corvanta
