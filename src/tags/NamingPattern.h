#pragma once

#include <cstddef>
#include <string>

namespace Corvanta {

class Engine;
class FieldProvider;
class Song;

// Naming patterns such as "%artist\%album\%0t %title": text outside items is
// copied, '%' items insert a provider's field values (with modifiers) or the
// value of a filter expression ("%{...}"). Patterns are UTF-8.

// The expanded text (UTF-8). *ok ends false when an expression does not parse
// or a key is not found; the text is still built from the other items. In
// file-name mode the characters a file name cannot hold become '_' in field
// values and the whole result is cleaned with cleanPathText. engine may be
// null; ok may be null.
std::string expandNamePattern(const std::string& pattern, Engine* engine, FieldProvider* provider,
                              bool* ok, bool forFileName);

// Every expression parses and every key is found for this provider; a '%'
// as the last character answers false.
bool checkPattern(const std::string& pattern, Engine* engine, FieldProvider* provider);

// An abbreviation modifier at the start of text ('<', "<>", '>', "><", then
// optionally "{width,ellipsis}"): mode 0 keeps the end, 1 both ends, 2 the
// start, 3 the middle. width and ellipsis change only where the text gives
// them (a width of 0 keeps the caller's). Returns the index of the last
// character used; 0 when only the first one (or none) was used.
int parseAbbreviation(const std::string& text, int* mode, int* width, std::wstring* ellipsis);

// Each path component without leading dots or blanks, without trailing dots
// or blanks, and without runs of two dots or two blanks; separators ('/' and
// '\') are all kept.
std::wstring cleanPathText(const std::wstring& text);
std::string cleanPathText(const std::string& text);
// cleanPathText, then cut to maxLength characters.
std::wstring cleanPathComponent(const std::wstring& text, unsigned maxLength);

// The naming-pattern field of a library song (Song::getField): "artist",
// "title", "0t", "ext", "1" to "9" and the rest; an unknown key, or a value
// the song lacks, sets *found false (found may be null).
std::wstring getSongField(Engine* engine, Song* song, const char* key, bool* found);
// Installs getSongField behind Song::getField; called once at start-up.
void registerSongFieldLookup();

// ---- The grammar shared with the name parser ------------------------------

// Modifier bits of a field item.
enum PatternModifier : unsigned {
  kModifierCaret = 1u << 0,       // '^'
  kModifierComma = 1u << 1,       // ','
  kModifierUnderscore = 1u << 2,  // '_'
  kModifierAccent = 1u << 3,      // '@'
  kModifierCamel = 1u << 4,       // '#'
  kModifierTitleMinor = 1u << 5,  // '~'
  kModifierTitleAll = 1u << 6,    // '!'
  kModifierAbbreviate = 1u << 7,  // '<' or '>'
};

// A field item: the modifiers and key read after its '%'.
struct PatternField {
  unsigned modifiers = 0;
  int abbreviationMode = 0;
  int abbreviationWidth = 32;
  std::wstring ellipsis = L"...";
  std::string key;  // the longest run of ASCII letters and digits; may be empty
  size_t end = 0;   // index just past the key
};

// Reads modifiers and key starting at start (the character after '%').
PatternField readPatternField(const std::string& pattern, size_t start);

// The key in ASCII lower case.
std::string lowerKey(const char* key);

}  // namespace Corvanta
