#pragma once

#include <string>
#include <vector>

namespace Corvanta {
class Artist;
class Engine;
class Genre;
class Song;
}  // namespace Corvanta

// The service requests the network thread makes, in one place.

// doMultipleLookups kinds.
inline constexpr int kLookupFingerprint = 2;
inline constexpr int kLookupDigest = 3;
inline constexpr int kLookupRefresh = 5;

struct NetworkBatchSizes {
  int names = 50;
  int genres = 50;
  int artists = 20;
  int refresh = 50;
  int fingerprints = 10;
};
// The current sizes (the service's replies may change them).
NetworkBatchSizes networkBatchSizes();

void talkToServer(Corvanta::Engine* engine, Corvanta::Song* song, int context);
bool doMultipleLookups(Corvanta::Engine* engine, std::vector<Corvanta::Song*>& songs, int kind,
                       int context);
bool doRapidNameLookups(Corvanta::Engine* engine, std::vector<Corvanta::Song*>& songs, int context);
void talkToServerGenres(Corvanta::Engine* engine, std::vector<Corvanta::Genre*>& genres,
                        int context);
void talkToServerArtists(Corvanta::Engine* engine, std::vector<Corvanta::Artist*>& artists,
                         int context);
bool getLookupList(Corvanta::Engine* engine, int context);
bool doArtistLookups(Corvanta::Engine* engine, int context);
void closeServiceConnection();

// The HTTP track lookup's reply body, or empty.
std::string trackLookup(Corvanta::Song* song, const std::string& key, const std::string& version,
                        int metadataLevel, const std::string& extraFields);
