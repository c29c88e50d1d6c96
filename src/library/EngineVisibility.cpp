// Which songs, artists, albums and genres the library shows: the view
// filter hides songs, and a visible song makes its genre, its album and the
// artists of the artist view mode visible.

#include "library/Album.h"
#include "library/Artist.h"
#include "library/Engine.h"
#include "library/EngineListener.h"
#include "library/FilterServices.h"
#include "library/Genre.h"
#include "library/Song.h"

namespace Corvanta {

namespace {

// The song custom field of a view mode's role; 0 for the main artist.
int roleField(int mode) {
  switch (mode) {
    case kRoleComposer:
      return Song::kComposerField;
    case kRoleConductor:
      return Song::kConductorField;
    case kRoleOrchestra:
      return Song::kOrchestraField;
    case kRoleLyricist:
      return Song::kLyricistField;
    default:
      return 0;
  }
}

bool isRoleMode(int mode) { return mode >= kRoleComposer && mode <= kRoleLyricist; }

// The artists that a visible song makes visible under the view mode.
void viewArtists(const Song* song, int mode, std::vector<Artist*>& out) {
  out.clear();
  if (mode == kRoleAny) {
    song->getArtists(out);
  } else if (mode == kRoleMain) {
    if (song->artist) out.push_back(song->artist);
  } else if (isRoleMode(mode)) {
    if (Artist* artist = song->getRoleArtist(roleField(mode))) out.push_back(artist);
  }
}

// Hidden by the filter (null: none) or, in a role mode, for lack of that
// role's artist.
bool hiddenByView(Engine* library, SongFilter* filter, Song* song, int mode) {
  if (filter && !songFilterMatches(filter, library, song)) return true;
  return isRoleMode(mode) && !song->getRoleArtist(roleField(mode));
}

}  // namespace

void Engine::makeVisible(Song* song, bool notify, int ctx) {
  EngineListener* tell = notify ? listener : nullptr;
  if (Genre* genre = song->genre; genre && genre->quiet) {
    genre->quiet = 0;
    if (tell) tell->genreAdded(this, genre, ctx);
  }
  std::vector<Artist*> shown;
  viewArtists(song, artistViewMode, shown);
  for (Artist* artist : shown) {
    if (!(artist->flags & Artist::kInternal)) continue;
    artist->flags &= ~Artist::kInternal;
    if (tell) tell->artistAdded(this, artist, ctx);
  }
  if (Album* album = song->album; album && (album->flags & Album::kInternal)) {
    album->flags &= ~Album::kInternal;
    if (tell) tell->albumAdded(this, album, ctx);
  }
}

void Engine::showSong(Song* song, int ctx) {
  int mode = artistViewMode;
  if (!viewFilter && mode == kRoleAny) return;
  if (hiddenByView(this, viewFilter, song, mode)) {
    song->flags |= Song::kHidden;
    return;
  }
  song->flags &= ~Song::kHidden;
  makeVisible(song, true, ctx);
}

void Engine::applyViewFilter() {
  int mode = artistViewMode;
  for (const auto& genre : genres) genre->quiet = 1;
  for (const auto& artist : artists) artist->flags |= Artist::kInternal;
  for (const auto& album : albums) album->flags |= Album::kInternal;
  // Without a view filter every song matches.
  for (const auto& song : songs) {
    if (hiddenByView(this, viewFilter, song.get(), mode)) {
      song->flags |= Song::kHidden;
    } else {
      song->flags &= ~Song::kHidden;
      makeVisible(song.get(), false, 0);
    }
  }
  for (const auto& artist : artists) {
    if (!(artist->flags & Artist::kInternal)) artist->rebuildGenres();
  }
}

bool Engine::acceptedByProcessingFilter(SongFilter* filter, Song* song) {
  if (!filter) return false;
  const SongFilterFields* fields = songFilterFields(filter);
  if (!fields || fields->conditionCount == 0) return false;
  return songFilterMatches(filter, this, song);
}

}  // namespace Corvanta
