/*
 * Rewrites names for display: skips articles, applies title case, splits joined words, cleans up
 * spaces and shortens long text. titleCase cuts the text into words and passes each to
 * capitalizeWord, which consults its spelling tables before falling back on a letter-by-letter
 * rule. The other public functions don't depend on these two, and nothing is stored between calls.
 */
#include <cwchar>

#include "base/TextChars.h"
#include "base/TextUtils.h"

namespace Corvanta {
namespace {

using textchars::isSpace;

// Lower-case words of a title, kept lower unless first or last.
constexpr const wchar_t* minorWords[] = {
    L"a",   L"and", L"an", L"as",  L"at", L"but", L"by", L"for", L"in",  L"'n'", L"n'",
    L"nor", L"of",  L"o'", L"on",  L"or", L"the", L"to", L"der", L"und", L"de",  L"du",
    L"et",  L"la",  L"le", L"les", L"un", L"une", L"y",  L"con", L"di",  L"da",  L"del"};

// Words with one spelling wherever they stand.
constexpr const wchar_t* fixedWords[] = {
    L"vs",  L"vs.",  L"feat", L"featuring", L"feat.", L"DJ",   L"MC",  L"TV", L"MTV",
    L"EP",  L"LP",   L"I",    L"II",        L"III",   L"IIII", L"IV",  L"V",  L"VI",
    L"VII", L"VIII", L"IX",   L"X",         L"BWV",   L"YMCA", L"NYC", L"R&B"};

// A terminator in s differs from the article's letter and ends the loop, so a text shorter than n
// isn't read past its end.
bool startsWithArticle(const wchar_t* s, const wchar_t* lowerArticle, std::size_t n) {
  for (std::size_t k = 0; k < n; ++k) {
    if (textchars::toLower(s[k]) != lowerArticle[k]) return false;
  }
  return true;
}

}  // namespace

const wchar_t* skipArticle(const wchar_t* s) {
  static constexpr struct {
    const wchar_t* text;
    std::size_t length;
  } articles[] = {{L"the", 3}, {L"a", 1}, {L"an", 2}};
  if (!s) return s;
  for (const auto& article : articles) {
    if (!startsWithArticle(s, article.text, article.length)) continue;
    const wchar_t* p = s + article.length;
    // Demanding white space after the article keeps "Theme" whole and lets "An Apple" fail as "a"
    // and go on to match "an".
    if (!isSpace(*p)) continue;
    while (isSpace(*p)) ++p;
    return *p != 0 ? p : s;
  }
  return s;
}

std::wstring capitalizeWord(const std::wstring& word, bool firstOrLast, bool useMinorWords) {
  if (useMinorWords) {
    for (const wchar_t* minor : minorWords) {
      if (compareNoCase(word.c_str(), minor) == 0) {
        // The table's spelling replaces the word's, so "OF" becomes "of", or "Of" as first or last
        // word.
        std::wstring out = minor;
        if (firstOrLast) out[0] = textchars::toUpper(out[0]);
        return out;
      }
    }
  }
  // Tested with or without useMinorWords, and position plays no part: "vs" stays lower-case even
  // as the first word.
  for (const wchar_t* fixed : fixedWords) {
    if (compareNoCase(word.c_str(), fixed) == 0) return fixed;
  }
  std::wstring out;
  out.reserve(word.size());
  bool capitalizeNext = true;
  for (wchar_t c : word) {
    // Only a letter uses up the pending capital, and '-' or '.' sets it again: "jay-z" gives
    // "Jay-Z", "2pac" gives "2Pac", and the apostrophe in "don't" changes nothing.
    if (textchars::isLetter(c)) {
      c = capitalizeNext ? textchars::toUpper(c) : textchars::toLower(c);
      capitalizeNext = false;
    } else if (c == L'-' || c == L'.') {
      capitalizeNext = true;
    }
    out += c;
  }
  return out;
}

std::wstring titleCase(const std::wstring& s, bool useMinorWords) {
  std::wstring out;
  out.reserve(s.size());
  const std::size_t n = s.size();
  std::size_t i = 0;
  while (i < n && isSpace(s[i])) ++i;
  bool first = true;
  while (i < n) {
    const std::size_t start = i;
    while (i < n && !isSpace(s[i])) ++i;
    const std::wstring word = s.substr(start, i - start);
    while (i < n && isSpace(s[i])) ++i;
    // White space after the word is already consumed, so trailing blanks don't hide the last word.
    const bool last = i >= n;
    if (!first) out += L' ';
    out += capitalizeWord(word, first || last, useMinorWords);
    first = false;
  }
  return out;
}

std::wstring spaceCamelCase(const std::wstring& s) {
  std::wstring out;
  out.reserve(s.size() + s.size() / 4);
  bool afterWordStart = true;
  for (wchar_t c : s) {
    if (afterWordStart) {
      // The character after white space goes through the else branch and gets no second space, so
      // "Track Number" becomes " Track Number".
      afterWordStart = !isSpace(c);
      if (textchars::isUpper(c)) out += L' ';
    } else {
      afterWordStart = textchars::isLetter(c);
    }
    out += c;
  }
  return out;
}

std::wstring collapseSpaces(std::wstring& s) {
  std::wstring out;
  out.reserve(s.size());
  for (wchar_t c : s) {
    if (c == L'_') c = L' ';
    // Runs are cut while copying, so at most one space is left at the end for pop_back: "__a_ b_"
    // gives "a b".
    if (c == L' ' && (out.empty() || out.back() == L' ')) continue;
    out += c;
  }
  if (!out.empty() && out.back() == L' ') out.pop_back();
  s = out;
  return out;
}

std::wstring abbreviate(const std::wstring& s, int mode, unsigned max,
                        const std::wstring& ellipsis) {
  // Signed arithmetic, because an ellipsis longer than max makes the room for text negative. When
  // no room is left, or mode is not 0 to 3, the whole text is returned, longer than max.
  const auto length = static_cast<long long>(s.size());
  const auto limit = static_cast<long long>(max);
  if (length <= limit) return s;
  const auto e = static_cast<long long>(ellipsis.size());
  auto head = [&s](long long k) { return s.substr(0, static_cast<std::size_t>(k)); };
  auto tail = [&s, length](long long k) { return s.substr(static_cast<std::size_t>(length - k)); };
  switch (mode) {
    case 0: {
      const long long k = limit - e;
      if (k > 0) return ellipsis + tail(k);
      break;
    }
    case 1: {
      const long long n = limit - e;
      if (n >= 1) return head((n + 1) / 2) + ellipsis + tail(n - (n + 1) / 2);
      break;
    }
    case 2: {
      const long long k = limit - e;
      if (k > 0) return head(k) + ellipsis;
      break;
    }
    case 3: {
      const long long m = limit - 2 * e;
      if (m >= 1) {
        // Half of what is left out lies before the kept part: length 20, max 10 and an ellipsis of
        // 3 keep m = 4 characters from index (20 + 6 - 10) / 2 = 8.
        const long long start = (length + 2 * e - limit) / 2;
        return ellipsis + s.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(m)) +
               ellipsis;
      }
      break;
    }
    default:
      break;
  }
  return s;
}

}  // namespace Corvanta
