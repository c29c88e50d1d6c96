#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace Corvanta {

class Album;
class Artist;
class Engine;
class Genre;
class Song;
class SongFilter;

// Accepts or rejects songs, albums, artists and genres by a set of allowed
// genres. The base of every candidate filter.
class GenreFilter {
 public:
  GenreFilter() = default;
  virtual ~GenreFilter() = default;
  GenreFilter(const GenreFilter&) = delete;
  GenreFilter& operator=(const GenreFilter&) = delete;

  virtual bool acceptAlbum(Album* album);
  virtual bool acceptArtist(Artist* artist);
  virtual bool acceptSong(Song* song);
  virtual bool acceptGenre(Genre* genre);
  // Copies the list and rebuilds the table; an empty list lets every genre pass.
  virtual void setGenres(const std::vector<Genre*>& genres);

  int32_t tableSize = 0;
  // table[id] is 1 for an allowed genre id; null: every genre passes.
  std::unique_ptr<uint8_t[]> table;
  // Reject hidden songs and internal albums and artists.
  bool skipHidden = true;
  std::vector<Genre*> genres;
};

// The library's combined filter: one genre or a genre set, a song filter and
// a further filter, all optional. Hidden songs pass unless a condition
// rejects them.
class EngineFilter : public GenreFilter {
 public:
  EngineFilter(Engine* engine, SongFilter* songFilter);
  EngineFilter(Engine* engine, SongFilter* songFilter, Genre* genre);
  EngineFilter(Engine* engine, SongFilter* songFilter, GenreFilter* further);

  bool acceptAlbum(Album* album) override;
  bool acceptArtist(Artist* artist) override;
  bool acceptSong(Song* song) override;
  bool acceptGenre(Genre* genre) override;
  void setGenres(const std::vector<Genre*>& genres) override;

  Engine* engine = nullptr;
  SongFilter* songFilter = nullptr;  // not owned
  Genre* genre = nullptr;
  bool useGenreSet = false;
  GenreFilter* further = nullptr;  // not owned
};

}  // namespace Corvanta
