// The song list: kept in location order at all times, searched by binary
// search; folder and file names are interned.

#include <algorithm>
#include <cwchar>

#include "base/Log.h"
#include "base/TextUtils.h"
#include "library/Album.h"
#include "library/Artist.h"
#include "library/Engine.h"
#include "library/Song.h"

namespace Corvanta {

namespace {

const wchar_t* orEmpty(const wchar_t* s) { return s ? s : L""; }

int compareSongTo(const Song* song, const wchar_t* folder, const wchar_t* fileName) {
  return Song::compareLocation(orEmpty(song->folder), orEmpty(song->fileName), folder, fileName);
}

bool sameLocation(const Song* song, const wchar_t* folder, const wchar_t* fileName) {
  return std::wcscmp(orEmpty(song->fileName), fileName) == 0 &&
         std::wcscmp(orEmpty(song->folder), folder) == 0;
}

bool lessLocation(const std::unique_ptr<Song>& a, const std::unique_ptr<Song>& b) {
  return Song::compareLocation(orEmpty(a->folder), orEmpty(a->fileName), orEmpty(b->folder),
                               orEmpty(b->fileName)) < 0;
}

// The later of the last '/' and the last '\'.
size_t lastSeparator(const std::wstring& path) { return path.find_last_of(L"/\\"); }

}  // namespace

size_t Engine::songLowerBound(const wchar_t* folder, const wchar_t* fileName) const {
  auto at = std::lower_bound(songs.begin(), songs.end(), 0,
                             [folder, fileName](const std::unique_ptr<Song>& song, int) {
                               return compareSongTo(song.get(), folder, fileName) < 0;
                             });
  return static_cast<size_t>(at - songs.begin());
}

size_t Engine::findSongPosition(const Song* song) const {
  if (!song) return songs.size();
  const wchar_t* folder = orEmpty(song->folder);
  const wchar_t* fileName = orEmpty(song->fileName);
  for (size_t i = songLowerBound(folder, fileName); i < songs.size(); ++i) {
    if (songs[i].get() == song) return i;
    if (!sameLocation(songs[i].get(), folder, fileName)) break;
  }
  return songs.size();
}

Engine::LocationKey Engine::keyOf(const Song* song) {
  return {orEmpty(song->folder), orEmpty(song->fileName)};
}

void Engine::rebuildSongIndex() {
  songIndex_.clear();
  songIndex_.reserve(songs.size());
  for (const auto& song : songs) songIndex_.emplace(keyOf(song.get()), song.get());
  indexedSongs_ = songs.size();
}

// After the song went into the list. An earlier song at the same location
// keeps the entry: it comes first in the list.
void Engine::indexSong(Song* song) {
  if (indexedSongs_ + 1 != songs.size()) {
    rebuildSongIndex();
    return;
  }
  songIndex_.emplace(keyOf(song), song);
  ++indexedSongs_;
}

// Before the song at position leaves the list.
void Engine::unindexSong(size_t position) {
  if (!songIndexValid()) return;
  Song* song = songs[position].get();
  SongLocationIndex::Entry* found = songIndex_.find(keyOf(song));
  if (found && found->song == song) {
    // Songs at one exact location are neighbours in the list.
    Song* next = position + 1 < songs.size() ? songs[position + 1].get() : nullptr;
    if (next && sameLocation(next, orEmpty(song->folder), orEmpty(song->fileName))) {
      found->song = next;
    } else {
      songIndex_.erase(found);
    }
  }
  --indexedSongs_;
}

Song* Engine::findSong(const wchar_t* folder, const wchar_t* fileName) const {
  folder = orEmpty(folder);
  fileName = orEmpty(fileName);
  if (songIndexValid()) {
    const SongLocationIndex::Entry* found = songIndex_.find(LocationKey{folder, fileName});
    if (!found) return nullptr;
    // The entry still describes the song unless its location was changed
    // behind the library's back; then the search below decides.
    const Song* song = found->song;
    if (found->folder == orEmpty(song->folder) && found->fileName == orEmpty(song->fileName))
      return found->song;
  }
  size_t i = songLowerBound(folder, fileName);
  if (i < songs.size() && sameLocation(songs[i].get(), folder, fileName)) return songs[i].get();
  return nullptr;
}

Song* Engine::findSongByPath(const std::wstring& path) const {
  size_t at = lastSeparator(path);
  if (at == std::wstring::npos) return nullptr;
  std::wstring folder = path.substr(0, at);
  return findSong(folder.c_str(), path.c_str() + at + 1);
}

int Engine::getSongIndex(const Song* song) const {
  size_t i = findSongPosition(song);
  return i < songs.size() ? static_cast<int>(i) : -1;
}

void Engine::insertSong(Song* song) {
  std::unique_ptr<Song> owned(song);
  auto at = std::upper_bound(songs.begin(), songs.end(), owned, lessLocation);
  songs.insert(at, std::move(owned));
  indexSong(song);
}

void Engine::addSongs(const std::vector<Song*>& newSongs) {
  if (newSongs.empty()) return;
  // The new songs are sorted among themselves and merged in: the same order
  // as sorting the whole list, in a fraction of the time.
  size_t old = songs.size();
  songs.reserve(old + newSongs.size());
  for (Song* song : newSongs) songs.emplace_back(song);
  std::sort(songs.begin() + static_cast<std::ptrdiff_t>(old), songs.end(), lessLocation);
  std::inplace_merge(songs.begin(), songs.begin() + static_cast<std::ptrdiff_t>(old), songs.end(),
                     lessLocation);
  rebuildSongIndex();
  // New songs are new content: a device library handed songs by its device
  // must be saved when flushed, as a scanned library already is.
  setModified(false);
  stampUpdateTime();
}

bool Engine::setSongLocation(Song* song, const wchar_t* folder, const wchar_t* fileName) {
  size_t i = findSongPosition(song);
  if (i >= songs.size()) {
    logMessage(-1, L"Unexpected call to setSongLocation (missing song).");
    return false;
  }
  unindexSong(i);
  std::unique_ptr<Song> owned = std::move(songs[i]);
  songs.erase(songs.begin() + static_cast<std::ptrdiff_t>(i));
  if (folder) song->folder = folder;
  if (fileName) song->fileName = fileName;
  auto at = std::upper_bound(songs.begin(), songs.end(), owned, lessLocation);
  songs.insert(at, std::move(owned));
  indexSong(song);
  return true;
}

bool Engine::setSongFullLocation(Song* song, const std::wstring& path) {
  size_t at = lastSeparator(path);
  if (at == std::wstring::npos || at + 1 >= path.size()) {
    logMessage(-1, L"Unexpected call to setSongFullLocation (bad path).");
    return false;
  }
  const wchar_t* folder = internString(std::wstring_view(path).substr(0, at));
  const wchar_t* fileName = internString(std::wstring_view(path).substr(at + 1));
  return setSongLocation(song, folder, fileName);
}

void Engine::checkProcessed() {
  SongFilter* filter = getClientProcessingFilter(listener);
  for (const auto& song : songs) {
    if (song->flags & Song::kSubmitPending) {
      processingPending = true;
      return;
    }
    if (!(song->flags & (Song::kProcessed | Song::kFailed)) &&
        !acceptedByProcessingFilter(filter, song.get())) {
      processingPending = true;
      return;
    }
  }
}

bool Engine::lessForDisplay(const Song* a, const Song* b) {
  auto artistName = [](const Song* s) { return s->artist ? s->artist->getSortName() : L""; };
  auto albumName = [](const Song* s) { return s->album ? s->album->getSortName() : L""; };
  int c = looseCompare(artistName(a), artistName(b));
  if (c == 0) c = looseCompare(albumName(a), albumName(b));
  if (c == 0) c = looseCompare(a->getSortTitle(), b->getSortTitle());
  if (c == 0) c = looseCompare(orEmpty(a->folder), orEmpty(b->folder));
  return c < 0;
}

void Engine::failedSongs(std::vector<Song*>& out, bool onlyUnanalysed) const {
  size_t first = out.size();
  for (const auto& song : songs) {
    if (!(song->flags & Song::kFailed) || (song->flags & Song::kHidden)) continue;
    if (onlyUnanalysed && song->isAnalysed()) continue;
    out.push_back(song.get());
  }
  std::stable_sort(out.begin() + static_cast<std::ptrdiff_t>(first), out.end(), lessForDisplay);
}

}  // namespace Corvanta
