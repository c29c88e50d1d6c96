/*
 * Fixed inputs and expected results pin down the text helpers, from accent folding, loose
 * comparison and title casing to number parsing and joining of pieces. The tests share no state
 * and can run in any order. Larger groups of cases sit in local tables that a loop walks, mostly
 * streaming the input into the failure message so that a broken row can be told from its
 * neighbours. Several helpers return pointers into the caller's text, and those are compared by
 * address instead of by content.
 */
#include "base/TextUtils.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "base/LeadingNumber.h"

namespace Corvanta {
namespace {

// Reduces a comparison result to -1, 0 or 1, because looseCompare answers with a difference whose
// size the table does not fix.
int sign(int v) { return (v > 0) - (v < 0); }

TEST(TextUtils, FoldAccent) {
  const struct {
    int c;
    int folded;
  } cases[] = {{154, 's'}, {180, 'a'}, {192, 'A'}, {196, 'A'}, {199, 'C'}, {209, 'N'},
               {221, 'Y'}, {224, 'a'}, {228, 'a'}, {231, 'c'}, {233, 'e'}, {253, 'y'},
               {255, 'y'}, {269, 'c'}, {345, 'r'}, {'a', 'a'}, {153, 153}, {346, 346}};
  for (const auto& c : cases) EXPECT_EQ(foldAccent(c.c), c.folded) << c.c;
  // These codes stay as they are although close neighbours fold: 196 becomes 'A' but 197 must come
  // back as 197. Folding by whole ranges would break them.
  for (int kept : {197, 198, 208, 215, 216, 222, 223, 229, 230, 240, 247, 248, 254}) {
    EXPECT_EQ(foldAccent(kept), kept) << kept;
  }
  // The second argument is an index into the text, and the character there loses both its accent
  // and its capital.
  EXPECT_EQ(foldLower(L"x\u00C9", 1), L'e');
}

TEST(TextUtils, LooseCompare) {
  const struct {
    const wchar_t* a;
    const wchar_t* b;
    int sign;
  } cases[] = {
      {L"The Beatles!", L"the beatles", 0},
      {L"Beyonc\u00E9", L"beyonce", 0},
      {L"AC/DC", L"ACDC", 0},
      {L"a  b", L"a b", 0},
      {L"a b", L"a \t b", 0},
      {L"abc ", L"abc", 1},
      {L"abc", L"abc ", -1},
      {L"ab c", L"ab ", 1},  // b's trailing run reaches its end
      {L"abc", L"abc d", -1},
      {L"abc", L"abc!?", 0},
      {L"", L"", 0},
      {L"", L"...", 0},
      {L"a", L"", 1},
      {L"abc", L"abd", -1},
      {L"(Live)", L"live", 0},
  };
  // Case, accents and punctuation do not count, and a run of blanks equals one blank. A trailing
  // blank does count, so "abc " sorts after "abc" while "abc!?" equals it.
  for (const auto& c : cases) {
    EXPECT_EQ(sign(looseCompare(c.a, c.b)), c.sign)
        << testing::PrintToString(std::wstring(c.a)) << " vs "
        << testing::PrintToString(std::wstring(c.b));
  }
  // The result is the difference of the first two folded characters that differ, here -1.
  EXPECT_EQ(looseCompare(L"abc", L"abd"), L'c' - L'd');
}

TEST(TextUtils, LooseFindAndKey) {
  // The answer is an index into the text as given, not into a folded copy: "The " takes up 0 to 3,
  // so the match starts at 4.
  EXPECT_EQ(looseFind(L"The Caf\u00E9 Song", L"cafe"), 4);
  EXPECT_EQ(looseFind(L"abc", L""), 0);
  EXPECT_EQ(looseFind(L"abc", L"abcd"), -1);
  // The attempt at index 0 matches 'a' and then fails on the second 'a'. The search must resume at
  // index 1, not behind the characters already matched, or this hit is lost.
  EXPECT_EQ(looseFind(L"aab", L"ab"), 1);
  EXPECT_EQ(looseFind(L"abc", L"x"), -1);
  EXPECT_EQ(makeLooseKey(L"  Sigur  R\u00F3s!"), L"sigur ros");
  // Leading blanks vanish from a key, but a trailing run leaves one blank, in line with
  // looseCompare, which also tells "abc " from "abc".
  EXPECT_EQ(makeLooseKey(L"AC/DC \t "), L"acdc ");
}

TEST(TextUtils, SkipArticle) {
  const wchar_t* theThe = L"The The";
  // The result points into the text passed in, past the article and its blank: 3 + 1 characters.
  // It is valid no longer than that text.
  EXPECT_EQ(skipArticle(theThe), theThe + 4);
  const wchar_t* bare = L"The ";
  // With nothing behind the article, the text is kept whole, so a title that is just "The " does
  // not turn into an empty one.
  EXPECT_EQ(skipArticle(bare), bare);
  const wchar_t* anthem = L"Anthem";
  EXPECT_EQ(skipArticle(anthem), anthem);
  // The whole run of blanks after the article is skipped, and a tab ends an article as well as a
  // space does.
  EXPECT_STREQ(skipArticle(L"an  apple"), L"apple");
  EXPECT_STREQ(skipArticle(L"A\tHouse"), L"House");
  EXPECT_STREQ(skipArticle(L"THE end"), L"end");
  EXPECT_STREQ(skipArticle(L"Then"), L"Then");
  EXPECT_STREQ(skipArticle(L""), L"");
}

TEST(TextUtils, TitleCase) {
  const struct {
    const wchar_t* in;
    bool minor;
    const wchar_t* out;
  } cases[] = {
      {L"the lord of the rings", true, L"The Lord of the Rings"},
      {L"feat. dj shadow", true, L"feat. DJ Shadow"},
      {L"  songs   of   love  ", true, L"Songs of Love"},
      {L"the lord of the rings", false, L"The Lord Of The Rings"},
      {L"something to talk about", true, L"Something to Talk About"},
      {L"what it is about", true, L"What It Is About"},
      {L"rock 'n' roll", true, L"Rock 'n' Roll"},
      {L"part ii", true, L"Part II"},
      {L"jean-luc o'brien 12th st.louis", true, L"Jean-Luc O'brien 12Th St.Louis"},
      {L"of", true, L"Of"},
      {L"", true, L""},
  };
  // With minor set, small words stay lower case except as the first or last word, hence "About" at
  // the end and "Of" alone. "feat." stays lower even at the front. A hyphen, a full stop or a
  // digit starts a new capital, as in "12Th" and "St.Louis", but an apostrophe does not, as in
  // "O'brien".
  for (const auto& c : cases) {
    EXPECT_EQ(titleCase(c.in, c.minor), c.out) << testing::PrintToString(std::wstring(c.in));
  }
  // The flags decide the case: false and true lower the whole word, while both false in the last
  // check give a capital first and lower case after it, accented letters included.
  EXPECT_EQ(capitalizeWord(L"THE", false, true), L"the");
  EXPECT_EQ(capitalizeWord(L"r&b", true, true), L"R&B");
  EXPECT_EQ(capitalizeWord(L"\u00E9T\u00C9", false, false), L"\u00C9t\u00E9");
}

TEST(TextUtils, SpacingAndCollapsing) {
  // A capital at the very start gets a blank too, so a caller that wants none must trim it. A
  // capital already behind a blank gets no second one.
  EXPECT_EQ(spaceCamelCase(L"TrackNumber"), L" Track Number");
  EXPECT_EQ(spaceCamelCase(L"my Track"), L"my Track");
  EXPECT_EQ(spaceCamelCase(L"aB1C"), L"a B1 C");
  std::wstring s = L"__a__b__";
  // The argument is changed in place and the same text is returned. Underscores count as blanks
  // here, so the outer ones are trimmed as well.
  EXPECT_EQ(collapseSpaces(s), L"a b");
  EXPECT_EQ(s, L"a b");
  std::wstring tabs = L" a\t\t b ";
  // Tabs inside the text are not collapsed.
  EXPECT_EQ(collapseSpaces(tabs), L"a\t\t b");
}

TEST(TextUtils, Abbreviate) {
  const std::wstring s = L"abcdefghij";
  const struct {
    // 0 cuts the front, 1 the middle, 2 the end and 3 both ends; 4 stands for an unknown mode,
    // which leaves the text alone.
    int mode;
    // The limit includes the ellipsis. Mode 1 with 8 leaves 8 - 3 = 5 characters, split into 3 in
    // front and 2 behind. Mode 3 pays for two ellipses, so 7 leaves 1 character and 6 leaves none,
    // which returns the text uncut.
    unsigned max;
    const wchar_t* ellipsis;
    const wchar_t* out;
  } cases[] = {
      {0, 7, L"...", L"...ghij"},     {1, 7, L"...", L"ab...ij"},    {1, 8, L"...", L"abc...ij"},
      {2, 7, L"...", L"abcd..."},     {3, 7, L"...", L"...e..."},    {3, 9, L"..", L"..cdefg.."},
      {0, 3, L"...", L"abcdefghij"},  // nothing left to keep
      {3, 6, L"...", L"abcdefghij"},  {1, 3, L"...", L"abcdefghij"}, {4, 5, L"...", L"abcdefghij"},
      {0, 10, L"...", L"abcdefghij"},  // fits already
      {2, 4, L"", L"abcd"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(abbreviate(s, c.mode, c.max, c.ellipsis), c.out) << c.mode << " " << c.max;
  }
}

TEST(TextUtils, TrimAndSplit) {
  EXPECT_EQ(trim(L" \t a b \n"), L"a b");
  // The cast picks the wide overload, since a bare nullptr would fit the narrow one as well.
  EXPECT_EQ(trim(static_cast<const wchar_t*>(nullptr)), L"");
  EXPECT_EQ(trim("  x  "), "x");
  EXPECT_EQ(trim(std::string(" \r\n")), "");
  EXPECT_EQ(trim(static_cast<const char*>(nullptr)), "");
  EXPECT_EQ(trimmedCopy(std::string("\ty\t")), "y");

  const std::vector<std::wstring> words = splitCommandLine(L"-x \"a b\" \"\" c");
  // Quotes keep blanks inside a word and are removed; an empty pair yields no word at all.
  EXPECT_EQ(words, (std::vector<std::wstring>{L"-x", L"a b", L"c"}));
  // A quote in the middle of a word is an ordinary character, and an opening quote without a
  // partner runs to the end of the line.
  EXPECT_EQ(splitCommandLine(L"  a\"b  \"open"), (std::vector<std::wstring>{L"a\"b", L"open"}));
  EXPECT_TRUE(splitCommandLine(L"   ").empty());
  EXPECT_TRUE(splitCommandLine(nullptr).empty());
}

TEST(TextUtils, Numbers) {
  const struct {
    const wchar_t* text;
    int before;
    int after;
  } cases[] = {{L"3/12", 3, 12}, {L"7", 7, 0},  {L" -2/ 5x", -2, 5},           {L"x/y", 0, 0},
               {L"", 0, 0},      {L"/4", 0, 4}, {L"99999999999/1", INT_MAX, 1}};
  // A missing side counts as 0, blanks before a number are skipped, and parsing stops at the first
  // character that is not a digit. Too large a value is held at INT_MAX instead of wrapping round.
  for (const auto& c : cases) {
    EXPECT_EQ(numberBeforeSlash(c.text), c.before) << testing::PrintToString(std::wstring(c.text));
    EXPECT_EQ(numberAfterSlash(c.text), c.after) << testing::PrintToString(std::wstring(c.text));
  }
  const struct {
    int n;
    const wchar_t* text;
  } thousands[] = {{0, L"0"},
                   {999, L"999"},
                   {1000, L"1,000"},
                   {-1000, L"-1,000"},
                   {-1234567, L"-1,234,567"},
                   {INT_MIN, L"-2,147,483,648"},
                   {INT_MAX, L"2,147,483,647"}};
  // Both forms must agree. INT_MIN is the hard case: it has no positive int counterpart, so
  // negating it as an int would overflow. Its text is also the longest here, 14 characters plus
  // the closing zero.
  for (const auto& t : thousands) {
    wchar_t buffer[formatThousandsSize];
    formatThousands(buffer, t.n);
    EXPECT_STREQ(buffer, t.text);
    EXPECT_EQ(formatThousands(t.n), t.text);
  }
}

TEST(TextUtils, LeadingNumberOfATagText) {
  const struct {
    const char* text;
    int32_t value;
  } cases[] = {{"7", 7},
               {" \t07/12", 7},
               {"-3", -3},
               {"+4x", 4},
               {"", 0},
               {"x1", 0},
               {"- 5", 0},
               {"99999999999", INT32_MAX},
               {"-99999999999", INT32_MIN},
               {"2147483647", INT32_MAX},
               {"-2147483648", INT32_MIN}};
  for (const auto& c : cases) {
    // Each text runs through the narrow and the wide form. A sign counts just when a digit follows
    // directly, so "- 5" gives 0.
    EXPECT_EQ(leadingNumber(std::string_view(c.text)), c.value) << c.text;
    const std::wstring wide(c.text, c.text + std::strlen(c.text));
    EXPECT_EQ(leadingNumber(std::wstring_view(wide)), c.value) << c.text;
  }
  // Unsigned with a small limit and the place after it, as for "track/total".
  size_t end = 99;
  // The value is held at the limit, yet all five digits are consumed: one blank plus five digits
  // put the end at 6, on the slash, where a caller goes on reading.
  EXPECT_EQ(leadingNumber(std::string_view(" 70000/12"), &end, false, 32767), 32767);
  EXPECT_EQ(end, 6u);
  // With signs switched off, the minus is no part of a number, so the end stays on it.
  EXPECT_EQ(leadingNumber(std::string_view("  -3"), &end, false, 32767), 0);
  EXPECT_EQ(end, 2u) << "past the blanks only";
}

TEST(TextUtils, CaseInsensitiveTests) {
  EXPECT_EQ(compareNoCase(L"Hello", L"hELLO"), 0);
  EXPECT_EQ(compareNoCase(L"\u00C9t\u00E9", L"\u00E9T\u00C9"), 0);
  EXPECT_EQ(compareNoCase(L"abc", L"ABD"), -1);
  EXPECT_EQ(compareNoCase(L"abcd", L"ABC"), 1);
  EXPECT_EQ(compareNoCase(L"", L""), 0);
  EXPECT_EQ(compareNoCasePrefix(L"Abcdef", L"abcXYZ", 3), 0);
  // A text that ends before the count is reached sorts first.
  EXPECT_EQ(compareNoCasePrefix(L"ab", L"abc", 3), -1);
  EXPECT_TRUE(endsWithNoCase(L"song.MP3", L".mp3"));
  // A suffix longer than the text must be refused before any characters are lined up from the end.
  EXPECT_FALSE(endsWithNoCase(L"mp3", L".mp3"));
  EXPECT_TRUE(endsWithNoCase(L"x", L""));

  const char* s = "Hello World";
  EXPECT_EQ(findCharNoCase(s, 'w'), s + 6);
  EXPECT_EQ(findCharNoCase(s, 'z'), nullptr);
  EXPECT_EQ(findNoCase(s, "WORLD"), s + 6);
  EXPECT_EQ(findNoCase(s, ""), s);
  EXPECT_EQ(findNoCase(s, "worlds"), nullptr);
  const char* overlap = "aaab";
  // The search must step forward by one after a partial match: index 0 matches "aa" and fails on
  // the third character, and index 1 succeeds.
  EXPECT_EQ(findNoCase(overlap, "AAB"), overlap + 1);

  EXPECT_TRUE(equalBytes("abc", 3, "abc", 3));
  EXPECT_FALSE(equalBytes("abc", 3, "abd", 3));
  EXPECT_FALSE(equalBytes("abc", 3, "abc", 2));
  EXPECT_TRUE(equalBytes(nullptr, 0, nullptr, 0));

  // Dashes are skipped on both sides wherever they stand, so their number and place do not matter;
  // leftover letters on either side still make the texts differ.
  EXPECT_TRUE(equalIgnoringDashes("a-b", "AB-"));
  EXPECT_TRUE(equalIgnoringDashes("ab-cd", "ABCD"));
  EXPECT_TRUE(equalIgnoringDashes("--", ""));
  EXPECT_FALSE(equalIgnoringDashes("ab", "abc"));
  EXPECT_FALSE(equalIgnoringDashes("abc", "ab"));
}

TEST(TextUtils, EightBitOperations) {
  EXPECT_EQ(rot13("Hello, World!"), "Uryyb, Jbeyq!");
  EXPECT_EQ(rot13(rot13("AaMmNnZz09")), "AaMmNnZz09");
  // The text ends at its first zero byte although the string holds five bytes, so "cd" is dropped.
  EXPECT_EQ(rot13(std::string("ab\0cd", 5)), "no");
  EXPECT_EQ(maskSearchCharacters(L"a!()*+:[]{}~b?"), L"a???????????b?");
  const uint8_t buffer[] = {'a', 'b', 0, 'c'};
  EXPECT_EQ(bufferText(buffer, 4), "ab");
  // No zero follows within the given length, so the length alone must stop the read.
  EXPECT_EQ(bufferText(buffer + 3, 1), "c");
  EXPECT_EQ(bufferText(buffer, 0), "");
  EXPECT_EQ(bufferText(nullptr, 4), "");

  PieceList list;
  list.add("ab");
  list.add("");
  list.add("cde");
  // Adding an empty piece leaves the total unchanged: 2 + 0 + 3.
  EXPECT_EQ(list.length, 5u);
  EXPECT_STREQ(joinPieces(list).get(), "abcde");
  std::string out = ">";
  // The pieces go behind what the string already holds.
  appendPieces(list, out);
  EXPECT_EQ(out, ">abcde");
  EXPECT_EQ(piecesToString(list), "abcde");
  EXPECT_STREQ(joinPieces(PieceList{}).get(), "");
}

}  // namespace
}  // namespace Corvanta
