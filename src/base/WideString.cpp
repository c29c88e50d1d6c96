/*
 * Converts text between wide strings, which hold one code point per element, UTF-8, UTF-16 and two
 * 8-bit code pages, and copies strings into owned buffers. Two families do the work. The encode
 * and decode helpers cope with bad input by keeping raw bytes or substituting U+FFFD, while the
 * convert functions take start and end pointers, move the starts forward and report a result code.
 * convertWhole wraps that second family for whole strings, where a failure gives an empty string
 * and a log line.
 */
#include "base/WideString.h"

#include <cstring>
#include <cwchar>

#include "base/Log.h"

namespace Corvanta {
namespace {

constexpr char32_t replacementChar = 0xFFFD;
constexpr char32_t maxBmp = 0xFFFF;
constexpr char32_t maxUtf16 = 0x10FFFF;
constexpr char32_t surHighStart = 0xD800;
constexpr char32_t surHighEnd = 0xDBFF;
constexpr char32_t surLowStart = 0xDC00;
constexpr char32_t surLowEnd = 0xDFFF;
// Raw bytes of a name that is not UTF-8 live at U+DC80..U+DCFF.
constexpr char32_t rawByteBase = 0xDC00;

// Trailing bytes that follow each lead byte, as the reference routines count
// them (0xF8-0xFF claim 4 or 5 and are then refused by isLegalUTF8).
constexpr int trailingBytesFor(unsigned char b) {
  return b < 0xC0 ? 0 : b < 0xE0 ? 1 : b < 0xF0 ? 2 : b < 0xF8 ? 3 : b < 0xFC ? 4 : 5;
}

// What the lead and trailing marker bits add up to for each sequence length.
constexpr char32_t offsetsFromUTF8[6] = {0x00000000UL, 0x00003080UL, 0x000E2080UL,
                                         0x03C82080UL, 0xFA082080UL, 0x82082080UL};

inline char32_t codePoint(wchar_t c) { return static_cast<char32_t>(c); }

// Surrogate values have no UTF-8 form, but U+DC80 to U+DCFF stand for raw bytes and are written
// back as that one byte, U+DCE9 as 0xE9. Other surrogates and values above U+10FFFF are replaced
// before the length is chosen, so their U+FFFD takes the three-byte form.
void appendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
    return;
  }
  if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
    return;
  }
  if (c >= surHighStart && c <= surLowEnd) {
    if (c >= rawByteBase + 0x80 && c <= rawByteBase + 0xFF) {
      out += static_cast<char>(c - rawByteBase);
      return;
    }
    c = replacementChar;
  } else if (c > maxUtf16) {
    c = replacementChar;
  }
  if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::string encodeUtf8(const wchar_t* s, std::size_t n) {
  // Names and paths are mostly ASCII: that run is copied without growing
  // the string a byte at a time.
  std::size_t ascii = 0;
  while (ascii < n && static_cast<char32_t>(s[ascii]) < 0x80) ++ascii;
  std::string out(ascii, '\0');
  for (std::size_t i = 0; i < ascii; ++i) out[i] = static_cast<char>(s[i]);
  if (ascii == n) return out;
  out.reserve(n + 8);
  for (std::size_t i = ascii; i < n; ++i) {
    const char32_t c = codePoint(s[i]);
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      appendUtf8(out, c);
    }
  }
  return out;
}

// Decodes one UTF-16 text of n units; an unpaired surrogate becomes U+FFFD.
std::wstring decodeUtf16Replacing(const char16_t* s, std::size_t n) {
  std::wstring out;
  out.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    char32_t c = s[i];
    if (c >= surHighStart && c <= surHighEnd) {
      if (i + 1 < n && s[i + 1] >= surLowStart && s[i + 1] <= surLowEnd) {
        // 0xD83D 0xDE00 gives (0x3D << 10) + 0x200 + 0x10000 = 0x1F600.
        c = ((c - surHighStart) << 10) + (s[i + 1] - surLowStart) + 0x10000;
        ++i;
      } else {
        c = replacementChar;
      }
    } else if (c >= surLowStart && c <= surLowEnd) {
      c = replacementChar;
    }
    out += static_cast<wchar_t>(c);
  }
  return out;
}

std::size_t unitsBeforeZero(const char16_t* s) {
  std::size_t n = 0;
  while (s[n] != 0) ++n;
  return n;
}

void logConversionError(const char* what, ConversionResult result) {
  std::string line = what;
  switch (result) {
    case sourceExhausted:
      line += ": sourceExhausted";
      break;
    case targetExhausted:
      line += ": targetExhausted";
      break;
    case sourceIllegal:
      line += ": sourceIllegal";
      break;
    default:
      break;
  }
  logMessage(0, line.c_str());
}

// Writes one code point as UTF-16. Surrogate code points and values above
// U+10FFFF are refused under strict conversion (sourceIllegal) and become
// U+FFFD otherwise; targetExhausted when the units do not fit. Nothing is
// written on a failure.
ConversionResult putUTF16(char32_t ch, UTF16*& target, const UTF16* targetEnd,
                          ConversionFlags flags) {
  if (target >= targetEnd) return targetExhausted;
  if (ch > maxBmp && ch <= maxUtf16) {
    // Both halves must fit before either is written, so a pair is never split at the end of the
    // target.
    if (target + 1 >= targetEnd) return targetExhausted;
    // 0x1F600 leaves v = 0xF600, whose upper bits 0x3D give 0xD83D and whose lower ten bits 0x200
    // give 0xDE00.
    const char32_t v = ch - 0x10000;
    *target++ = static_cast<UTF16>((v >> 10) + surHighStart);
    *target++ = static_cast<UTF16>((v & 0x3FF) + surLowStart);
    return conversionOK;
  }
  // The raw-byte range U+DC80 to U+DCFF falls in here too, so under lenient conversion such bytes
  // become U+FFFD and can't be recovered from the UTF-16 text.
  if ((ch >= surHighStart && ch <= surLowEnd) || ch > maxUtf16) {
    if (flags == strictConversion) return sourceIllegal;
    ch = replacementChar;
  }
  *target++ = static_cast<UTF16>(ch);
  return conversionOK;
}

// A whole text through one of the lenient converters into capacity units;
// empty, with one log line, on any failure.
template <class Out, class In, class Unit>
Out convertWhole(const In* s, std::size_t n, std::size_t capacity,
                 ConversionResult (*convert)(const In**, const In*, Unit**, Unit*, ConversionFlags),
                 const char* what) {
  // capacity must cover the longest possible result, as the string isn't grown during conversion.
  // The converter moves target, and its distance from begin is the length actually written.
  Out out(capacity, 0);
  const In* source = s;
  Unit* target = reinterpret_cast<Unit*>(out.data());
  Unit* const begin = target;
  const ConversionResult r = convert(&source, s + n, &target, begin + capacity, lenientConversion);
  if (r != conversionOK) {
    logConversionError(what, r);
    return {};
  }
  out.resize(static_cast<std::size_t>(target - begin));
  return out;
}

}  // namespace

// ---- Platform form ----------------------------------------------------------

std::string toUTF8(const wchar_t* s) { return s ? encodeUtf8(s, std::wcslen(s)) : std::string(); }

std::string toUTF8(std::wstring_view s) { return encodeUtf8(s.data(), s.size()); }

std::string toUTF8String(const wchar_t* s) { return toUTF8(s); }

std::string toUTF8String(std::wstring_view s) { return toUTF8(s); }

namespace {

// A byte outside every well-formed sequence is kept as U+DC00 + byte, or
// becomes U+FFFD.
std::wstring decodeUtf8(std::string_view s, bool keepRawBytes) {
  std::wstring out;
  out.reserve(s.size());
  const auto* p = reinterpret_cast<const UTF8*>(s.data());
  const std::size_t n = s.size();
  std::size_t i = 0;
  while (i < n) {
    const UTF8 b = p[i];
    if (b < 0x80) {
      out += static_cast<wchar_t>(b);
      ++i;
      continue;
    }
    const int len = trailingBytesFor(b) + 1;
    // The tests run in this order because isLegalUTF8 reads len bytes, which must exist in s. A
    // stray trailing byte counts as length 1, and 0xF8 and up as 5 or 6, so both go to the else
    // branch.
    if (len >= 2 && len <= 4 && static_cast<std::size_t>(len) <= n - i && isLegalUTF8(p + i, len)) {
      char32_t c = 0;
      // The marker bits are summed along and taken off at once: 0xC3 0xA9 gives (0xC3 << 6) + 0xA9
      // = 0x3169, and minus 0x3080 that is 0xE9.
      for (int k = 0; k < len; ++k) c = (c << 6) + p[i + k];
      out += static_cast<wchar_t>(c - offsetsFromUTF8[len - 1]);
      i += len;
    } else {
      out += static_cast<wchar_t>(keepRawBytes ? rawByteBase + b : replacementChar);
      // Only one byte is passed over, so a good sequence that begins at the next byte is still
      // found.
      ++i;
    }
  }
  return out;
}

}  // namespace

// Bytes that aren't UTF-8 survive a round trip: a lone 0xE9 becomes U+DCE9, which toUTF8 turns
// back into 0xE9.
std::wstring toWideString(std::string_view s) { return decodeUtf8(s, true); }

std::wstring toWideText(std::string_view s) { return decodeUtf8(s, false); }

std::wstring toWideString(const char* s) {
  return s ? toWideString(std::string_view(s)) : std::wstring();
}

// Null input gives a buffer holding just the terminator, not null. The caller owns the buffer
// through the returned pointer, and owned, when given, is set to true on every call.
std::unique_ptr<wchar_t[]> fromUTF8(const char* s, bool* owned) {
  std::wstring w = toWideString(s);
  auto copy = std::make_unique<wchar_t[]>(w.size() + 1);
  std::wmemcpy(copy.get(), w.c_str(), w.size() + 1);
  if (owned) *owned = true;
  return copy;
}

// ---- Platform string class stand-ins ---------------------------------------

std::wstring asciiToWideString(const char* s) {
  std::wstring out;
  if (!s) return out;
  // The unsigned step maps bytes of 0x80 and up to U+0080 to U+00FF; where char is signed they
  // would otherwise be sign-extended.
  for (; *s; ++s) out += static_cast<wchar_t>(static_cast<unsigned char>(*s));
  return out;
}

// Unpaired surrogates become U+FFFD and the rest is kept, while fromUTF16 gives an empty string
// when the text ends in a high surrogate.
std::wstring utf16ToWideString(const char16_t* s) {
  return s ? decodeUtf16Replacing(s, unitsBeforeZero(s)) : std::wstring();
}

std::wstring utf16ToWideString(const uint16_t* s) {
  return utf16ToWideString(reinterpret_cast<const char16_t*>(s));
}

std::string utf16ToUTF8String(const char16_t* s) { return toUTF8(utf16ToWideString(s)); }

std::string utf16ToUTF8String(const uint16_t* s) {
  return utf16ToUTF8String(reinterpret_cast<const char16_t*>(s));
}

// ---- Unicode conversions ----------------------------------------------------

ConversionResult convertUTF32toUTF16(const UTF32** sourceStart, const UTF32* sourceEnd,
                                     UTF16** targetStart, UTF16* targetEnd, ConversionFlags flags) {
  ConversionResult result = conversionOK;
  const UTF32* source = *sourceStart;
  UTF16* target = *targetStart;
  while (source < sourceEnd) {
    const char32_t ch = codePoint(*source);
    const ConversionResult r = putUTF16(ch, target, targetEnd, flags);
    if (r == conversionOK) {
      ++source;
      continue;
    }
    // Stays set when the loop goes on after a skipped value, so later successes don't hide the
    // error.
    result = r;
    // A value beyond Unicode is reported and skipped; the rest is still
    // converted. Anything else stops on the character.
    if (r == sourceIllegal && ch > maxUtf16) {
      ++source;
      continue;
    }
    break;
  }
  *sourceStart = source;
  *targetStart = target;
  return result;
}

ConversionResult convertUTF16toUTF32(const UTF16** sourceStart, const UTF16* sourceEnd,
                                     UTF32** targetStart, UTF32* targetEnd, ConversionFlags flags) {
  ConversionResult result = conversionOK;
  const UTF16* source = *sourceStart;
  UTF32* target = *targetStart;
  while (source < sourceEnd) {
    const UTF16* oldSource = source;
    char32_t ch = *source++;
    // Under lenient conversion an unpaired surrogate is copied through as its own value, unlike in
    // decodeUtf16Replacing; the exception is a high one at the very end.
    if (ch >= surHighStart && ch <= surHighEnd) {
      if (source < sourceEnd) {
        const char32_t ch2 = *source;
        if (ch2 >= surLowStart && ch2 <= surLowEnd) {
          ch = ((ch - surHighStart) << 10) + (ch2 - surLowStart) + 0x10000;
          ++source;
        } else if (flags == strictConversion) {
          --source;
          result = sourceIllegal;
          break;
        }
      } else {
        // Steps back onto the high surrogate, so *sourceStart names the unit still waiting for its
        // partner, under either flag.
        --source;
        result = sourceExhausted;
        break;
      }
    } else if (flags == strictConversion && ch >= surLowStart && ch <= surLowEnd) {
      --source;
      result = sourceIllegal;
      break;
    }
    if (target >= targetEnd) {
      // A pair has moved source by two units, so the saved position is needed to leave the whole
      // character unread.
      source = oldSource;
      result = targetExhausted;
      break;
    }
    *target++ = static_cast<UTF32>(ch);
  }
  *sourceStart = source;
  *targetStart = target;
  return result;
}

// length must be the one the lead byte announces, since that match isn't checked here, and that
// many bytes must be readable.
bool isLegalUTF8(const UTF8* bytes, int length) {
  if (length < 1 || length > 4) return false;
  const UTF8 lead = bytes[0];
  // Trailing bytes from the last one back to the third: 0x80-0xBF.
  for (int k = length - 1; k >= 2; --k) {
    if (bytes[k] < 0x80 || bytes[k] > 0xBF) return false;
  }
  if (length >= 2) {
    const UTF8 a = bytes[1];
    if (a > 0xBF) return false;
    // Some leads narrow the second byte: 0xE0 and 0xF0 rule out values that fit a shorter form,
    // 0xED rules out surrogates (0xED 0xA0 would start U+D800) and 0xF4 rules out values above
    // U+10FFFF.
    switch (lead) {
      case 0xE0:
        if (a < 0xA0) return false;
        break;
      case 0xED:
        if (a > 0x9F) return false;
        break;
      case 0xF0:
        if (a < 0x90) return false;
        break;
      case 0xF4:
        if (a > 0x8F) return false;
        break;
      default:
        if (a < 0x80) return false;
    }
  }
  // 0x80 to 0xBF are trailing bytes, and 0xC0 and 0xC1 could only begin two-byte forms of ASCII.
  if (lead >= 0x80 && lead < 0xC2) return false;
  return lead <= 0xF4;
}

ConversionResult convertUTF8toUTF16(const UTF8** sourceStart, const UTF8* sourceEnd,
                                    UTF16** targetStart, UTF16* targetEnd, ConversionFlags flags) {
  ConversionResult result = conversionOK;
  const UTF8* source = *sourceStart;
  UTF16* target = *targetStart;
  while (source < sourceEnd) {
    const int extra = trailingBytesFor(*source);
    // Checked before legality, so a sequence cut off at the end is reported as sourceExhausted and
    // isLegalUTF8 stays within the input.
    if (extra >= sourceEnd - source) {
      result = sourceExhausted;
      break;
    }
    if (!isLegalUTF8(source, extra + 1)) {
      result = sourceIllegal;
      break;
    }
    // Kept so that a failed write leaves the source at the start of the character, ready for
    // another call with more room.
    const UTF8* lead = source;
    char32_t ch = 0;
    for (int k = 0; k <= extra; ++k) ch = (ch << 6) + *source++;
    ch -= offsetsFromUTF8[extra];
    const ConversionResult r = putUTF16(ch, target, targetEnd, flags);
    if (r != conversionOK) {
      source = lead;
      result = r;
      break;
    }
  }
  *sourceStart = source;
  *targetStart = target;
  return result;
}

// ---- Owned-result wrappers --------------------------------------------------

std::u16string toUTF16(const std::wstring& s) {
  // Each code point takes at most two UTF-16 units, hence 2 * s.size().
  return convertWhole<std::u16string>(s.data(), s.size(), 2 * s.size(), convertUTF32toUTF16,
                                      "Error converting UTF32 to UTF16");
}

std::u16string utf8ToUTF16(const std::string& s) {
  // The units never outnumber the bytes: one to three bytes give one unit, four give two.
  // Malformed input anywhere gives an empty string, with no U+FFFD in its place.
  return convertWhole<std::u16string>(reinterpret_cast<const UTF8*>(s.data()), s.size(), s.size(),
                                      convertUTF8toUTF16, "Error converting UTF8 to UTF16");
}

std::wstring fromUTF16(const char16_t* s) {
  if (!s) return {};
  const std::size_t n = unitsBeforeZero(s);
  return convertWhole<std::wstring>(s, n, n, convertUTF16toUTF32,
                                    "Error converting UTF16 to UTF32");
}

std::wstring fromUTF16(const uint16_t* s) {
  return fromUTF16(reinterpret_cast<const char16_t*>(s));
}

// ---- 8-bit code pages -------------------------------------------------------

std::string latin1ToUTF8(const char* s) {
  std::string out;
  if (!s) return out;
  // Each Latin-1 byte equals its code point: 0xE9 is encoded as 0xC3 0xA9.
  for (; *s; ++s) appendUtf8(out, static_cast<unsigned char>(*s));
  return out;
}

std::string windows1252ToUTF8(const char* s) {
  // 0x80-0x9F; the five undefined positions keep their own code point.
  static constexpr char16_t high[32] = {
      0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  //
      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  //
      0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  //
      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
  std::string out;
  if (!s) return out;
  for (; *s; ++s) {
    const auto b = static_cast<unsigned char>(*s);
    // The table is indexed from 0x80, so byte 0x80 gives high[0] = 0x20AC, encoded as 0xE2 0x82
    // 0xAC. Bytes outside the table equal their code points.
    appendUtf8(out, b >= 0x80 && b < 0xA0 ? high[b - 0x80] : b);
  }
  return out;
}

// ---- Copies and small operations -------------------------------------------

std::unique_ptr<wchar_t[]> wideStrdup(const wchar_t* s) {
  if (!s) return nullptr;
  // The count includes the terminator, so the copy carries it along and fills the whole
  // uninitialised array.
  const std::size_t n = std::wcslen(s) + 1;
  auto copy = std::make_unique_for_overwrite<wchar_t[]>(n);
  std::wmemcpy(copy.get(), s, n);
  return copy;
}

std::unique_ptr<char[]> narrowStrdup(const char* s) {
  if (!s) return nullptr;
  const std::size_t n = std::strlen(s) + 1;
  auto copy = std::make_unique_for_overwrite<char[]>(n);
  std::memcpy(copy.get(), s, n);
  return copy;
}

// Counts units, not characters, so a surrogate pair adds 2; null gives 0.
int utf16Length(const char16_t* s) { return s ? static_cast<int>(unitsBeforeZero(s)) : 0; }

int utf16Length(const uint16_t* s) { return utf16Length(reinterpret_cast<const char16_t*>(s)); }

}  // namespace Corvanta
