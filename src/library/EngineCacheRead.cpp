// Loading the library cache file: the sections of each version 1 to 36 and
// the fix-ups that follow a load.

#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <unordered_map>
#include <unordered_set>

#include "base/DataInput.h"
#include "base/Exception.h"
#include "base/Log.h"
#include "base/Random.h"
#include "base/StringTable.h"
#include "base/TextUtils.h"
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

// Loads a cache file into a new library, taking versions 1 to 36 through one version-tested path.
// Engine::load opens the file and hands it to read, which makes the library, lets readBody take
// the sections in file order and turns exceptions into null. While lists are being read they stay
// in file order, because later records refer to earlier ones by index. Only afterwards does
// readBody merge equal artists, sort the lists, rebuild the song index and drop unused artists.
// One error flag is shared by the section reads and checked after the last of them, so a half-read
// library is thrown away as a whole.
FileDigestOptionHandler fileDigestOption = nullptr;

// The fewest bytes each kind of entry takes in a file, to refuse counts the
// input cannot hold before anything is made.
constexpr uint64_t kMinFeedBytes = 23;
constexpr uint64_t kMinStringBytes = 2;
constexpr uint64_t kMinFolderBytes = 2;
constexpr uint64_t kMinRecordBytes = 2;
constexpr uint64_t kMinFilterBytes = 1;
constexpr uint64_t kMinSongBytes = 30;

// Reads a count and checks it against what the input still holds. A
// negative count means no entries, as the section's loop runs zero times.
int readCount(DataInput& in, uint64_t unit, bool* error) {
  // The limit is found by dividing, so a huge count cannot overflow a product. With 100 bytes left
  // and 30 bytes a song, 100 / 30 gives 3: a count of 3 passes and 4 is refused. On refusal both
  // the stream and the caller's flag are marked, and the 0 returned keeps the caller's loop from
  // starting.
  const int n = in.readInt(error);
  if (*error || n <= 0) return 0;
  if (static_cast<uint64_t>(n) > in.remainingBytes() / unit) {
    in.fail("Too few bytes");
    *error = true;
    return 0;
  }
  return n;
}

// The loading state of a library and the stream's legacy strings, switched
// off on every way out of the read.
class LoadingScope {
 public:
  // Holds references only, so the library and the stream must outlive the scope. The destructor
  // also runs when a section throws, which is why the two settings are not reset by hand in
  // readBody.
  LoadingScope(Engine& library, DataInput& in, bool legacy) : library_(library), in_(in) {
    library_.loading = true;
    in_.setLegacyStrings(legacy);
  }
  ~LoadingScope() {
    library_.loading = false;
    in_.setLegacyStrings(false);
  }
  LoadingScope(const LoadingScope&) = delete;
  LoadingScope& operator=(const LoadingScope&) = delete;

 private:
  Engine& library_;
  DataInput& in_;
};

// A feed record of an old file, read and dropped.
void skipFeed(DataInput& in, bool* error) {
  // Nothing is kept, but the exact bytes must be consumed, since the next section starts right
  // after the last feed. A version 1 record takes at least 1 + 3 * 2 + 2 * 8 = 23 bytes, which is
  // kMinFeedBytes. Version 2 puts a string list and three numbers in front of the same tail.
  const int version = in.readByte(error);
  if (*error) return;
  if (version != 1 && version != 2) throw Exception("Unsupported version (Feed)");
  if (version == 2) {
    const int n = readCount(in, kMinStringBytes, error);
    for (int i = 0; i < n && !*error; ++i) readNullableUTF(in, error);
    in.readInt(error);
    in.readLong(error);
    in.readInt(error);
  }
  for (int i = 0; i < 3; ++i) readNullableUTF(in, error);
  in.readLong(error);
  in.readLong(error);
}

// Song::read makes "Various Artists" and "Miscellaneous" for songs without
// links at their sorted places, which would shift the indexes that later
// songs use: such a new item moves to the end, keeping the file's order.
template <class T>
void keepFileOrder(std::vector<std::unique_ptr<T>>& list, size_t before, const T* added) {
  // An unchanged size means the song found its links in the file and nothing has to move.
  if (list.size() <= before || !added) return;
  auto at = std::find_if(list.begin(), list.end(),
                         [added](const std::unique_ptr<T>& p) { return p.get() == added; });
  // Rotating by one moves the new item behind the rest and keeps their order: A, X, B, C becomes
  // A, B, C, X. Only the owning pointers move, so raw pointers to the items stay valid.
  if (at != list.end()) std::rotate(at, at + 1, list.end());
}

// Costs one pass when the list is already in order. The stable sort leaves items that compare
// equal in the order they had before.
template <class T, class Less>
void sortIfNeeded(std::vector<std::unique_ptr<T>>& list, Less less) {
  auto byItem = [&less](const std::unique_ptr<T>& a, const std::unique_ptr<T>& b) {
    return less(a.get(), b.get());
  };
  if (!std::is_sorted(list.begin(), list.end(), byItem))
    std::stable_sort(list.begin(), list.end(), byItem);
}

// Re-points every song's artists that the map names (and gives the new
// artist the song's album); the mapped artists are then deleted.
void mergeArtists(Engine& library, const std::unordered_map<Artist*, Artist*>& into) {
  // The map goes from the artist to drop to the artist to keep. It is looked up once and not
  // followed further, so a kept artist must not itself be a key: with A to B and B to C, songs of
  // A would end on B, which is then deleted.
  if (into.empty()) return;
  auto target = [&into](Artist* a) -> Artist* {
    auto found = into.find(a);
    return found == into.end() ? nullptr : found->second;
  };
  for (const auto& song : library.songs) {
    if (Artist* first = target(song->artist)) {
      song->artist = first;
      if (song->album) first->addAlbum(song->album);
    }
    // A song also points at artists through its role fields, from composer to conductor. Each must
    // be re-pointed too, or it would be left pointing at a deleted artist.
    for (int field = Song::kComposerField; field <= Song::kConductorField; ++field) {
      if (Artist* first = target(song->getRoleArtist(field))) {
        song->setCustomPointer(field, first);
        if (song->album) first->addAlbum(song->album);
      }
    }
  }
  // Must come last: erasing the owning pointers destroys the artists, and the songs pointed at
  // them until the loop above was done. Neither the listener nor the removal observer is told of
  // these removals.
  std::erase_if(library.artists,
                [&into](const std::unique_ptr<Artist>& a) { return into.count(a.get()) != 0; });
}

// With loose names, neighbours of equal sort names become one artist.
bool mergeSameNameArtists(Engine& library) {
  // Sorting by sort name first makes equal names neighbours, so one pass finds them. The first of
  // a run is kept: with equal names at 2, 3 and 4, the artists at 3 and 4 map to the one at 2 and
  // the scan goes on at 5. Returns whether anything was merged. The list is left in sort name
  // order, so the caller sorts it again by full name order.
  auto& list = library.artists;
  sortIfNeeded(list, [](const Artist* a, const Artist* b) { return Artist::lessBySortName(a, b); });
  std::unordered_map<Artist*, Artist*> into;
  for (size_t i = 0; i < list.size();) {
    size_t j = i + 1;
    while (j < list.size() && looseCompare(list[i]->getSortName(), list[j]->getSortName()) == 0) {
      into.emplace(list[j].get(), list[i].get());
      ++j;
    }
    i = j;
  }
  mergeArtists(library, into);
  return !into.empty();
}

// Song::read made "Various Artists" for songs without an artist while the
// list was in file order, where its binary search may miss the file's own
// artist of that name (and later fallbacks the first one). With the list in
// order, equal names are neighbours: each fallback joins the file's artist,
// or the first fallback when the file has none.
void mergeFallbackArtists(Engine& library, const std::vector<Artist*>& fallbacks) {
  // Needs the list in name order and the fallback artists still alive, as the set is matched by
  // address. In a run F1, A, F2 where only A came from the file, F1 and F2 both map to A. In a run
  // F1, F2 the first stays the target and F2 maps to F1.
  if (fallbacks.empty()) return;
  const std::unordered_set<const Artist*> made(fallbacks.begin(), fallbacks.end());
  auto& list = library.artists;
  std::unordered_map<Artist*, Artist*> into;
  for (size_t i = 0; i < list.size();) {
    size_t j = i + 1;
    while (j < list.size() && list[j]->name == list[i]->name) ++j;
    if (j - i > 1) {
      Artist* target = list[i].get();
      for (size_t k = i; k < j; ++k) {
        if (!made.count(list[k].get())) {
          target = list[k].get();
          break;
        }
      }
      // Only artists made during the read are merged away. Two artists of the same name that both
      // came from the file remain separate.
      for (size_t k = i; k < j; ++k)
        if (list[k].get() != target && made.count(list[k].get()))
          into.emplace(list[k].get(), target);
    }
    i = j;
  }
  mergeArtists(library, into);
}

// Removes the artists the predicate picks, telling the observer and the
// listener as Engine::removeArtist does, in one pass over the list.
template <class Pick>
void removeArtistsWhere(Engine& library, int ctx, Pick pick) {
  // The list is split in two, keeping the order of the artists that stay. The removed ones are
  // owned by the local list until the function returns, so the observer and listener still get
  // live objects.
  std::vector<std::unique_ptr<Artist>> removed;
  std::vector<std::unique_ptr<Artist>> kept;
  kept.reserve(library.artists.size());
  for (auto& artist : library.artists)
    (pick(artist.get()) ? removed : kept).push_back(std::move(artist));
  // The loop above moved every artist out of the library's list, so the kept ones must be moved
  // back even when nothing was picked.
  if (removed.empty()) {
    library.artists = std::move(kept);
    return;
  }
  // The library gets its new list before anyone is told, so a callback that looks at the artists
  // no longer finds the removed ones.
  library.artists = std::move(kept);
  for (auto& artist : removed) {
    if (RemovalObserver* observer = removalObserver()) observer->artistRemoved(artist.get());
    if (library.listener) library.listener->artistRemoved(&library, artist.get(), ctx);
  }
}

// The songs joined their albums appended, in the file's order: each album
// now takes the order that inserting them one by one gives.
void orderAlbumSongs(Engine& library) {
  // Three passes: empty the flagged albums, refill them by walking the library's songs, then let
  // each album order itself. It depends on the library's songs still being in file order, so it
  // has to run before they are sorted by location. Albums without the flag are left alone.
  for (const auto& album : library.albums)
    if (album->appendsSongs) album->songs.clear();
  for (const auto& song : library.songs)
    if (song->album && song->album->appendsSongs) song->album->songs.push_back(song.get());
  for (const auto& album : library.albums)
    if (album->appendsSongs) album->orderAppendedSongs();
}

}  // namespace

// The handler is kept for the whole process and replaces the one set before; null switches the
// option off.
void setFileDigestOptionHandler(FileDigestOptionHandler handler) { fileDigestOption = handler; }

// Without a handler the option counts as off. The handler is asked again on each call.
bool fileDigestOptionEnabled() { return fileDigestOption && fileDigestOption(); }

// Returns null when the file cannot be opened, when read gives up, or when the stream has failed
// even though read returned a library. The file's time goes into cacheFileTime, which flush later
// compares with the disk to notice changes made by others.
std::unique_ptr<Engine> Engine::load(const std::wstring& path, bool isArchive, bool isDevice,
                                     EngineListener* listener, int ctx) {
  seedRandom(static_cast<unsigned>(std::time(nullptr)));
  FileDataInput in;
  if (!in.open(path)) return nullptr;
  std::unique_ptr<Engine> library = read(in, &path, isArchive, isDevice, listener, ctx);
  // Taken before the stream is closed, so the result speaks of the reading alone.
  const bool failed = in.failed();
  in.close();
  if (!library || failed) return nullptr;
  struct stat record {};
  if (wstat(path.c_str(), &record) == 0) {
    library->modificationTime = static_cast<int>(record.st_mtime);
    library->cacheFileTime = static_cast<int>(record.st_mtime);
  }
  // Files before version 23 carry no update time. A zero is replaced by the file's own time, and
  // the library is marked dirty so that the next flush stores it.
  if (library->updateTime == 0) {
    library->updateTime = library->modificationTime;
    library->modificationTime = currentTime();
    library->dirty = true;
  }
  return library;
}

// No exception leaves this method: each is logged if logging is verbose, and the result is null.
// The library is owned by a local pointer inside the try block, so a failed read destroys whatever
// had been built.
std::unique_ptr<Engine> Engine::read(DataInput& in, const std::wstring* path, bool isArchive,
                                     bool isDevice, EngineListener* listener, int ctx) {
  try {
    bool error = false;
    const int version = in.readByte(&error);
    if (error || version < kOldestCacheVersion || version > kNewestCacheVersion) return nullptr;
    auto library = std::make_unique<Engine>(listener, isArchive, isDevice);
    if (path) library->setCachePath(*path);
    library->readBody(in, version, isArchive, ctx);
    // An archive skips these steps. For a normal library checkProcessed runs only if the body did
    // not already set processingPending, and artists left without albums are removed after the
    // statistics are computed.
    if (!isArchive) {
      if (!library->processingPending) library->checkProcessed();
      library->computeStatistics();
      removeArtistsWhere(*library, ctx, [](const Artist* a) { return a->albums.empty(); });
    }
    return library;
  } catch (const Exception& e) {
    if (verboseLogging) {
      logMessage(-1, L"Error loading cache.");
      logMessage(-1, e.wideMessage());
    }
  } catch (const std::exception& e) {
    if (verboseLogging) {
      logMessage(-1, L"Error loading cache.");
      logMessage(-1, e.what());
    }
  } catch (...) {
    if (verboseLogging) logMessage(-1, L"Unknown error loading cache.");
  }
  in.setLegacyStrings(false);
  return nullptr;
}

// Each section is guarded by the version that introduced it and must be read in exactly this
// order, even where the value is dropped. writeBody writes the same order for the versions it
// supports, so a change to one needs the matching change in the other.
void Engine::readBody(DataInput& in, int version, bool readingArchive, int ctx) {
  if (version < kOldestCacheVersion || version > kNewestCacheVersion) {
    in.fail("Bad version");
    throw Exception("Error reading cache - file was probably corrupt.");
  }
  bool error = false;
  const int v = version;
  StringTable strings;
  // Declared after the string table, so it is destroyed first: on return or on an exception the
  // library forgets its entries while the table still exists.
  struct ForgetEntries {
    Engine& library;
    ~ForgetEntries() { library.forgetTableEntries(); }
  } forget{*this};
  const CustomFieldContext context{v, this, &strings};
  std::unordered_map<int, Album*> oldAlbums;
  const int readStart = currentTime();
  // Owns the device until the whole read has succeeded. If a later section throws, the device is
  // freed and never reaches the connected devices.
  std::unique_ptr<DeviceThunk> readDevice;
  std::vector<Artist*> fallbackArtists;
  {
    LoadingScope scope(*this, in, v <= 9);

    // Only an empty queue is accepted. The record still has to be read, as the feeds follow it.
    if (v >= 33) {
      const int queueVersion = in.readByte(&error);
      if (!error && queueVersion != 1) throw Exception("Unsupported dlqueue version");
      const int entries = in.readInt(&error);
      if (!error && entries >= 1) throw Exception("Unsupported: DownloadQueue");
    }
    if (v >= 30) {
      const int feeds = readCount(in, kMinFeedBytes, &error);
      for (int i = 0; i < feeds && !error; ++i) skipFeed(in, &error);
    }
    if (v >= 27) {
      const int n = readCount(in, kMinRecordBytes, &error);
      for (int i = 0; i < n && !error; ++i) {
        auto artist = std::make_unique<Artist>();
        artist->read(in, v, &context, &error);
        if (isDevice) artist->setCustomPointer(Artist::kOwnerField, this);
        serviceArtists.push_back(std::move(artist));
      }
      serviceDataVersion = in.readInt(&error);
    }
    if (v >= 24 && !error) readCustomFields(in, &context, &error);
    if (v >= 23) updateTime = static_cast<int>(in.readLong(&error));
    if (v >= 22) albumsByFolder = in.readBool(&error);
    if (v >= 21 && in.readBool(&error) && !error) {
      readDevice.reset(DeviceThunk::read(in));
      if (readDevice) readDevice->inLibraryCache = true;
    }
    if (v >= 19) in.readLong(&error);
    if (v >= 15) folderFlagB = in.readBool(&error);
    // Versions 14 and 15 have no flags per folder, so their entries take the library-wide flags
    // read just before. From version 16 each folder carries its own pair.
    if (v >= 14) {
      folderFlagA = in.readBool(&error);
      const int n = readCount(in, kMinFolderBytes, &error);
      for (int i = 0; i < n && !error; ++i) {
        auto entry = std::make_unique<LibraryFolderEntry>();
        entry->path = in.readUTF(&error).value_or(std::wstring());
        entry->flagA = v >= 16 ? in.readBool(&error) : folderFlagA;
        entry->flagB = v >= 16 ? in.readBool(&error) : folderFlagB;
        folders.push_back(std::move(entry));
      }
    }
    if (v >= 12) {
      int n = readCount(in, kMinFilterBytes, &error);
      for (int i = 0; i < n && !error; ++i) {
        UserPlaylist* playlist = newUserPlaylist();
        if (!playlist) throw Exception("Unsupported version (UserPlaylist)");
        playlists.push_back(playlist);
        readUserPlaylist(playlist, in, &error);
      }
      n = readCount(in, kMinFilterBytes, &error);
      for (int i = 0; i < n && !error; ++i) {
        SongFilter* filter = newSongFilter(1);
        if (!filter) throw Exception("Unsupported version (SongFilter)");
        songFilters.push_back(filter);
        readSongFilter(filter, in, &error);
      }
    }
    if (v >= 11 && v <= 18) in.readInt(&error);
    if (v >= 9) exactNames = in.readInt(&error);
    // Versions 2 to 7 each keep a few old numbers here, in differing layouts. Only the flag that
    // sets processingPending is used; the rest is read to reach the genres.
    if (v == 6 || v == 7) {
      in.readBool(&error);
      in.readLong(&error);
      if (in.readBool(&error)) processingPending = true;
      in.readLong(&error);
    } else if (v == 4 || v == 5) {
      if (in.readBool(&error)) processingPending = true;
      in.readLong(&error);
      in.readLong(&error);
    } else if (v == 3) {
      in.readLong(&error);
      in.readLong(&error);
    } else if (v == 2) {
      in.readLong(&error);
    }

    int n = readCount(in, kMinStringBytes, &error);
    for (int i = 0; i < n && !error; ++i) {
      auto genre = std::make_unique<Genre>(nextGenreId++);
      genre->read(in, v, &error);
      genres.push_back(std::move(genre));
    }
    n = readCount(in, kMinRecordBytes, &error);
    for (int i = 0; i < n && !error; ++i) {
      auto artist = std::make_unique<Artist>();
      artist->read(in, v, &context, &error);
      if (isDevice) artist->setCustomPointer(Artist::kOwnerField, this);
      artists.push_back(std::move(artist));
    }
    n = readCount(in, kMinRecordBytes, &error);
    for (int i = 0; i < n && !error; ++i) {
      auto album = std::make_unique<Album>();
      int key = 0;
      album->read(in, v, &context, &error, v <= 4 ? &key : nullptr);
      // Songs in versions up to 4 name their album by this key instead of the later form, so the
      // map is handed to Song::read. If a key occurs twice, the first album keeps it.
      if (v <= 4 && !error) oldAlbums.emplace(key, album.get());
      // Lets the songs be appended cheaply during the load; orderAlbumSongs puts them in order
      // once at the end.
      album->appendsSongs = true;
      albums.push_back(std::move(album));
    }
    n = readCount(in, kMinSongBytes, &error);
    // The count was already checked against the bytes left, so a damaged file cannot ask for an
    // enormous reservation here.
    songs.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n && !error; ++i) {
      const size_t artistCount = artists.size();
      const size_t albumCount = albums.size();
      auto song = std::make_unique<Song>();
      Song* read = song.get();
      songs.push_back(std::move(song));
      read->read(in, v, this, strings, ctx, &error, v <= 4 ? &oldAlbums : nullptr);
      // Growth of the list is the sign that Song::read made a fallback artist. It is noted for the
      // later merge and moved behind the file's artists.
      if (artists.size() > artistCount) {
        keepFileOrder(artists, artistCount, read->artist);
        fallbackArtists.push_back(read->artist);
      }
      if (albums.size() > albumCount && read->album) read->album->appendsSongs = true;
      keepFileOrder(albums, albumCount, read->album);
      if (isDevice) read->setCustomPointer(Song::kOwnerLibraryField, this);
      if (v <= 6) read->dateAdded = readStart;
    }
    // Runs while the songs are still in file order, before the sorts below.
    orderAlbumSongs(*this);
    if (v >= 20 && in.readBool(&error) && !error) {
      lyricIndex.reset(readLyricIndex(in, this, strings, &error));
    }

    // After an error the loops above stop but the code runs on to this point, so nothing read so
    // far may be trusted until this check has passed.
    if (error || in.failed()) throw Exception("Error reading cache - file was probably corrupt.");
    if (v <= 6) setModified(false);
    if (v <= 28 && fileDigestOptionEnabled()) processingPending = true;
    // Filters and playlists come before the songs in the file, so their links can only be resolved
    // once everything has been read.
    for (SongFilter* filter : songFilters) resolveSongFilterLinks(filter, this);
    for (UserPlaylist* playlist : playlists) resolveUserPlaylist(playlist, this);
  }

  // The read has succeeded, so ownership passes from the local pointer to the list of connected
  // devices; the library keeps a plain pointer.
  if (readDevice) {
    device = readDevice.get();
    connectedDevices().push_back(readDevice.release());
  }
  // Merging comes before the final sort, as it reorders the artists by sort name. With loose names
  // it may delete fallback artists, so their saved pointers are used only in the exact case below.
  if (exactNames == 0 && mergeSameNameArtists(*this) && !readingArchive) setModified(false);
  // Files written by this library are already in order: checked in one pass.
  sortIfNeeded(artists, [](const Artist* a, const Artist* b) { return Artist::lessByName(a, b); });
  // Loose names merged every equal name above.
  if (exactNames != 0) mergeFallbackArtists(*this, fallbackArtists);
  sortIfNeeded(albums, Album::Less{albumsByFolder});
  sortIfNeeded(songs, [](const Song* a, const Song* b) { return Song::lessByLocation(a, b); });
  // Has to follow the last change to the order of the songs.
  rebuildSongIndex();

  // Collected after the merges, so artists that took over songs count as used. Any artist that no
  // song names in any role is then removed, for archives as well.
  std::unordered_set<const Artist*> used;
  used.reserve(artists.size());
  std::vector<Artist*> roles;
  for (const auto& song : songs) {
    song->getArtists(roles);
    used.insert(roles.begin(), roles.end());
  }
  removeArtistsWhere(*this, ctx, [&used](const Artist* a) { return used.count(a) == 0; });
}

}  // namespace Corvanta
