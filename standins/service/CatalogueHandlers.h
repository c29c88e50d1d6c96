#pragma once

#include "Catalogue.h"
#include "RequestDispatcher.h"
#include "ServiceServer.h"

// The service data version the catalogue answers with.
inline constexpr int kCatalogueDataVersion = 1;

// The lookups, the submission, the song-id refresh, ZYNT, genre and artist
// requests, answered from the catalogue.
void addCatalogueHandlers(RequestDispatcher& dispatcher, Catalogue& catalogue);

// POST /tpx/1/track: the form of the HTTP track lookup, answered with a
// <track> element (404 for an unknown track or another method, 403 for a
// key the service does not accept).
HttpResponse answerTrackLookup(const HttpRequest& request, Catalogue& catalogue,
                               const RequestDispatcher& dispatcher);
void addTrackLookupHandler(ServiceServer& server, Catalogue& catalogue,
                           const RequestDispatcher& dispatcher);
