#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Corvanta {

// Text operations for comparing names people typed in many ways (The Beatles
// and beatles, Beyoncé and Beyonce, AC/DC and ACDC) and for cleaning names up
// for display.

// ---- Folding and loose comparison ----------------------------------------
// Accented Latin letters 154-345 to their plain ASCII letter; others as is.
int foldAccent(int c);
// s[i] accent-folded, then lower-cased.
wchar_t foldLower(const wchar_t* s, int i);
// The 17 characters loose comparison skips: , - " ' . : _ ; / \ + ! ( ) [ ] ?
bool isPunctuation(wchar_t c);
// Ignores case, folded accents and punctuation; a white-space run compares
// as its first character. Negative, 0 or positive.
int looseCompare(const wchar_t* a, const wchar_t* b);
// First position where needle matches under foldLower; -1 when none, 0 for
// an empty needle.
int looseFind(const wchar_t* haystack, const wchar_t* needle);
// Folded, lower-cased, punctuation dropped, white-space runs cut to their
// first character, leading white space dropped.
std::wstring makeLooseKey(const std::wstring& s);

// ---- Articles and case ----------------------------------------------------
// The text after a leading "The", "A" or "An" and its white space, or s.
const wchar_t* skipArticle(const wchar_t* s);
std::wstring titleCase(const std::wstring& s, bool useMinorWords);
std::wstring capitalizeWord(const std::wstring& word, bool firstOrLast, bool useMinorWords);
// TrackNumber gives " Track Number".
std::wstring spaceCamelCase(const std::wstring& s);
// '_' to space, runs of spaces cut to one, no space at either end; changes s
// and returns a copy of the result.
std::wstring collapseSpaces(std::wstring& s);
// mode 0 keeps the end, 1 both ends, 2 the start, 3 the middle.
std::wstring abbreviate(const std::wstring& s, int mode, unsigned max,
                        const std::wstring& ellipsis);

// ---- Trimming, splitting, numbers ----------------------------------------
// Leading and trailing white space removed; null gives "".
std::wstring trim(const wchar_t* s);
std::wstring trim(const std::wstring& s);
std::string trim(const char* s);
std::string trim(const std::string& s);
inline std::string trimmedCopy(const std::string& s) { return trim(s); }
inline std::string trimmedCopy(const char* s) { return trim(s); }

// Words split at white space; a word starting with '"' runs to the next '"'.
std::vector<std::wstring> splitCommandLine(const wchar_t* line);
// For "3/12": 3 and 12. No "/" gives the whole text's number and 0.
int numberBeforeSlash(const std::wstring& s);
int numberAfterSlash(const std::wstring& s);
// n with ',' between groups of three digits; buffer holds at least
// formatThousandsSize characters.
constexpr std::size_t formatThousandsSize = 16;
void formatThousands(wchar_t* buffer, int n);
std::wstring formatThousands(int n);

// ---- Case-insensitive tests ----------------------------------------------
// -1, 0 or 1, comparing without letter case (Unicode-aware).
int compareNoCase(const wchar_t* a, const wchar_t* b);
// Both cut to their first n characters, then compareNoCase.
int compareNoCasePrefix(const wchar_t* a, const wchar_t* b, unsigned n);
bool endsWithNoCase(const wchar_t* s, const wchar_t* suffix);
// First byte equal to c after both are upper-cased, or null.
const char* findCharNoCase(const char* s, char c);
// First case-insensitive occurrence of needle, or null; "" gives haystack.
const char* findNoCase(const char* haystack, const char* needle);
bool equalBytes(const void* a, unsigned lengthA, const void* b, unsigned lengthB);
// ab-cd equals ABCD: dashes ignored, letters upper-cased.
bool equalIgnoringDashes(const std::string& a, const std::string& b);

// ---- Other 8-bit operations -----------------------------------------------
std::string rot13(const std::string& s);
// A buffer's bytes taken as text: up to the length or the first zero byte;
// empty for no buffer or a length below 1.
std::string_view bufferText(const std::uint8_t* data, std::int32_t length);
// Each of ! ( ) * + : [ ] { } ~ becomes '?'.
std::wstring maskSearchCharacters(const std::wstring& s);

// 8-bit pieces and the total of their lengths; add keeps the total.
struct PieceList {
  std::vector<std::string> pieces;
  std::size_t length = 0;

  void add(std::string piece) {
    length += piece.size();
    pieces.push_back(std::move(piece));
  }
};

// Zero-terminated text of the pieces in order.
std::unique_ptr<char[]> joinPieces(const PieceList& list);
void appendPieces(const PieceList& list, std::string& out);
std::string piecesToString(const PieceList& list);

}  // namespace Corvanta
