// Writing the library cache file (versions 32 to 36) and saving it safely.

#include <sys/stat.h>
#include <unistd.h>

#include "base/DataOutput.h"
#include "base/Exception.h"
#include "base/FileUtils.h"
#include "base/Locks.h"
#include "base/Log.h"
#include "base/SafeReplace.h"
#include "base/StringTable.h"
#include "base/platform/Platform.h"
#include "library/Album.h"
#include "library/Artist.h"
#include "library/CacheFile.h"
#include "library/DeviceThunk.h"
#include "library/Engine.h"
#include "library/EngineListener.h"
#include "library/FilterServices.h"
#include "library/Genre.h"
#include "library/MixServices.h"
#include "library/Song.h"

namespace Corvanta {

namespace {

// Writes the library in the section order that readBody expects and puts the result in place of
// the old cache. flush decides whether to save, and writeAndClose drives write and writeBody
// through a buffered output onto the new file. The dirty flag, cacheFileTime and cacheChanged tie
// saving to loading: they tell whether there is something to save and whether someone else has
// touched the file. The archive beside the cache is opened here too, through the same load as the
// main library.
constexpr int kPlaylistRecordVersion = 7;
constexpr int kSongFilterRecordVersion = 5;

// Only kinds 0 and 5 go into the file, and a playlist without fields is left out. writeBody uses
// this test both to count and to write, so it must give the same answer both times.
bool isSavedPlaylist(UserPlaylist* playlist) {
  const UserPlaylistFields* fields = userPlaylistFields(playlist);
  return fields && (fields->kind == 0 || fields->kind == 5);
}

// Returns false and leaves the time untouched when the file cannot be examined, for instance
// because it does not exist.
bool fileTime(const std::wstring& path, int& time) {
  struct stat record {};
  if (wstat(path.c_str(), &record) != 0) return false;
  time = static_cast<int>(record.st_mtime);
  return true;
}

void reportSaveError(Engine& library, const wchar_t* message, int ctx) {
  logMessage(-1, message);
  if (library.listener) library.listener->showError(message, ctx);
}

}  // namespace

bool Engine::write(DataOutput& out, int version) {
  if (version < kOldestWrittenCacheVersion || version > kNewestCacheVersion) return false;
  try {
    // Genre ids become list positions before the first byte is written, so they agree with the
    // order in which the genres are stored.
    for (size_t i = 0; i < genres.size(); ++i) genres[i]->id = static_cast<int32_t>(i);
    if (listener) listener->willSave(this);
    out.writeByte(static_cast<unsigned char>(version));
    writeBody(out, version);
    return true;
  } catch (...) {
    if (verboseLogging) logMessage(-1, L"Error saving cache [exception].");
    return false;
  }
}

// There is no version test beyond the first section, because the oldest version written already
// has all the others. One string table serves the songs and then the lyric index, as in readBody,
// so their order matters.
void Engine::writeBody(DataOutput& out, int version) {
  StringTable strings;
  const CustomFieldContext context{version, this, &strings};

  // The oldest written version, 32, has no queue section; readBody looks for it from 33 on.
  if (version > kOldestWrittenCacheVersion) {
    out.writeByte(1);  // download queue version
    out.writeInt(0);
  }
  out.writeInt(0);  // feeds: the library holds none
  out.writeInt(static_cast<int>(serviceArtists.size()));
  for (const auto& artist : serviceArtists) artist->write(out, version, &context);
  out.writeInt(serviceDataVersion);
  writeCustomFields(out, &context);
  out.writeLong(updateTime);
  out.writeBool(albumsByFolder);
  out.writeBool(device != nullptr);
  if (device) DeviceThunk::write(out, device);
  // A place holder: readBody reads this number and drops it.
  out.writeLong(0);
  out.writeBool(folderFlagB);
  out.writeBool(folderFlagA);
  out.writeInt(static_cast<int>(folders.size()));
  for (const auto& entry : folders) {
    out.writeUTF(entry->path);
    out.writeBool(entry->flagA);
    out.writeBool(entry->flagB);
  }
  // The count stored must be that of the playlists actually written. With five playlists of which
  // three are saved, 3 is written; storing 5 would make the reader take the following filters for
  // playlists.
  int saved = 0;
  for (UserPlaylist* playlist : playlists) saved += isSavedPlaylist(playlist) ? 1 : 0;
  out.writeInt(saved);
  for (UserPlaylist* playlist : playlists)
    if (isSavedPlaylist(playlist)) writeUserPlaylist(playlist, out, kPlaylistRecordVersion, this);
  out.writeInt(static_cast<int>(songFilters.size()));
  for (SongFilter* filter : songFilters) writeSongFilter(filter, out, kSongFilterRecordVersion);
  out.writeInt(exactNames);
  out.writeInt(static_cast<int>(genres.size()));
  for (const auto& genre : genres) genre->write(out);
  out.writeInt(static_cast<int>(artists.size()));
  for (const auto& artist : artists) artist->write(out, version, &context);
  out.writeInt(static_cast<int>(albums.size()));
  for (const auto& album : albums) album->write(out, version, &context);
  out.writeInt(static_cast<int>(songs.size()));
  for (const auto& song : songs) song->write(out, version, this, strings);
  out.writeBool(lyricIndex != nullptr);
  if (lyricIndex) writeLyricIndex(lyricIndex.get(), out, this, strings);
}

namespace {

// The library into an open file output, which is closed (synced) at the end.
bool writeAndClose(Engine& library, FileDataOutput& out) {
  // Large pieces: a big library goes to the file in few write calls.
  PieceDataOutput pieces(out);
  // A failed write still goes on to flush and close the file. The buffered pieces must be flushed
  // before closing, or the tail of the library would be missing.
  bool ok = library.write(pieces, Engine::kCacheVersion);
  try {
    pieces.flush();
    out.close();
  } catch (...) {
    ok = false;
  }
  if (out.failed()) {
    if (verboseLogging) logMessage(-1, L"Error saving cache [file failed].");
    return false;
  }
  return ok;
}

}  // namespace

// Writes straight to the given path, with no replacement step, and leaves the dirty flag and the
// cache times as they are.
bool Engine::writeToFile(const std::wstring& path) {
  FileDataOutput out;
  if (!out.open(path)) return false;
  return writeAndClose(*this, out);
}

// Returns true when there is nothing to save or the save worked. Failures before the commit
// completes leave dirty set, so a later call tries again.
bool Engine::flush(bool force, int ctx) {
  try {
    if (!dirty || cachePath.empty()) return true;
    int onDisk = 0;
    // A time other than the one remembered means the file was changed elsewhere, and it is not
    // overwritten unless forced. A missing file does not stop the save.
    if (!force && fileTime(cachePath, onDisk) && onDisk != cacheFileTime) {
      cacheChanged = true;
      return false;
    }
    LoggedLock lock(engineMutex, 9);
    // The new file is written beside the old one and put in its place
    // (links and hard links kept), so the old cache stays whole until the
    // new one is complete and synced.
    SafeReplace replacement(cachePath);
    // The output gets a duplicate descriptor, so closing it leaves the replacement's own
    // descriptor open for the commit.
    FileDataOutput out;
    if (!replacement.create() || !out.adopt(::dup(replacement.descriptor())) ||
        !writeAndClose(*this, out)) {
      reportSaveError(*this, L"Error creating updated cache.", ctx);
      return false;
    }
    if (!replacement.commit()) {
      reportSaveError(*this, L"Error renaming updated cache.", ctx);
      return false;
    }
    dirty = false;
    int written = 0;
    if (!fileTime(cachePath, written)) return false;
    cacheChanged = false;
    // Remembering the new time keeps the next check from taking this save for a foreign change.
    cacheFileTime = written;
    return true;
  } catch (...) {
    logException(L"flush");
    return false;
  }
}

// Once a change is seen the answer stays true until a flush succeeds. A missing file counts as
// unchanged.
bool Engine::cacheChangedOnDisk() {
  if (cacheChanged) return true;
  int onDisk = 0;
  if (cachePath.empty() || !fileTime(cachePath, onDisk) || onDisk == cacheFileTime) return false;
  cacheChanged = true;
  return true;
}

void Engine::openArchive(int ctx) {
  if (isArchive || archive || !archiveMayOpen || cachePath.empty()) return;
  // Cleared before looking, so a missing or unreadable archive is not tried again until
  // closeArchive.
  archiveMayOpen = false;
  // The separator is looked for down to the second character only.
  size_t at = std::wstring::npos;
  // For /a/b.lib the separator is found at 2 and the path becomes /a/archive.q5lib. For /b.lib the
  // only separator is at 0, which is not examined, so no archive is opened.
  for (size_t i = cachePath.size(); i-- > 1;) {
    if (cachePath[i] == L'/' || cachePath[i] == L'\\') {
      at = i;
      break;
    }
  }
  if (at == std::wstring::npos) return;
  const std::wstring path = cachePath.substr(0, at + 1) + L"archive.q5lib";
  if (!fileExists(path)) return;
  archive = load(path, true, false, listener, ctx);
}

void Engine::closeArchive() {
  archive.reset();
  archiveMayOpen = true;
}

}  // namespace Corvanta
