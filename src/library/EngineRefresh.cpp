// Keeping the library current: playlist files, and re-reading songs whose
// files changed, moved or vanished.

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <memory>
#include <vector>

#include "base/FileUtils.h"
#include "base/Log.h"
#include "base/TextUtils.h"
#include "base/WideString.h"
#include "base/platform/Platform.h"
#include "library/Album.h"
#include "library/Artist.h"
#include "library/Engine.h"
#include "library/EngineListener.h"
#include "library/FilterServices.h"
#include "library/FolderScan.h"
#include "library/Song.h"

namespace Corvanta {

namespace {

// Fills record only on success, and is true for a folder or device as well as a regular file.
bool statPath(const std::wstring& path, struct stat& record) {
  return wstat(path.c_str(), &record) == 0;
}

// A song's file is there only as a regular file: reading a FIFO or a device
// in its place would never end.
bool songFileThere(const std::wstring& path, struct stat& record) {
  return statPath(path, record) && S_ISREG(record.st_mode);
}

}  // namespace

// Opens without blocking, so a FIFO at the path cannot hold the caller, and checks the type on the
// open descriptor, so the file examined is the file read. lines is emptied even when the result is
// false.
bool readPlaylistLines(const std::wstring& path, std::vector<std::string>& lines) {
  lines.clear();
  const int fd = wopen(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return false;
  struct stat record;
  if (::fstat(fd, &record) != 0 || !S_ISREG(record.st_mode)) {
    ::close(fd);
    return false;
  }
  // From here fclose also closes fd; only when fdopen fails does the descriptor still have to be
  // closed by hand.
  std::unique_ptr<FILE, decltype(&std::fclose)> file(::fdopen(fd, "r"), &std::fclose);
  if (!file) {
    ::close(fd);
    return false;
  }
  std::string line;
  int lastEnd = 0;
  bool first = true;
  while (readLine(line, file.get(), &lastEnd)) {
    size_t from = 0;
    if (first && line.compare(0, 3, "\xEF\xBB\xBF") == 0) from = 3;
    first = false;
    size_t n = std::strlen(line.c_str());  // the text ends at a zero byte
    while (n > from && (line[n - 1] == ' ' || (line[n - 1] >= '\t' && line[n - 1] <= '\r'))) --n;
    // Drops blank lines, so no entry in lines is empty and importPlaylistFile may look at line[0]
    // unchecked. Trailing blanks are cut, leading ones stay.
    if (n > from) lines.emplace_back(line, from, n - from);
  }
  return true;
}

// Null does not always mean failure: a path already in the list is only marked present and also
// gives null. That check comes before create is looked at, so a call with create false can still
// mark a known playlist.
UserPlaylist* Engine::addPlaylistFile(const std::wstring& path, bool create, int ctx) {
  try {
    for (UserPlaylist* playlist : playlists) {
      UserPlaylistFields* fields = userPlaylistFields(playlist);
      if (fields && fields->path && compareNoCase(fields->path->c_str(), path.c_str()) == 0) {
        fields->present = 1;
        return nullptr;
      }
    }
    struct stat record;
    if (!create || !statPath(path, record)) return nullptr;
    UserPlaylist* playlist = newUserPlaylist();
    UserPlaylistFields* fields = playlist ? userPlaylistFields(playlist) : nullptr;
    if (fields == nullptr) {
      deleteUserPlaylist(playlist, ctx);
      return nullptr;
    }
    fields->creationTime = currentTime();
    // The path must be set before the import, which takes a playlist without a path as having
    // nothing to read and reports success.
    setPlaylistPath(playlist, path, true);
    fields->fileTime = static_cast<int32_t>(record.st_mtime);
    fields->present = 1;
    if (!importPlaylistFile(playlist)) {
      deleteUserPlaylist(playlist, ctx);
      return nullptr;
    }
    setModified(false);
    stampUpdateTime();
    playlists.push_back(playlist);
    if (listener) listener->playlistAdded(this, playlist, ctx);
    return playlist;
  } catch (...) {
    std::wstring line = L"Exception adding " + path;
    if (line.size() > 1535) line.resize(1535);
    logMessage(-1, line);
    return nullptr;
  }
}

// A playlist without a path, or with its modified field set, is left alone and counts as success,
// so changes held in memory are not overwritten. The name must be longer than ".m3u" itself. The
// file is read before the old entries are cleared, so an unreadable file leaves them in place.
bool Engine::importPlaylistFile(UserPlaylist* playlist) {
  UserPlaylistFields* fields = userPlaylistFields(playlist);
  if (fields == nullptr || !fields->path || fields->modified) return true;
  const std::wstring path = *fields->path;
  if (path.size() <= 4 || !endsWithNoCase(path.c_str(), L".m3u")) return false;
  std::vector<std::string> lines;
  if (!readPlaylistLines(path, lines)) return false;
  clearPlaylistFiles(playlist);
  int relative = 0;
  int absolute = 0;
  std::wstring resolved;
  for (const std::string& line : lines) {
    if (line[0] == '#') {
      if (::strncasecmp(line.c_str(), "#EXTM3U", 7) == 0) setExtendedM3U(playlist, true, true);
      continue;
    }
    bool wasRelative = false;
    resolved.clear();
    resolvePlaylistPath(resolved, playlist, toWideString(line), &wasRelative);
    if (wasRelative)
      ++relative;
    else
      ++absolute;
    // The qualifier is needed: inside a member function the plain name finds
    // Engine::addPlaylistFile and hides the free function.
    Corvanta::addPlaylistFile(playlist, resolved);
  }
  // The path style changes only when the entries agree: 3 relative and 0 absolute turn relative
  // paths on, while 3 and 1, or an empty list, leave the setting as it is.
  if (relative > 0 && absolute == 0)
    setRelativePaths(playlist, true, false);
  else if (relative == 0 && absolute > 0)
    setRelativePaths(playlist, false, false);
  return true;
}

// Returns readSongTags' result when the tags are read again, or removeSong's when the song is
// removed at once. In that second case song has been deleted if the result is true, so the caller
// must not touch it. With toRemove given, a vanished song is only queued and the result is false.
bool Engine::refreshSong(Song* song, std::vector<Song*>* toRemove, bool force, int ctx) {
  std::wstring path = song->getPathString();
  if (logRefresh) logMessage(-1, L"Refreshing " + path);
  struct stat record;
  if (!songFileThere(path, record)) {
    bool located = false;
    if (listener) {
      std::wstring moved = path;
      if (listener->locateMissingFile(this, moved, ctx)) {
        const size_t at = moved.find_last_of(L"/\\");
        // This second look also refills record, so the time and size used further down are those
        // of the moved file.
        if (at != std::wstring::npos && at + 1 < moved.size() && songFileThere(moved, record)) {
          located = true;
          const std::wstring newFolder = moved.substr(0, at);
          Album* oldAlbum = song->album;
          const bool leaves = albumsByFolder && oldAlbum != nullptr &&
                              compareNoCase(newFolder.c_str(), song->folder) != 0;
          // The order matters: the song leaves its old album, takes its new location, and only
          // then is passed to getAlbum, which thus sees the new folder. The old album is removed
          // last because its name is still needed for that call.
          if (leaves) song->setAlbum(nullptr);
          setSongLocation(song, internString(newFolder), internString(moved.substr(at + 1)));
          if (leaves) {
            Album* album = getAlbum(oldAlbum->name, song, ctx);
            song->setAlbum(album);
            if (song->artist) {
              song->artist->addAlbum(album);
              song->artist->pruneAlbums();
            }
            if (oldAlbum->songs.empty()) removeAlbum(oldAlbum, ctx);
          }
          path = moved;
        }
      }
    }
    if (!located) {
      if (!removeVanishedSongs) return false;
      if (toRemove) {
        toRemove->push_back(song);
        return false;
      }
      return removeSong(song, ctx);
    }
  }
  if (!force && song->modified == static_cast<int32_t>(record.st_mtime)) return false;
  setModified(false);
  song->modified = static_cast<int32_t>(record.st_mtime);
  // Keeps the low 32 bits as a signed value: a file of 5,000,000,000 bytes is stored as
  // 705,032,704.
  song->bytes = static_cast<int32_t>(static_cast<uint64_t>(record.st_size) & 0xFFFFFFFF);
  return readSongTags(this, path, song, nullptr, ctx, false);
}

// Songs and playlists have separate try blocks, so an exception in the first part does not keep
// the second from running. True means a song was re-read or removed, or a playlist removed; a
// re-imported playlist does not count.
bool Engine::refresh(bool force, int ctx) {
  bool changed = false;
  try {
    if (logRefresh) logMessage(-1, L"Refreshing songs");
    // A located song moves within the list, so walk a copy of it.
    std::vector<Song*> list;
    list.reserve(songs.size());
    for (const auto& song : songs) list.push_back(song.get());
    std::vector<Song*> toRemove;
    for (Song* song : list) {
      if (refreshSong(song, &toRemove, force, ctx)) changed = true;
      // A false from the listener ends only this loop: songs already queued are still removed and
      // the playlists are still refreshed.
      if (listener && !listener->progress(this, 1, ctx)) break;
    }
    if (logRefresh) logMessage(-1, L"Refreshing songs (cleanup)");
    for (Song* song : toRemove) {
      if (removeSong(song, ctx)) changed = true;
    }
  } catch (...) {
    logException(L"refresh (1)");
  }

  // Collected first and removed after the loop, because removePlaylist erases from the list being
  // walked.
  std::vector<UserPlaylist*> vanished;
  try {
    if (logRefresh) logMessage(-1, L"Refreshing playlists");
    for (UserPlaylist* playlist : playlists) {
      UserPlaylistFields* fields = userPlaylistFields(playlist);
      if (fields == nullptr || !fields->path) continue;
      struct stat record;
      if (statPath(*fields->path, record)) {
        const auto fileTime = static_cast<int32_t>(record.st_mtime);
        if (fileTime == fields->fileTime) continue;
        setModified(false);
        fields->fileTime = fileTime;
        importPlaylistFile(playlist);
      } else if (removeVanishedSongs) {
        vanished.push_back(playlist);
      }
    }
  } catch (...) {
    logException(L"refresh (2)");
  }
  for (UserPlaylist* playlist : vanished) {
    if (removePlaylist(playlist, ctx)) changed = true;
  }
  return changed;
}

}  // namespace Corvanta
