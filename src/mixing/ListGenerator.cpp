#include "mixing/ListGenerator.h"

#include <algorithm>

#include "base/DataInput.h"
#include "base/DataOutput.h"
#include "base/Exception.h"
#include "base/TextUtils.h"
#include "library/Album.h"
#include "library/Artist.h"
#include "library/Engine.h"
#include "library/Genre.h"
#include "library/GenreFilter.h"
#include "library/IString.h"
#include "library/Song.h"
#include "library/SongDistance.h"

namespace Corvanta {

namespace {

const IString& hostText(int id) {
  static const IString oneAlbum(kOneAlbumText), albums(kAlbumsText), oneArtist(kOneArtistText),
      artists(kArtistsText), artistsMultiple(kArtistsMultipleText), mixedName(kMixedListNameText),
      refused(kRefusedSuffixText);
  switch (id) {
    case kOneAlbumText:
      return oneAlbum;
    case kAlbumsText:
      return albums;
    case kOneArtistText:
      return oneArtist;
    case kArtistsText:
      return artists;
    case kArtistsMultipleText:
      return artistsMultiple;
    case kMixedListNameText:
      return mixedName;
    default:
      return refused;
  }
}

constexpr size_t kMaxSuffixLength = 255;

std::wstring formatOne(int id, const std::wstring& argument) {
  std::wstring out;
  formatIString(out, hostText(id), argument);
  return out;
}

// The refused-songs suffix, cut to 255 characters.
std::wstring refusedSuffix(int accepted, int total) {
  std::wstring suffix = formatHostText(hostText(kRefusedSuffixText).getText(),
                                       {formatThousands(accepted), formatThousands(total)});
  if (suffix.size() > kMaxSuffixLength) suffix.resize(kMaxSuffixLength);
  return suffix;
}

template <class T>
void eraseAll(std::vector<T*>& list, const T* item) {
  list.erase(std::remove(list.begin(), list.end(), item), list.end());
}

void writeIndexes(DataOutput& out, const std::vector<Song*>& songs, const Engine* library) {
  out.writeInt(static_cast<int>(songs.size()));
  for (const Song* song : songs) out.writeInt(library ? library->getSongIndex(song) : -1);
}

// int count, then count indexes; a value is kept only when it is not
// negative and nothing failed so far. A count beyond what the input can
// still deliver fails the stream before anything is allocated.
void readIndexes(DataInput& in, std::vector<int32_t>& out, bool* error) {
  int count = in.readInt(error);
  if (*error || count <= 0) return;
  if (static_cast<uint64_t>(count) > in.remainingBytes() / 4) {
    in.fail("BySongs list longer than its record");
    *error = true;
    return;
  }
  out.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    int value = in.readInt(error);
    if (!*error && value >= 0) out.push_back(value);
  }
}

void resolveList(Engine* library, const std::vector<int32_t>& indexes, std::vector<Song*>& out) {
  out.clear();
  for (int32_t index : indexes)
    if (Song* song = library->songFromIndex(index, true)) out.push_back(song);
}

}  // namespace

// ---- ByAlbum ----------------------------------------------------------------

void ByAlbum::getSongs(ListFilter& filter, std::vector<Song*>& out) {
  out.clear();
  someRefused = false;
  acceptedCount = 0;
  totalCount = 0;
  for (Album* album : albums) {
    if (!album) continue;
    for (Song* song : album->songs) {
      ++totalCount;
      if (filter.acceptSong(song)) {
        out.push_back(song);
        ++acceptedCount;
      } else {
        someRefused = true;
      }
    }
  }
}

std::wstring ByAlbum::describe() const {
  std::wstring text = albums.size() == 1 && albums[0] ? formatOne(kOneAlbumText, albums[0]->name)
                                                      : hostText(kAlbumsText).getText();
  if (someRefused) text += refusedSuffix(acceptedCount, totalCount);
  return text;
}

void ByAlbum::albumRemoved(Album* album) { eraseAll(albums, album); }

std::unique_ptr<ListGenerator> ByAlbum::clone() const { return std::make_unique<ByAlbum>(albums); }

// ---- ByArtist ---------------------------------------------------------------

void ByArtist::getSongs(ListFilter& filter, std::vector<Song*>& out) {
  out.clear();
  totalCount = 0;
  for (Artist* artist : activeArtists) {
    if (!artist) continue;
    int count = 0;
    artist->collectSongs(out, &count, filter.songFilter());
    totalCount += count;
  }
  if (artistViewMode == kRoleAny && activeArtists.size() > 1 && out.size() > 1) {
    std::sort(out.begin(), out.end(), [](const Song* a, const Song* b) {
      int c = looseCompare(a->getSortTitle(), b->getSortTitle());
      return c != 0 ? c < 0 : std::less<const Song*>()(a, b);
    });
    out.erase(std::unique(out.begin(), out.end()), out.end());
  }
  acceptedCount = static_cast<int32_t>(out.size());
  someRefused = acceptedCount < totalCount;
}

std::wstring ByArtist::describe() const {
  std::wstring text;
  if (activeArtists.size() == 1 && activeArtists[0])
    text = formatOne(kOneArtistText, activeArtists[0]->name);
  else
    text = hostText(multipleText ? kArtistsMultipleText : kArtistsText).getText();
  if (someRefused) text += refusedSuffix(acceptedCount, totalCount);
  return text;
}

void ByArtist::artistRemoved(Artist* artist) {
  eraseAll(artists, artist);
  eraseAll(activeArtists, artist);
}

std::unique_ptr<ListGenerator> ByArtist::clone() const {
  return std::make_unique<ByArtist>(artists, activeArtists, multipleText);
}

void ByArtist::collectAlbums(ListFilter& filter, std::vector<Album*>& out) const {
  for (Artist* artist : activeArtists) {
    if (!artist) continue;
    for (Album* album : artist->albums) {
      if (!filter.acceptAlbum(album)) continue;
      if (artistViewMode != kRoleAny && !album->hasArtistInRole(artist, artistViewMode)) continue;
      auto at = std::lower_bound(out.begin(), out.end(), album, std::less<Album*>());
      if (at == out.end() || *at != album) out.insert(at, album);
    }
  }
}

// ---- Playlist ---------------------------------------------------------------

void Playlist::getSongs(ListFilter&, std::vector<Song*>& out) { out = songs; }

void Playlist::songRemoved(Song* song) { eraseAll(songs, song); }

std::unique_ptr<ListGenerator> Playlist::clone() const {
  auto copy = std::make_unique<Playlist>(songs, name);
  copy->listFlag = listFlag;
  copy->secondFlag = secondFlag;
  return copy;
}

void Playlist::resolve(Engine*) {}

// ---- BySongs ----------------------------------------------------------------

BySongs::BySongs(const std::vector<MusicData*>& seeds, const std::vector<Song*>& songs,
                 std::wstring referenceName, int32_t style)
    : referenceName(std::move(referenceName)), seeds(seeds), style(style) {
  name = hostText(kMixedListNameText).getText();
  this->songs = songs;
}

void BySongs::songRemoved(Song* song) {
  eraseAll(songs, song);
  seeds.erase(std::remove(seeds.begin(), seeds.end(), static_cast<MusicData*>(song)), seeds.end());
  eraseAll(extraSeeds, song);
  eraseAll(avoided, song);
  eraseAll(excluded, song);
}

bool BySongs::genreRemoved(Genre* genre) {
  auto it = std::find(genreNames.begin(), genreNames.end(), genre->name);
  if (it == genreNames.end()) return false;
  genreNames.erase(it);
  return true;
}

std::unique_ptr<ListGenerator> BySongs::clone() const {
  auto copy = std::make_unique<BySongs>();
  copy->seeds = seeds;
  copy->songs = songs;
  copy->referenceName = referenceName;
  copy->style = style;
  copy->genreNames = genreNames;
  copy->listFlag = listFlag;
  copy->name = name;
  copy->extraSeeds = extraSeeds;
  copy->avoided = avoided;
  copy->excluded = excluded;
  return copy;
}

void BySongs::resolve(Engine* library) {
  if (!pending || !library) return;
  resolveList(library, pending->songs, songs);
  std::vector<Song*> seedSongs;
  resolveList(library, pending->seeds, seedSongs);
  seeds.assign(seedSongs.begin(), seedSongs.end());
  resolveList(library, pending->extraSeeds, extraSeeds);
  resolveList(library, pending->avoided, avoided);
  resolveList(library, pending->excluded, excluded);
  pending.reset();
}

void BySongs::renameReference(const std::wstring& oldName, const std::wstring& newName) {
  if (referenceName == oldName) referenceName = newName;
}

bool BySongs::dropReference(const std::wstring& dropped) {
  if (referenceName != dropped) return false;
  referenceName.clear();
  return true;
}

void BySongs::write(DataOutput& out, const Engine* library) const {
  out.writeByte(kRecordVersion);
  out.writeInt(static_cast<int>(genreNames.size()));
  for (const std::wstring& genre : genreNames) writeNullableUTF(out, genre.c_str());
  writeNullableUTF(out, referenceName.c_str());
  writeNullableUTF(out, name.c_str());
  writeIndexes(out, songs, library);
  out.writeInt(style);
  uint8_t present = (seeds.empty() ? 0 : 1) | (extraSeeds.empty() ? 0 : 2) |
                    (avoided.empty() ? 0 : 4) | (excluded.empty() ? 0 : 8);
  out.writeByte(present);
  if (present & 1) writeIndexes(out, seedSongsOfList(seeds), library);
  if (present & 2) writeIndexes(out, extraSeeds, library);
  if (present & 4) writeIndexes(out, avoided, library);
  if (present & 8) writeIndexes(out, excluded, library);
}

std::vector<Song*> BySongs::seedSongsOfList(const std::vector<MusicData*>& list) {
  std::vector<Song*> out;
  for (MusicData* seed : list)
    if (seed && seed->getDataSource() == MusicData::kLibrarySource)
      out.push_back(static_cast<Song*>(seed));
  return out;
}

void BySongs::read(DataInput& in, bool* error) {
  int version = in.readByte(error);
  if (*error) return;
  if (version < 1 || version > 3) throw Exception("Unsupported BySongs version");
  if (version == 3) {
    int count = in.readInt(error);
    if (!*error && count > 0) {
      if (static_cast<uint64_t>(count) > in.remainingBytes() / 2) {
        in.fail("BySongs genre list longer than its record");
        *error = true;
        return;
      }
      for (int i = 0; i < count && !*error; ++i)
        if (auto genre = readNullableUTF(in, error)) genreNames.push_back(std::move(*genre));
    }
  }
  if (version >= 2)
    if (auto text = readNullableUTF(in, error)) referenceName = std::move(*text);
  if (auto text = readNullableUTF(in, error)) name = std::move(*text);
  pending = std::make_unique<PendingIndexes>();
  readIndexes(in, pending->songs, error);
  style = in.readInt(error);
  int present = in.readByte(error);
  if (*error) return;
  if (present & 1) readIndexes(in, pending->seeds, error);
  if (present & 2) readIndexes(in, pending->extraSeeds, error);
  if (present & 4) readIndexes(in, pending->avoided, error);
  if (present & 8) readIndexes(in, pending->excluded, error);
}

std::unique_ptr<BySongs> readBySongs(DataInput& in, bool* error) {
  auto generator = std::make_unique<BySongs>();
  generator->read(in, error);
  return generator;
}

void BySongs::avoidSong(Song* song) {
  eraseAll(extraSeeds, song);
  avoided.push_back(song);
}

void BySongs::excludeSong(Song* song) {
  eraseAll(extraSeeds, song);
  excluded.push_back(song);
}

void BySongs::setGenreNames(const std::vector<Genre*>& genres) {
  for (const Genre* genre : genres)
    if (genre) genreNames.push_back(genre->name);
}

bool BySongs::hasGenreName(const Genre* genre) const {
  return genre && std::find(genreNames.begin(), genreNames.end(), genre->name) != genreNames.end();
}

bool BySongs::applyGenreNames(Engine* library, GenreFilter& filter) const {
  std::vector<Genre*> found;
  for (const std::wstring& genreName : genreNames) {
    Genre* genre = library->findGenre(genreName);
    if (!genre) continue;
    auto at = std::lower_bound(found.begin(), found.end(), genre, std::less<Genre*>());
    if (at == found.end() || *at != genre) found.insert(at, genre);
  }
  if (found.empty()) return false;
  filter.setGenres(found);
  return true;
}

namespace {

template <class D>
void fillLists(const BySongs& generator, D& distance, Song* onlySeed) {
  if (onlySeed) {
    distance.seeds.push_back(onlySeed);
  } else {
    for (Song* seed : BySongs::seedSongsOfList(generator.seeds)) distance.seeds.push_back(seed);
  }
  for (Song* extra : generator.extraSeeds) distance.seeds.push_back(extra);
  for (Song* song : generator.avoided) distance.avoid.push_back(song);
  for (Song* song : generator.excluded) distance.excluded.insert(song);
}

}  // namespace

void BySongs::fillMultiDistance(MultiSongDistance& distance) const {
  fillLists(*this, distance, nullptr);
}
void BySongs::fillSeedDistance(MultiSongDistance& distance, Song* seed) const {
  fillLists(*this, distance, seed);
}
void BySongs::fillMultiDistance(MultiSongDistanceWithProfile& distance) const {
  fillLists(*this, distance, nullptr);
}
void BySongs::fillSeedDistance(MultiSongDistanceWithProfile& distance, Song* seed) const {
  fillLists(*this, distance, seed);
}

}  // namespace Corvanta
