// Bringing files into the library: user-named paths, folder walks and
// single audio files.

#include <dirent.h>
#include <sys/stat.h>

#include <climits>
#include <cstdio>
#include <utility>
#include <vector>

#include "base/FileUtils.h"
#include "base/Log.h"
#include "base/TextUtils.h"
#include "base/platform/Platform.h"
#include "library/Album.h"
#include "library/Engine.h"
#include "library/EngineListener.h"
#include "library/FilterServices.h"
#include "library/FolderScan.h"
#include "library/Song.h"
#include "library/TagServices.h"

namespace Corvanta {

bool acceptXspfPlaylists = false;
bool importFolderPlaylists = false;
bool createFolderPlaylists = false;
bool removeVanishedSongs = true;
bool logRefresh = false;
bool logAdditions = false;
bool readTagsOnlyWhenAdding = false;

namespace {

// The folders being walked on this thread, outermost first: a symbolic link
// back to one of them would make the walk endless.
thread_local std::vector<std::pair<dev_t, ino_t>> foldersBeingWalked;

class WalkGuard {
 public:
  WalkGuard(dev_t device, ino_t inode) { foldersBeingWalked.emplace_back(device, inode); }
  ~WalkGuard() { foldersBeingWalked.pop_back(); }
  WalkGuard(const WalkGuard&) = delete;
  WalkGuard& operator=(const WalkGuard&) = delete;
};

bool beingWalked(dev_t device, ino_t inode) {
  for (const auto& f : foldersBeingWalked) {
    if (f.first == device && f.second == inode) return true;
  }
  return false;
}

class PoolScope {
 public:
  PoolScope() : pool_(createAutoreleasePool()) {}
  ~PoolScope() { releaseAutoreleasePool(pool_); }
  PoolScope(const PoolScope&) = delete;
  PoolScope& operator=(const PoolScope&) = delete;

 private:
  AutoreleasePool* pool_;
};

void logAddition(const std::wstring& folder, const std::wstring& fileName) {
  if (!logAdditions) return;
  std::wstring line = L"Added: " + folder + L"/" + fileName;
  if (line.size() > 1535) line.resize(1535);
  logMessage(-1, line);
}

// A song that could not be completed leaves the album it already joined.
void discardNewSong(Engine& library, Song* song, int ctx) {
  if (Album* album = song->album) {
    song->setAlbum(nullptr);
    if (album->songs.empty()) library.removeAlbum(album, ctx);
  }
  delete song;
}

}  // namespace

bool isPlaylistFileName(const std::wstring& name) {
  if (name.size() > 4 && endsWithNoCase(name.c_str(), L".m3u")) return true;
  return acceptXspfPlaylists && name.size() >= 6 && endsWithNoCase(name.c_str(), L".xspf");
}

std::wstring stripTrailingSeparator(const std::wstring& text) {
  if (!text.empty() && (text.back() == L'/' || text.back() == L'\\'))
    return text.substr(0, text.size() - 1);
  return text;
}

bool Engine::addPath(const std::wstring& path, std::vector<Song*>* seen, std::vector<Song*>* added,
                     SongFilter* filter, FileDescription* description, int ctx) {
  std::vector<Song*> local;
  std::vector<Song*>* collect = added ? added : &local;
  bool result = false;
  if (description == nullptr && isDirectory(path)) {
    std::wstring folder = path;
    if (folder.size() > 1 && folder.back() == L'/') folder.pop_back();
    result = addDirectory(folder, seen, collect, filter, ctx);
  } else if (description != nullptr || isAudioFile(path)) {
    const size_t at = path.find_last_of(L"/\\");
    if (at != std::wstring::npos)
      result = addSong(path.substr(0, at), path.substr(at + 1), path, seen, collect, filter,
                       description, ctx);
  } else if (isPlaylistFileName(path)) {
    result = addPlaylistFile(path, true, ctx) != nullptr;
  }
  if (added == nullptr) addSongs(local);
  return result;
}

bool Engine::addDirectory(const std::wstring& folder, std::vector<Song*>* seen,
                          std::vector<Song*>* added, SongFilter* filter, int ctx) {
  PoolScope pool;
  try {
    return scanDirectory(folder, seen, added, filter, ctx);
  } catch (...) {
    logException(L"addDirectory");
    return false;
  }
}

bool Engine::scanDirectory(const std::wstring& folder, std::vector<Song*>* seen,
                           std::vector<Song*>* added, SongFilter* filter, int ctx) {
  if (folder.empty()) return false;
  DIR* dir = wopendir(folder.c_str());
  if (dir == nullptr) return false;
  struct DirCloser {
    DIR* d;
    ~DirCloser() { ::closedir(d); }
  } closer{dir};
  struct stat self;
  if (::fstat(::dirfd(dir), &self) != 0 || beingWalked(self.st_dev, self.st_ino)) return false;
  WalkGuard guard(self.st_dev, self.st_ino);

  bool any = false;
  wchar_t name[NAME_MAX + 1];
  std::wstring entryPath;
  while (struct dirent* entry = ::readdir(dir)) {
    if (!direntName(entry, name) || name[0] == 0 || name[0] == L'.') continue;
    entryPath.assign(folder);
    entryPath += L'/';
    entryPath += name;
    bool addedHere = false;
    // Plain files need no look at their status here; links and unknown
    // kinds are followed.
    bool folderEntry = false;
    if (entry->d_type != DT_REG) {
      struct stat record;
      folderEntry = wstat(entryPath.c_str(), &record) == 0 && S_ISDIR(record.st_mode);
    }
    if (folderEntry) {
      addedHere = addDirectory(entryPath, seen, added, filter, ctx);
    } else {
      const std::wstring fileName(name);
      if (isAudioFile(fileName)) {
        addedHere = addSong(folder, fileName, entryPath, seen, added, filter, nullptr, ctx);
      } else if (isPlaylistFileName(fileName) && (importFolderPlaylists || createFolderPlaylists)) {
        addPlaylistFile(entryPath, createFolderPlaylists, ctx);
      }
    }
    any = any || addedHere;
    if (listener && !listener->progress(this, addedHere ? 1 : 0, ctx)) break;
  }
  return any;
}

bool Engine::addSong(const std::wstring& folder, const std::wstring& fileName,
                     const std::wstring& fullPath, std::vector<Song*>* seen,
                     std::vector<Song*>* added, SongFilter* filter, FileDescription* description,
                     int ctx) {
  Song* song = nullptr;
  try {
    if (description == nullptr) {
      if (Song* existing = findSong(folder, fileName)) {
        existing->flags |= Song::kSeenInScan;
        if (seen) seen->push_back(existing);
        return false;
      }
    }
    struct stat record;
    const bool known = wstat(fullPath.c_str(), &record) == 0;
    if (description == nullptr && !known) {
      logAddition(folder, fileName);
      return false;
    }
    const int32_t now = currentTime();
    int32_t dateAdded = now;
    int32_t modified = known ? static_cast<int32_t>(record.st_mtime) : 0;
    int64_t size = known ? static_cast<int64_t>(record.st_size) : 0;
    if (description != nullptr) {
      dateAdded = description->getDateAdded();
      if (dateAdded == 0) dateAdded = now;
      const int32_t describedTime = description->getModificationTime();
      const int64_t describedSize = description->getSize();
      if (describedTime != 0 && describedSize != 0) {
        modified = describedTime;
        size = describedSize;
      }
    }
    if (filter != nullptr) {
      const SongFilterFields* fields = songFilterFields(filter);
      if (fields && fields->conditionCount > 0 &&
          songFilterMatchesFile(filter, fullPath, modified, size))
        return false;
    }

    song = new Song();
    song->dateAdded = dateAdded;
    song->modified = modified;
    song->bytes = static_cast<int32_t>(static_cast<uint32_t>(size & 0xFFFFFFFF));
    song->folder = internString(folder);
    song->fileName = internString(fileName);
    song->flags = Song::kAnalysisWanted | Song::kSeenInScan;
    TagDecoder* reader = description ? description->getTagReader() : nullptr;
    readSongTags(this, fullPath, song, reader, ctx, readTagsOnlyWhenAdding);

    setModified(true);
    stampUpdateTime();
    if (isDevice) song->setCustomPointer(Song::kOwnerLibraryField, this);
    Song* placed = song;
    song = nullptr;  // owned by the library (or the added list) from here
    if (added)
      added->push_back(placed);
    else
      insertSong(placed);
    if (seen) seen->push_back(placed);
    showSong(placed, ctx);
    logAddition(folder, fileName);
    return true;
  } catch (...) {
    if (song) discardNewSong(*this, song, ctx);
    if (!folder.empty() && !fileName.empty())
      logMessage(-1, L"Exception adding " + folder + L"\\" + fileName);
    return false;
  }
}

}  // namespace Corvanta
