#pragma once

#include <string>

namespace Corvanta {

class Song;

// Equal names once a leading "The ", "A " or "An " is passed over in each;
// loose ignores case, accents, punctuation and white-space runs, otherwise
// only letter case is ignored.
bool compareNames(const std::wstring& a, const std::wstring& b, bool loose);

// The song's value of a tag-correction field (album, artist, title, track,
// year, genre, composer, conductor, orchestra, lyricist); false for any
// other field code. Track and year are decimal text ("0" when unset).
bool songFieldValue(const Song& song, int fieldCode, std::wstring& value);

}  // namespace Corvanta
