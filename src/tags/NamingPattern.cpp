// Expanding naming patterns, the song's pattern fields and the clean-up of
// text that becomes part of a path.

#include "tags/NamingPattern.h"

#include <cstdio>
#include <cwctype>

#include "base/FileUtils.h"
#include "base/TextUtils.h"
#include "base/WideString.h"
#include "library/Album.h"
#include "library/Artist.h"
#include "library/Engine.h"
#include "library/EngineListener.h"
#include "library/FieldProvider.h"
#include "library/FilterServices.h"
#include "library/Genre.h"
#include "library/Song.h"
#include "tags/SongTags.h"

namespace Corvanta {

namespace {

bool isAsciiAlnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Characters a file name cannot hold.
bool isFileNameUnsafe(wchar_t c) {
  switch (c) {
    case L':':
    case L'*':
    case L'?':
    case L'\\':
    case L'/':
    case L'"':
    case L'<':
    case L'>':
      return true;
    default:
      return false;
  }
}

unsigned modifierOf(char c) {
  switch (c) {
    case '^':
      return kModifierCaret;
    case ',':
      return kModifierComma;
    case '_':
      return kModifierUnderscore;
    case '@':
      return kModifierAccent;
    case '#':
      return kModifierCamel;
    case '~':
      return kModifierTitleMinor;
    case '!':
      return kModifierTitleAll;
    default:
      return 0;
  }
}

// Character by character: file-name folding, then the case, blank and
// accent modifiers; characters that become 0 are dropped.
std::wstring applyCharacterModifiers(const std::wstring& value, unsigned modifiers,
                                     bool forFileName) {
  std::wstring out;
  out.reserve(value.size());
  for (wchar_t c : value) {
    if (forFileName && isFileNameUnsafe(c)) c = L'_';
    if ((modifiers & kModifierCaret) && std::iswupper(static_cast<wint_t>(c)))
      c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    if ((modifiers & kModifierComma) && std::iswlower(static_cast<wint_t>(c)))
      c = static_cast<wchar_t>(std::towupper(static_cast<wint_t>(c)));
    if ((modifiers & kModifierUnderscore) && std::iswspace(static_cast<wint_t>(c))) c = L'_';
    if (modifiers & kModifierAccent) c = static_cast<wchar_t>(foldAccent(c));
    if (c != 0) out.push_back(c);
  }
  return out;
}

std::wstring applyWholeModifiers(std::wstring value, const PatternField& field) {
  if (field.modifiers & kModifierCamel) value = spaceCamelCase(value);
  if (field.modifiers & kModifierTitleMinor) value = titleCase(value, true);
  if (field.modifiers & kModifierTitleAll) value = titleCase(value, false);
  if (field.modifiers & kModifierAbbreviate)
    value = abbreviate(value, field.abbreviationMode,
                       static_cast<unsigned>(field.abbreviationWidth), field.ellipsis);
  return value;
}

// The expression text of a "%{" item starting at start (just past the '{')
// and the index after its '}' (or the end).
std::string expressionText(const std::string& pattern, size_t start, size_t* next) {
  const size_t close = pattern.find('}', start);
  if (close == std::string::npos) {
    *next = pattern.size();
    return pattern.substr(start);
  }
  *next = close + 1;
  return pattern.substr(start, close - start);
}

// The expression's value as text, evaluated for the provider's song when the
// provider is a song. False when the expression does not parse.
bool evaluateItem(const std::string& text, Engine* engine, FieldProvider* provider,
                  std::string& value) {
  ExpressionPtr expression(parseExpression(text, 0));
  if (!expression) return false;
  Song* song = nullptr;
  if (provider && provider->getProviderKind() == FieldProvider::kSongProvider)
    song = static_cast<Song*>(provider->getProviderObject());
  EvaluationContextPtr context(newEvaluationContext(engine, song, nullptr));
  if (context) value = formatExpressionValue(expression.get(), *context);
  return true;
}

template <class Char>
std::basic_string<Char> cleanPath(const std::basic_string<Char>& text) {
  enum State { kStart, kText, kDot, kBlank };
  std::basic_string<Char> out;
  out.reserve(text.size());
  State state = kStart;
  size_t count = 0;  // dots and blanks that ended the text so far
  for (Char c : text) {
    if (c == Char('.')) {
      if (state == kStart || state == kDot) continue;
      out.push_back(c);
      ++count;
      state = kDot;
    } else if (c == Char(' ')) {
      if (state == kStart || state == kBlank) continue;
      out.push_back(c);
      ++count;
      state = kBlank;
    } else if (c == Char('/') || c == Char('\\')) {
      if (state == kDot || state == kBlank) out.resize(out.size() - count);
      out.push_back(c);
      state = kStart;
      count = 0;
    } else {
      out.push_back(c);
      state = kText;
      count = 0;
    }
  }
  if (state == kDot || state == kBlank) out.resize(out.size() - count);
  return out;
}

std::wstring withDigits(int value, int width) {
  wchar_t buffer[16];
  std::swprintf(buffer, 16, L"%0*d", width, value);
  return buffer;
}

std::wstring nameOf(const Artist* artist) { return artist ? artist->name : std::wstring(); }

std::wstring extensionOf(const std::wstring& name, bool* found) {
  const size_t dot = name.rfind(L'.');
  if (dot == std::wstring::npos || dot + 1 >= name.size()) {
    *found = false;
    return {};
  }
  return name.substr(dot + 1);
}

// The text a field has when its tag is empty: the song's defaults for
// artist, album, genre and title; empty for fields without one.
std::wstring defaultValueOf(const std::string& key, Engine* engine, FieldProvider* provider) {
  const std::string k = lowerKey(key.c_str());
  if (k == "artist" || k == "a") return kDefaultArtist;
  if (k == "album" || k == "genre" || k == "g") return kDefaultAlbumOrGenre;
  if (k == "abc" || k == "abc2" || k == "abc3")
    return std::wstring(kDefaultArtist).substr(0, k.size() == 3 ? 1 : k[3] - '0');
  if (k == "name" || k == "n" || k == "title") {
    bool found = false;
    const std::wstring file = provider->getField(engine, "file", &found);
    const std::wstring title = found ? defaultTitleOf(file) : std::wstring();
    return cleanPathText(title).empty() ? std::wstring(kUntitled) : title;
  }
  return {};
}

}  // namespace

std::string lowerKey(const char* key) {
  std::string out;
  for (; key && *key; ++key) {
    char c = *key;
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    out.push_back(c);
  }
  return out;
}

int parseAbbreviation(const std::string& text, int* mode, int* width, std::wstring* ellipsis) {
  if (text.empty() || (text[0] != '<' && text[0] != '>')) return 0;
  size_t last = 0;
  if (text[0] == '<') {
    if (text.size() > 1 && text[1] == '>') {
      *mode = 1;
      last = 1;
    } else {
      *mode = 0;
    }
  } else if (text.size() > 1 && text[1] == '<') {
    *mode = 3;
    last = 1;
  } else {
    *mode = 2;
  }
  if (last + 1 < text.size() && text[last + 1] == '{') {
    size_t i = last + 2;
    last = last + 1;
    long number = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
      if (number < 100000) number = number * 10 + (text[i] - '0');
      last = i++;
    }
    if (number > 0) *width = static_cast<int>(number);
    if (i < text.size() && text[i] == ',') {
      last = i++;
      const size_t close = text.find('}', i);
      const size_t stop = close == std::string::npos ? text.size() : close;
      *ellipsis = toWideString(std::string_view(text).substr(i, stop - i));
      if (stop > i) last = stop - 1;
      i = stop;
    }
    if (i < text.size() && text[i] == '}') last = i;
  }
  return static_cast<int>(last);
}

PatternField readPatternField(const std::string& pattern, size_t start) {
  PatternField field;
  size_t i = start;
  while (i < pattern.size()) {
    const char c = pattern[i];
    if (c == '<' || c == '>') {
      field.modifiers |= kModifierAbbreviate;
      const int used = parseAbbreviation(pattern.substr(i), &field.abbreviationMode,
                                         &field.abbreviationWidth, &field.ellipsis);
      i += static_cast<size_t>(used) + 1;
      continue;
    }
    const unsigned bit = modifierOf(c);
    if (bit == 0) break;
    field.modifiers |= bit;
    ++i;
  }
  const size_t keyStart = i;
  while (i < pattern.size() && isAsciiAlnum(pattern[i])) ++i;
  field.key = pattern.substr(keyStart, i - keyStart);
  field.end = i;
  return field;
}

std::string expandNamePattern(const std::string& pattern, Engine* engine, FieldProvider* provider,
                              bool* ok, bool forFileName) {
  bool allFound = true;
  std::string result;
  result.reserve(pattern.size() * 2);
  size_t i = 0;
  while (i < pattern.size()) {
    const char c = pattern[i];
    if (c != '%') {
      result.push_back(c);
      ++i;
      continue;
    }
    if (i + 1 >= pattern.size()) {
      result.push_back('%');
      break;
    }
    const char next = pattern[i + 1];
    if (next == '%') {
      result.push_back('%');
      i += 2;
      continue;
    }
    if (next == '.') {
      i += 2;
      continue;
    }
    if (next == '{') {
      std::string value;
      if (!evaluateItem(expressionText(pattern, i + 2, &i), engine, provider, value)) {
        allFound = false;
        continue;
      }
      // Expression values may carry tag text too: in file-name mode they are
      // folded like field values, so they cannot add folders or a root.
      if (forFileName)
        value = toUTF8(applyCharacterModifiers(toWideString(value), 0, true).c_str());
      result += value;
      continue;
    }
    const PatternField field = readPatternField(pattern, i + 1);
    i = field.end;
    bool found = true;
    std::wstring value = provider ? provider->getField(engine, field.key, &found) : std::wstring();
    if (!provider) found = false;
    if (!found) {
      allFound = false;
      continue;
    }
    if (!forFileName && field.modifiers == 0) {
      result += toUTF8(value.c_str());
      continue;
    }
    value =
        applyWholeModifiers(applyCharacterModifiers(value, field.modifiers, forFileName), field);
    if (forFileName && cleanPathText(value).empty()) {
      // Tag text that cleans to nothing would leave an empty folder name, or
      // a root: the field's default stands in, as for an empty tag.
      const std::wstring fallback = defaultValueOf(field.key, engine, provider);
      value = applyWholeModifiers(applyCharacterModifiers(fallback, field.modifiers, true), field);
      if (cleanPathText(value).empty()) {
        allFound = false;
        continue;
      }
    }
    result += toUTF8(value.c_str());
  }
  if (forFileName) result = cleanPathText(result);
  if (ok) *ok = allFound;
  return result;
}

bool checkPattern(const std::string& pattern, Engine* engine, FieldProvider* provider) {
  size_t i = 0;
  while (i < pattern.size()) {
    if (pattern[i] != '%') {
      ++i;
      continue;
    }
    if (i + 1 >= pattern.size()) return false;
    const char next = pattern[i + 1];
    if (next == '%' || next == '.') {
      i += 2;
      continue;
    }
    if (next == '{') {
      ExpressionPtr expression(parseExpression(expressionText(pattern, i + 2, &i), 0));
      if (!expression) return false;
      continue;
    }
    const PatternField field = readPatternField(pattern, i + 1);
    i = field.end;
    if (!provider) return false;
    bool found = true;
    provider->getField(engine, field.key, &found);
    if (!found) return false;
  }
  return true;
}

std::wstring cleanPathText(const std::wstring& text) { return cleanPath(text); }
std::string cleanPathText(const std::string& text) { return cleanPath(text); }

std::wstring cleanPathComponent(const std::wstring& text, unsigned maxLength) {
  std::wstring out = cleanPathText(text);
  if (out.size() > maxLength) out.resize(maxLength);
  return out;
}

std::wstring getSongField(Engine* engine, Song* song, const char* key, bool* found) {
  bool dummy = true;
  if (!found) found = &dummy;
  *found = true;
  if (!song) {
    *found = false;
    return {};
  }
  const std::string k = lowerKey(key);
  if (k == "artist" || k == "a") return nameOf(song->artist);
  if (k == "name" || k == "n" || k == "title") return song->title;
  if (k == "album") return song->album ? song->album->name : std::wstring();
  if (k == "genre" || k == "g") return song->genre ? song->genre->name : std::wstring();
  if (k == "file" || k == "f")
    return song->fileName ? std::wstring(song->fileName) : std::wstring();

  static constexpr struct {
    const char* key;
    int field;
  } kRoles[] = {{"composer", Song::kComposerField},
                {"lyricist", Song::kLyricistField},
                {"orchestra", Song::kOrchestraField},
                {"conductor", Song::kConductorField}};
  for (const auto& role : kRoles) {
    if (k != role.key) continue;
    const Artist* artist = song->getRoleArtist(role.field);
    if (!artist) *found = false;
    return nameOf(artist);
  }

  if (k == "year" || k == "y" || k == "track" || k == "t" || k == "0track" || k == "0t") {
    const bool isYear = k[0] == 'y';
    const int value = isYear ? song->year : song->track;
    if (value == 0) {
      *found = false;
      return {};
    }
    return withDigits(value, k[0] == '0' ? 2 : 1);
  }

  if (k == "si" || k == "0si" || k == "00si" || k == "000si") {
    Client* client = engine ? engine->getClient() : nullptr;
    const int index = client ? client->getSongIndex(song) : 0;
    if (index <= 0) {
      *found = false;
      return {};
    }
    return withDigits(index, static_cast<int>(k.size()) - 1);
  }

  if (k == "abc" || k == "abc2" || k == "abc3") {
    const wchar_t* sortName = song->artist ? song->artist->getSortName() : L"";
    const unsigned length = k.size() == 3 ? 1u : static_cast<unsigned>(k[3] - '0');
    return cleanPathComponent(sortName ? std::wstring(sortName) : std::wstring(), length);
  }

  if (k.size() == 1 && k[0] >= '1' && k[0] <= '9')
    return pathComponentFromEnd(song->getPathString(), k[0] - '0', found);

  if (k == "x" || k == "ext")
    return extensionOf(song->fileName ? std::wstring(song->fileName) : std::wstring(), found);

  *found = false;
  return {};
}

void registerSongFieldLookup() { setSongFieldHandler(getSongField); }

}  // namespace Corvanta
