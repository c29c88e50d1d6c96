#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "Catalogue.h"
#include "CatalogueService.h"
#include "RequestDispatcher.h"
#include "ServiceServer.h"

// The update check, the music sources, the metadata lookup, the related
// artists of the artist-id lookup and the catalogue search "/hvx.jsp",
// answered from the catalogue.
//
// The catalogue is reached through a connection of this object's own,
// opened at the first request: a catalogue file is shared with the rest of
// the service; an in-memory catalogue is loaded again from the same seeds
// (so its song and artist ids are the same, while tracks submitted later
// are not seen here).
class OnlineLookups {
 public:
  explicit OnlineLookups(CatalogueOptions options);

  // Plugs the handlers in; the artist-id lookup is answered here from then
  // on, with related artists.
  void addHandlers(RequestDispatcher& dispatcher, ServiceServer& server);

  // What the handlers answer; public for the stand-in's own tests.
  void answerUpdate(const ServiceRequest& request, Corvanta::BufferDataOutput& reply);
  void answerMusicSources(const ServiceRequest& request, Corvanta::BufferDataOutput& reply);
  void answerMetaData(const ServiceRequest& request, Corvanta::BufferDataOutput& reply);
  void answerArtistIds(const ServiceRequest& request, Corvanta::BufferDataOutput& reply);
  HttpResponse answerCatalogue(const HttpRequest& request);

 private:
  // The tracks in id order, brought up to date with the catalogue. Callers
  // hold mutex_ while they use the list.
  const std::vector<Track>& tracks();
  Catalogue& catalogue();
  std::vector<int> relatedArtists(int artistId);

  CatalogueOptions options_;
  std::recursive_mutex mutex_;
  std::unique_ptr<Catalogue> catalogue_;
  bool failed_ = false;
  std::vector<Track> tracks_;
  // Loose genre keys by artist id and artist ids by genre key, kept with
  // tracks_.
  std::map<int, std::set<std::wstring>> genresOfArtist_;
  std::map<std::wstring, std::set<int>> artistsOfGenre_;
  int64_t nextId_ = 1;
};
