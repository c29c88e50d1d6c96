/*
 * Trims, splits, compares and searches text, reads and formats numbers, and joins 8-bit pieces.
 * Wide text takes its white space and letter case from textchars, while 8-bit text knows only
 * ASCII letters and spaces, so bytes of 0x80 and up are compared as they are. Several public calls
 * are thin layers over shared local helpers: one trimming template, one clamped number reader and
 * one bounded comparison. No state is kept between calls.
 */
#include "base/TextUtils.h"

#include <climits>
#include <cstring>
#include <cwchar>

#include "base/TextChars.h"

namespace Corvanta {
namespace {

using textchars::isSpace;

// Bytes of 0x80 and up fail both tests whether char is signed or not, so trimming never cuts into
// a UTF-8 sequence.
inline bool isNarrowSpace(char c) { return c == ' ' || (c >= 9 && c <= 13); }

inline unsigned char upperByte(char c) {
  const auto b = static_cast<unsigned char>(c);
  return (b >= 'a' && b <= 'z') ? static_cast<unsigned char>(b - 32) : b;
}

template <typename Char>
std::basic_string<Char> trimRange(const Char* s, std::size_t n, bool (*space)(Char)) {
  std::size_t begin = 0;
  while (begin < n && space(s[begin])) ++begin;
  // Stopping at begin leaves an empty range for text that is all white space and keeps end - 1
  // from passing below 0.
  std::size_t end = n;
  while (end > begin && space(s[end - 1])) --end;
  return std::basic_string<Char>(s + begin, end - begin);
}

bool wideSpace(wchar_t c) { return isSpace(c); }
bool narrowSpace(char c) { return isNarrowSpace(c); }

int clampedNumber(const wchar_t* s) {
  // wcstol skips leading white space and stops at the first character that can't continue the
  // number, so "3/12" reads as 3 and text without a number as 0. Where long is wider than int, the
  // two tests clamp the value instead of cutting off its high bits.
  const long v = std::wcstol(s, nullptr, 10);
  if (v > INT_MAX) return INT_MAX;
  if (v < INT_MIN) return INT_MIN;
  return static_cast<int>(v);
}

// Compares at most n characters of each, without letter case.
int compareNoCaseN(const wchar_t* a, const wchar_t* b, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    const wchar_t ca = a[i];
    const wchar_t cb = b[i];
    // Tested before the case step, so neither text is read past its terminator and the shorter one
    // sorts first.
    if (ca == 0 || cb == 0) {
      if (ca == cb) return 0;
      return ca == 0 ? -1 : 1;
    }
    if (ca == cb) continue;
    // Compared as unsigned values, so the order doesn't depend on whether wchar_t is signed.
    const auto la = static_cast<char32_t>(textchars::toLower(ca));
    const auto lb = static_cast<char32_t>(textchars::toLower(cb));
    if (la != lb) return la < lb ? -1 : 1;
  }
  return 0;
}

}  // namespace

// ---- Trimming, splitting, numbers ------------------------------------------

std::wstring trim(const wchar_t* s) {
  return s ? trimRange<wchar_t>(s, std::wcslen(s), wideSpace) : std::wstring();
}

std::wstring trim(const std::wstring& s) {
  return trimRange<wchar_t>(s.data(), s.size(), wideSpace);
}

std::string trim(const char* s) {
  return s ? trimRange<char>(s, std::strlen(s), narrowSpace) : std::string();
}

std::string trim(const std::string& s) { return trimRange<char>(s.data(), s.size(), narrowSpace); }

std::vector<std::wstring> splitCommandLine(const wchar_t* line) {
  std::vector<std::wstring> words;
  if (!line) return words;
  const wchar_t* p = line;
  for (;;) {
    while (isSpace(*p)) ++p;
    if (*p == 0) break;
    // A quote counts only at the start of a word: a"b c" gives a"b and c". An empty pair adds no
    // word, and an unclosed quote runs to the end of the line.
    if (*p == L'"') {
      const wchar_t* start = ++p;
      while (*p != 0 && *p != L'"') ++p;
      if (p > start) words.emplace_back(start, p);
      if (*p == L'"') ++p;
    } else {
      const wchar_t* start = p;
      while (*p != 0 && !isSpace(*p)) ++p;
      words.emplace_back(start, p);
    }
  }
  return words;
}

int numberBeforeSlash(const std::wstring& s) { return clampedNumber(s.c_str()); }

int numberAfterSlash(const std::wstring& s) {
  const std::size_t slash = s.find(L'/');
  return slash == std::wstring::npos ? 0 : clampedNumber(s.c_str() + slash + 1);
}

void formatThousands(wchar_t* buffer, int n) {
  wchar_t reversed[formatThousandsSize];
  std::size_t len = 0;
  // Through a wider type so the most negative int has a magnitude.
  unsigned long long magnitude =
      n < 0 ? static_cast<unsigned long long>(-static_cast<long long>(n)) : n;
  int digits = 0;
  do {
    // Digits come out lowest first, with a comma before the 4th, 7th and 10th: 1234567 is stored
    // as 765,432,1 and then reversed. The longest result, -2,147,483,648, takes 14 characters plus
    // the terminator, within formatThousandsSize.
    if (digits > 0 && digits % 3 == 0) reversed[len++] = L',';
    reversed[len++] = static_cast<wchar_t>(L'0' + magnitude % 10);
    magnitude /= 10;
    ++digits;
  } while (magnitude != 0);
  if (n < 0) reversed[len++] = L'-';
  for (std::size_t k = 0; k < len; ++k) buffer[k] = reversed[len - 1 - k];
  buffer[len] = 0;
}

std::wstring formatThousands(int n) {
  wchar_t buffer[formatThousandsSize];
  formatThousands(buffer, n);
  return buffer;
}

// ---- Case-insensitive tests ------------------------------------------------

int compareNoCase(const wchar_t* a, const wchar_t* b) {
  // The largest size_t serves as no limit; the terminators end the loop.
  return compareNoCaseN(a, b, static_cast<std::size_t>(-1));
}

int compareNoCasePrefix(const wchar_t* a, const wchar_t* b, unsigned n) {
  return compareNoCaseN(a, b, n);
}

bool endsWithNoCase(const wchar_t* s, const wchar_t* suffix) {
  const std::size_t ls = std::wcslen(s);
  const std::size_t lx = std::wcslen(suffix);
  if (lx > ls) return false;
  return compareNoCase(s + (ls - lx), suffix) == 0;
}

const char* findCharNoCase(const char* s, char c) {
  const unsigned char target = upperByte(c);
  for (; *s; ++s) {
    if (upperByte(*s) == target) return s;
  }
  return nullptr;
}

const char* findNoCase(const char* haystack, const char* needle) {
  if (*needle == 0) return haystack;
  for (const char* h = haystack; *h; ++h) {
    std::size_t k = 0;
    while (needle[k] != 0 && h[k] != 0 && upperByte(h[k]) == upperByte(needle[k])) ++k;
    if (needle[k] == 0) return h;
    if (h[k] == 0) return nullptr;  // the rest is shorter than the needle
  }
  return nullptr;
}

bool equalBytes(const void* a, unsigned lengthA, const void* b, unsigned lengthB) {
  // The zero-length test comes before memcmp, so two empty buffers match even when their pointers
  // are null.
  return lengthA == lengthB && (lengthA == 0 || std::memcmp(a, b, lengthA) == 0);
}

bool equalIgnoringDashes(const std::string& a, const std::string& b) {
  std::size_t i = 0;
  std::size_t j = 0;
  for (;;) {
    while (i < a.size() && a[i] == '-') ++i;
    while (j < b.size() && b[j] == '-') ++j;
    // Dashes are skipped before this test, so trailing ones don't matter: "ab-" equals "AB".
    if (i == a.size() || j == b.size()) return i == a.size() && j == b.size();
    if (upperByte(a[i]) != upperByte(b[j])) return false;
    ++i;
    ++j;
  }
}

// ---- Other 8-bit operations -------------------------------------------------

std::string_view bufferText(const std::uint8_t* data, std::int32_t length) {
  // The returned view points into data, so it is valid only as long as that buffer is.
  if (!data || length <= 0) return {};
  const auto* text = reinterpret_cast<const char*>(data);
  const void* zero = std::memchr(text, 0, static_cast<std::size_t>(length));
  return {text, zero ? static_cast<std::size_t>(static_cast<const char*>(zero) - text)
                     : static_cast<std::size_t>(length)};
}

std::string rot13(const std::string& s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    if (c == 0) break;
    if ((c >= 'a' && c <= 'm') || (c >= 'A' && c <= 'M')) {
      c = static_cast<char>(c + 13);
    } else if ((c >= 'n' && c <= 'z') || (c >= 'N' && c <= 'Z')) {
      c = static_cast<char>(c - 13);
    }
    out += c;
  }
  return out;
}

std::wstring maskSearchCharacters(const std::wstring& s) {
  std::wstring out = s;
  for (wchar_t& c : out) {
    switch (c) {
      case L'!':
      case L'(':
      case L')':
      case L'*':
      case L'+':
      case L':':
      case L'[':
      case L']':
      case L'{':
      case L'}':
      case L'~':
        c = L'?';
        break;
      default:
        break;
    }
  }
  return out;
}

std::unique_ptr<char[]> joinPieces(const PieceList& list) {
  std::size_t total = 0;
  for (const std::string& piece : list.pieces) total += piece.size();
  // The array starts uninitialised, hence the extra element and the explicit zero at the end. Its
  // size is summed from the pieces and not taken from list.length, so the copies fit whatever that
  // total says.
  auto text = std::make_unique_for_overwrite<char[]>(total + 1);
  char* p = text.get();
  for (const std::string& piece : list.pieces) {
    std::memcpy(p, piece.data(), piece.size());
    p += piece.size();
  }
  *p = 0;
  return text;
}

void appendPieces(const PieceList& list, std::string& out) {
  // list.length is only a size hint here; the text comes from the pieces.
  out.reserve(out.size() + list.length);
  for (const std::string& piece : list.pieces) out += piece;
}

std::string piecesToString(const PieceList& list) {
  std::string out;
  appendPieces(list, out);
  return out;
}

}  // namespace Corvanta
