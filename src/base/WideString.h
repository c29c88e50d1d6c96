#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace Corvanta {

// Inside the system text is wide: wchar_t holds one Unicode code point and a
// wide string ends at its first zero character. Text changes form only at
// the edges: UTF-8 for file names, arguments, the log and printed output;
// UTF-16 in ID3 tags; Latin-1 or Windows-1252 in some 8-bit sources.

// ---- Platform form (UTF-8) ------------------------------------------------
// A wide character U+DC80..U+DCFF stands for a raw byte 0x80..0xFF that was
// not valid UTF-8 (a Linux file name need not be UTF-8); it is written back
// as that byte, so such a name survives a round trip unchanged. Other
// unpaired surrogates and values above U+10FFFF are written as U+FFFD.

// Converted results are owned strings (no release pool is involved).
std::string toUTF8(const wchar_t* s);  // null gives ""
std::string toUTF8(std::wstring_view s);

std::string toUTF8String(const wchar_t* s);  // null gives ""
std::string toUTF8String(std::wstring_view s);
inline std::string wideToUTF8String(const wchar_t* s) { return toUTF8String(s); }
inline std::string wideToUTF8String(std::wstring_view s) { return toUTF8String(s); }
inline std::string toUTF8StringOrEmpty(const wchar_t* s) { return toUTF8String(s); }

// Decodes UTF-8; every byte that is not part of a well-formed sequence
// becomes U+DC00 + byte. Null gives "".
std::wstring toWideString(const char* s);
std::wstring toWideString(std::string_view s);
inline std::wstring utf8ToWideString(const char* s) { return toWideString(s); }
inline std::wstring utf8ToWideString(std::string_view s) { return toWideString(s); }
// Decodes UTF-8 text that is not a file-system name (tag text, replies):
// every byte that is not part of a well-formed sequence becomes U+FFFD, so
// no raw byte reaches any output.
std::wstring toWideText(std::string_view s);
// A new zero-terminated wide copy; sets *owned (when given) to true.
std::unique_ptr<wchar_t[]> fromUTF8(const char* s, bool* owned);

// ---- Text the platform string class converted elsewhere ------------------
// Bytes 0-127 as they are; bytes 128-255 as the same code point (Latin-1,
// which is what ID3 encoding 0 means).
std::wstring asciiToWideString(const char* s);
// Zero-terminated UTF-16; pairs joined, an unpaired surrogate becomes U+FFFD.
std::wstring utf16ToWideString(const char16_t* s);
std::wstring utf16ToWideString(const uint16_t* s);
std::string utf16ToUTF8String(const char16_t* s);
std::string utf16ToUTF8String(const uint16_t* s);

// ---- Unicode conversions --------------------------------------------------
// Each converts [*sourceStart, sourceEnd) into [*targetStart, targetEnd),
// advancing both cursors, and returns a result code.
using UTF32 = wchar_t;  // one code point (bits read as unsigned)
using UTF16 = char16_t;
using UTF8 = unsigned char;

enum ConversionResult {
  conversionOK = 0,
  sourceExhausted = 1,  // input ended inside a character
  targetExhausted = 2,  // output space ran out
  sourceIllegal = 3,    // ill-formed input
};

enum ConversionFlags {
  strictConversion = 0,
  lenientConversion = 1,
};

ConversionResult convertUTF32toUTF16(const UTF32** sourceStart, const UTF32* sourceEnd,
                                     UTF16** targetStart, UTF16* targetEnd, ConversionFlags flags);
ConversionResult convertUTF16toUTF32(const UTF16** sourceStart, const UTF16* sourceEnd,
                                     UTF32** targetStart, UTF32* targetEnd, ConversionFlags flags);
ConversionResult convertUTF8toUTF16(const UTF8** sourceStart, const UTF8* sourceEnd,
                                    UTF16** targetStart, UTF16* targetEnd, ConversionFlags flags);
// Whether the length (1-4) bytes form one well-formed UTF-8 sequence.
bool isLegalUTF8(const UTF8* bytes, int length);

// ---- Owned-result wrappers ------------------------------------------------
// Lenient conversions; on failure one line goes to the program log and the
// result is empty ("Error converting UTF32 to UTF16: sourceIllegal", ...).
std::u16string toUTF16(const std::wstring& s);
std::u16string utf8ToUTF16(const std::string& s);
std::wstring fromUTF16(const char16_t* s);  // up to the zero unit
std::wstring fromUTF16(const uint16_t* s);

// ---- 8-bit code pages -----------------------------------------------------
std::string latin1ToUTF8(const char* s);
std::string windows1252ToUTF8(const char* s);

// ---- Copies and small operations -----------------------------------------
std::unique_ptr<wchar_t[]> wideStrdup(const wchar_t* s);  // null gives null
std::unique_ptr<char[]> narrowStrdup(const char* s);      // null gives null
inline std::wstring wstringOrEmpty(const wchar_t* s) {
  return s ? std::wstring(s) : std::wstring();
}
inline std::string stringOrEmpty(const char* s) { return s ? std::string(s) : std::string(); }
inline std::string charToString(char c) { return std::string(1, c); }
int utf16Length(const char16_t* s);  // units before the zero unit
int utf16Length(const uint16_t* s);

}  // namespace Corvanta
