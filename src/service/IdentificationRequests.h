#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "library/MusicData.h"

namespace Corvanta {

class Engine;
class Song;

// Lookup batch sizes: read by the network thread when it forms batches; a
// positive batch hint in a reply replaces the size of its lookup kind. Only
// the network thread writes and reads them.
extern int nameLookupBatchSize;         // 50
extern int genreBatchSize;              // 50
extern int artistBatchSize;             // 20
extern int refreshBatchSize;            // 50
extern int fingerprintLookupBatchSize;  // 10

// Kinds of doMultipleLookups.
inline constexpr int kNameLookup = 1;
inline constexpr int kFingerprintLookup = 2;
inline constexpr int kDigestLookup = 3;
inline constexpr int kRefreshLookup = 5;

// The reply data this client applies: service data (0x1) and the specific
// artist (0x4).
inline constexpr int kReplyFieldMask = 5;

// The one-song exchange: a processed song submits its analysis (a song of
// 9 seconds or less is refused and logged); otherwise it is looked up by
// fingerprint, else by file digest, else by name.
void talkToServer(Engine* engine, Song* song, int ctx);

// One batched lookup (kinds above); the i-th entry of the reply applies to
// the i-th song, and entries beyond the songs are not read. True when a
// SongResponse was read and applied; false for no reply, another reply, an
// unknown kind, a version error or entries cut short (entries applied before
// stay applied).
bool doMultipleLookups(Engine* engine, const std::vector<Song*>& songs, int kind, int ctx);

// Name lookups grouped by artist; songs of one artist must lie together.
// True without a request for an empty list.
bool doRapidNameLookups(Engine* engine, const std::vector<Song*>& songs, int ctx);

using AnalysisValues = std::array<int16_t, MusicData::kAnalysisCount>;

// Analysis values of known ZYNTs. out gets one entry per ZYNT, in request
// order: the values, or nothing when the service sent none.
bool doZYNTLookups(const std::vector<std::array<uint8_t, 16>>& zynts,
                   std::vector<std::optional<AnalysisValues>>& out, int ctx);

// Lets the library's archive submission reach talkToServer. Called once at
// start-up.
void registerIdentificationServices();

}  // namespace Corvanta
