// Bringing files into the library: user-named paths, folder walks and
// single audio files.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "base/FileUtils.h"
#include "base/Log.h"
#include "base/TextUtils.h"
#include "base/WideString.h"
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

// True for a regular file; anything else is reported as skipped.
bool regularOrReported(const std::wstring& path, mode_t mode) {
  const std::wstring reason = notRegularFileReason(mode);
  if (reason.empty()) return true;
  reportSkippedEntry(path, reason);
  return false;
}

// A regular file's status taken through an open that cannot block (a FIFO
// put in its place since the last look opens at once and is seen for what
// it is); false, reported, when it cannot be opened or is no regular file.
bool openableRegularFile(const std::wstring& path, struct stat& record) {
  const int fd = wopen(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    reportSkippedEntry(path, L"cannot read the file (" + errorText(errno) + L")");
    return false;
  }
  const bool examined = ::fstat(fd, &record) == 0;
  const int error = errno;
  ::close(fd);
  if (!examined) {
    reportSkippedEntry(path, L"cannot read the file (" + errorText(error) + L")");
    return false;
  }
  return regularOrReported(path, record.st_mode);
}

// The low 32 bits, as a song keeps its size.
int32_t low32(int64_t size) {
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(size) & 0xFFFFFFFF));
}

// What belongs to the recording rather than to the file's name: found again
// for a file whose contents changed.
void forgetRecording(Song& song) {
  song.setZYNT(nullptr);
  song.songId = 0;
  song.fingerprint.reset();
  song.setFileDigest(nullptr);
  song.setAudioDigest(nullptr);
  song.removeCustomField(Song::kFailedLookupsField);
  song.removeCustomField(Song::kSpecificArtistField);
  song.analysis.fill(0);
  song.serviceTime = 0;
  song.coreGenres = 0;
  song.setPackedPopularity(0);
  song.flags &= ~(Song::kProcessed | Song::kAnalysed | Song::kFailed | Song::kSubmitPending |
                  Song::kFailedForResources | Song::kAnalysisInTags | Song::kArchivePending |
                  Song::kIdentified | Song::kCoreGenresEstimated);
  song.flags |= Song::kAnalysisWanted;
}

}  // namespace

SkippedEntryReporter skippedEntryReporter = nullptr;

void reportSkippedEntry(const std::wstring& path, const std::wstring& reason) {
  if (skippedEntryReporter) skippedEntryReporter(path, reason);
}

std::wstring notRegularFileReason(mode_t mode) {
  if (S_ISREG(mode)) return {};
  if (S_ISFIFO(mode)) return L"not a regular file (FIFO)";
  if (S_ISSOCK(mode)) return L"not a regular file (socket)";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return L"not a regular file (device)";
  if (S_ISDIR(mode)) return L"not a regular file (folder)";
  return L"not a regular file";
}

std::wstring errorText(int error) { return toWideString(std::strerror(error)); }

// One run of additions: the folders it walked, the songs it met and the new
// songs not yet in the song list.
struct Engine::AddRun {
  struct FolderHash {
    size_t operator()(const std::pair<dev_t, ino_t>& f) const {
      return std::hash<uint64_t>{}(static_cast<uint64_t>(f.second) * 1000003u ^
                                   static_cast<uint64_t>(f.first));
    }
  };
  int depth = 0;
  std::unordered_set<std::pair<dev_t, ino_t>, FolderHash> walked;
  std::unordered_set<std::wstring> walkedPaths;
  SongLocationIndex pending;
  // New songs that no caller's added vector took.
  std::vector<Song*> added;
};

void Engine::AddRunDeleter::operator()(AddRun* run) const { delete run; }

// The songs a run meets carry kSeenInScan; a new run starts with none.
void Engine::beginAdding() {
  if (!addRun_) {
    addRun_.reset(new AddRun);
    for (const auto& song : songs) song->flags &= ~Song::kSeenInScan;
  }
  ++addRun_->depth;
}

void Engine::finishAdding(int ctx) {
  if (!addRun_ || --addRun_->depth > 0) return;
  std::unique_ptr<AddRun, AddRunDeleter> run = std::move(addRun_);
  for (const auto& album : albums) album->finishRunOrder();
  try {
    dropVanishedSongs(*run, ctx);
  } catch (...) {
    logException(L"addPath");
  }
  addSongs(run->added);
}

// A song not met counts as gone only when it lies in or under a walked
// folder and its file no longer exists (or is no regular file): songs of
// folders the run did not walk, and files the walk passed over (hidden
// names), stay.
void Engine::dropVanishedSongs(const AddRun& run, int ctx) {
  if (run.walkedPaths.empty()) return;
  std::unordered_map<const wchar_t*, bool> underWalked;
  auto inWalkedFolder = [&run, &underWalked](const wchar_t* folder) {
    auto known = underWalked.find(folder);
    if (known != underWalked.end()) return known->second;
    std::wstring path = folder ? folder : L"";
    bool under = false;
    for (;;) {
      if (run.walkedPaths.count(path)) {
        under = true;
        break;
      }
      const size_t at = path.rfind(L'/');
      if (at == std::wstring::npos || path.size() <= 1) break;
      path.resize(at == 0 ? 1 : at);
    }
    underWalked.emplace(folder, under);
    return under;
  };
  std::vector<Song*> gone;
  for (const auto& owned : songs) {
    Song* song = owned.get();
    if ((song->flags & Song::kSeenInScan) || !inWalkedFolder(song->folder)) continue;
    struct stat record;
    if (wstat(song->getPathString().c_str(), &record) == 0) {
      if (S_ISREG(record.st_mode)) continue;
    } else if (errno != ENOENT && errno != ENOTDIR) {
      continue;
    }
    gone.push_back(song);
  }
  for (Song* song : gone) removeSong(song, ctx);
}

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
  return addPathWithStatus(path, nullptr, seen, added, filter, description, ctx);
}

bool Engine::addExaminedPath(const std::wstring& path, const struct stat& status,
                             std::vector<Song*>* seen, int ctx) {
  return addPathWithStatus(path, &status, seen, nullptr, nullptr, nullptr, ctx);
}

bool Engine::addPathWithStatus(const std::wstring& path, const struct stat* status,
                               std::vector<Song*>* seen, std::vector<Song*>* added,
                               SongFilter* filter, FileDescription* description, int ctx) {
  AddingScope run(*this, ctx);
  std::vector<Song*>* collect = added ? added : &addRun_->added;
  bool result = false;
  // One look at the path tells a folder and serves the file's addition.
  struct stat record;
  bool examined = false;
  if (description == nullptr) {
    if (status) record = *status;
    examined = status || wstat(path.c_str(), &record) == 0;
  }
  if (examined && S_ISDIR(record.st_mode)) {
    std::wstring folder = path;
    if (folder.size() > 1 && folder.back() == L'/') folder.pop_back();
    result = addDirectory(folder, seen, collect, filter, ctx);
  } else if (description != nullptr || isAudioFile(path)) {
    const size_t at = path.find_last_of(L"/\\");
    if (at != std::wstring::npos)
      result =
          addSongWithStatus(path.substr(0, at), path.substr(at + 1), path,
                            examined ? &record : nullptr, seen, collect, filter, description, ctx);
  } else if (isPlaylistFileName(path)) {
    result = addPlaylistFile(path, true, ctx) != nullptr;
  }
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
  AddingScope run(*this, ctx);
  DIR* dir = wopendir(folder.c_str());
  if (dir == nullptr) {
    reportSkippedEntry(folder, L"cannot open the folder (" + errorText(errno) + L")");
    return false;
  }
  struct DirCloser {
    DIR* d;
    ~DirCloser() { ::closedir(d); }
  } closer{dir};
  // A folder met again (through a link, or a link back up) was or is being
  // walked already.
  struct stat self;
  if (::fstat(::dirfd(dir), &self) != 0 ||
      !addRun_->walked.emplace(self.st_dev, self.st_ino).second)
    return false;
  addRun_->walkedPaths.insert(folder);

  bool any = false;
  std::wstring name(NAME_MAX + 1, L'\0');  // not on the stack of a deep walk
  std::wstring entryPath;
  for (;;) {
    errno = 0;
    struct dirent* entry = ::readdir(dir);
    if (entry == nullptr) {
      if (errno != 0)
        reportSkippedEntry(folder, L"cannot read the folder (" + errorText(errno) + L")");
      break;
    }
    if (!direntName(entry, name.data()) || name[0] == 0 || name[0] == L'.') continue;
    const std::wstring fileName(name.c_str());
    entryPath.assign(folder);
    entryPath += L'/';
    entryPath += fileName;
    bool addedHere = false;
    // Folders need no look at their status here; everything else is looked
    // at (links followed) without opening anything, by its name in the open
    // folder: a known song's file is compared with its record, and the whole
    // path is not walked again for each entry.
    bool folderEntry = entry->d_type == DT_DIR;
    const bool audioName = !folderEntry && isAudioFile(fileName);
    struct stat record;
    const struct stat* status = nullptr;
    bool usable = true;
    if (entry->d_type != DT_DIR && (entry->d_type != DT_REG || audioName)) {
      if (::fstatat(::dirfd(dir), entry->d_name, &record, 0) == 0) {
        status = &record;
        folderEntry = S_ISDIR(record.st_mode);
      } else {
        usable = false;
        if (audioName) reportSkippedEntry(entryPath, errorText(errno));
      }
    }
    if (!usable) {
    } else if (folderEntry) {
      addedHere = addDirectory(entryPath, seen, added, filter, ctx);
    } else if (audioName) {
      addedHere =
          addSongWithStatus(folder, fileName, entryPath, status, seen, added, filter, nullptr, ctx);
    } else if (isPlaylistFileName(fileName) && (importFolderPlaylists || createFolderPlaylists)) {
      if (!status || regularOrReported(entryPath, status->st_mode))
        addPlaylistFile(entryPath, createFolderPlaylists, ctx);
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
  return addSongWithStatus(folder, fileName, fullPath, nullptr, seen, added, filter, description,
                           ctx);
}

bool Engine::checkKnownSong(Song* song, const std::wstring& fullPath, const struct stat* status,
                            int ctx) {
  struct stat record;
  if (status) {
    record = *status;
  } else if (wstat(fullPath.c_str(), &record) != 0) {
    reportSkippedEntry(fullPath, errorText(errno));
    return false;
  }
  if (!regularOrReported(fullPath, record.st_mode)) return false;
  if (song->modified != static_cast<int32_t>(record.st_mtime) ||
      song->bytes != low32(record.st_size))
    renewSong(song, record, fullPath, ctx);
  return true;
}

// The file at a known song's place is another recording now (or the same one
// edited): its tags are read again and everything learnt from the old
// contents is found again.
void Engine::renewSong(Song* song, const struct stat& record, const std::wstring& fullPath,
                       int ctx) {
  forgetRecording(*song);
  song->modified = static_cast<int32_t>(record.st_mtime);
  song->bytes = low32(record.st_size);
  readSongTags(this, fullPath, song, nullptr, ctx, readTagsOnlyWhenAdding);
  setModified(true);
  stampUpdateTime();
}

bool Engine::addSongWithStatus(const std::wstring& folder, const std::wstring& fileName,
                               const std::wstring& fullPath, const struct stat* status,
                               std::vector<Song*>* seen, std::vector<Song*>* added,
                               SongFilter* filter, FileDescription* description, int ctx) {
  Song* song = nullptr;
  try {
    if (description == nullptr) {
      Song* existing = findSong(folder, fileName);
      if (existing != nullptr) {
        if (!checkKnownSong(existing, fullPath, status, ctx)) return false;
      } else if (addRun_) {
        // Made earlier in this run (another argument or list entry).
        if (const auto* found = addRun_->pending.find(LocationKey{folder, fileName}))
          existing = found->song;
      }
      if (existing != nullptr) {
        existing->flags |= Song::kSeenInScan;
        if (seen) seen->push_back(existing);
        return false;
      }
    }
    struct stat record;
    bool known = true;
    if (status)
      record = *status;
    else
      known = wstat(fullPath.c_str(), &record) == 0;
    if (description == nullptr) {
      if (!known) {
        const int error = errno;
        logAddition(folder, fileName);
        reportSkippedEntry(fullPath, errorText(error));
        return false;
      }
      // Only a regular file becomes a song; the look above opened nothing,
      // so a FIFO or a device cannot hold the walk.
      if (!regularOrReported(fullPath, record.st_mode)) return false;
      if (!openableRegularFile(fullPath, record)) return false;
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
    song->bytes = low32(size);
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
    if (addRun_ && added) addRun_->pending.emplace(keyOf(placed), placed);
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
