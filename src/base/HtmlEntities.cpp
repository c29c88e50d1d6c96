/*
 * Turns HTML character references into single Latin-1 bytes, not UTF-8. The decoder walks the text
 * from one ampersand to the next, handles decimal references itself and passes whatever stands
 * before the next semicolon to the name lookup. Replaced text is not scanned again, so "&amp;lt;"
 * becomes "&lt;" and stops there.
 */
#include "base/HtmlEntities.h"

#include <string_view>
#include <unordered_map>

namespace Corvanta {
namespace {

// The named references for U+00A0..U+00FF, in code point order.
constexpr std::string_view latin1Names[96] = {
    "nbsp",   "iexcl",  "cent",   "pound",  "curren", "yen",    "brvbar", "sect",   "uml",
    "copy",   "ordf",   "laquo",  "not",    "shy",    "reg",    "macr",   "deg",    "plusmn",
    "sup2",   "sup3",   "acute",  "micro",  "para",   "middot", "cedil",  "sup1",   "ordm",
    "raquo",  "frac14", "frac12", "frac34", "iquest", "Agrave", "Aacute", "Acirc",  "Atilde",
    "Auml",   "Aring",  "AElig",  "Ccedil", "Egrave", "Eacute", "Ecirc",  "Euml",   "Igrave",
    "Iacute", "Icirc",  "Iuml",   "ETH",    "Ntilde", "Ograve", "Oacute", "Ocirc",  "Otilde",
    "Ouml",   "times",  "Oslash", "Ugrave", "Uacute", "Ucirc",  "Uuml",   "Yacute", "THORN",
    "szlig",  "agrave", "aacute", "acirc",  "atilde", "auml",   "aring",  "aelig",  "ccedil",
    "egrave", "eacute", "ecirc",  "euml",   "igrave", "iacute", "icirc",  "iuml",   "eth",
    "ntilde", "ograve", "oacute", "ocirc",  "otilde", "ouml",   "divide", "oslash", "ugrave",
    "uacute", "ucirc",  "uuml",   "yacute", "thorn",  "yuml"};

constexpr std::size_t longestName = 6;

const std::unordered_map<std::string_view, char>& entityTable() {
  // Built once; a function-local static is safe on concurrent first use.
  static const std::unordered_map<std::string_view, char> table = [] {
    std::unordered_map<std::string_view, char> t;
    t.reserve(100);
    // The index fixes the byte, so the order of the names matters: "copy" at index 9 becomes 0xA9.
    for (std::size_t i = 0; i < 96; ++i) t.emplace(latin1Names[i], static_cast<char>(0xA0 + i));
    t.emplace("quot", '"');
    t.emplace("amp", '&');
    t.emplace("lt", '<');
    t.emplace("gt", '>');
    return t;
  }();
  return table;
}

inline bool isDigit(char c) { return c >= '0' && c <= '9'; }

std::string lookupName(std::string_view name) {
  if (name.size() >= 2 && name[0] == '#') {
    unsigned low = 0;
    for (std::size_t i = 1; i < name.size(); ++i) {
      if (!isDigit(name[i])) return {};
      // Masking at each step gives the same low byte as masking at the end and keeps long digit
      // runs from overflowing: 8364 goes 8, 83, 68, 172.
      low = (low * 10 + static_cast<unsigned>(name[i] - '0')) & 0xFF;
    }
    return std::string(1, static_cast<char>(low));
  }
  if (name.size() > longestName) return {};
  const auto& table = entityTable();
  const auto it = table.find(name);
  return it == table.end() ? std::string() : std::string(1, it->second);
}

}  // namespace

std::string lookupHtmlEntity(const std::string& name) { return lookupName(name); }

std::string decodeHtmlEntities(const std::string& s) {
  const std::string_view text = s;
  const std::size_t n = text.size();
  std::string out;
  out.reserve(n);
  std::size_t pos = 0;
  // Position of the next ';' found so far; npos once none remains.
  std::size_t semi = 0;
  bool semiKnown = false;
  for (;;) {
    const std::size_t amp = text.find('&', pos);
    if (amp == std::string_view::npos) {
      out.append(text.substr(pos));
      break;
    }
    // Needs a digit after "&#"; the semicolon is optional here, so "&#65x" gives "Ax".
    if (amp + 2 < n && text[amp + 1] == '#' && isDigit(text[amp + 2])) {
      out.append(text.substr(pos, amp - pos));
      std::size_t k = amp + 2;
      unsigned low = 0;
      while (k < n && isDigit(text[k])) {
        low = (low * 10 + static_cast<unsigned>(text[k] - '0')) & 0xFF;
        ++k;
      }
      // A low byte of zero adds nothing, so "&#0;" and "&#256;" vanish from the output.
      if (low != 0) out += static_cast<char>(low);
      if (k < n && text[k] == ';') ++k;
      pos = k;
      continue;
    }
    // The semicolon found earlier serves until the scan passes it, and npos is final. Searching
    // anew for each ampersand would make text with many ampersands quadratic.
    if (!semiKnown || (semi != std::string_view::npos && semi <= amp)) {
      semi = text.find(';', amp + 1);
      semiKnown = true;
    }
    if (semi != std::string_view::npos) {
      const std::string answer = lookupName(text.substr(amp + 1, semi - amp - 1));
      if (!answer.empty()) {
        out.append(text.substr(pos, amp - pos));
        out += answer;
        pos = semi + 1;
        continue;
      }
    }
    // Only the ampersand is copied, so a reference inside the rejected stretch still counts: in "a
    // & b &lt;" the name " b &lt" fails, then "lt" is found.
    out.append(text.substr(pos, amp + 1 - pos));
    pos = amp + 1;
  }
  return out;
}

}  // namespace Corvanta
