/*
 * Holds the music library's basic state and the small operations that other code builds on.
 * Setters that alter saved state go through setModified, which raises the dirty flag and stamps
 * the modification time. Names are interned into one map, so songs can share a single pointer per
 * folder or file name. The index look-ups work only while the loading flag is set, and profile
 * building scales analysis values by the library's mean and deviation arrays.
 */
#include "library/Engine.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <ctime>

#include "base/DataInput.h"
#include "base/DataOutput.h"
#include "base/Exception.h"
#include "base/StringTable.h"
#include "base/TextUtils.h"
#include "base/platform/Platform.h"
#include "library/Album.h"
#include "library/Artist.h"
#include "library/EngineListener.h"
#include "library/FilterServices.h"
#include "library/Genre.h"
#include "library/MixServices.h"
#include "library/Profile.h"
#include "library/Song.h"

namespace Corvanta {

Engine::Engine(EngineListener* listener, bool isArchive, bool isDevice)
    : isDevice(isDevice), isArchive(isArchive), listener(listener) {}

Engine::~Engine() {
  // The index goes as a whole, before the songs its postings point at.
  lyricIndex.reset();
  // Playlists and filters are held as raw pointers, so clearing the vectors alone would free
  // nothing; each goes through its own delete operation first.
  for (UserPlaylist* playlist : playlists) deleteUserPlaylist(playlist, 0);
  playlists.clear();
  for (SongFilter* filter : songFilters) deleteSongFilter(filter);
  songFilters.clear();
  // Songs first: they point at albums, artists and genres.
  songs.clear();
  albums.clear();
  artists.clear();
  genres.clear();
  serviceArtists.clear();
  archive.reset();
  clearCustomFields();
}

// ---- Change marking -----------------------------------------------------------

void Engine::setCachePath(const std::wstring& path) { cachePath = path; }

void Engine::setModified(bool pending) {
  dirty = true;
  modificationTime = currentTime();
  if (pending) processingPending = true;
}

void Engine::stampUpdateTime() { updateTime = currentTime(); }

// An unchanged value returns before setModified, so it neither dirties the library nor moves its
// modification time.
bool Engine::setAlbumsByFolder(bool value) {
  if (albumsByFolder == value) return false;
  albumsByFolder = value;
  setModified(false);
  return true;
}

// Service data belongs to one version, so a change from 3 to 4, say, zeroes the core genres
// everywhere. The estimated flags go with them, since a zeroed value is no longer an estimate.
void Engine::setServiceDataVersion(int version) {
  if (version == serviceDataVersion) return;
  serviceDataVersion = version;
  for (const auto& genre : genres) genre->coreGenres = 0;
  for (const auto& artist : artists) {
    artist->flags &= ~Artist::kCoreGenresEstimated;
    artist->coreGenres = 0;
  }
  for (const auto& song : songs) {
    song->flags &= ~Song::kCoreGenresEstimated;
    song->coreGenres = 0;
  }
  setModified(false);
}

// Enabling keeps an existing index and otherwise creates a new one without going through the songs
// here. Disabling also strips the lyrics field from every song, so enabling again does not bring
// those texts back.
void Engine::setLyricIndexEnabled(bool enabled) {
  if (enabled) {
    if (!lyricIndex) lyricIndex.reset(newLyricIndex());
  } else {
    for (const auto& song : songs) song->removeCustomField(Song::kLyricsField);
    lyricIndex.reset();
  }
  setModified(false);
}

// ---- Interning and genres ------------------------------------------------------

const wchar_t* Engine::internString(std::wstring_view text) {
  auto found = internedStrings.find(text);
  if (found != internedStrings.end()) return found->first.c_str();
  int serial = static_cast<int>(internedStrings.size()) + 1;
  // The pointer stays valid as the map grows, because a rehash of an unordered_map does not move
  // its elements. Erasing an entry would leave dangling pointers in its users.
  return internedStrings.emplace(std::wstring(text), serial).first->first.c_str();
}

const wchar_t* Engine::internTableEntry(const StringTable& table, ptrdiff_t k) {
  if (k < 0 || static_cast<size_t>(k) >= table.size()) return nullptr;
  // The remembered entries belong to one table, recognised by address alone. A new table placed at
  // a freed one's address would pass for it, hence forgetTableEntries.
  if (internedTable_ != &table) {
    internedTable_ = &table;
    internedEntries_.clear();
  }
  if (internedEntries_.size() < table.size()) internedEntries_.resize(table.size(), nullptr);
  const wchar_t*& interned = internedEntries_[static_cast<size_t>(k)];
  if (!interned) interned = internString(table.entry(static_cast<size_t>(k)));
  return interned;
}

Genre* Engine::findGenre(const std::wstring& name) const {
  for (const auto& genre : genres) {
    if (compareNoCase(genre->name.c_str(), name.c_str()) == 0) return genre.get();
  }
  return nullptr;
}

// The new genre is quiet while a view filter is set, and the listener then hears nothing of it.
// Names match without case, so asking for "rock" returns an existing "Rock" with its spelling
// unchanged.
Genre* Engine::getGenre(const std::wstring& name, int ctx) {
  if (Genre* existing = findGenre(name)) return existing;
  auto genre = std::make_unique<Genre>(nextGenreId++);
  genre->name = name;
  genre->quiet = viewFilter ? 1 : 0;
  Genre* added = genre.get();
  genres.push_back(std::move(genre));
  if (!added->quiet && listener) listener->genreAdded(this, added, ctx);
  return added;
}

// ---- Loading look-ups ------------------------------------------------------------

Artist* Engine::artistFromIndex(int index) const {
  if (!loading) throw Exception("Too late to deserialize artists");
  if (index < 0 || static_cast<size_t>(index) >= artists.size()) return nullptr;
  return artists[index].get();
}

Album* Engine::albumFromIndex(int index) const {
  if (!loading) throw Exception("Too late to deserialize albums");
  if (index < 0 || static_cast<size_t>(index) >= albums.size()) return nullptr;
  return albums[index].get();
}

Genre* Engine::genreFromIndex(int index) const {
  if (!loading) throw Exception("Too late to deserialize genres");
  if (index < 0 || static_cast<size_t>(index) >= genres.size()) return nullptr;
  return genres[index].get();
}

Song* Engine::songFromIndex(int index, bool lenient) const {
  if (!loading) throw Exception("Too late to deserialize songs");
  if (index < 0 || static_cast<size_t>(index) >= songs.size()) {
    // Lenient callers must handle null; for the others a bad index ends the load with an
    // exception.
    if (lenient) return nullptr;
    throw Exception("Bad song index");
  }
  return songs[index].get();
}

// ---- Host ------------------------------------------------------------------------

void Engine::notifyProcessing(Song* song, int event, int ctx) {
  if (listener) listener->processingEvent(this, song, event, ctx);
}

Client* Engine::getClient() const { return listener ? listener->getClient() : nullptr; }

SongFilter* getClientProcessingFilter(EngineListener* listener) {
  if (!listener) return nullptr;
  Client* client = listener->getClient();
  return client ? client->getProcessingFilter() : nullptr;
}

int currentTime() { return static_cast<int>(std::time(nullptr)); }

bool isDirectory(const std::wstring& path) {
  struct stat record {};
  return wstat(path.c_str(), &record) == 0 && S_ISDIR(record.st_mode);
}

// ---- Profiles ---------------------------------------------------------------------

std::unique_ptr<Profile> Engine::makeAverageProfile(const std::vector<Song*>& list,
                                                    int minCount) const {
  std::array<double, kValueCount> sums{};
  int n = 0;
  for (const Song* song : list) {
    if (!song->isAnalysed()) continue;
    ++n;
    for (int i = 0; i < kValueCount; ++i) sums[i] += song->analysis[i];
  }
  // The n == 0 test also covers a minCount of zero, which would otherwise lead to a division by
  // zero below.
  if (n < minCount || n == 0) return nullptr;
  std::array<double, kValueCount> values{};
  bool any = false;
  for (int i = 0; i < kValueCount; ++i) {
    double a = sums[i] / n;
    // With an average of 3, a mean of 2 and a deviation of 0.5 the value is 2. A zero deviation
    // gives 0 instead of dividing.
    values[i] = deviation[i] != 0.0 ? (a - mean[i]) / deviation[i] : 0.0;
    if (values[i] != 0.0) any = true;
  }
  // All zeros means nothing sets these songs apart from the library's mean, so callers get null,
  // as with too few songs.
  if (!any) return nullptr;
  return std::make_unique<Profile>(values.data(), n);
}

// Same scaling as makeAverageProfile, but for values supplied by the caller, who must pass at
// least kValueCount of them. The result is never null, even when every scaled value is 0.
std::unique_ptr<Profile> Engine::normaliseProfile(const double* values, int sampleCount) const {
  std::array<double, kValueCount> v{};
  for (int i = 0; i < kValueCount; ++i) {
    v[i] = deviation[i] != 0.0 ? (values[i] - mean[i]) / deviation[i] : 0.0;
  }
  return std::make_unique<Profile>(v.data(), sampleCount);
}

}  // namespace Corvanta
