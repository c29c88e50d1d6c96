/*
 * Reads the library's own data for filter fields: properties of the song, its album and artist,
 * its custom fields, and a few values held by the evaluation context. Most reads are one step from
 * the song the base class has already checked for null, so the functions here guard only the links
 * beyond it, such as a missing album, artist or genre. Such a gap gives 0 or an empty text instead
 * of an error, which makes it equal to a real 0 or empty value in a comparison. The nodes with a
 * mode or field number, and those reading the context, do their own null checks.
 */
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <unordered_set>
#include <vector>

#include "base/Log.h"
#include "base/TextUtils.h"
#include "base/WideString.h"
#include "filters/FieldNode.h"
#include "filters/SongField.h"
#include "library/Album.h"
#include "library/Artist.h"
#include "library/Engine.h"
#include "library/Genre.h"
#include "library/Song.h"

namespace Corvanta {

namespace {

const char* const kSpotField = "spotdj";

// getGain answers a pointer so that an absent gain can be told from a stored one; here both an
// absent gain and a stored 0.0 become 0.
double gain(const Song& song, int field) {
  const double* value = song.getGain(field);
  return value ? *value : 0.0;
}

// Counts by Genre object, not by name: two objects with the same name count as two. Songs without
// a genre add nothing, so a list of only such songs gives 0.
size_t distinctGenres(const std::vector<Song*>& songs) {
  std::unordered_set<const Genre*> genres;
  for (const Song* song : songs)
    if (song->genre) genres.insert(song->genre);
  return genres.size();
}

}  // namespace

// ---- Lookups ------------------------------------------------------------------

std::string LookupExpression::evaluateString(EvaluationContext& context) const {
  Song* song = context.subject();
  if (!song) return {};
  // The buffer stays in scope until the conversion is done, since the formatted text may lie
  // inside it.
  std::wstring buffer;
  return toUTF8String(formatSongField(buffer, song, field, false));
}

double LookupExpression::evaluate(EvaluationContext& context) const {
  Song* song = context.subject();
  if (!song) return 0.0;
  std::wstring buffer;
  // The number comes from the same formatted text that evaluateString answers: "3/12" gives 3, and
  // a text that starts with no number, such as "abc", gives 0.
  const wchar_t* text = formatSongField(buffer, song, field, false);
  if (!*text) return 0.0;
  // The leading decimal number, as atof reads it.
  return std::wcstod(text, nullptr);
}

std::string LookupExpression::toString() const {
  char text[32];
  std::snprintf(text, sizeof text, "song[%d]", field);
  return text;
}

// ---- Number, flag and text fields -------------------------------------------------

double SecondsExpression::read(const Song& song) { return song.seconds; }
double YearExpression::read(const Song& song) { return song.year; }
double SizeExpression::read(const Song& song) { return song.bytes; }
double DateAddedExpression::read(const Song& song) { return song.dateAdded; }

double ArtistTracksExpression::read(const Song& song) {
  const Artist* artist = song.artist;
  // Either mark of the collective record is enough, the service id or the name in any case. The
  // null test must stay first, as the other two read through the pointer.
  if (!artist || artist->serviceId == Artist::kVariousArtistsServiceId ||
      compareNoCase(artist->name.c_str(), L"Various Artists") == 0)
    return 0.0;
  return artist->songCount;
}

std::string CommentsExpression::read(const Song& song) {
  const std::wstring* text = song.getCustomText(Song::kCommentsField);
  return text ? toUTF8String(*text) : std::string();
}

double BitRateExpression::read(const Song& song) { return song.bitrate; }

double RatingExpression::read(const Song& song) {
  return static_cast<double>(song.getCustomField(Song::kRatingField));
}

bool HasFieldsExpression::read(const Song& song) {
  return song.hasNamedFields(Song::kNamedFieldsField);
}

// The flag readers return the masked bits as bool, so whichever bit the mask names, a set bit
// becomes true and later evaluates to 1.0.
bool IsVBRExpression::read(const Song& song) { return song.flags & Song::kVariableBitrate; }
bool HasImageExpression::read(const Song& song) { return song.flags & Song::kHasPicture; }
bool HasLyricsExpression::read(const Song& song) { return song.flags & Song::kHasLyrics; }
bool IsStreamExpression::read(const Song& song) { return song.isStream(); }

bool HasArchivedAnalysisExpression::read(const Song& song) {
  return song.flags & Song::kAnalysisInTags;
}

double LastModifiedExpression::read(const Song& song) { return song.modified; }

double AlbumTracksExpression::read(const Song& song) {
  return song.album ? static_cast<double>(song.album->songs.size()) : 0.0;
}

double AlbumArtistsExpression::read(const Song& song) {
  // The album name is compared without case, and the test comes before countArtists, so the
  // catch-all album costs no count.
  if (!song.album || compareNoCase(song.album->name.c_str(), L"Miscellaneous") == 0) return 0.0;
  return song.album->countArtists();
}

double AlbumGainExpression::read(const Song& song) { return gain(song, Song::kAlbumGainField); }
double TrackGainExpression::read(const Song& song) { return gain(song, Song::kTrackGainField); }

std::string BuddyExpression::read(const Song& song) {
  // Goes from the song to its owner library, then to the record in that library's custom field
  // 202; a gap at either step gives the empty text.
  const Engine* owner = song.getCustomPointer<Engine>(Song::kOwnerLibraryField);
  if (!owner) return {};
  const BuddyRecord* record = owner->getCustomPointer<BuddyRecord>(202);
  return record ? toUTF8String(record->name) : std::string();
}

bool HasDRMExpression::read(const Song& song) { return song.flags & Song::kProtected; }

double LastPlayedExpression::read(const Song& song) {
  return static_cast<double>(song.getCustomField(Song::kLastPlayedField));
}

double PlayCountExpression::read(const Song& song) {
  return static_cast<double>(song.getCustomField(Song::kPlayCountField));
}

// The stored flag says disabled, so the test is inverted: a song with no flags set counts as
// enabled.
bool IsEnabledExpression::read(const Song& song) { return !(song.flags & Song::kDisabled); }
// The four missing-tag fields trust the flag bits and do not look at the song's name, artist,
// album or genre, so a placeholder text there does not change the answer.
bool MissingNameExpression::read(const Song& song) { return song.flags & Song::kNoTitleTag; }
bool MissingArtistExpression::read(const Song& song) { return song.flags & Song::kNoArtistTag; }
bool MissingAlbumExpression::read(const Song& song) { return song.flags & Song::kNoAlbumTag; }
bool MissingGenreExpression::read(const Song& song) { return song.flags & Song::kNoGenreTag; }

double ArtistGenres::read(const Song& song) {
  if (!song.artist) return 0.0;
  // Each evaluation gathers the artist's songs into a new list and builds a set from it, so the
  // cost grows with the number of songs. ArtistAlbums only asks a container for its size.
  std::vector<Song*> songs;
  song.artist->collectSongs(songs, nullptr, nullptr);
  return static_cast<double>(distinctGenres(songs));
}

double ArtistAlbums::read(const Song& song) {
  return song.artist ? static_cast<double>(song.artist->albums.size()) : 0.0;
}

double AlbumGenres::read(const Song& song) {
  return song.album ? static_cast<double>(distinctGenres(song.album->songs)) : 0.0;
}

double ChannelsExpression::read(const Song& song) { return song.channels; }
bool HasDuplicateExpression::read(const Song& song) { return song.flags & Song::kDuplicate; }

// ---- Fields with a mode or reading the context -------------------------------------

double HasSpotExpression::evaluate(EvaluationContext& context) const {
  const Song* song = context.subject();
  if (!song) return 0.0;
  // Converted once, at the first evaluation that has a song, and shared by all nodes of this type
  // afterwards.
  static const std::wstring key = toWideString(kSpotField);
  // With mode 3 the song is asked first and the artist only if the song has no value. A field that
  // exists but is empty counts as no spot.
  if ((mode & 1) && !song->getNamedField(Song::kNamedFieldsField, key).empty()) return 1.0;
  if ((mode & 2) && song->artist &&
      !song->artist->getNamedField(Artist::kNamedFieldsField, key).empty())
    return 1.0;
  return 0.0;
}

std::string HasSpotExpression::toString() const {
  switch (mode) {
    case 1:
      return "hassongspot";
    case 2:
      return "hasartistspot";
    default:
      return "hasspot";
  }
}

double NowExpression::evaluate(EvaluationContext& context) const {
  // 0 marks a time not yet taken. Keeping the first reading lets every song tested with one
  // context be compared with the same moment; a context used again keeps its old time until now is
  // set back to 0.
  if (context.now == 0) context.now = static_cast<int32_t>(std::time(nullptr));
  return context.now;
}

double SeedCountExpression::evaluate(EvaluationContext& context) const {
  return static_cast<double>(context.seeds.size());
}

std::string GenreNameExpression::evaluateString(EvaluationContext& context) const {
  return context.genre ? toUTF8String(context.genre->name) : std::string();
}

double ArtistTypeExpression::evaluate(EvaluationContext& context) const {
  const Song* song = context.subject();
  if (!song) {
    if (verboseLogging) logMessage(-1, L"Missing song reference for artist type.");
    return 0.0;
  }
  // The artist comes from specificArtistOf rather than song->artist, and the cast below keeps the
  // low 32 bits of serviceInfo as an unsigned number.
  const Artist* artist = specificArtistOf(song);
  // The type code is the second number the service delivers with the id.
  return artist ? static_cast<double>(static_cast<uint32_t>(artist->serviceInfo)) : 0.0;
}

}  // namespace Corvanta
