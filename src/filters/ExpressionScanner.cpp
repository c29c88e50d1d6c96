/*
 * Cuts the expression text into tokens, one per call of next(), moving position_ forward only.
 * Words are tried as keywords first and go to the identifier lookup otherwise; numbers and quoted
 * texts come back with a node ready for the tree. Bytes that fit no rule are skipped, not
 * reported, so a stray character just separates tokens.
 */
#include "filters/ExpressionScanner.h"

#include <strings.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "filters/IdentifierLookup.h"
#include "filters/OperatorNodes.h"

namespace Corvanta {

namespace {

// Covers ASCII only, whatever the locale, so bytes of accented letters are skipped outside quotes.
bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isWordChar(char c) { return isLetter(c) || isDigit(c); }

struct Keyword {
  const char* word;
  int token;
};

constexpr Keyword kKeywords[] = {
    {"and", kTokenAnd},
    {"seed", kTokenSeed},
    {"day", kTokenDay},
    {"hour", kTokenHour},
    {"week", kTokenWeek},
    {"minute", kTokenMinute},
    {"days", kTokenDays},
    {"hours", kTokenHours},
    {"weeks", kTokenWeeks},
    {"minutes", kTokenMinutes},
    {"contains", kTokenContains},
    {"casecontains", kTokenCaseContains},
    {"overlap", kTokenOverlap},
    {"not", kTokenNot},
    {"or", kTokenOr},
    {"is", kTokenIs},
    {"with", kTokenWith},
    {"without", kTokenWithout},
    {"endswith", kTokenEndsWith},
    {"startswith", kTokenStartsWith},
    {"by", kTokenBy},
    {"field", kTokenField},
    {"strlen", kTokenStrlen},
    {"abs", kTokenAbs},
    {"filter", kTokenFilter},
    {"playlist", kTokenPlaylist},
    {"param", kTokenParam},
};

int keywordToken(std::string_view word) {
  if (word.size() > 12) return 0;  // longer than "casecontains"
  // The lengths are compared first because word is a view without a terminating zero, and so that
  // "days" does not match "day". Case is ignored.
  for (const Keyword& k : kKeywords)
    if (word.size() == std::char_traits<char>::length(k.word) &&
        strncasecmp(word.data(), k.word, word.size()) == 0)
      return k.token;
  return 0;
}

}  // namespace

ScannedToken ExpressionScanner::number(size_t start) {
  // An optional '-', digits with an optional '.' and digits, or '.' and
  // digits. Whole numbers are read as 32-bit integers (saturated).
  size_t p = start;
  // The caller has already checked that a number starts here, so at least one digit follows.
  if (text_[p] == '-') ++p;
  bool whole = true;
  while (p < text_.size() && isDigit(text_[p])) ++p;
  if (p < text_.size() && text_[p] == '.') {
    whole = false;
    ++p;
    while (p < text_.size() && isDigit(text_[p])) ++p;
  }
  // Copied because strtoll and strtod need a terminating zero.
  const std::string digits(text_.substr(start, p - start));
  position_ = p;
  double value;
  if (whole) {
    errno = 0;
    long long n = std::strtoll(digits.c_str(), nullptr, 10);
    // Whole numbers beyond 32 bits stick at the limit: "3000000000" becomes 2147483647, while
    // "3000000000.0" is read as a double and keeps its value.
    if (n > INT32_MAX) n = INT32_MAX;
    if (n < INT32_MIN) n = INT32_MIN;
    value = static_cast<double>(n);
  } else {
    value = std::strtod(digits.c_str(), nullptr);
  }
  return {kTokenNumber, std::make_unique<NumberExpression>(value)};
}

ScannedToken ExpressionScanner::next() {
  const size_t n = text_.size();
  while (position_ < n) {
    const size_t start = position_;
    const char c = text_[start];
    const char d = start + 1 < n ? text_[start + 1] : '\0';

    if (isLetter(c)) {
      size_t p = start + 1;
      while (p < n && isWordChar(text_[p])) ++p;
      position_ = p;
      const std::string_view word = text_.substr(start, p - start);
      // Keywords win over the vocabulary, so a name spelled like one never reaches the lookup.
      if (int token = keywordToken(word)) return {token, nullptr};
      return lookupIdentifier(std::string(word), flags_, parseErrors_);
    }
    // The text ends at the same kind of quote that opened it, so "it's" in double quotes keeps its
    // apostrophe. There are no escapes: a backslash ends the search, and the text counts as
    // unclosed.
    if (c == '"' || c == '\'') {
      size_t p = start + 1;
      while (p < n && text_[p] != c && text_[p] != '\\') ++p;
      if (p < n && text_[p] == c) {
        position_ = p + 1;
        return {kTokenText,
                makeStringExpression(std::string(text_.substr(start + 1, p - start - 1)))};
      }
      position_ = start + 1;  // no closed text: the quote byte is skipped
      continue;
    }
    // A '-' touching a digit, or a '.' and a digit, is the sign of the number, as in "-.5"; in "-
    // 5" it is a token of its own.
    if (isDigit(c) || (c == '-' && isDigit(d)) || (c == '.' && isDigit(d)) ||
        (c == '-' && d == '.' && start + 2 < n && isDigit(text_[start + 2])))
      return number(start);

    // One byte is consumed by default, so that skipped bytes cannot stall the loop; two-byte
    // operators move on by one more.
    position_ = start + 1;
    switch (c) {
      case '&':
        if (d == '&') {
          position_ = start + 2;
          return {kTokenAnd, nullptr};
        }
        continue;  // a lone '&' has no rule
      case '|':
        if (d == '|') {
          position_ = start + 2;
          return {kTokenOr, nullptr};
        }
        return {'|', nullptr};
      case '!':
        if (d == '=') {
          position_ = start + 2;
          return {kTokenNotEqual, nullptr};
        }
        return {kTokenNot, nullptr};
      case '>':
        if (d == '=') {
          position_ = start + 2;
          return {kTokenGreaterOrEqual, nullptr};
        }
        return {'>', nullptr};
      case '<':
        if (d == '=') {
          position_ = start + 2;
          return {kTokenLessOrEqual, nullptr};
        }
        return {'<', nullptr};
      case '=':
        // "==" and "=" give the same token.
        if (d == '=') position_ = start + 2;
        return {'=', nullptr};
      case '(':
      case ')':
      case ',':
      case '-':
      case '+':
      case '*':
      case '/':
      case '%':
        // The character itself serves as the token value, so no named token may share its code.
        return {c, nullptr};
      default:
        continue;  // white space and bytes without a rule
    }
  }
  // position_ stays at the end, so further calls return the end token again.
  return {kTokenEnd, nullptr};
}

}  // namespace Corvanta
