/*
 * Compares, searches and keys wide text without regard to case or accents. Characters go through
 * foldedLower, which replaces accented letters from a table built at compile time and then
 * lower-cases them. looseCompare and makeLooseKey also drop punctuation and shrink runs of spaces,
 * while looseFind treats both as ordinary characters.
 */
#include <array>
#include <cwchar>

#include "base/TextChars.h"
#include "base/TextUtils.h"

namespace Corvanta {
namespace {

constexpr int foldFirst = 154;
constexpr int foldLast = 345;

// Entries not set here stay zero, which foldAccent reads as "no replacement".
constexpr std::array<char, foldLast - foldFirst + 1> makeFoldTable() {
  std::array<char, foldLast - foldFirst + 1> t{};
  auto set = [&t](int from, int to, char c) {
    for (int i = from; i <= to; ++i) t[static_cast<std::size_t>(i - foldFirst)] = c;
  };
  set(154, 154, 's');
  set(180, 180, 'a');
  set(224, 228, 'a');
  set(192, 196, 'A');
  set(199, 199, 'C');
  set(200, 203, 'E');
  set(204, 207, 'I');
  set(209, 209, 'N');
  set(210, 214, 'O');
  set(217, 220, 'U');
  set(221, 221, 'Y');
  set(231, 231, 'c');
  set(269, 269, 'c');
  set(232, 235, 'e');
  set(236, 239, 'i');
  set(241, 241, 'n');
  set(242, 246, 'o');
  set(249, 252, 'u');
  set(253, 253, 'y');
  set(255, 255, 'y');
  set(345, 345, 'r');
  return t;
}

constexpr auto foldTable = makeFoldTable();

using textchars::isSpace;

// Accent-folded, then lower-cased.
inline wchar_t foldedLower(wchar_t c) {
  if (c >= 0x80) c = static_cast<wchar_t>(foldAccent(c));
  return textchars::toLower(c);
}

}  // namespace

// For example, 233 is entry 79 and gives 'e'; 215 is entry 61, which is zero, so 215 comes back
// unchanged.
int foldAccent(int c) {
  if (c < foldFirst || c > foldLast) return c;
  const char f = foldTable[static_cast<std::size_t>(c - foldFirst)];
  return f ? f : c;
}

wchar_t foldLower(const wchar_t* s, int i) { return foldedLower(s[i]); }

bool isPunctuation(wchar_t c) {
  switch (c) {
    case L',':
    case L'-':
    case L'"':
    case L'\'':
    case L'.':
    case L':':
    case L'_':
    case L';':
    case L'/':
    case L'\\':
    case L'+':
    case L'!':
    case L'(':
    case L')':
    case L'[':
    case L']':
    case L'?':
      return true;
    default:
      return false;
  }
}

// Zero means equal, otherwise the sign gives the order. "Dvořák" against "dvorak," gives 0: ř
// (345) and á (225) fold to r and a, and the comma left over in b is skipped at the end.
int looseCompare(const wchar_t* a, const wchar_t* b) {
  std::size_t i = 0;
  std::size_t j = 0;
  for (; a[i] != 0; ++i) {
    wchar_t x = a[i];
    if (isPunctuation(x)) continue;
    if (isSpace(x)) {
      while (a[i + 1] != 0 && isSpace(a[i + 1])) ++i;
    }
    x = foldedLower(x);
    wchar_t y;
    // Moves j to the next character of b that counts. If b runs out first, a still has one more,
    // so a sorts after b.
    for (;;) {
      if (b[j] == 0) return 1;
      y = b[j++];
      if (isSpace(y)) {
        while (b[j] != 0 && isSpace(b[j])) ++j;
        if (b[j] == 0) return 1;
        break;
      }
      if (!isPunctuation(y)) break;
    }
    y = foldedLower(y);
    if (x != y) return static_cast<int>(x) - static_cast<int>(y);
  }
  for (; b[j] != 0; ++j) {
    if (!isPunctuation(b[j])) return -1;
  }
  return 0;
}

// Folding replaces one character by one, so the index found is valid in the unfolded haystack:
// "FE" is found in "Café" at 2. An empty needle matches at 0.
int looseFind(const wchar_t* haystack, const wchar_t* needle) {
  const std::size_t n = std::wcslen(needle);
  if (n == 0) return 0;
  const std::size_t h = std::wcslen(haystack);
  if (n > h) return -1;
  const wchar_t first = foldedLower(needle[0]);
  for (std::size_t start = 0; start + n <= h; ++start) {
    if (foldedLower(haystack[start]) != first) continue;
    std::size_t k = 1;
    while (k < n && foldedLower(haystack[start + k]) == foldedLower(needle[k])) ++k;
    if (k == n) return static_cast<int>(start);
  }
  return -1;
}

std::wstring makeLooseKey(const std::wstring& s) {
  std::wstring key;
  key.reserve(s.size());
  for (wchar_t c : s) {
    if (isSpace(c)) {
      // Testing the key's last character, not the source's, also merges spaces that only
      // punctuation separated: "A - b" becomes "a b". Leading spaces are dropped.
      if (!key.empty() && !isSpace(key.back())) key += c;
      continue;
    }
    c = foldedLower(c);
    if (!isPunctuation(c)) key += c;
  }
  return key;
}

}  // namespace Corvanta
