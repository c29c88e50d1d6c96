/*
 * Connects UserPlaylist to the library and to the expression language through two tables of
 * callbacks, so that both can work with playlists without calling the class directly. The lambdas
 * capture nothing and get the playlist they work on as an argument. The library's table is
 * registered first and the expression hooks second, all within a single guarded run.
 */
#include "filters/UserPlaylistRegistration.h"

#include <mutex>

#include "filters/ExpressionHooks.h"
#include "filters/UserPlaylist.h"
#include "library/FilterServices.h"

namespace Corvanta {

namespace {

void registerNow() {
  FilterServices s;
  s.newUserPlaylist = []() -> UserPlaylist* { return new UserPlaylist(); };
  s.deleteUserPlaylist = [](UserPlaylist* playlist, int) { deleteUserPlaylist(playlist); };
  s.writeUserPlaylist = [](UserPlaylist* playlist, DataOutput& out, int version, Engine* library) {
    playlist->write(out, version, library);
  };
  s.readUserPlaylist = [](UserPlaylist* playlist, DataInput& in, bool* error) {
    playlist->read(in, error);
  };
  s.resolveUserPlaylist = [](UserPlaylist* playlist, Engine* library) {
    playlist->resolve(library);
  };
  s.forgetSong = [](UserPlaylist* playlist, Song* song) { playlist->forgetSong(song); };
  s.setPlaylistName = [](UserPlaylist* playlist, const std::wstring& name) {
    playlist->setName(name);
  };
  s.setPlaylistPath = [](UserPlaylist* playlist, const std::wstring& path, bool deriveName) {
    playlist->setPath(path, deriveName);
  };
  s.setPlaylistSongs = [](UserPlaylist* playlist, const std::vector<Song*>& songs) {
    playlist->setSongs(songs);
  };
  s.clearPlaylistFiles = [](UserPlaylist* playlist) { playlist->clearFiles(); };
  s.addPlaylistFile = [](UserPlaylist* playlist, const std::wstring& path) {
    playlist->addFile(path);
  };
  s.setExtendedM3U = [](UserPlaylist* playlist, bool value, bool mark) {
    playlist->setExtendedM3U(value, mark);
  };
  s.setRelativePaths = [](UserPlaylist* playlist, bool value, bool mark) {
    playlist->setRelativePaths(value, mark);
  };
  s.resolvePlaylistPath = [](std::wstring& out, UserPlaylist* playlist, const std::wstring& line,
                             bool* relative) { out = playlist->resolvePath(line, relative); };
  // Hands out the address of the playlist's own fields: changes through it take effect at once,
  // and it is valid only as long as the playlist lives.
  s.userPlaylistFields = [](UserPlaylist* playlist) -> UserPlaylistFields* {
    return &playlist->fields;
  };
  registerFilterServices(s);

  // Entries that a host (or a test) registered before stay.
  const ExpressionHooks& current = expressionHooks();
  // A hook that is already set is left out of this table, so its survival depends on registration
  // keeping the old value for entries that are not given.
  ExpressionHooks hooks;
  if (!current.playlistIsLoaded)
    hooks.playlistIsLoaded = [](UserPlaylist* playlist) { return playlist->loaded(); };
  if (!current.loadPlaylist)
    hooks.loadPlaylist = [](UserPlaylist* playlist, Engine* library) {
      return playlist->loadM3U(library);
    };
  if (!current.playlistContainsSong)
    hooks.playlistContainsSong = [](UserPlaylist* playlist, Song* song, Engine* library) {
      return playlist->containsSong(song, library);
    };
  registerExpressionHooks(hooks);
}

}  // namespace

void registerUserPlaylists() {
  // Threads that arrive during the first call wait until it has finished. Should registerNow
  // throw, the flag stays open and the next call tries again.
  static std::once_flag once;
  std::call_once(once, registerNow);
}

}  // namespace Corvanta
