/*
 * Decides whether songs, albums, artists and genres pass a set of allowed genres, kept as a byte
 * table indexed by genre id. setGenres builds the table and the other tests look ids up through
 * acceptGenre, which is virtual, so the base class's song, album and artist tests follow a derived
 * filter's genre rule. EngineFilter adds a single genre, a song filter and a further filter, and
 * passes an album or artist only when at least one song passes them all.
 */
#include "library/GenreFilter.h"

#include <algorithm>

#include "library/Album.h"
#include "library/Artist.h"
#include "library/FilterServices.h"
#include "library/Genre.h"
#include "library/Song.h"

namespace Corvanta {

bool GenreFilter::acceptSong(Song* song) {
  if (skipHidden && (song->flags & Song::kHidden)) return false;
  if (!table) return true;
  // Once a table exists, a song without a genre is rejected.
  return song->genre && acceptGenre(song->genre);
}

bool GenreFilter::acceptGenre(Genre* genre) {
  if (!genre || !table || genre->id < 0 || genre->id >= tableSize) return false;
  return table[genre->id] != 0;
}

bool GenreFilter::acceptAlbum(Album* album) {
  if (skipHidden && (album->flags & Album::kInternal)) return false;
  if (!table) return true;
  return std::any_of(album->songs.begin(), album->songs.end(),
                     [this](Song* s) { return s->genre && acceptGenre(s->genre); });
}

bool GenreFilter::acceptArtist(Artist* artist) {
  if (skipHidden && (artist->flags & Artist::kInternal)) return false;
  if (!table) return true;
  return std::any_of(artist->genres.begin(), artist->genres.end(),
                     [this](Genre* g) { return acceptGenre(g); });
}

void GenreFilter::setGenres(const std::vector<Genre*>& list) {
  genres = list;
  table.reset();
  tableSize = 0;
  int32_t highest = -1;
  for (const Genre* genre : genres) {
    if (genre && genre->id > highest) highest = genre->id;
  }
  if (highest < 0) return;
  // Ids 2 and 5 give a table of 6 bytes. make_unique zeroes it, so ids 0, 1, 3 and 4 stay
  // rejected. The table knows ids, not genres: call setGenres again if genres are renumbered.
  tableSize = highest + 1;
  table = std::make_unique<uint8_t[]>(static_cast<size_t>(tableSize));
  for (const Genre* genre : genres) {
    if (genre && genre->id >= 0) table[genre->id] = 1;
  }
}

EngineFilter::EngineFilter(Engine* engine, SongFilter* songFilter)
    : engine(engine), songFilter(songFilter) {
  skipHidden = false;
}

EngineFilter::EngineFilter(Engine* engine, SongFilter* songFilter, Genre* genre)
    : engine(engine), songFilter(songFilter), genre(genre) {
  skipHidden = false;
}

EngineFilter::EngineFilter(Engine* engine, SongFilter* songFilter, GenreFilter* further)
    : engine(engine), songFilter(songFilter), further(further) {
  skipHidden = false;
}

bool EngineFilter::acceptSong(Song* song) {
  // A single genre takes precedence; the genre set is then not consulted at all.
  if (genre) {
    if (song->genre != genre) return false;
  } else if (useGenreSet && !GenreFilter::acceptSong(song)) {
    return false;
  }
  if (songFilter && !songFilterMatches(songFilter, engine, song)) return false;
  // The further filter applies its own skipHidden, so a hidden song can still be rejected here.
  if (further) return further->acceptSong(song);
  return true;
}

bool EngineFilter::acceptGenre(Genre* g) {
  if (genre) return g == genre;
  return !useGenreSet || GenreFilter::acceptGenre(g);
}

void EngineFilter::setGenres(const std::vector<Genre*>& list) {
  useGenreSet = true;
  GenreFilter::setGenres(list);
}

bool EngineFilter::acceptAlbum(Album* album) {
  // A cheap genre test that can only reject early; the songs below decide. An album without songs
  // never passes.
  if (!genre && useGenreSet && !GenreFilter::acceptAlbum(album)) return false;
  return std::any_of(album->songs.begin(), album->songs.end(),
                     [this](Song* s) { return acceptSong(s); });
}

bool EngineFilter::acceptArtist(Artist* artist) {
  if (!genre && useGenreSet && !GenreFilter::acceptArtist(artist)) return false;
  int role = artistViewMode;
  for (const Album* album : artist->albums) {
    for (Song* song : album->songs) {
      // Being on the album is not enough: the passing song must itself have the artist in the role
      // of the current view mode.
      if (song->hasArtistInRole(artist, role) && acceptSong(song)) return true;
    }
  }
  return false;
}

}  // namespace Corvanta
