#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Corvanta {

class AutoTagEdits;
class Engine;
class Song;
struct AlbumEntry;

// What the caller of a metadata lookup wants corrected.
struct AutoTagOptions {
  // Option bits below; 0x1, 0x2 and 0x4 are passed to the service only.
  static constexpr int32_t kAlbums = 0x8;        // album names from album entries
  static constexpr int32_t kYears = 0x10;        // years, from yearSource
  static constexpr int32_t kTracks = 0x400;      // track numbers from album entries
  static constexpr int32_t kServiceBit = 0x800;  // sent as request bit 0x400

  int32_t flags = 0;
  // 0 the genre as given, 1 the part before the first '/', 2 the two parts
  // around the first '/' in character order.
  int32_t genreMode = 0;
  // With kYears: 0 the year of the metadata record, 1 that of the chosen
  // album entry; other values propose no year.
  int32_t yearSource = 0;
};

// Songs per MetaDataRequest.
inline constexpr size_t kMetadataBatchSize = 50;

// The request bits sent for the options (0x8 asks for album entries).
int32_t metadataRequestBits(const AutoTagOptions& options);
// The genre text prepared by the mode.
std::wstring prepareGenre(const std::wstring& genre, int mode);
// Album name, "@", year.
std::wstring albumKey(const AlbumEntry& entry);

// Identifies songs without a service id by fingerprint, then asks for the
// metadata of every song with an id in batches of 50 and proposes an edit
// for every difference (the caller owns the edits; out is cleared first,
// without deleting). True when every metadata request succeeded or none was
// needed; false when one failed or the engine's listener cancelled.
bool autoTagSongs(Engine* engine, const std::vector<Song*>& songs, std::vector<AutoTagEdits*>& out,
                  const AutoTagOptions* options, bool ignoreCase, bool trim, int ctx);

// One MetaDataRequest for at most 50 songs; appends the proposed edits.
// True when a MetaDataResponse was read to its end.
bool talkToServer(Engine* engine, const std::vector<Song*>& songs, std::vector<AutoTagEdits*>& out,
                  const AutoTagOptions* options, bool ignoreCase, bool trim, int ctx);

}  // namespace Corvanta
