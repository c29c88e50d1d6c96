#include "tool/NetworkWorkServices.h"

#include "service/IdentificationRequests.h"
#include "service/ServiceTransport.h"

NetworkBatchSizes networkBatchSizes() {
  NetworkBatchSizes sizes;
  sizes.names = Corvanta::nameLookupBatchSize;
  sizes.genres = Corvanta::genreBatchSize;
  sizes.artists = Corvanta::artistBatchSize;
  sizes.refresh = Corvanta::refreshBatchSize;
  sizes.fingerprints = Corvanta::fingerprintLookupBatchSize;
  return sizes;
}

void talkToServer(Corvanta::Engine* engine, Corvanta::Song* song, int context) {
  Corvanta::talkToServer(engine, song, context);
}

bool doMultipleLookups(Corvanta::Engine* engine, std::vector<Corvanta::Song*>& songs, int kind,
                       int context) {
  return Corvanta::doMultipleLookups(engine, songs, kind, context);
}

bool doRapidNameLookups(Corvanta::Engine* engine, std::vector<Corvanta::Song*>& songs,
                        int context) {
  return Corvanta::doRapidNameLookups(engine, songs, context);
}

void talkToServerGenres(Corvanta::Engine*, std::vector<Corvanta::Genre*>&, int) {}
void talkToServerArtists(Corvanta::Engine*, std::vector<Corvanta::Artist*>&, int) {}
bool getLookupList(Corvanta::Engine*, int) { return false; }
bool doArtistLookups(Corvanta::Engine*, int) { return false; }
void closeServiceConnection() { Corvanta::closeServiceConnection(); }

std::string trackLookup(Corvanta::Song*, const std::string&, const std::string&, int,
                        const std::string&) {
  return {};
}
