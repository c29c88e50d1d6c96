#pragma once

#include <string>
#include <vector>

namespace Corvanta {

class Artist;
class Engine;
class Genre;

// Core genres and service ids of the genres, by name. Entries beyond the
// list are not read.
void talkToServerGenres(Engine* engine, const std::vector<Genre*>& genres, int ctx);
// The service's artist data for the artists, by name.
void talkToServerArtists(Engine* engine, const std::vector<Artist*>& artists, int ctx);
// The name of one service artist id; empty when nothing came back.
std::wstring getNameFromServer(Engine* engine, int serviceArtistId, int ctx);

}  // namespace Corvanta
