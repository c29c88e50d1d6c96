// Reading tag values out of file names and formatted text with a pattern.

#include "tags/TagProposals.h"

#include <cwchar>
#include <cwctype>
#include <memory>

#include "base/TextUtils.h"
#include "base/WideString.h"
#include "library/AutoTagEdits.h"
#include "library/Song.h"
#include "library/SongFieldCodes.h"
#include "tags/NamingPattern.h"

namespace Corvanta {

namespace {

// Lays a naming pattern over a piece of text and turns what its fields picked up into edit rows
// for a song. The pattern is cut into tokens, the tokens are matched against the text from left to
// right to give one raw value per field, and the values are then cleaned by the field's modifiers.
// Values that differ from the song's present ones become rows. The two entry points at the end
// differ in where the text comes from, the song's path or an expanded format pattern, and both
// hand over to parseNameWithPattern.
enum class TokenKind { kLiteral, kText, kNumber, kSeparator };

struct Token {
  TokenKind kind;
  std::wstring literal;  // literal text
  std::string key;       // the key of a field
  PatternField field;
};

// Fields with these keys match a run of digits, so they need no delimiter after them: a number
// directly followed by a text field can still be split.
bool isNumericKey(const std::string& key) {
  return key == "t" || key == "0t" || key == "track" || key == "0track" || key == "si" ||
         key == "0si" || key == "00si" || key == "000si" || key == "year";
}

// Literal characters are collected until a field or separator interrupts them, so neighbouring
// literals form one token. matchTokens relies on this, because it searches for the whole literal
// after a text field.
std::vector<Token> tokenize(const std::string& pattern, bool withFolders) {
  std::vector<Token> tokens;
  std::string literal;  // UTF-8 bytes of the literal being collected
  // Converts the collected bytes in one go, which keeps multi-byte UTF-8 characters whole. An
  // empty literal makes no token, so a search text is at least one character long.
  auto flush = [&] {
    if (literal.empty()) return;
    tokens.push_back(Token{TokenKind::kLiteral, toWideString(literal), {}, {}});
    literal.clear();
  };
  size_t i = 0;
  while (i < pattern.size()) {
    const char c = pattern[i];
    // Without folders the backslash falls through and is collected as an ordinary literal
    // character.
    if (c == '\\' && withFolders) {
      flush();
      tokens.push_back(Token{TokenKind::kSeparator, {}, {}, {}});
      ++i;
      continue;
    }
    if (c != '%') {
      literal.push_back(c);
      ++i;
      continue;
    }
    // A lone '%' at the end of the pattern stands for itself.
    if (i + 1 >= pattern.size()) {
      literal.push_back('%');
      break;
    }
    if (pattern[i + 1] == '%') {
      literal.push_back('%');
      i += 2;
      continue;
    }
    // "%." adds nothing to the expected text, and the literal being collected carries on across
    // it.
    if (pattern[i + 1] == '.') {
      i += 2;
      continue;
    }
    PatternField field = readPatternField(pattern, i + 1);
    i = field.end;
    flush();
    std::string key = lowerKey(field.key.c_str());
    const TokenKind kind = isNumericKey(key) ? TokenKind::kNumber : TokenKind::kText;
    tokens.push_back(Token{kind, {}, std::move(key), std::move(field)});
  }
  flush();
  return tokens;
}

bool isField(const Token& token) {
  return token.kind == TokenKind::kText || token.kind == TokenKind::kNumber;
}

// One value per field token; false when the text does not match.
bool matchTokens(const std::vector<Token>& tokens, const std::wstring& text,
                 std::vector<std::wstring>& values) {
  size_t pos = 0;
  for (size_t t = 0; t < tokens.size(); ++t) {
    const Token& token = tokens[t];
    switch (token.kind) {
      case TokenKind::kText: {
        if (t + 1 == tokens.size()) {
          // At least one character, as anywhere else.
          if (pos >= text.size()) return false;
          values.push_back(text.substr(pos));
          pos = text.size();
          break;
        }
        // A text field ends where the next token is first found, with no backtracking. With a text
        // field, the literal " - " and another text field, "A - B - C" gives "A" and "B - C".
        const Token& next = tokens[t + 1];
        // Two fields in a row leave no delimiter to show where the text one ends, so such a
        // pattern matches nothing.
        if (isField(next)) return false;
        const std::wstring needle = next.kind == TokenKind::kSeparator ? L"/" : next.literal;
        if (pos >= text.size()) return false;
        // Searching from pos + 1 gives the field at least one character, even if the delimiter
        // also stands at pos.
        const size_t found = text.find(needle, pos + 1);
        if (found == std::wstring::npos) return false;
        values.push_back(text.substr(pos, found - pos));
        pos = found + needle.size();
        // The delimiter has been consumed together with the field, so its token is skipped.
        ++t;
        break;
      }
      case TokenKind::kNumber: {
        size_t end = pos;
        while (end < text.size() && text[end] >= L'0' && text[end] <= L'9') ++end;
        if (end == pos) return false;
        values.push_back(text.substr(pos, end - pos));
        pos = end;
        break;
      }
      case TokenKind::kSeparator:
        if (pos >= text.size() || text[pos] != L'/') return false;
        ++pos;
        break;
      case TokenKind::kLiteral:
        // pos stays at or below text.size() throughout, which compare requires; at the end of the
        // text a literal simply fails to match.
        if (text.compare(pos, token.literal.size(), token.literal) != 0) return false;
        pos += token.literal.size();
        break;
    }
  }
  return true;
}

// The modifiers work in a fixed order: case, underscores and accents per character, then
// camel-case spacing, then title casing on the already spaced text. With both caret and comma set,
// the upper-cased letter is lowered again.
std::wstring modifiedValue(const std::wstring& raw, unsigned modifiers) {
  std::wstring value;
  const std::wstring trimmed = trim(raw);
  value.reserve(trimmed.size());
  for (wchar_t c : trimmed) {
    if ((modifiers & kModifierCaret) && std::iswlower(static_cast<wint_t>(c)))
      c = static_cast<wchar_t>(std::towupper(static_cast<wint_t>(c)));
    if ((modifiers & kModifierComma) && std::iswupper(static_cast<wint_t>(c)))
      c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    if (!(modifiers & kModifierUnderscore) && c == L'_') c = L' ';
    if (modifiers & kModifierAccent) c = static_cast<wchar_t>(foldAccent(c));
    // A character that became zero is dropped, so the value holds no embedded terminator.
    if (c != 0) value.push_back(c);
  }
  if (modifiers & kModifierCamel) value = spaceCamelCase(value);
  if (modifiers & kModifierTitleMinor) value = titleCase(value, true);
  if (modifiers & kModifierTitleAll) value = titleCase(value, false);
  return value;
}

// Reads leading digits and stops at the first other character: "07" and "7/12" both give 7, and
// text without a number gives 0.
long numberOf(const std::wstring& text) { return std::wcstol(text.c_str(), nullptr, 10); }

// The song field a key proposes for; -1 for keys that make no proposal.
int fieldCodeOf(const std::string& key) {
  static constexpr struct {
    const char* key;
    int code;
  } kCodes[] = {{"name", kFieldTitle},
                {"n", kFieldTitle},
                {"title", kFieldTitle},
                {"artist", kFieldArtist},
                {"a", kFieldArtist},
                {"album", kFieldAlbum},
                {"composer", kFieldComposer},
                {"lyricist", kFieldLyricist},
                {"conductor", kFieldConductor},
                {"orchestra", kFieldOrchestra},
                {"year", kFieldYear},
                {"y", kFieldYear},
                {"t", kFieldTrack},
                {"track", kFieldTrack},
                {"0t", kFieldTrack},
                {"0track", kFieldTrack},
                {"genre", kFieldGenre},
                {"g", kFieldGenre}};
  for (const auto& entry : kCodes)
    if (key == entry.key) return entry.code;
  // A field without a code still takes part in matching, so a pattern can use "si" to step over
  // digits that are not proposed.
  return -1;
}

// Track numbers are rewritten from their numeric value: "7" becomes "07" for a key starting with
// '0', and "007" becomes "7" for the others. Other values pass unchanged.
std::wstring proposedText(const std::string& key, const std::wstring& value) {
  if (key == "t" || key == "track" || key == "0t" || key == "0track") {
    wchar_t buffer[24];
    std::swprintf(buffer, 24, key[0] == '0' ? L"%02ld" : L"%ld", numberOf(value));
    return buffer;
  }
  return value;
}

}  // namespace

void parseNameWithPattern(Engine* engine, Song* song, const std::wstring& text,
                          const std::string& pattern, std::vector<AutoTagEdits*>& proposals,
                          bool withFolders, bool ignoreCase, bool trimCompare) {
  if (!song) return;
  const std::vector<Token> tokens = tokenize(pattern, withFolders);
  std::vector<std::wstring> values;
  if (!matchTokens(tokens, text, values)) return;

  // A field that read only blanks matched nothing: no proposal blanks a tag.
  std::vector<const Token*> fields;
  // matchTokens adds values in token order, so fields[v] and values[v] belong together.
  for (const Token& token : tokens)
    if (isField(token)) fields.push_back(&token);
  // All values are cleaned and checked before the first row is made, so one empty value drops the
  // whole match and leaves proposals untouched.
  for (size_t v = 0; v < fields.size(); ++v) {
    values[v] = modifiedValue(values[v], fields[v]->field.modifiers);
    if (values[v].empty()) return;
  }

  for (size_t v = 0; v < fields.size(); ++v) {
    const Token& token = *fields[v];
    const std::wstring& value = values[v];
    bool found = false;
    const std::wstring present = getSongField(engine, song, token.key.c_str(), &found);
    if (found) {
      // Numbers are compared by value, so a present "3" and a read "03" count as equal and give no
      // row.
      const bool changed = token.kind == TokenKind::kNumber
                               ? numberOf(present) != numberOf(value)
                               : !compareTagValues(present, value, ignoreCase, trimCompare);
      if (!changed) continue;
    }
    const int code = fieldCodeOf(token.key);
    if (code < 0) continue;
    auto row = std::make_unique<AutoTagsTableRow>();
    row->fieldCode = code;
    row->path = song->getPathString();
    row->fileName = song->fileName ? std::wstring(song->fileName) : std::wstring();
    row->currentValue = present;
    row->proposedValue = proposedText(token.key, value);
    row->setAccepted(true);
    // Ownership passes to the caller here, through the raw pointer.
    proposals.push_back(row.release());
  }
}

void proposeTagsFromFileName(Engine* engine, Song* song, const std::string& pattern,
                             std::vector<AutoTagEdits*>& proposals, bool ignoreCase,
                             bool trimCompare) {
  if (!song) return;
  size_t folders = 0;
  for (char c : pattern)
    if (c == '\\') ++folders;
  std::wstring text;
  if (folders == 0) {
    text = song->fileName ? std::wstring(song->fileName) : std::wstring();
  } else {
    const std::wstring path = song->getPathString();
    size_t at = path.size();
    // Steps back over one slash more than there are folders. For "/m/Foo/01 Bar.mp3" and one
    // backslash, the slashes at 6 and 2 are found and the text is "Foo/01 Bar.mp3".
    for (size_t k = 0; k <= folders; ++k) {
      // At position 0, at - 1 would wrap around and restart the search from the end of the path. A
      // path with too few folders proposes nothing.
      at = at == 0 ? std::wstring::npos : path.rfind(L'/', at - 1);
      if (at == std::wstring::npos) return;
    }
    text = path.substr(at + 1);
  }
  // Only the file name's extension goes; a dot in a folder name stays.
  const size_t dot = text.rfind(L'.');
  const size_t slash = text.rfind(L'/');
  if (dot != std::wstring::npos && (slash == std::wstring::npos || dot > slash)) text.resize(dot);
  parseNameWithPattern(engine, song, text, pattern, proposals, true, ignoreCase, trimCompare);
}

void proposeTagsFromText(Engine* engine, Song* song, const std::string& formatPattern,
                         const std::string& pattern, std::vector<AutoTagEdits*>& proposals,
                         bool ignoreCase, bool trimCompare) {
  if (!song) return;
  bool ok = false;
  const std::string text = expandNamePattern(formatPattern, engine, song, &ok, false);
  // A failed expansion proposes nothing.
  if (!ok) return;
  // Folders are off here, so a backslash in the pattern has to appear as such in the expanded
  // text.
  parseNameWithPattern(engine, song, toWideString(text), pattern, proposals, false, ignoreCase,
                       trimCompare);
}

}  // namespace Corvanta
