/*
 * Passes the network thread's requests on to the service functions in the Corvanta namespace, so
 * that the calling code needs one header in place of the several included here. No state is kept:
 * arguments and results go through unchanged, apart from one unused context, and the batch sizes
 * are read afresh at each call.
 */
#include "tool/NetworkWorkServices.h"

#include "service/GenreArtistRequests.h"
#include "service/IdentificationRequests.h"
#include "service/RelatedArtists.h"
#include "service/ServiceTransport.h"
#include "service/TrackLookup.h"

// The result is a snapshot that replaces the struct's default sizes. A later change to the
// service's variables does not reach it, so a caller that keeps it works with old sizes.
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
  // The Corvanta:: qualifier matters here and in the wrappers below: without it, name lookup would
  // also consider this function itself.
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

void talkToServerGenres(Corvanta::Engine* engine, std::vector<Corvanta::Genre*>& genres,
                        int context) {
  Corvanta::talkToServerGenres(engine, genres, context);
}

void talkToServerArtists(Corvanta::Engine* engine, std::vector<Corvanta::Artist*>& artists,
                         int context) {
  Corvanta::talkToServerArtists(engine, artists, context);
}

// The context has no name because the service function takes the engine alone; its value has no
// effect.
bool getLookupList(Corvanta::Engine* engine, int) { return Corvanta::getLookupList(engine); }

bool doArtistLookups(Corvanta::Engine* engine, int context) {
  return Corvanta::doArtistLookups(engine, context);
}
void closeServiceConnection() { Corvanta::closeServiceConnection(); }

std::string trackLookup(Corvanta::Song* song, const std::string& key, const std::string& version,
                        int metadataLevel, const std::string& extraFields) {
  return Corvanta::lookupTrack(song, key, version, metadataLevel, extraFields);
}
