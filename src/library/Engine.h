#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "library/ColumnLayoutHolder.h"
#include "library/MixServices.h"
#include "library/SongLocationIndex.h"

struct stat;

namespace Corvanta {

class Album;
class Artist;
class Client;
class DataInput;
class DataOutput;
class DeviceThunk;
class EngineFilter;
class EngineListener;
class Genre;
class GenreFilter;
class Profile;
class ProfileProviderDistance;
class Song;
class SongFilter;
class StringTable;
class UserPlaylist;

// ---- Adding files and song tags: types used by the block below --------------
// Stands in for the file system when a host already knows a file
// (FolderScan.h).
class FileDescription;
// The tag layer's per-file reader; the library holds it only by pointer.
class TagDecoder;

// A library folder of the cache.
struct LibraryFolderEntry {
  std::wstring path;
  bool flagA = true;
  bool flagB = true;
};

// The music library: owns its songs, albums, artists and genres, holds the
// user playlists, song filters and library folders, and tells its listener
// about every change. Its own operations take no lock: callers hold the
// engine mutex while worker threads run.
//
// Orders kept at all times:
// - songs: by file name, then folder, without case; exact text breaks ties
//   (two files differing only in case are two songs);
// - artists: by sort name under the loose comparison, then the exact name;
// - albums: Album::compare with the albums-by-folder setting.
//
// Custom fields: 200 named fields, 201 the column layout.
class Engine : public ColumnLayoutHolder {
 public:
  static constexpr int kValueCount = 35;

  explicit Engine(EngineListener* listener = nullptr, bool isArchive = false,
                  bool isDevice = false);
  ~Engine() override;
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // Change marking.
  void setCachePath(const std::wstring& path);
  // Dirty, modification time now; pending sets processingPending (never
  // cleared here).
  void setModified(bool pending);
  void stampUpdateTime();
  // True when the value changed.
  bool setAlbumsByFolder(bool value);
  // A new version clears the service data of genres, artists and songs.
  void setServiceDataVersion(int version);
  void setLyricIndexEnabled(bool enabled);

  // Find or create. The listener hears of new items that are visible.
  Artist* getArtist(const std::wstring& name, int ctx);
  Artist* findArtist(const std::wstring& name, int ctx) const;
  Album* getAlbum(const std::wstring& name, Song* firstSong, int ctx);
  Genre* getGenre(const std::wstring& name, int ctx);
  // The first genre of that name without case, or null.
  Genre* findGenre(const std::wstring& name) const;

  // The library's single copy of a folder or file name; valid as long as the
  // library lives.
  const wchar_t* internString(std::wstring_view text);
  // The interned form of a cache string table's entry k (null for a null
  // reference): each entry is interned once, on its first use.
  const wchar_t* internTableEntry(const StringTable& table, ptrdiff_t k);
  // Before the table goes away.
  void forgetTableEntries() {
    internedTable_ = nullptr;
    internedEntries_.clear();
  }
  size_t internedCount() const { return internedStrings.size(); }

  // Songs by location (exact identity).
  Song* findSong(const wchar_t* folder, const wchar_t* fileName) const;
  Song* findSong(const std::wstring& folder, const std::wstring& fileName) const {
    return findSong(folder.c_str(), fileName.c_str());
  }
  // Split at the later of the last '/' and the last '\'; no separator: null.
  Song* findSongByPath(const std::wstring& path) const;
  int getSongIndex(const Song* song) const;
  int artistIndex(const Artist* artist) const;
  int albumIndex(const Album* album) const;

  // Only while loading; otherwise they throw "Too late to deserialize ...".
  // An index outside the list gives null ("Bad song index" for songs unless
  // lenient).
  Artist* artistFromIndex(int index) const;
  Album* albumFromIndex(int index) const;
  Genre* genreFromIndex(int index) const;
  Song* songFromIndex(int index, bool lenient) const;

  // Artists with that service id and, of the others, matching sub-artists.
  bool findArtistsById(int serviceId, std::vector<Artist*>& out) const;

  // Moves a song within the song list to its new location; null parts stay.
  bool setSongLocation(Song* song, const wchar_t* folder, const wchar_t* fileName);
  bool setSongFullLocation(Song* song, const std::wstring& path);

  // The song list changes only through the operations below (and removal):
  // they keep a hashed location index beside it. Code that fills `songs`
  // directly (the cache reader) calls rebuildSongIndex afterwards; until
  // then look-ups fall back to binary search.
  //
  // Takes ownership of a new song and puts it at its place in location order
  // (binary insertion, no re-sort).
  void insertSong(Song* song);
  // Takes ownership of new songs and merges them into location order.
  void addSongs(const std::vector<Song*>& newSongs);
  // Visibility of one song just added: hidden unless the view filter
  // matches; a visible song makes its genre, album and view-mode artists
  // visible, telling the listener of each one that becomes visible.
  void showSong(Song* song, int ctx);
  void rebuildSongIndex();

  bool removeSong(Song* song, int ctx);
  bool removeAlbum(Album* album, int ctx);
  bool removeArtist(Artist* artist, int ctx);
  bool removeGenre(Genre* genre, int ctx);
  bool removePlaylist(UserPlaylist* playlist, int ctx);
  bool removePlaylists(bool fileBacked, int ctx);

  void checkProcessed();
  // Failed songs that are not hidden, in display order.
  void failedSongs(std::vector<Song*>& out, bool onlyUnanalysed) const;
  void applyViewFilter();
  void notifyProcessing(Song* song, int event, int ctx);
  Client* getClient() const;

  // Average of the analysed songs normalised by the library's statistics;
  // null with fewer than minCount analysed songs or no information.
  std::unique_ptr<Profile> makeAverageProfile(const std::vector<Song*>& songs, int minCount) const;
  std::unique_ptr<Profile> normaliseProfile(const double* values, int sampleCount) const;

  // Display order: artist, album, title, folder (sort names, loose).
  static bool lessForDisplay(const Song* a, const Song* b);

  // ---- Cache file (EngineCache*.cpp) -------------------------------------
  static constexpr int kCacheVersion = 36;
  // The library saved in a cache file; null when the file cannot be opened
  // or read. Seeds the random source.
  static std::unique_ptr<Engine> load(const std::wstring& path, bool isArchive, bool isDevice,
                                      EngineListener* listener, int ctx);
  // A version byte, then the body; path may be null. Never throws.
  static std::unique_ptr<Engine> read(DataInput& in, const std::wstring* path, bool isArchive,
                                      bool isDevice, EngineListener* listener, int ctx);
  // The sections of that version and the fix-ups that follow; throws.
  void readBody(DataInput& in, int version, bool isArchive, int ctx);
  // Versions 32 to 36; false when refused or when an exception ended it.
  bool write(DataOutput& out, int version);
  void writeBody(DataOutput& out, int version);
  bool writeToFile(const std::wstring& path);
  // The safe save to the cache path (SafeReplace: a new file put in its place).
  bool flush(bool force, int ctx);
  bool cacheChangedOnDisk();
  // "archive.q5lib" beside the cache file, tried once.
  void openArchive(int ctx);
  void closeArchive();

  // ---- Statistics (LibraryStatistics.cpp) ----------------------------------
  void computeStatistics();
  // The count items nearest by the distance (negative answers dropped),
  // nearest first, appended to out.
  void nearestArtists(std::vector<Artist*>& out, GenreFilter* filter, int count,
                      ProfileProviderDistance& distance) const;
  void nearestAlbums(std::vector<Album*>& out, GenreFilter* filter, int count,
                     ProfileProviderDistance& distance) const;
  // The same by squared profile difference; internal items skipped.
  void nearestArtistsToProfile(std::vector<Artist*>& out, GenreFilter* filter,
                               const Profile& profile, int count) const;
  void nearestAlbumsToProfile(std::vector<Album*>& out, GenreFilter* filter,
                              const Profile& profile, int count) const;
  void estimateCoreGenres();

  // ---- Adding files, refresh, playlist files (EngineScan.cpp, EngineRefresh.cpp)
  // A folder (walked recursively), an audio file or an ".m3u" playlist file.
  // seen receives every song added or already present. With an added
  // vector the new songs go there and the caller hands them to addSongs;
  // without one they join the song list at the end.
  bool addPath(const std::wstring& path, std::vector<Song*>* seen, std::vector<Song*>* added,
               SongFilter* filter, FileDescription* description, int ctx);
  // addPath for a path whose status (links followed) the caller just took.
  bool addExaminedPath(const std::wstring& path, const struct stat& status,
                       std::vector<Song*>* seen, int ctx);
  bool addDirectory(const std::wstring& folder, std::vector<Song*>* seen,
                    std::vector<Song*>* added, SongFilter* filter, int ctx);
  // True when anything was added.
  bool scanDirectory(const std::wstring& folder, std::vector<Song*>* seen,
                     std::vector<Song*>* added, SongFilter* filter, int ctx);
  // True when a new song was made.
  bool addSong(const std::wstring& folder, const std::wstring& fileName,
               const std::wstring& fullPath, std::vector<Song*>* seen, std::vector<Song*>* added,
               SongFilter* filter, FileDescription* description, int ctx);
  // Additions between beginAdding and the matching finishAdding form one
  // run (addPath and scanDirectory open one of their own when none is
  // open): each folder, known by device and inode, is walked once; new songs
  // that went to no caller's added vector join the song list together when
  // the outermost run finishes; then the songs not met whose files are gone
  // from the folders the run walked leave the library.
  void beginAdding();
  void finishAdding(int ctx);
  // One run of additions while it lives.
  class AddingScope {
   public:
    AddingScope(Engine& library, int ctx) : library_(library), ctx_(ctx) {
      library_.beginAdding();
    }
    ~AddingScope() { library_.finishAdding(ctx_); }
    AddingScope(const AddingScope&) = delete;
    AddingScope& operator=(const AddingScope&) = delete;

   private:
    Engine& library_;
    int ctx_;
  };
  UserPlaylist* addPlaylistFile(const std::wstring& path, bool create, int ctx);
  bool importPlaylistFile(UserPlaylist* playlist);
  // toRemove null: a vanished song is removed at once.
  bool refreshSong(Song* song, std::vector<Song*>* toRemove, bool force, int ctx);
  bool refresh(bool force, int ctx);

  // ---- Song tags (SongTags.cpp; the work is done by the tag layer) ----------
  // Fills the song from its file's tags; reader null: one is opened and
  // closed here. True when the grouping changed or analysis data was taken.
  static bool readSongTags(Engine* library, const std::wstring& path, Song* song,
                           TagDecoder* reader, int ctx, bool tagsOnly);
  // Writes the song's acoustic data into its file's tags.
  bool archiveSong(Song* song);
  int archiveSongs(int mode, int ctx);
  void refreshLyrics();
  // Lyrics flag, lyric index and custom field 7 after a reader's lyrics.
  void setSongLyricsFromTags(Song* song, const std::wstring& lyrics);

  // ---- Names, filters by name and similar songs (EngineNames.cpp) ----------
  // The proposed name trimmed (empty: the default name), kept when the item
  // already has it, else the first of name, "name 2", "name 3", ... that is
  // not the reserved name and no other song filter (playlist) has.
  void uniqueFilterName(std::wstring& out, SongFilter* filter, const std::wstring& proposed,
                        const std::wstring& defaultName, const std::wstring& reserved) const;
  void uniquePlaylistName(std::wstring& out, UserPlaylist* playlist, const std::wstring& proposed,
                          const std::wstring& defaultName, const std::wstring& reserved) const;
  // "?expression", else a song filter of that exact name, else a genre of
  // that name (without case); null when none.
  std::unique_ptr<EngineFilter> filterForName(const std::wstring& name);
  // Names of the other song filters the filter may link to without a cycle,
  // in library order, appended to out.
  void linkableFilterNames(SongFilter* filter, std::vector<std::wstring>& out);
  // The first song filter with exactly that name, or null.
  SongFilter* findSongFilter(const std::wstring& name) const;
  // The user playlist whose file path equals the path without case, or null.
  UserPlaylist* findPlaylistByPath(const std::wstring& path) const;
  // One nearest song per analysed seed through the mixing engine, each
  // passing the filter, none a seed, no song twice and no artist twice
  // within the window; out receives them in order.
  void mixSimilarSongs(std::vector<Song*>& out, const std::vector<Song*>& seeds, int weight,
                       bool noAverageProfile, SongFilter* filter, int artistAmount, int artistUnit,
                       bool useAngle, int ctx);

 private:
  struct InternHash {
    using is_transparent = void;
    size_t operator()(std::wstring_view s) const { return std::hash<std::wstring_view>{}(s); }
  };
  using LocationKey = SongLocationIndex::Key;
  static LocationKey keyOf(const Song* song);
  bool songIndexValid() const { return indexedSongs_ == songs.size(); }
  void indexSong(Song* song);
  void unindexSong(size_t position);
  size_t songLowerBound(const wchar_t* folder, const wchar_t* fileName) const;
  size_t findSongPosition(const Song* song) const;
  size_t artistLowerBound(const Artist* probe) const;
  void makeVisible(Song* song, bool notify, int ctx);
  // A filter with conditions that matches the song.
  bool acceptedByProcessingFilter(SongFilter* filter, Song* song);
  // addSong with the file's status when the caller already took it.
  bool addSongWithStatus(const std::wstring& folder, const std::wstring& fileName,
                         const std::wstring& fullPath, const struct stat* status,
                         std::vector<Song*>* seen, std::vector<Song*>* added, SongFilter* filter,
                         FileDescription* description, int ctx);
  // A known song met again: false when its file is no longer a regular file
  // (reported); a file whose size or time changed is read again as new.
  bool addPathWithStatus(const std::wstring& path, const struct stat* status,
                         std::vector<Song*>* seen, std::vector<Song*>* added, SongFilter* filter,
                         FileDescription* description, int ctx);
  bool checkKnownSong(Song* song, const std::wstring& fullPath, const struct stat* status, int ctx);
  void renewSong(Song* song, const struct stat& record, const std::wstring& fullPath, int ctx);
  struct AddRun;
  struct AddRunDeleter {
    void operator()(AddRun* run) const;
  };
  void dropVanishedSongs(const AddRun& run, int ctx);

 public:
  std::unordered_map<std::wstring, int, InternHash, std::equal_to<>> internedStrings;
  std::vector<std::unique_ptr<Artist>> artists;
  std::vector<std::unique_ptr<Album>> albums;
  // Owned: deleted with the library through the filter layer's operations.
  std::vector<UserPlaylist*> playlists;
  std::vector<SongFilter*> songFilters;
  std::vector<std::unique_ptr<Genre>> genres;
  std::vector<std::unique_ptr<Song>> songs;
  std::vector<std::unique_ptr<LibraryFolderEntry>> folders;
  bool folderFlagA = true;
  bool folderFlagB = true;
  // Artists made from service replies; not part of the library's artists.
  std::vector<std::unique_ptr<Artist>> serviceArtists;
  int cacheFileTime = 0;
  bool cacheChanged = false;
  SongFilter* viewFilter = nullptr;
  std::array<double, kValueCount> deviation{};
  std::array<double, kValueCount> mean{};
  bool loading = false;
  bool isDevice = false;
  LyricIndexPtr lyricIndex;
  int modificationTime = 0;
  int updateTime = 0;
  int serviceDataVersion = 0;
  bool albumsByFolder = true;
  DeviceThunk* device = nullptr;  // not owned
  bool isArchive = false;
  int exactNames = 0;
  bool archiveMayOpen = true;
  std::unique_ptr<Engine> archive;
  int nextGenreId = 0;
  EngineListener* listener = nullptr;
  std::wstring cachePath;  // empty: none
  bool dirty = false;
  // Sticky: some song still needs work from the processing pass.
  bool processingPending = false;

 private:
  // Exact location -> the first song of the list at that location. Valid
  // while it covers as many songs as the list holds.
  SongLocationIndex songIndex_;
  size_t indexedSongs_ = 0;
  // internTableEntry's entries of the table being read.
  const StringTable* internedTable_ = nullptr;
  std::vector<const wchar_t*> internedEntries_;
  std::unique_ptr<AddRun, AddRunDeleter> addRun_;
};

// The processing filter of the listener's client, or null.
SongFilter* getClientProcessingFilter(EngineListener* listener);
// b is a's linked filter, or that filter's linked filter, and so on.
bool isLinkedTo(SongFilter* a, SongFilter* b);
// Seconds since 1970.
int currentTime();
bool isDirectory(const std::wstring& path);

}  // namespace Corvanta
