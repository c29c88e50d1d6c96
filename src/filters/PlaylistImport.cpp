/*
 * Reads list files and turns their lines into absolute paths and library songs. readPlaylistLines
 * supplies the lines and resolveAgainst makes each path absolute and normal, so lookups by path
 * see one spelling. loadM3U fills a UserPlaylist from its own file, while getPlaylistSongs serves
 * a name or path: it tries the library's playlists first, loading one if needed, and falls back to
 * a plain list file.
 */
#include "filters/PlaylistImport.h"

#include <strings.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "base/FileUtils.h"
#include "base/TextUtils.h"
#include "base/WideString.h"
#include "base/platform/Platform.h"
#include "filters/UserPlaylist.h"
#include "library/Engine.h"
#include "library/EngineListener.h"
#include "library/FolderScan.h"

namespace Corvanta {

namespace {

std::wstring resolveAgainst(const std::wstring& listPath, const std::wstring& line,
                            bool* relative) {
  std::wstring base = listPath;
  std::wstring path = line;
  // Absolute lines too: one file is one song however the list spells it.
  return lexicallyNormalPath(resolveRelativePath(base, path, relative));
}

}  // namespace

std::wstring UserPlaylist::resolvePath(const std::wstring& line, bool* relative) const {
  // A playlist without a file resolves against an empty base path.
  return resolveAgainst(fields.path.value_or(std::wstring()), line, relative);
}

bool UserPlaylist::loadM3U(Engine* engine) {
  if (!fields.path) return false;
  std::vector<std::string> lines;
  // Read before clearFiles, so a file that cannot be read leaves the current entries in place.
  if (!readPlaylistLines(*fields.path, lines)) return false;
  clearFiles();
  int relative = 0;
  int absolute = 0;
  for (const std::string& line : lines) {
    if (line[0] == '#') {
      // Seven characters are compared without case. On a first load loaded() is still false, as
      // setLoaded comes last, so switching to extended is no change; on a reload it marks the
      // playlist modified.
      if (::strncasecmp(line.c_str(), "#EXTM3U", 7) == 0 && !extendedM3U_) {
        extendedM3U_ = true;
        if (loaded()) fields.modified = true;
      }
      continue;
    }
    bool wasRelative = false;
    const std::wstring resolved = resolvePath(toWideString(line), &wasRelative);
    ++(wasRelative ? relative : absolute);
    Song* song = engine ? engine->findSongByPath(resolved) : nullptr;
    // A path unknown to the library gets no entry, so the playlist no longer matches its file and
    // counts as modified.
    if (song)
      addSong(song);
    else
      fields.modified = true;
  }
  // Only a uniform list decides the style for saving. Three relative lines and one absolute, or no
  // paths at all, leave the setting as it was.
  if (relative > 0 && absolute == 0)
    relativePaths_ = true;
  else if (absolute > 0 && relative == 0)
    relativePaths_ = false;
  struct stat record {};
  if (wstat(fields.path->c_str(), &record) == 0)
    fields.fileTime = static_cast<int32_t>(record.st_mtime);
  if (engine) engine->setModified(false);
  setLoaded(true);
  return true;
}

bool readPlaylistPaths(const std::wstring& path, std::vector<std::wstring>& paths) {
  paths.clear();
  std::vector<std::string> lines;
  if (!readPlaylistLines(path, lines)) return false;
  for (const std::string& line : lines)
    if (line[0] != '#') paths.push_back(resolveAgainst(path, toWideString(line), nullptr));
  return true;
}

int getPlaylistSongs(Engine* engine, const std::wstring& nameOrPath, std::vector<Song*>& out) {
  if (!engine) return 0;
  for (UserPlaylist* playlist : engine->playlists) {
    const UserPlaylistFields& f = playlist->fields;
    // Names must match exactly, file paths without case. The first match ends the search, even if
    // it yields no songs.
    if (f.name != nameOrPath &&
        !(f.path && compareNoCase(f.path->c_str(), nameOrPath.c_str()) == 0))
      continue;
    if (!playlist->loaded()) playlist->loadM3U(engine);
    // Collected apart from out, which may already hold songs, so that the returned count covers
    // this playlist only.
    std::vector<Song*> songs;
    playlist->collectSongs(songs, engine);
    out.insert(out.end(), songs.begin(), songs.end());
    return static_cast<int>(songs.size());
  }
  std::wstring path = nameOrPath;
  if (!fileExists(path)) {
    Client* client = engine->getClient();
    if (!client) return 0;
    path = client->findMissingFile(path);
    if (path.empty() || !fileExists(path)) return 0;
  }
  std::vector<std::wstring> paths;
  readPlaylistPaths(path, paths);
  int found = 0;
  for (const std::wstring& p : paths) {
    // Unknown paths are passed over: ten paths with seven known songs append and return 7.
    if (Song* song = engine->findSongByPath(p)) {
      out.push_back(song);
      ++found;
    }
  }
  return found;
}

}  // namespace Corvanta
