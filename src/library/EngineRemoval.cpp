// How songs, albums, artists, genres and playlists leave a library. The
// removal observer hears of each item after it left the lists and before it
// is deleted, then the listener.

#include <algorithm>

#include "library/Album.h"
#include "library/Artist.h"
#include "library/Engine.h"
#include "library/EngineListener.h"
#include "library/FilterServices.h"
#include "library/Genre.h"
#include "library/MixServices.h"
#include "library/Song.h"

namespace Corvanta {

namespace {

// Gives list.size() when the item is absent, which callers test for before indexing.
template <class T>
size_t positionOf(const std::vector<std::unique_ptr<T>>& list, const T* item) {
  auto at = std::find_if(list.begin(), list.end(),
                         [item](const std::unique_ptr<T>& p) { return p.get() == item; });
  return static_cast<size_t>(at - list.begin());
}

}  // namespace

// Takes the song out of the list first and then drops a genre, album or artist left without use.
// Owned keeps the song alive until the function returns, so observers, the lyric index and the
// playlists can still read it. For a song not in this library only the playlists are cleaned; the
// result is false and the song is not deleted.
bool Engine::removeSong(Song* song, int ctx) {
  size_t i = findSongPosition(song);
  bool removed = i < songs.size();
  std::unique_ptr<Song> owned;
  if (removed) {
    setModified(false);
    stampUpdateTime();
    // Must come before the erase, while i still names this song.
    unindexSong(i);
    owned = std::move(songs[i]);
    songs.erase(songs.begin() + static_cast<std::ptrdiff_t>(i));

    // The song has already left the list, so the search sees only the others. If it was the
    // genre's last song, removeGenre deletes the genre and the song's link is cleared.
    if (Genre* genre = song->genre) {
      bool used = std::any_of(songs.begin(), songs.end(),
                              [genre](const auto& s) { return s->genre == genre; });
      if (!used && removeGenre(genre, ctx)) song->genre = nullptr;
    }

    // Every role's artist, taken before the album lets go of the song
    // (which prunes the artists' album lists).
    std::vector<Artist*> songArtists;
    song->getArtists(songArtists);
    if (Album* album = song->album) {
      album->removeSong(song);
      if (album->songs.empty() && removeAlbum(album, ctx)) song->album = nullptr;
    }
    // An artist with an album left stays. One that is removed is deleted inside removeArtist, so
    // afterwards its pointer is only compared, never followed.
    for (Artist* artist : songArtists) {
      if (!artist->albums.empty() || !removeArtist(artist, ctx)) continue;
      // No dangling links on the song while the observers look at it.
      if (song->artist == artist) song->artist = nullptr;
      for (int field = Song::kComposerField; field <= Song::kConductorField; ++field) {
        if (song->getRoleArtist(field) == artist) song->removeCustomField(field);
      }
    }

    if (RemovalObserver* observer = removalObserver()) observer->songRemoved(song);
    if (listener) listener->songRemoved(this, song, ctx);
    if (lyricIndex)
      removeLyricWords(song->getCustomPointer<LyricData>(Song::kLyricsField), song,
                       lyricIndex.get());
  }
  // Playlists and their list generators drop the song whether or not it was
  // ours, before it is deleted (owned goes out of scope only below).
  for (UserPlaylist* playlist : playlists) forgetSong(playlist, song);
  return removed;
}

// Does not check that the album is empty; callers do that. The album is deleted on return, so
// after a true result each pointer to it is dangling. False means it was not in the list, and
// nobody is notified.
bool Engine::removeAlbum(Album* album, int ctx) {
  size_t i = positionOf(albums, album);
  if (i >= albums.size()) return false;
  std::unique_ptr<Album> owned = std::move(albums[i]);
  albums.erase(albums.begin() + static_cast<std::ptrdiff_t>(i));
  if (RemovalObserver* observer = removalObserver()) observer->albumRemoved(album);
  if (listener) listener->albumRemoved(this, album, ctx);
  return true;
}

bool Engine::removeArtist(Artist* artist, int ctx) {
  size_t i = positionOf(artists, artist);
  if (i >= artists.size()) return false;
  std::unique_ptr<Artist> owned = std::move(artists[i]);
  artists.erase(artists.begin() + static_cast<std::ptrdiff_t>(i));
  if (RemovalObserver* observer = removalObserver()) observer->artistRemoved(artist);
  if (listener) listener->artistRemoved(this, artist, ctx);
  return true;
}

// Refuses while a listed song still points at the genre, since that link would dangle. This is why
// removeSong erases the song before it calls here.
bool Engine::removeGenre(Genre* genre, int ctx) {
  if (std::any_of(songs.begin(), songs.end(), [genre](const auto& s) { return s->genre == genre; }))
    return false;
  size_t i = positionOf(genres, genre);
  if (i >= genres.size()) return false;
  std::unique_ptr<Genre> owned = std::move(genres[i]);
  genres.erase(genres.begin() + static_cast<std::ptrdiff_t>(i));
  if (RemovalObserver* observer = removalObserver()) observer->genreRemoved(genre);
  if (listener) listener->genreRemoved(this, genre, ctx);
  return true;
}

namespace {

// Kinds 0 and 5 count as saved: removing one of them marks the library modified and stamps the
// update time.
bool isSavedKind(UserPlaylist* playlist) {
  const UserPlaylistFields* fields = userPlaylistFields(playlist);
  return fields && (fields->kind == 0 || fields->kind == 5);
}

}  // namespace

// The kind is read first and the playlist deleted last, so the listener gets a live object that is
// no longer in the list. The removal observer is not called for playlists.
bool Engine::removePlaylist(UserPlaylist* playlist, int ctx) {
  auto at = std::find(playlists.begin(), playlists.end(), playlist);
  if (at == playlists.end()) return false;
  if (isSavedKind(playlist)) {
    setModified(false);
    stampUpdateTime();
  }
  playlists.erase(at);
  if (listener) listener->playlistRemoved(this, playlist, ctx);
  deleteUserPlaylist(playlist, ctx);
  return true;
}

bool Engine::removePlaylists(bool fileBacked, int ctx) {
  // Chosen first, since each removal erases from the playlists being walked.
  std::vector<UserPlaylist*> chosen;
  for (UserPlaylist* playlist : playlists) {
    const UserPlaylistFields* fields = userPlaylistFields(playlist);
    bool take = fileBacked ? (fields && fields->path.has_value()) : isSavedKind(playlist);
    if (take) chosen.push_back(playlist);
  }
  bool all = true;
  // The call stands left of && so that it runs for each chosen playlist even after one has failed;
  // the other way round, the first false would end the removals. Nothing chosen gives true.
  for (UserPlaylist* playlist : chosen) all = removePlaylist(playlist, ctx) && all;
  return all;
}

}  // namespace Corvanta
