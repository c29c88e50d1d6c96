/*
 * Fetches artists related to those in the library and walks the relations between the artists the
 * engine holds. getLookupList gathers the missing ids, doArtistLookups takes them off in batches,
 * and getArtistsFromServer stores the named answers as service artists. The walks resolve each id
 * through the library artists first and then the service artists, so fetched artists can link two
 * library artists that do not name each other. makeClusterPlaylists turns the results of such
 * walks into playlists.
 */
#include "service/RelatedArtists.h"

#include <algorithm>
#include <array>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>

#include "base/DataInput.h"
#include "base/DataOutput.h"
#include "base/Exception.h"
#include "base/Locks.h"
#include "base/Log.h"
#include "library/Artist.h"
#include "library/Engine.h"
#include "library/EngineListener.h"
#include "library/FilterServices.h"
#include "library/Song.h"
#include "service/IdentificationRequests.h"
#include "service/ReplyRecords.h"
#include "service/RequestHeader.h"
#include "service/ServiceMessage.h"
#include "service/ServiceTransport.h"

namespace Corvanta {

std::vector<int32_t> relatedArtistLookupList;

namespace {

constexpr int kLookupListLock = 3;
constexpr const char* kArtistVersionMessage = "Unsupported version: ArtistResponse";

const std::vector<int32_t>* relatedIds(const Artist* artist) {
  return artist->getCustomPointer<std::vector<int32_t>>(Artist::kRelatedIdsField);
}

bool walkable(const Artist* artist) {
  return artist->serviceId != 0 && artist->serviceId != Artist::kVariousArtistsServiceId;
}

// Fails the stream when n items of itemSize bytes cannot follow.
bool fits(DataInput& in, int n, uint64_t itemSize, bool* error) {
  if (*error) return false;
  // The product is formed in 64 bits so that a large count cannot wrap: 2,000,000,000 items of 4
  // bytes give 8,000,000,000, which is then compared with the bytes left.
  if (n < 0 || static_cast<uint64_t>(n) * itemSize > in.remainingBytes()) {
    in.fail("Too few bytes");
    *error = true;
    return false;
  }
  return true;
}

// The rest of one entry (after its id) into artist.
void readEntry(DataInput& in, int version, Artist& artist, bool* error) {
  artist.serviceInfo = in.readInt(error);
  std::optional<std::array<double, Artist::kAverageCount>> average;
  if (in.readBool(error)) {
    std::array<double, Artist::kAverageCount> values{};
    for (int i = 0; i < MusicData::kAnalysisCount; ++i) values[i] = in.readDouble(error);
    // The slot after the analysis values is sent as an int, not a double.
    values[MusicData::kAnalysisCount] = in.readInt(error);
    average = values;
  }
  std::unique_ptr<std::vector<int32_t>> related;
  if (version >= 3) {
    const int n = in.readInt(error);
    // A count of 0 or less leaves related null, which removes the artist's field at the end.
    if (n > 0 && fits(in, n, 4, error)) {
      related = std::make_unique<std::vector<int32_t>>(static_cast<size_t>(n));
      for (int32_t& id : *related) id = in.readInt(error);
    }
  }
  if (version >= 3 && version <= 4) {
    const int coreGenres = in.readInt(error);
    if (!*error) {
      artist.coreGenres = coreGenres;
      artist.flags &= ~Artist::kCoreGenresEstimated;
    }
  }
  if (version >= 3) {
    std::wstring name;
    if (in.readUTF(name, error)) artist.name = std::move(name);
    // A second text follows the name; it is read only to reach the next field.
    in.readUTF(name, error);
  }
  std::optional<std::array<uint8_t, 16>> idBytes;
  if (version >= 4 && in.readBool(error)) {
    std::array<uint8_t, 16> bytes{};
    if (in.readBytes(bytes.data(), bytes.size(), error)) idBytes = bytes;
  }
  if (version >= 5 && in.readBool(error)) {
    const int socialVersion = in.readByte(error);
    // The block carries no length, so one of another version could not be skipped and the fields
    // after it would be misread.
    if (!*error && socialVersion != 1) throw Exception("unsupported social data version");
    const int coreGenres = in.readInt(error);
    // Four byte-sized values share one int, lowest byte first: 0x01020304 gives catalog 4, reach
    // 3, endYear 2 and beginYear 1.
    const auto packed = static_cast<uint32_t>(in.readInt(error));
    if (!*error) {
      artist.coreGenres = coreGenres;
      artist.flags &= ~Artist::kCoreGenresEstimated;
      artist.catalog = static_cast<uint8_t>(packed);
      artist.reach = static_cast<uint8_t>(packed >> 8);
      artist.endYear = static_cast<uint8_t>(packed >> 16);
      artist.beginYear = static_cast<uint8_t>(packed >> 24);
    }
  }
  if (*error) return;  // what a damaged entry carried is not kept
  artist.average = average;
  if (related) {
    // The artist's field takes over the vector here, hence the release.
    artist.setCustomPointer(Artist::kRelatedIdsField, related.release());
  } else {
    artist.removeCustomField(Artist::kRelatedIdsField);
  }
  if (idBytes) setServiceIdBytes(&artist, idBytes->data());
}

// Answers are matched to the request by position, so ids must be in the order in which they were
// sent. Entry i carries ids[i], or 0 when it is not to be stored; a different id ends the reading.
void readArtistResponse(Engine* engine, DataInput& in, const std::vector<int32_t>& ids) {
  const int now = currentTime();
  bool error = false;
  const int version = in.readByte(&error);
  if (error) return;
  if (version < 1 || version > 5) throw Exception(kArtistVersionMessage);
  if (version >= 3) {
    const int dataVersion = in.readInt(&error);
    if (!error) engine->setServiceDataVersion(dataVersion);
  }
  if (version >= 2) {
    const int hint = in.readInt(&error);
    // The service can set the batch size; the new value applies from the next doArtistLookups
    // call.
    if (!error && hint > 0) artistBatchSize = hint;
    in.readInt(&error);
  }
  const int count = in.readInt(&error);
  if (error) return;
  // Entries beyond the requested ids have nothing to be compared with.
  const size_t n = std::min(static_cast<size_t>(std::max(count, 0)), ids.size());
  for (size_t i = 0; i < n && !error; ++i) {
    const int id = in.readInt(&error);
    if (error || (id != 0 && id != ids[i])) break;
    auto artist = std::make_unique<Artist>();
    artist->serviceId = ids[i];
    // The body is read even when the id was 0, because the next entry starts right behind it.
    readEntry(in, version, *artist, &error);
    artist->serviceTime = now;
    // gatherRelatedArtists uses this mark to take service artists out of its result.
    artist->flags |= Artist::kNetworkMark;
    if (id != 0 && !artist->name.empty()) engine->serviceArtists.push_back(std::move(artist));
  }
  if (count >= 1) engine->setModified(false);
}

}  // namespace

Artist* findArtistById(Engine* engine, int id) {
  for (const auto& artist : engine->artists)
    if (artist->serviceId == id) return artist.get();
  for (const auto& artist : engine->serviceArtists)
    if (artist->serviceId == id) return artist.get();
  return nullptr;
}

void collectRelatedArtists(Engine* engine, Artist* artist, int depth, std::set<int32_t>& visited,
                           std::vector<Artist*>& out, Artist* origin) {
  if (!walkable(artist)) return;
  const int32_t id = artist->serviceId;
  // Several library artists can share one service id, so the search goes on after the first match.
  for (const auto& other : engine->artists)
    if (other.get() != origin && other->serviceId == id) out.push_back(other.get());
  for (const auto& other : engine->serviceArtists)
    if (other->serviceId == id) out.push_back(other.get());
  // Tested after the matches were appended, so artists on the last hop are still collected, but
  // their relations are not followed.
  if (depth < 1) return;
  const std::vector<int32_t>* related = relatedIds(artist);
  if (!related) return;
  std::vector<Artist*> next;
  for (int32_t relatedId : *related) {
    // The starting artist's id is not entered beforehand. With A related to B and B to A, the walk
    // returns to A once, finds B visited and ends.
    if (!visited.insert(relatedId).second) continue;
    if (Artist* found = findArtistById(engine, relatedId)) next.push_back(found);
  }
  // Descending waits until all direct ids are marked, so a direct relation is walked with depth -
  // 1 and not first reached through a sibling with fewer hops left.
  for (Artist* found : next) collectRelatedArtists(engine, found, depth - 1, visited, out, origin);
}

void gatherRelatedArtists(Engine* engine, Artist* artist, int depth, std::vector<Artist*>& out) {
  std::set<int32_t> visited;
  collectRelatedArtists(engine, artist, depth, visited, out, artist);
  // Service artists can go only now, since the walk needed them to reach library artists behind
  // them. This filters the whole of out, including what the caller had put there.
  std::erase_if(out, [](const Artist* a) { return (a->flags & Artist::kNetworkMark) != 0; });
}

void collectRelatedIds(Engine* engine, Artist* artist, int depth, std::vector<int32_t>& ids) {
  if (!walkable(artist)) return;
  // True for the outermost call with an empty list; the recursive calls find ids filled and add no
  // start of their own.
  if (ids.empty()) ids.push_back(artist->serviceId);
  const std::vector<int32_t>* related = relatedIds(artist);
  if (!related) return;
  std::vector<Artist*> next;
  for (int32_t id : *related) {
    if (std::find(ids.begin(), ids.end(), id) != ids.end()) continue;
    ids.push_back(id);
    // Direct ids are added whatever the depth, but followed only from 2 up. With A related to B
    // and B to C, depth 1 gives A, B and depth 2 gives A, B, C.
    if (depth > 1) {
      if (Artist* found = findArtistById(engine, id)) next.push_back(found);
    }
  }
  for (Artist* found : next) collectRelatedIds(engine, found, depth - 1, ids);
}

void makeClusterPlaylists(Engine* engine, int ctx) {
  const int now = currentTime();
  std::unordered_set<const Artist*> placed;
  // The walks read the artist list; a playlist added below changes only the
  // playlists, so plain indexes stay valid.
  for (size_t i = 0; i < engine->artists.size(); ++i) {
    Artist* artist = engine->artists[i].get();
    // An artist gathered for an earlier playlist does not start another one.
    if (placed.count(artist)) continue;
    std::vector<Artist*> related;
    gatherRelatedArtists(engine, artist, 100, related);
    if (related.empty()) continue;
    std::vector<Song*> songs;
    for (Artist* member : related) {
      member->collectSongsInRole(songs, nullptr, nullptr, kRoleMain);
      placed.insert(member);
    }
    UserPlaylist* playlist = newUserPlaylist();
    if (!playlist) return;  // no playlist layer
    setPlaylistName(playlist, L"Cluster");
    if (UserPlaylistFields* fields = userPlaylistFields(playlist)) {
      fields->explicitList = 1;
      fields->creationTime = now;
    }
    setPlaylistSongs(playlist, songs);
    engine->playlists.push_back(playlist);
    // The listener is told last, when the playlist has its name and songs and is in the engine's
    // list.
    if (engine->listener) engine->listener->playlistAdded(engine, playlist, ctx);
  }
}

bool getLookupList(Engine* engine) {
  relatedArtistLookupList.clear();
  LoggedLock lock(engineMutex, kLookupListLock);
  try {
    // Serves two passes: it first exposes repeated service artists, then keeps held or already
    // listed ids out of the lookup list.
    std::unordered_set<int32_t> known;
    for (const auto& artist : engine->artists)
      if (artist->serviceId > 0) known.insert(artist->serviceId);
    auto& service = engine->serviceArtists;
    for (size_t i = 0; i < service.size();) {
      // The insert fails for an id held by the library or by an earlier service artist. With 7 in
      // the library and service artists 7, 9, 9, a single 9 remains. The index stands still after
      // an erase because the next element moves into its place.
      if (!known.insert(service[i]->serviceId).second) {
        service.erase(service.begin() + static_cast<std::ptrdiff_t>(i));
      } else {
        ++i;
      }
    }
    // Only library artists contribute related ids, so fetching does not spread to the relations of
    // service artists. An id answered without a name is still unknown and is listed again at the
    // next rebuild.
    for (const auto& artist : engine->artists) {
      const std::vector<int32_t>* related = relatedIds(artist.get());
      if (!related) continue;
      for (int32_t id : *related)
        if (known.insert(id).second) relatedArtistLookupList.push_back(id);
    }
  } catch (...) {
    logException(L"getLookupList");
  }
  return !relatedArtistLookupList.empty();
}

bool doArtistLookups(Engine* engine, int ctx) {
  if (relatedArtistLookupList.empty()) return false;
  std::vector<int32_t> batch;
  // At least 1, because a batch size of 0 would never shorten the list and a caller looping on the
  // result would not finish.
  const size_t size = static_cast<size_t>(std::max(artistBatchSize, 1));
  while (batch.size() < size && !relatedArtistLookupList.empty()) {
    batch.push_back(relatedArtistLookupList.back());
    relatedArtistLookupList.pop_back();
  }
  // The ids have left the list before the request, so a failed batch is not repeated until
  // getLookupList rebuilds it. With 120 ids and a steady batch size of 50, three calls return
  // true, true, false.
  getArtistsFromServer(engine, batch, ctx);
  return !relatedArtistLookupList.empty();
}

void getArtistsFromServer(Engine* engine, const std::vector<int32_t>& ids, int ctx) {
  (void)ctx;
  try {
    BufferDataOutput out;
    writeRequestStart(out, "ArtistIDRequest");
    out.writeBool(true);
    writeDefaultRequestHeader(out, getClientWord(), 2);
    out.writeInt(static_cast<int>(ids.size()));
    for (int32_t id : ids) out.writeInt(id);
    ServiceReply reply = sendRequest(out.bytes());
    if (!reply) return;
    BufferDataInput in("ArtistIDRequest", *reply);
    bool error = false;
    std::optional<std::wstring> className = readMessageName(in, &error);
    if (!className) return;
    if (isMessage(*className, "ArtistResponse")) {
      readArtistResponse(engine, in, ids);
    } else {
      handleOtherReply(*className, in, &error, "Unsupported version: ErrorResponse");
    }
  } catch (...) {
    // No exception leaves this function; artists stored before it was thrown stay with the engine.
    if (verboseLogging) logMessage(0, "Exception in getArtistsFromServer");
  }
}

}  // namespace Corvanta
