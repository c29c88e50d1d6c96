#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Corvanta {

class Album;
class Artist;
class DataInput;
class DataOutput;
class Engine;
class Genre;
class GenreFilter;
class MultiSongDistance;
class MultiSongDistanceWithProfile;
class MusicData;
class Song;
class SongFilter;

// Host texts of the generators' descriptions and names.
constexpr int kOneAlbumText = 40132;
constexpr int kAlbumsText = 40133;
constexpr int kOneArtistText = 40134;
constexpr int kArtistsText = 40135;
constexpr int kArtistsMultipleText = 42082;
constexpr int kMixedListNameText = 40136;
constexpr int kRefusedSuffixText = 40490;

// What a generator's songs must pass.
class ListFilter {
 public:
  virtual ~ListFilter() = default;
  virtual bool acceptAlbum(Album* album) = 0;
  virtual bool acceptSong(Song* song) = 0;
  // The filter artist song collection applies, or null.
  virtual GenreFilter* songFilter() = 0;
};

class EmptyListFilter : public ListFilter {
 public:
  bool acceptAlbum(Album*) override { return true; }
  bool acceptSong(Song*) override { return true; }
  GenreFilter* songFilter() override { return nullptr; }
};

// Where the songs of a user playlist come from.
class ListGenerator {
 public:
  static constexpr int kByAlbum = 0;
  static constexpr int kByArtist = 1;
  static constexpr int kPlaylist = 2;
  static constexpr int kBySongs = 3;

  virtual ~ListGenerator() = default;
  virtual void getSongs(ListFilter& filter, std::vector<Song*>& out) = 0;
  virtual bool flag() const { return false; }
  virtual std::wstring describe() const = 0;
  virtual bool genreRemoved(Genre*) { return false; }
  virtual void artistRemoved(Artist*) {}
  virtual void albumRemoved(Album*) {}
  virtual void songRemoved(Song*) {}
  virtual std::unique_ptr<ListGenerator> clone() const = 0;
  virtual int32_t kind() const = 0;
};

// The songs of some albums.
class ByAlbum : public ListGenerator {
 public:
  explicit ByAlbum(std::vector<Album*> albums) : albums(std::move(albums)) {}
  void getSongs(ListFilter& filter, std::vector<Song*>& out) override;
  std::wstring describe() const override;
  void albumRemoved(Album* album) override;
  std::unique_ptr<ListGenerator> clone() const override;
  int32_t kind() const override { return kByAlbum; }

  std::vector<Album*> albums;  // not owned
  bool someRefused = false;
  int32_t acceptedCount = 0;
  int32_t totalCount = 0;
};

// The songs of some artists.
class ByArtist : public ListGenerator {
 public:
  ByArtist(std::vector<Artist*> artists, bool multipleText)
      : artists(artists), activeArtists(std::move(artists)), multipleText(multipleText) {}
  ByArtist(std::vector<Artist*> artists, std::vector<Artist*> activeArtists, bool multipleText)
      : artists(std::move(artists)),
        activeArtists(std::move(activeArtists)),
        multipleText(multipleText) {}
  void getSongs(ListFilter& filter, std::vector<Song*>& out) override;
  std::wstring describe() const override;
  void artistRemoved(Artist* artist) override;
  std::unique_ptr<ListGenerator> clone() const override;
  int32_t kind() const override { return kByArtist; }
  // The active artists' albums the filter accepts, once each, sorted by
  // identity.
  void collectAlbums(ListFilter& filter, std::vector<Album*>& out) const;

  std::vector<Artist*> artists;        // not owned
  std::vector<Artist*> activeArtists;  // not owned
  bool someRefused = false;
  bool multipleText = false;
  int32_t acceptedCount = 0;
  int32_t totalCount = 0;
};

// An explicit song list.
class Playlist : public ListGenerator {
 public:
  Playlist() = default;
  Playlist(std::vector<Song*> songs, std::wstring name)
      : name(std::move(name)), songs(std::move(songs)) {}
  void getSongs(ListFilter& filter, std::vector<Song*>& out) override;
  bool flag() const override { return listFlag; }
  std::wstring describe() const override { return name; }
  void songRemoved(Song* song) override;
  std::unique_ptr<ListGenerator> clone() const override;
  int32_t kind() const override { return kPlaylist; }

  // Stored indexes become songs after a cache load.
  virtual void resolve(Engine* library);
  virtual void renameReference(const std::wstring&, const std::wstring&) {}
  virtual bool dropReference(const std::wstring&) { return false; }

  std::wstring name;
  bool listFlag = false;
  bool secondFlag = false;
  std::vector<Song*> songs;  // not owned
};

// A mixed list that remembers the seeds and preferences it was made from.
class BySongs : public Playlist {
 public:
  static constexpr int kRecordVersion = 3;

  BySongs() = default;
  BySongs(const std::vector<MusicData*>& seeds, const std::vector<Song*>& songs,
          std::wstring referenceName, int32_t style);

  void songRemoved(Song* song) override;
  bool genreRemoved(Genre* genre) override;
  std::unique_ptr<ListGenerator> clone() const override;
  int32_t kind() const override { return kBySongs; }
  void resolve(Engine* library) override;
  void renameReference(const std::wstring& oldName, const std::wstring& newName) override;
  bool dropReference(const std::wstring& name) override;

  // Always version 3; songs as library song indexes; catalogue seeds are
  // left out.
  void write(DataOutput& out, const Engine* library) const;
  // Versions 1 to 3; another throws "Unsupported BySongs version". The
  // indexes wait for resolve.
  void read(DataInput& in, bool* error);

  void setSongs(const std::vector<Song*>& newSongs) { songs = newSongs; }
  void addSeed(MusicData* seed) { seeds.push_back(seed); }
  void addExtraSeed(Song* song) { extraSeeds.push_back(song); }
  void avoidSong(Song* song);
  void excludeSong(Song* song);
  void setGenreNames(const std::vector<Genre*>& genres);
  bool hasGenreName(const Genre* genre) const;
  // False (filter untouched) when no name names a genre of the library.
  bool applyGenreNames(Engine* library, GenreFilter& filter) const;
  void fillMultiDistance(MultiSongDistance& distance) const;
  void fillSeedDistance(MultiSongDistance& distance, Song* seed) const;
  void fillMultiDistance(MultiSongDistanceWithProfile& distance) const;
  void fillSeedDistance(MultiSongDistanceWithProfile& distance, Song* seed) const;
  // The library songs among the seeds, in order.
  static std::vector<Song*> seedSongsOfList(const std::vector<MusicData*>& list);

  std::wstring referenceName;
  std::vector<std::wstring> genreNames;
  std::vector<MusicData*> seeds;  // not owned
  std::vector<Song*> extraSeeds;  // not owned
  std::vector<Song*> avoided;     // not owned
  std::vector<Song*> excluded;    // not owned
  int32_t style = 0;

  // Song indexes read from a record, until resolve.
  struct PendingIndexes {
    std::vector<int32_t> songs, seeds, extraSeeds, avoided, excluded;
  };
  std::unique_ptr<PendingIndexes> pending;
};

// A new BySongs read from the record.
std::unique_ptr<BySongs> readBySongs(DataInput& in, bool* error);

}  // namespace Corvanta
