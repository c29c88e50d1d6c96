#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "library/Fingerprint.h"
#include "library/MusicData.h"

namespace Corvanta {

class Artist;
class DataInput;
class DataOutput;

// One song entry of a SongResponse. The analysis, ZYNT and fingerprint mean
// something only under their flags.
struct SongResponseRecord {
  static constexpr int32_t kFinal = 0x01;           // the analysis is final (processed)
  static constexpr int32_t kHasAnalysis = 0x02;     // analysis values present
  static constexpr int32_t kHasZynt = 0x04;         // ZYNT present
  static constexpr int32_t kHasFingerprint = 0x08;  // fingerprint present
  static constexpr int32_t kHasServiceData = 0x10;  // service data present
  static constexpr int kNewestVersion = 3;

  std::array<int16_t, MusicData::kAnalysisCount> analysis{};
  std::array<uint8_t, 16> zynt{};
  Fingerprint fingerprint;
  int32_t flags = 0;
  int32_t songId = 0;
  int32_t artistId = 0;
  int32_t coreGenres = 0;
  int32_t reach = 0;  // packed: localReach lowest byte, beginYear highest
  int32_t textId = 0;

  // Versions 1-3; any other throws Exception("unsupported version"), as does
  // a service-data block outside sub-versions 1-2. Short input sets the flag.
  void read(DataInput& in, bool* error);
  // The service's side: the given record version and service-data
  // sub-version (the items of the flags that the version carries).
  void write(DataOutput& out, int version = kNewestVersion, int serviceVersion = 2) const;
};

// A new record read from the stream; null when the stream failed.
std::unique_ptr<SongResponseRecord> readSongResponseRecord(DataInput& in);

// The artist record of an ArtistResponse (record versions 1-7) read into
// artist. An item is stored only when the flag is still clear after it.
// Throws "unsupported social data version" or "Unsupported ar version".
// firstName, when given, receives the first of the record's two names.
void readServiceArtist(DataInput& in, int version, Artist& artist, bool* error,
                       std::wstring* firstName = nullptr);
// The same into a new artist.
std::unique_ptr<Artist> readServiceArtist(DataInput& in, int version, bool* error);

// With bytes: the artist's id is valid and holds them; null: not valid, zero.
void setServiceIdBytes(Artist* artist, const uint8_t* bytes);

// The sort order of short-pair lists: the first 16-bit value of a minus that
// of b.
int compareInt16(const int16_t* a, const int16_t* b);

// The metadata record of a MetaDataResponse.
struct MetaDataSong {
  static constexpr int kNewestVersion = 5;

  std::wstring title, artist, album, genre;
  std::wstring extension;  // filled by the writer's caller; the reader leaves it
  std::wstring composer, conductor, lyricist, orchestra;
  int32_t track = 0;
  int32_t year = 0;
  int32_t seconds = 0;
  std::optional<std::array<uint8_t, 20>> fileDigest;
  std::optional<std::array<uint8_t, 20>> audioDigest;
  std::optional<std::array<uint8_t, 16>> zynt;
  std::optional<std::vector<unsigned char>> extra;  // version 5

  // Versions 1-5, else throws Exception("unsupported version").
  void read(DataInput& in, bool* error);
  // Versions 3-5 (1 and 2 are never written).
  void write(DataOutput& out, int version) const;
};

// Null when the stream failed.
std::unique_ptr<MetaDataSong> readMetaDataSong(DataInput& in);
// Version 4.
void writeMetaDataSong(DataOutput& out, const MetaDataSong& song);

// An album entry of a version-2 MetaDataResponse.
struct AlbumEntry {
  std::wstring textA, textB;  // version 3 only
  std::wstring name;
  int32_t track = 0;
  int32_t year = 0;
  int32_t rank = 0;  // versions 2-3

  // Versions 1-3, else throws Exception("unsupported version"). An empty
  // text leaves its field as it was.
  void read(DataInput& in, bool* error);
};

std::unique_ptr<AlbumEntry> readAlbumEntry(DataInput& in, bool* error);

}  // namespace Corvanta
