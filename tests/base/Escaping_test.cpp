/*
 * Compares what the escaping functions return for XML, backslash sequences, numeric entities and
 * URLs with exact expected bytes. Several functions are tried in both a narrow and a wide form,
 * and null pointers have to give an empty string. UTF-8 results are spelled byte by byte, so a
 * wrong encoding shows up as a plain mismatch.
 */
#include "base/Escaping.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "base/WideString.h"

namespace Corvanta {
namespace {

TEST(Escaping, Xml) {
  EXPECT_EQ(escapeXML(std::string("a<b & \"c\" it's >")), "a&lt;b &amp; &quot;c&quot; it's &gt;");
  EXPECT_EQ(escapeXML("caf\xC3\xA9&"), "caf\xC3\xA9&amp;");
  EXPECT_EQ(escapeXML(static_cast<const char*>(nullptr)), "");
  EXPECT_EQ(escapeXML(std::wstring(L"\u00E9<\U0001F600>")), L"\u00E9&lt;\U0001F600&gt;");
  // An attribute keeps them only as references: raw, a reader sees blanks.
  EXPECT_EQ(escapeXML(std::string("a\tb\nc\rd")), "a&#9;b&#10;c&#13;d");
  EXPECT_EQ(escapeXML(std::wstring(L"\t\n\r")), L"&#9;&#10;&#13;");
}

// Whatever the text holds, the result is well-formed UTF-8 an XML document
// may carry: only characters XML cannot hold change, to U+FFFD.
TEST(Escaping, XmlUtf8) {
  const std::string fffd = "\xEF\xBF\xBD";
  // A byte that is not valid UTF-8 is held in wide text as 0xDC00 plus the byte, so 0xE9 becomes
  // 0xDCE9. XML cannot carry that, hence one U+FFFD in its place.
  const std::wstring rawByte(1, wchar_t(0xDCE9));  // a name's byte 0xE9
  struct Case {
    std::wstring wide;
    std::string expected;
  };
  const Case cases[] = {
      {L"caf\u00E9 <&> \"q\" \U0001F600",
       "caf\xC3\xA9 &lt;&amp;&gt; &quot;q&quot; \xF0\x9F\x98\x80"},
      {L"caf" + rawByte, "caf" + fffd},
      {std::wstring(1, wchar_t(0xD800)) + L"x" + wchar_t(0xDFFF), fffd + "x" + fffd},
      {L"a\x01"
       L"b\tc\nd\re\x1F",
       "a" + fffd + "b&#9;c&#10;d&#13;e" + fffd},
      {L"\uFFFE\uFFFF\uFFFD", fffd + fffd + fffd},
      {std::wstring(1, wchar_t(0x110000)), fffd},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(escapeXMLUTF8(c.wide), c.expected);
    // Going through toUTF8 first must not change the count: a lone 0xD800 is still one U+FFFD, not
    // one for each byte it was written as.
    EXPECT_EQ(escapeXMLUTF8(toUTF8(c.wide)), c.expected);
  }
  // 0xC3 opens a two-byte sequence that '<' cannot finish, so 0xC3 alone is replaced and '<' is
  // still escaped.
  EXPECT_EQ(escapeXMLUTF8(std::string_view("caf\xE9\xC3<")), "caf" + fffd + fffd + "&lt;");
  EXPECT_EQ(xmlCharacters("<a x=\"1\">caf\xE9\x02</a>"), "<a x=\"1\">caf" + fffd + fffd + "</a>");
}

TEST(Escaping, Backslashes) {
  EXPECT_EQ(escapeBackslashes("a\bb\tc\nd\fe\"f\\g\rh\x01"), "a\\bb\\tc\\nd\\fe\\\"f\\\\g\rh\x01");
  EXPECT_EQ(escapeBackslashes(std::string("x\ty")), "x\\ty");
  EXPECT_EQ(escapeBackslashes(static_cast<const char*>(nullptr)), "");
  EXPECT_EQ(escapeBackslashesWide(L"\u00E9\t\"q\""), "\xC3\xA9\\t\\\"q\\\"");
  EXPECT_EQ(escapeBackslashesWide(static_cast<const wchar_t*>(nullptr)), "");
}

TEST(Escaping, WideAsEntities) {
  std::FILE* f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  // 128 goes out as the raw byte 0x80 while 129 becomes a reference; 0x20AC is written in decimal,
  // 8364.
  const wchar_t text[] = {L'a', 128, 129, 0x20AC, 0};
  writeWideAsEntities(f, text);
  std::rewind(f);
  char buf[64] = {};
  const std::size_t n = std::fread(buf, 1, sizeof buf, f);
  std::fclose(f);
  EXPECT_EQ(std::string(buf, n), "a\x80&#129;&#8364;");
}

TEST(Escaping, UrlCoding) {
  const std::string text = "a b&c/\xC3\xA9";
  EXPECT_EQ(urlEncode(text), "a+b%26c%2f%c3%a9");
  EXPECT_EQ(percentEncode("a b"), "a%20b");
  EXPECT_EQ(urlEncode("09AZaz-_.!~*'()"), "09AZaz-_.!~*'()");
  EXPECT_EQ(urlEncode(std::string("\0+%", 3)), "%00%2b%25");
  EXPECT_EQ(urlEncodeWide(L"\u00E9 x"), L"%c3%a9+x");

  // A '%' with fewer than two characters after it stays. Otherwise both are consumed even if they
  // are not hex: "%4g" gives the byte 4.
  const struct {
    std::string in;
    std::string out;
  } cases[] = {
      {"a%2Bb+c", "a+b c"},
      {"100%", "100%"},
      {"%4", "%4"},
      {"%zz1", std::string("\0"
                           "1",
                           2)},
      {"%4g", "\x04"},
      {"%-1", "\xFF"},
      {"%c3%A9", "\xC3\xA9"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(urlDecode(c.in), c.out) << c.in;
  EXPECT_EQ(urlDecode(urlEncode(text)), text);
}

}  // namespace
}  // namespace Corvanta
