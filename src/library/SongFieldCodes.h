#pragma once

namespace Corvanta {

// Numbers that name song fields in column layouts, song orderings and tag
// edits. They are stored in cache records and tag-correction files, so the
// values never change.
enum SongFieldCode : int {
  kFieldAlbum = 0,
  kFieldArtist = 1,
  kFieldDuration = 2,
  kFieldTitle = 3,
  kFieldTrack = 4,
  kFieldYear = 5,
  kFieldStatus = 6,
  kFieldFileSize = 7,
  kFieldGenre = 8,
  kFieldDateAdded = 10,
  kFieldComposer = 14,
  kFieldConductor = 15,
  kFieldOrchestra = 16,
  kFieldLyricist = 17,
  kFieldBitrate = 18,
  kFieldRating = 19,
  kFieldModified = 23,
  kFieldLastPlayed = 28,
  kFieldPlayCount = 29,
  kFieldFirstPowerColumn = 33,
  kFieldLastPowerColumn = 42,
};

// Field codes that tag edits and the tag-correction file track (0 to 44).
constexpr int kTagFieldCodeCount = 45;

}  // namespace Corvanta
