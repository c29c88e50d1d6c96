/*
 * Runs filter texts through the scanner and compares the tokens it gives, written as one line of
 * numbers and printed nodes. A helper drives the scanner to its end token and returns that line
 * together with the error bits, so two of the tests need little more than a text and an expected
 * string. The third drives the scanner by hand to check what stopping it does.
 */
#include "filters/ExpressionScanner.h"

#include <gtest/gtest.h>

#include <string>

#include "filters/IdentifierLookup.h"

namespace Corvanta {
namespace {

// The tokens of a text: the number, and ":" with the printed node for
// value tokens. No field words are registered here, so every word that is
// no keyword is an unknown text.
std::string scan(const std::string& text, int* errorsOut = nullptr) {
  int errors = 0;
  ExpressionScanner scanner(text, 0, errors);
  std::string out;
  // The bound turns a scanner that never gives kTokenEnd into a mismatch instead of a hang; a text
  // of more than 100 tokens would be cut short here.
  for (int guard = 0; guard < 100; ++guard) {
    ScannedToken t = scanner.next();
    if (t.token == kTokenEnd) break;
    if (!out.empty()) out += ' ';
    out += std::to_string(t.token);
    if (t.node) out += ":" + t.node->toString();
  }
  // Assigns instead of or-ing, so a reused variable holds only the last scan's bits.
  if (errorsOut) *errorsOut = errors;
  return out;
}

// A minus directly before a number joins it even after a word, so a-1 gives the text a and then
// -1, with no operator between them.
TEST(ExpressionScanner, LexicalRules) {
  const struct {
    const char* text;
    const char* tokens;
  } cases[] = {
      {"Rating>3", "274:\"Rating\" 62 273:3"},
      {"rating >= 3", "274:\"rating\" 269 273:3"},
      {"a-1", "274:\"a\" 273:-1"},
      {"a - 1", "274:\"a\" 45 273:1"},
      {"--1", "45 273:-1"},
      {"1.5.5", "273:1.500000 273:0.500000"},
      {"1.", "273:1"},
      {"-.5", "273:-0.500000"},
      {"-.", "45"},
      {"3days", "273:3 287"},
      {"\"it's\" 'say \"hi\"'", "274:\"it's\" 274:\"say \"hi\"\""},
      {"'line\nbreak'", "274:\"line\nbreak\""},
      {"'a\\b'", "274:\"a\" 274:\"b\""},
      {"'open", "274:\"open\""},
      {"& # : ? && \r", "262"},
      {"AND And and andy seeds isnot _x9",
       "262 262 262 274:\"andy\" 274:\"seeds\" "
       "274:\"isnot\" 274:\"_x9\""},
      {"|| | ! != == = < <= > >=", "263 124 264 271 61 61 60 270 62 269"},
      {"( ) , + * / %", "40 41 44 43 42 47 37"},
      {"with without strlen abs overlap or not filter playlist seed is",
       "257 258 259 260 261 263 264 265 266 267 268"},
      {"contains casecontains by endswith startswith field param", "275 277 280 281 282 291 292"},
      {"day hour minute week days hours minutes weeks", "283 284 285 286 287 288 289 290"},
      {"listsize LISTSIZE", "293 293"},
      {"\xc3\xa9t\xc3\xa9", "274:\"t\""},
      {"99999999999 -99999999999", "273:2147483647 273:-2147483648"},
      {"", ""},
      {" \t\n\v\f", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(scan(c.text), c.tokens) << c.text;
}

TEST(ExpressionScanner, UnknownWordsSetTheirBit) {
  int errors = 0;
  EXPECT_EQ(scan("beatles", &errors), "274:\"beatles\"");
  EXPECT_EQ(errors, kUnknownIdentifier);
  scan("1 and 2", &errors);
  EXPECT_EQ(errors, 0);
}

TEST(ExpressionScanner, StopDropsTheRest) {
  int errors = 0;
  ExpressionScanner scanner("1 + 2", 0, errors);
  EXPECT_EQ(scanner.next().token, kTokenNumber);
  scanner.stop();
  // Asked twice, as the end has to hold on later calls too.
  EXPECT_EQ(scanner.next().token, kTokenEnd);
  EXPECT_EQ(scanner.next().token, kTokenEnd);
}

}  // namespace
}  // namespace Corvanta
