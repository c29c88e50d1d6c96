#pragma once

#include <cstdint>
#include <set>
#include <vector>

namespace Corvanta {

class Artist;
class Engine;

// Service ids of related artists that neither the library nor the service
// artists hold, still to be fetched. Built by getLookupList, consumed from
// its end by doArtistLookups; only the network thread uses it.
extern std::vector<int32_t> relatedArtistLookupList;

// The first library artist, else the first service artist, with that
// service id; null when none.
Artist* findArtistById(Engine* engine, int id);

// Appends the artists with the artist's service id (library artists other
// than origin, then service artists), then walks its related ids up to
// depth hops, each id once per visited set. Artists with service id 0 or
// the various-artists id are not walked from.
void collectRelatedArtists(Engine* engine, Artist* artist, int depth, std::set<int32_t>& visited,
                           std::vector<Artist*>& out, Artist* origin);
// The library artists related to artist up to depth hops, never the artist
// itself; service artists serve only as stepping stones.
void gatherRelatedArtists(Engine* engine, Artist* artist, int depth, std::vector<Artist*>& out);
// The service ids reachable from artist up to depth hops (its own first
// when ids is empty).
void collectRelatedIds(Engine* engine, Artist* artist, int depth, std::vector<int32_t>& ids);

// One "Cluster" playlist per group of related library artists, added to the
// engine's playlists (the listener hears of each).
void makeClusterPlaylists(Engine* engine, int ctx);

// Drops service artists that repeat a known id and rebuilds the lookup list
// under the engine lock (lock id 3); true when it holds ids.
bool getLookupList(Engine* engine);
// Fetches one batch (the artist batch size) from the end of the lookup
// list; true when ids remain.
bool doArtistLookups(Engine* engine, int ctx);
// One ArtistIDRequest; the artists that come back with a name join the
// engine's service artists.
void getArtistsFromServer(Engine* engine, const std::vector<int32_t>& ids, int ctx);

}  // namespace Corvanta
