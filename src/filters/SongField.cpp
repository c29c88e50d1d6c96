/*
 * Gives each song field a kind, a display text and a number. formatSongField returns a pointer
 * that may lead into the caller's buffer, into the song's own data or to a fixed label, so it must
 * be used before the buffer is reused or the song changes. songFieldNumber gives the plain value
 * and departs from the text in places, for instance for collective artists and albums. Power
 * column fields are passed on to PowerColumn, which in turn sets their kinds here.
 */
#include "filters/SongField.h"

#include <array>
#include <cstdio>
#include <cwchar>
#include <string>

#include "base/TextUtils.h"
#include "filters/PowerColumn.h"
#include "filters/SongFieldServices.h"
#include "library/Album.h"
#include "library/Artist.h"
#include "library/Genre.h"
#include "library/IString.h"
#include "library/MixServices.h"
#include "library/Song.h"
#include "library/SongFieldCodes.h"

namespace Corvanta {

namespace {

// Answered for a number outside the table, to tell it apart from a text field, whose kind is 0.
constexpr int kNoKind = 5;

std::array<int, kSongFieldCount> makeKinds() {
  std::array<int, kSongFieldCount> kinds{};  // text unless named below
  // The power column fields 33 to 42 are left out on purpose: they count as text until
  // addPowerColumn sets their kind.
  for (int f : {2, 4, 5, 7, 13, 18, 19, 25, 26, 29, 32, 43}) kinds[f] = kNumberKind;
  for (int f : {10, 23, 28}) kinds[f] = kDateKind;
  kinds[kFieldFilterReference] = kFilterReferenceKind;
  for (int f : {20, 21, 22, 24, 27, 31}) kinds[f] = kFlagKind;
  return kinds;
}

// Not constant, because setSongFieldKind rewrites the power column entries.
std::array<int, kSongFieldCount> fieldKinds = makeKinds();

// Stands for "nothing to show", so callers get a valid pointer even for a null song.
const wchar_t* const kEmpty = L"";

const wchar_t* textOf(const std::wstring* text) { return text ? text->c_str() : kEmpty; }

// Numbers only: 64 characters hold any of them.
template <class... Values>
const wchar_t* printTo(std::wstring& buffer, const wchar_t* format, Values... values) {
  wchar_t text[64];
  std::swprintf(text, 64, format, values...);
  // The local array ends with the call, so the text moves to the caller's buffer before a pointer
  // to it is returned.
  buffer = text;
  return buffer.c_str();
}

const wchar_t* printInt(std::wstring& buffer, int value) { return printTo(buffer, L"%d", value); }

const wchar_t* copyText(std::wstring& buffer, std::wstring text) {
  buffer = std::move(text);
  return buffer.c_str();
}

const wchar_t* printDate(std::wstring& buffer, int64_t when, bool longDates) {
  wchar_t text[256];
  formatDate(text, static_cast<std::time_t>(when), longDates);
  buffer = text;
  return buffer.c_str();
}

const wchar_t* roleArtistName(const Song* song, int field) {
  const Artist* artist = song->getRoleArtist(field);
  return artist ? artist->name.c_str() : kEmpty;
}

// A song of a music source (a store song with a store number). The missing
// album flag alone says nothing of a music source: library songs carry it
// when their tags name no album.
const RecommendableSong* musicSourceSong(const Song* song) {
  if (!(song->flags & Song::kNoAlbumTag)) return nullptr;
  return dynamic_cast<const RecommendableSong*>(song);
}

const wchar_t* musicSourceText(std::wstring& buffer, const RecommendableSong* song) {
  // The labels are static because pointers to their text are handed out; a local label would be
  // gone on return. Only the found label needs the buffer, since the source's name is put into it.
  static const IString found(40377);
  static const IString missing(40378);
  MusicSource* source = findMusicSource(song->storeNumber);
  if (!source) return missing.getText().c_str();
  formatIString(buffer, found, musicSourceNameOf(source));
  return buffer.c_str();
}

// The order of the tests decides when several flags are set. A music source song shows its source
// whatever its analysis state. For an analysed song, processed wins over failed; for one not
// analysed, lack of resources wins over a plain failure. With none of these flags, the song is
// shown as waiting.
const wchar_t* statusText(std::wstring& buffer, const Song* song) {
  if (const RecommendableSong* store = musicSourceSong(song)) return musicSourceText(buffer, store);
  static const IString processed(40379);
  static const IString analysedFailed(40583);
  static const IString analysed(40380);
  static const IString noResources(40382);
  static const IString failed(40381);
  static const IString waiting(40383);
  if (song->isAnalysed()) {
    if (song->flags & Song::kProcessed) return processed.getText().c_str();
    if (song->flags & Song::kFailed) return analysedFailed.getText().c_str();
    return analysed.getText().c_str();
  }
  if (song->flags & Song::kFailedForResources) return noResources.getText().c_str();
  if (song->flags & Song::kFailed) return failed.getText().c_str();
  return waiting.getText().c_str();
}

const wchar_t* artistTypeText(const Artist* artist) {
  if (!artist) return kEmpty;
  // Eight labels serve nine type codes: 1 to 5 take the first five in order, 10 the sixth, 11 the
  // seventh, and 20 and 21 share the last. Any other code shows nothing.
  static const IString labels[] = {IString(40384), IString(40385), IString(40386), IString(40387),
                                   IString(40388), IString(40389), IString(40390), IString(40391)};
  // The type code is the second number the service delivers with the id.
  switch (static_cast<uint32_t>(artist->serviceInfo)) {
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
      return labels[artist->serviceInfo - 1].getText().c_str();
    case 10:
      return labels[5].getText().c_str();
    case 11:
      return labels[6].getText().c_str();
    case 20:
    case 21:
      return labels[7].getText().c_str();
    default:
      return kEmpty;
  }
}

// A null album answers false, so callers that go on to use the album must test for null
// themselves.
bool isMiscellaneous(const Album* album) {
  return album && compareNoCase(album->name.c_str(), L"Miscellaneous") == 0;
}

const wchar_t* const kStars[] = {L"*", L"**", L"***", L"****", L"*****"};

}  // namespace

int songFieldKind(int field) {
  return field >= 0 && field < kSongFieldCount ? fieldKinds[field] : kNoKind;
}

// Only power column fields can change kind. Calls for other numbers are ignored, which also keeps
// the index inside the table.
void setSongFieldKind(int field, int kind) {
  if (field >= kFirstPowerColumnField && field < kFirstPowerColumnField + kPowerColumnSlots)
    fieldKinds[field] = kind;
}

// Missing values mostly come out as empty text rather than as "0". The buffer is written only when
// the text has to be built, so callers must read the returned pointer, not the buffer.
const wchar_t* formatSongField(std::wstring& buffer, Song* song, int field, bool longDates) {
  if (!song) return kEmpty;
  switch (field) {
    case kFieldAlbum:
      return song->album ? song->album->name.c_str() : kEmpty;
    case kFieldArtist:
      return song->artist ? song->artist->name.c_str() : kEmpty;
    case kFieldDuration:
      if (song->seconds == 0) return kEmpty;
      // Minutes are not split into hours: 125 seconds give "2:05" and 3725 give "62:05".
      return printTo(buffer, L"%d:%02d", song->seconds / 60, song->seconds % 60);
    case kFieldTitle:
      return song->title.c_str();
    case kFieldTrack:
      return song->track < 1 ? kEmpty : printInt(buffer, song->track);
    case kFieldYear:
      return song->year < 1 ? kEmpty : printInt(buffer, song->year);
    case kFieldStatus:
      return statusText(buffer, song);
    case kFieldFileSize:
      if (song->bytes < 1) return kEmpty;
      return copyText(buffer, formatThousands(song->bytes));
    case kFieldGenre:
      return song->genre ? song->genre->name.c_str() : kEmpty;
    case kFieldFile:
      // For a music source song the source text takes the place of a file path.
      if (const RecommendableSong* store = musicSourceSong(song))
        return musicSourceText(buffer, store);
      return copyText(buffer, song->getPathString());
    case kFieldDateAdded:
      return printDate(buffer, song->dateAdded, longDates);
    case kFieldArtistType:
      return artistTypeText(song->artist);
    case kFieldArtistTracks:
      return song->artist ? printInt(buffer, song->artist->songCount) : kEmpty;
    case kFieldComposer:
      return roleArtistName(song, Song::kComposerField);
    case kFieldConductor:
      return roleArtistName(song, Song::kConductorField);
    case kFieldOrchestra:
      return roleArtistName(song, Song::kOrchestraField);
    case kFieldLyricist:
      return roleArtistName(song, Song::kLyricistField);
    case kFieldBitrate:
      // Tested first, so a variable bitrate song shows no number even if one is stored.
      // songFieldNumber still returns the stored number.
      if (song->flags & Song::kVariableBitrate) return L"vbr";
      if (song->bitrate < 1) return kEmpty;
      return printTo(buffer, L"%dkbps", song->bitrate);
    case kFieldRating: {
      const CustomFieldValue rating = song->getCustomField(Song::kRatingField);
      // The range test guards the array index as well: 3 gives "***", while 0 or 6 gives empty
      // text.
      return rating >= 1 && rating <= 5 ? kStars[rating - 1] : kEmpty;
    }
    case kFieldModified:
      return printDate(buffer, song->modified, longDates);
    case kFieldDuplicate:
      return song->flags & Song::kDuplicate ? L"Yes" : L"No";
    case kFieldAlbumTracks:
      return song->album ? printInt(buffer, static_cast<int>(song->album->songs.size())) : kEmpty;
    case kFieldAlbumArtists:
      return song->album ? printInt(buffer, song->album->countArtists()) : kEmpty;
    case kFieldLastPlayed: {
      const CustomFieldValue when = song->getCustomField(Song::kLastPlayedField);
      // Zero means no date is stored; printed, it would look like a real one.
      return when == 0 ? kEmpty : printDate(buffer, when, longDates);
    }
    case kFieldPlayCount: {
      const CustomFieldValue count = song->getCustomField(Song::kPlayCountField);
      return count == 0 ? kEmpty : printInt(buffer, static_cast<int>(count));
    }
    case kFieldPublisher:
      return textOf(song->getCustomText(Song::kPublisherField));
    case kFieldEnabled:
      // The flag is stored the other way round: set means disabled, so it shows "No".
      return song->flags & Song::kDisabled ? L"No" : L"Yes";
    case kFieldPartOfSet:
      return textOf(song->getCustomText(Song::kPartOfSetField));
    case kFieldSongId:
      return song->songId == 0 ? kEmpty : printInt(buffer, song->songId);
    case kFieldZynt:
      if (!song->hasZYNT()) return kEmpty;
      return copyText(buffer, song->getZYNTText());
    default:
      // A free slot comes back from powerColumnText as an empty string.
      if (field >= kFirstPowerColumnField && field < kFirstPowerColumnField + kPowerColumnSlots)
        return copyText(buffer, powerColumnText(song, field));
      return kEmpty;
  }
}

const wchar_t* formatMusicDataField(std::wstring& buffer, MusicData* item, int field,
                                    bool longDates) {
  // The source test has to come before the cast below, which does no check of its own and is valid
  // only for library songs.
  if (!item || item->getDataSource() != MusicData::kLibrarySource) return kEmpty;
  return formatSongField(buffer, static_cast<Song*>(item), field, longDates);
}

// Returns stored values without the limits of the text form: a rating of 7 stays 7 here but shows
// no stars. A null song, a missing artist or album, and a field without a number give 0.
int64_t songFieldNumber(Song* song, int field) {
  if (!song) return 0;
  switch (field) {
    case kFieldDuration:
      return song->seconds;
    case kFieldTrack:
      return song->track;
    case kFieldYear:
      return song->year;
    case kFieldFileSize:
      return song->bytes;
    case kFieldDateAdded:
      return song->dateAdded;
    case kFieldArtistTracks:
      // "Various Artists" is a collective name, so its track total is reported as 0, although the
      // text form still shows the count.
      if (!song->artist || compareNoCase(song->artist->name.c_str(), L"Various Artists") == 0)
        return 0;
      return song->artist->songCount;
    case kFieldBitrate:
      return song->bitrate;
    case kFieldRating:
      return song->getCustomField(Song::kRatingField);
    case kFieldModified:
      return song->modified;
    case kFieldAlbumTracks:
      // The same goes for an album named "Miscellaneous" in any case: its track and artist counts
      // are 0 here, but the text form prints them.
      if (!song->album || isMiscellaneous(song->album)) return 0;
      return static_cast<int64_t>(song->album->songs.size());
    case kFieldAlbumArtists:
      if (!song->album || isMiscellaneous(song->album)) return 0;
      return song->album->countArtists();
    case kFieldLastPlayed:
      return song->getCustomField(Song::kLastPlayedField);
    case kFieldPlayCount:
      return song->getCustomField(Song::kPlayCountField);
    case kFieldPartOfSet: {
      const std::wstring* part = song->getCustomText(Song::kPartOfSetField);
      // Part of set is kept as text and may be absent, so the number has to be read out of it on
      // each call.
      return part ? numberBeforeSlash(*part) : 0;
    }
    case kFieldSongId:
      return song->songId;
    default:
      // A free slot gives 0, the same as a column whose value is 0; hasPowerColumnSlot tells them
      // apart.
      if (field >= kFirstPowerColumnField && field < kFirstPowerColumnField + kPowerColumnSlots)
        return powerColumnNumber(song, field);
      return 0;
  }
}

int32_t getSongSize(const Song* song) { return song ? song->bytes : 0; }

}  // namespace Corvanta
