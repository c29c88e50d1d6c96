#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace Corvanta {

class MusicData;
class Song;

// Song field numbers 0 to 44 name the displayable and testable properties of
// a song: song filter conditions, field lookups, column layouts and the song
// sorter all use them (the named ones are in library/SongFieldCodes.h).
constexpr int kSongFieldCount = 45;
constexpr int kFieldFile = 9;
constexpr int kFieldArtistType = 11;
constexpr int kFieldFilterReference = 12;
constexpr int kFieldArtistTracks = 13;
constexpr int kFieldHasImage = 20;
constexpr int kFieldHasLyrics = 21;
constexpr int kFieldAnalysisInTags = 22;
constexpr int kFieldDuplicate = 24;
constexpr int kFieldAlbumTracks = 25;
constexpr int kFieldAlbumArtists = 26;
constexpr int kFieldProtected = 27;
constexpr int kFieldPublisher = 30;
constexpr int kFieldEnabled = 31;
constexpr int kFieldPartOfSet = 32;
constexpr int kFieldSongId = 43;
constexpr int kFieldZynt = 44;

// How a condition compares a field.
enum SongFieldKind : int {
  kTextKind = 0,
  kNumberKind = 1,
  kDateKind = 2,  // seconds since 1970, local time
  kFilterReferenceKind = 3,
  kFlagKind = 4,
};

// The kind of a field; a number outside 0 to 44 answers 5 (no kind), which
// conditions treat as unknown. Fields 33 to 42 follow the power columns.
int songFieldKind(int field);
// Only the power-column code changes the kinds of fields 33 to 42.
void setSongFieldKind(int field, int kind);

// The text form of a field. The answer is the buffer, a text owned by the
// song (or its album, artist or genre) or a constant; valid until the next
// call with the same buffer or until the song changes. A null song, a
// number outside 0 to 44 and the fields 12, 20, 21, 22 and 27 give "".
// longDates picks "%b %d, %Y" over "%x" for dates.
const wchar_t* formatSongField(std::wstring& buffer, Song* song, int field, bool longDates);
// "" unless the item is a library song.
const wchar_t* formatMusicDataField(std::wstring& buffer, MusicData* item, int field,
                                    bool longDates);

// The value of a number or date field in conditions; 0 for fields without a
// number.
int64_t songFieldNumber(Song* song, int field);

// The file size in bytes, as the song sorter reads it.
int32_t getSongSize(const Song* song);

}  // namespace Corvanta
