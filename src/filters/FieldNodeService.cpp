/*
 * Reads the genre, year, reach and catalogue values kept on a song, its genre and its artists.
 * Small stored codes are turned into usable numbers on the way: year bytes through yearOfByte,
 * reach values by division to a fraction. Fields about the artist go through specificArtist,
 * except the sub-artist count, which uses the song's plain artist link.
 */
#include "filters/FieldNode.h"
#include "filters/OperatorNodes.h"
#include "library/Artist.h"
#include "library/Genre.h"
#include "library/Song.h"

namespace Corvanta {

namespace {

// Maps 0 to 255 onto 0.0 to 1.0: a stored 51 answers 0.2. Being a double, it also keeps the
// divisions below from being cut to whole numbers.
constexpr double kByteScale = 255.0;

const Artist* specificArtist(const Song& song) { return specificArtistOf(&song); }

}  // namespace

// 99 gives 1999 and 120 gives 2020. The 0 for an unset year is an ordinary number to a filter, so
// a test for years below 2000 also accepts it.
int yearOfByte(uint8_t b) { return b >= 1 && b <= 254 ? 1900 + b : 0; }

// ---- Service and reach fields ---------------------------------------------------

std::string TRVGenreExpression::read(const Song& song) { return formatCoreGenres(song.coreGenres); }

std::string GenreTRVGenreExpression::read(const Song& song) {
  return song.genre ? formatCoreGenres(song.genre->coreGenres) : std::string();
}

std::string ArtistTRVGenreExpression::read(const Song& song) {
  const Artist* artist = specificArtist(song);
  return artist ? formatCoreGenres(artist->coreGenres) : std::string();
}

double ArtistBeginExpression::read(const Song& song) {
  const Artist* artist = specificArtist(song);
  return artist ? yearOfByte(artist->beginYear) : 0.0;
}

double ArtistEndExpression::read(const Song& song) {
  const Artist* artist = specificArtist(song);
  return artist ? yearOfByte(artist->endYear) : 0.0;
}

double ArtistReachExpression::read(const Song& song) {
  const Artist* artist = specificArtist(song);
  return artist ? artist->reach / kByteScale : 0.0;
}

double SongBeginExpression::read(const Song& song) { return yearOfByte(song.beginYear); }
double ReachExpression::read(const Song& song) { return song.reach / kByteScale; }

double RelativeReachExpression::read(const Song& song) { return song.relativeReach / kByteScale; }

// ---- Catalogue fields ---------------------------------------------------------

double CoreGenreExpression::read(const Song& song) { return song.coreGenres; }

// Answers the stored number itself, whereas GenreTRVGenreExpression formats the same member as
// text.
double GenreCoreGenreExpression::read(const Song& song) {
  return song.genre ? song.genre->coreGenres : 0.0;
}

double ArtistCoreGenreExpression::read(const Song& song) {
  const Artist* artist = specificArtist(song);
  return artist ? artist->coreGenres : 0.0;
}

double ArtistCatalogExpression::read(const Song& song) {
  const Artist* artist = specificArtist(song);
  return artist ? artist->catalog : 0.0;
}

double ArtistSubArtistsExpression::read(const Song& song) {
  // Counts on song.artist, so the result can belong to another artist than the one the
  // neighbouring artist fields describe.
  return song.artist ? static_cast<double>(song.artist->subArtists.size()) : 0.0;
}

double LocalReachExpression::read(const Song& song) { return song.localReach / kByteScale; }

double TextIDExpression::read(const Song& song) {
  return static_cast<double>(song.getCustomField(Song::kTextIdField));
}

double SpecificArtistExpression::read(const Song& song) {
  return static_cast<double>(song.getCustomField(Song::kSpecificArtistField));
}

}  // namespace Corvanta
