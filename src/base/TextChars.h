#pragma once

#include <cwctype>

namespace Corvanta::textchars {

// White space and letters as the locale's wide classes say, with ASCII
// answered without the tables (nearly every name is ASCII).
inline bool isSpace(wchar_t c) {
  if (c < 0x80) return c == L' ' || (c >= 9 && c <= 13);
  return std::iswspace(static_cast<wint_t>(c)) != 0;
}

inline bool isLetter(wchar_t c) {
  if (c < 0x80) return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z');
  return std::iswalpha(static_cast<wint_t>(c)) != 0;
}

inline bool isUpper(wchar_t c) {
  if (c < 0x80) return c >= L'A' && c <= L'Z';
  return std::iswupper(static_cast<wint_t>(c)) != 0;
}

inline wchar_t toLower(wchar_t c) {
  if (c < 0x80) return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c + 32) : c;
  return static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
}

inline wchar_t toUpper(wchar_t c) {
  if (c < 0x80) return (c >= L'a' && c <= L'z') ? static_cast<wchar_t>(c - 32) : c;
  return static_cast<wchar_t>(std::towupper(static_cast<wint_t>(c)));
}

}  // namespace Corvanta::textchars
