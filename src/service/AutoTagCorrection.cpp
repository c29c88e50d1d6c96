/*
 * Compares names without regard to leading articles and reads a song's tag fields as text by field
 * code. Both work on plain wide strings, so album, artist, number and role fields can be handled
 * alike.
 */
#include "service/AutoTagCorrection.h"

#include <string>

#include "base/TextUtils.h"
#include "library/Album.h"
#include "library/Artist.h"
#include "library/Genre.h"
#include "library/Song.h"
#include "library/SongFieldCodes.h"

namespace Corvanta {

bool compareNames(const std::wstring& a, const std::wstring& b, bool loose) {
  const wchar_t* x = skipArticle(a.c_str());
  const wchar_t* y = skipArticle(b.c_str());
  return (loose ? looseCompare(x, y) : compareNoCase(x, y)) == 0;
}

namespace {

// A role without an artist gives an empty string.
std::wstring roleArtistName(const Song& song, int field) {
  const Artist* artist = song.getRoleArtist(field);
  return artist ? artist->name : std::wstring();
}

}  // namespace

// The result tells whether the code is supported, not whether the field is filled: a song without
// an album gives true and an empty value.
bool songFieldValue(const Song& song, int fieldCode, std::wstring& value) {
  switch (fieldCode) {
    case kFieldAlbum:
      value = song.album ? song.album->name : std::wstring();
      return true;
    case kFieldArtist:
      value = song.artist ? song.artist->name : std::wstring();
      return true;
    case kFieldTitle:
      value = song.title;
      return true;
    case kFieldTrack:
      // Numbers become plain decimal text, so a track of 0 gives "0" and not an empty string.
      value = std::to_wstring(song.track);
      return true;
    case kFieldYear:
      value = std::to_wstring(song.year);
      return true;
    case kFieldGenre:
      value = song.genre ? song.genre->name : std::wstring();
      return true;
    case kFieldComposer:
      value = roleArtistName(song, Song::kComposerField);
      return true;
    case kFieldConductor:
      value = roleArtistName(song, Song::kConductorField);
      return true;
    case kFieldOrchestra:
      value = roleArtistName(song, Song::kOrchestraField);
      return true;
    case kFieldLyricist:
      value = roleArtistName(song, Song::kLyricistField);
      return true;
    default:
      // An unsupported code leaves value as the caller passed it.
      return false;
  }
}

}  // namespace Corvanta
