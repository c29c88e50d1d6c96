#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace Corvanta {

// ---- XML and backslash escaping ------------------------------------------
// '"' &quot;, '&' &amp;, '<' &lt;, '>' &gt;, and tab, line feed and carriage
// return as &#9; &#10; &#13; (so that they survive in an attribute);
// everything else (the apostrophe included) copied.
std::wstring escapeXML(const std::wstring& s);
std::string escapeXML(const std::string& s);
std::string escapeXML(const char* s);
// Text for an XML document, which must be well-formed UTF-8: escaped as
// above, in UTF-8, and every character XML cannot hold shows as U+FFFD (a raw
// byte of a name that is not UTF-8, an unpaired surrogate, a control
// character other than tab, line feed and carriage return). The narrow form
// takes UTF-8, a byte outside every well-formed sequence showing as U+FFFD.
std::string escapeXMLUTF8(std::wstring_view s);
std::string escapeXMLUTF8(std::string_view s);
// Markup written as it stands (a service reply's elements): only the
// characters XML cannot hold change, to U+FFFD; nothing is escaped.
std::string xmlCharacters(std::string_view s);

// Backspace \b, tab \t, line feed \n, form feed \f, '"' \", '\' \\; every
// other byte (carriage return included) copied.
std::string escapeBackslashes(const char* s);
std::string escapeBackslashes(const std::string& s);
// Through the UTF-8 form; null gives "".
std::string escapeBackslashesWide(const wchar_t* s);
std::string escapeBackslashesWide(const std::wstring& s);

// One value on one text line: '\' \\, line feed \n, carriage return \r and
// zero \0; every other byte copied. unescapeLine undoes them and keeps a
// backslash before anything else as it is.
std::string escapeLine(std::string_view s);
std::string unescapeLine(std::string_view s);

// Characters up to 128 as one byte, from 129 up as "&#%d;".
void writeWideAsEntities(std::FILE* file, const wchar_t* s);

// ---- URL encoding -----------------------------------------------------------
// Safe characters copied, space "+", every other byte "%xx" (lower-case hex).
std::string urlEncode(const std::string& s);
// The same, a space giving "%20".
std::string percentEncode(const std::string& s);
// The UTF-8 form url-encoded, back to wide.
std::wstring urlEncodeWide(const std::wstring& s);
// '+' to space, "%xx" to its byte; a '%' near the end is copied.
std::string urlDecode(const std::string& s);

}  // namespace Corvanta
