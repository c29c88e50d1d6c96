/*
 * Rewrites text so that XML, backslash-escaped strings, single text lines and URLs can hold it,
 * and reads the line and URL forms back. XML and backslash escaping each have one worker that
 * takes a pointer and a length; the public overloads around them settle null pointers, character
 * width and encoding first. Text bound for a UTF-8 XML document passes through three steps in
 * order: unsupported characters are replaced, markup is escaped, and the result is encoded. The
 * functions keep no state between calls.
 */
#include "base/Escaping.h"

#include <cstdlib>
#include <cstring>

#include "base/WideString.h"

namespace Corvanta {
namespace {

// One body serves narrow and wide strings. The characters it looks for are all ASCII, so the bytes
// of a longer UTF-8 sequence fall through to the default case unchanged.
template <typename Char>
void appendEscapedXml(std::basic_string<Char>& out, const Char* s, std::size_t n) {
  out.reserve(out.size() + n);
  for (std::size_t i = 0; i < n; ++i) {
    const Char c = s[i];
    switch (c) {
      case '"': {
        // The replacement stays a char array even for wide output: the iterator form of append
        // converts each element. The end pointer leaves out the terminating zero, hence 6 for a
        // 7-byte array.
        static constexpr char text[] = "&quot;";
        out.append(text, text + 6);
        break;
      }
      case '&': {
        static constexpr char text[] = "&amp;";
        out.append(text, text + 5);
        break;
      }
      case '<': {
        static constexpr char text[] = "&lt;";
        out.append(text, text + 4);
        break;
      }
      case '>': {
        static constexpr char text[] = "&gt;";
        out.append(text, text + 4);
        break;
      }
      // Raw in an attribute, a reader would see these as blanks.
      case '\t': {
        static constexpr char text[] = "&#9;";
        out.append(text, text + 4);
        break;
      }
      case '\n': {
        static constexpr char text[] = "&#10;";
        out.append(text, text + 5);
        break;
      }
      case '\r': {
        static constexpr char text[] = "&#13;";
        out.append(text, text + 5);
        break;
      }
      default:
        out += c;
    }
  }
}

// The characters an XML 1.0 document may hold.
bool isXmlChar(wchar_t c) {
  // A negative wchar_t becomes a huge unsigned value here and fails every range. Surrogates
  // (0xD800 to 0xDFFF), 0xFFFE and 0xFFFF fall in the gaps between the ranges.
  const auto u = static_cast<char32_t>(c);
  return u == 0x9 || u == 0xA || u == 0xD || (u >= 0x20 && u <= 0xD7FF) ||
         (u >= 0xE000 && u <= 0xFFFD) || (u >= 0x10000 && u <= 0x10FFFF);
}

// Replaces one for one, so the length and the positions of the other characters stay the same.
std::wstring xmlCharsOnly(std::wstring_view s) {
  std::wstring out(s);
  for (wchar_t& c : out)
    if (!isXmlChar(c)) c = 0xFFFD;
  return out;
}

std::string escapeBackslashRange(const char* s, std::size_t n) {
  std::string out;
  // The extra eighth is only a guess at the number of escapes; the string still grows when there
  // are more.
  out.reserve(n + n / 8);
  for (std::size_t i = 0; i < n; ++i) {
    const char c = s[i];
    switch (c) {
      case '\b':
        out += "\\b";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\f':
        out += "\\f";
        break;
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// Separators such as '/', '?', '&', '=' and '+' are not in the set, so the encoders suit one
// component of a URL, not a whole address.
bool isUrlSafe(unsigned char b) {
  if ((b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z')) return true;
  switch (b) {
    case '-':
    case '_':
    case '.':
    case '!':
    case '~':
    case '*':
    case '\'':
    case '(':
    case ')':
      return true;
    default:
      return false;
  }
}

// With spaceAsPlus "a b/c" gives "a+b%2fc", without it "a%20b%2fc".
std::string encodeUrl(const std::string& s, bool spaceAsPlus) {
  static constexpr char hex[] = "0123456789abcdef";
  std::string out;
  out.reserve(s.size() + s.size() / 2);
  for (char c : s) {
    // The unsigned value keeps b >> 4 within 0 to 15; a negative char would index outside hex.
    const auto b = static_cast<unsigned char>(c);
    if (isUrlSafe(b)) {
      out += c;
    } else if (b == ' ' && spaceAsPlus) {
      out += '+';
    } else {
      out += '%';
      out += hex[b >> 4];
      out += hex[b & 0x0F];
    }
  }
  return out;
}

}  // namespace

std::wstring escapeXML(const std::wstring& s) {
  std::wstring out;
  appendEscapedXml(out, s.data(), s.size());
  return out;
}

std::string escapeXML(const std::string& s) {
  std::string out;
  appendEscapedXml(out, s.data(), s.size());
  return out;
}

std::string escapeXML(const char* s) {
  std::string out;
  if (s) appendEscapedXml(out, s, std::strlen(s));
  return out;
}

std::string escapeXMLUTF8(std::wstring_view s) {
  // Replacement comes before escaping and encoding, while each character is still one element:
  // 0x01 followed by '<' ends as U+FFFD and "&lt;".
  const std::wstring chars = xmlCharsOnly(s);
  std::wstring out;
  appendEscapedXml(out, chars.data(), chars.size());
  return toUTF8(out);
}

std::string escapeXMLUTF8(std::string_view s) { return escapeXMLUTF8(toWideText(s)); }

std::string xmlCharacters(std::string_view s) { return toUTF8(xmlCharsOnly(toWideText(s))); }

std::string escapeBackslashes(const char* s) {
  return s ? escapeBackslashRange(s, std::strlen(s)) : std::string();
}

std::string escapeBackslashes(const std::string& s) {
  return escapeBackslashRange(s.data(), s.size());
}

std::string escapeBackslashesWide(const wchar_t* s) {
  return s ? escapeBackslashes(toUTF8String(s)) : std::string();
}

std::string escapeBackslashesWide(const std::wstring& s) {
  return escapeBackslashes(toUTF8String(s));
}

std::string escapeLine(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    switch (c) {
      // Doubling the backslash makes the form reversible: a backslash and an 'n' in the text come
      // out as two backslashes and an 'n', distinct from an escaped line feed.
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\0':
        out += "\\0";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string unescapeLine(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    // A backslash at the very end gets 0 as its next character, which matches none of the four
    // escapes, so it is copied.
    const char next = i + 1 < s.size() ? s[i + 1] : 0;
    if (s[i] == '\\' && (next == '\\' || next == 'n' || next == 'r' || next == '0')) {
      out += next == 'n' ? '\n' : next == 'r' ? '\r' : next == '0' ? '\0' : '\\';
      // Both characters are used up, so the second half of a double backslash cannot start another
      // escape.
      ++i;
    } else {
      out += s[i];
    }
  }
  return out;
}

void writeWideAsEntities(std::FILE* file, const wchar_t* s) {
  if (!file || !s) return;
  for (; *s; ++s) {
    const auto c = static_cast<unsigned long>(static_cast<char32_t>(*s));
    if (c <= 128) {
      std::fputc(static_cast<int>(c & 0xFF), file);
    } else {
      std::fprintf(file, "&#%lu;", c);
    }
  }
}

std::string urlEncode(const std::string& s) { return encodeUrl(s, true); }

std::string percentEncode(const std::string& s) { return encodeUrl(s, false); }

std::wstring urlEncodeWide(const std::wstring& s) {
  // The encoded text is pure ASCII, so widening it loses nothing.
  return toWideString(urlEncode(toUTF8String(s)));
}

std::string urlDecode(const std::string& s) {
  std::string out;
  out.reserve(s.size());
  const std::size_t n = s.size();
  for (std::size_t i = 0; i < n; ++i) {
    const char c = s[i];
    // A real plus sign arrives as "%2b" from both encoders, so a bare '+' can only mean a space in
    // their output.
    if (c == '+') {
      out += ' ';
    } else if (c == '%' && n - i >= 3) {
      // Read as a signed hexadecimal number would be: sign, digits, 0 when none.
      const char digits[3] = {s[i + 1], s[i + 2], 0};
      // "%41" gives 0x41, 'A'. Parsing stops at the first character that is no digit, so "%4z"
      // gives 4 and "%zz" gives a zero byte; all three characters are consumed either way.
      const long v = std::strtol(digits, nullptr, 16);
      out += static_cast<char>(static_cast<unsigned long>(v) & 0xFF);
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace Corvanta
