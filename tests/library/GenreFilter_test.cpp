/*
 * Checks the stored form of a genre and the two filters that decide which songs, genres, albums
 * and artists are shown. The fixture builds ten genres and one song each in genres 2, 5 and 9,
 * with an album and artist of its own, so the verdict on an album or artist can be traced to one
 * song. GenreFilter works from a table of allowed genres; EngineFilter combines one genre or a set
 * with a song filter or a further filter.
 */
#include "library/GenreFilter.h"

#include <gtest/gtest.h>

#include <vector>

#include "base/DataInput.h"
#include "base/DataOutput.h"
#include "library/Genre.h"
#include "support/LibraryDoubles.h"

namespace Corvanta {
namespace {

using Bytes = std::vector<unsigned char>;
using doubles::placeSong;

TEST(GenreRecord, GoldenBytesAndOldVersion) {
  Genre genre(4);
  genre.name = L"Jazz";
  genre.serviceTime = 0x01020304;
  genre.serviceId = 7;
  genre.coreGenres = 16;
  BufferDataOutput out;
  genre.write(out);
  // Numbers are big-endian: the time ends in 1, 2, 3, 4, then come the service id 7 and the core
  // genres 16. The name follows with a two-byte length of 4.
  const Bytes expected = {0, 0, 0, 0, 1,  2, 3, 4,   0,   0,   0,
                          7, 0, 0, 0, 16, 0, 4, 'J', 'a', 'z', 'z'};
  EXPECT_EQ(out.bytes(), expected);

  Genre back(9);
  BufferDataInput in("", out.bytes());
  bool error = false;
  back.read(in, 36, &error);
  EXPECT_FALSE(error);
  EXPECT_EQ(back.name, L"Jazz");
  EXPECT_EQ(back.serviceTime, 0x01020304);
  EXPECT_EQ(back.serviceId, 7);
  EXPECT_EQ(back.coreGenres, 16);
  EXPECT_EQ(back.id, 9) << "the id is not stored";

  // Version 24 holds the name alone, so the other fields keep their zero defaults.
  const Bytes old = {0, 3, 'P', 'o', 'p'};
  BufferDataInput oldIn("", old);
  Genre pop;
  pop.read(oldIn, 24, &error);
  EXPECT_FALSE(error);
  EXPECT_EQ(pop.name, L"Pop");
  EXPECT_EQ(pop.serviceTime, 0);
  EXPECT_EQ(pop.coreGenres, 0);

  // Read as version 24 these bytes would start with an empty name and succeed. Version 25 expects
  // the longer record and runs out of input.
  const Bytes truncated = {0, 0, 0, 0};
  BufferDataInput shortIn("", truncated);
  Genre broken;
  broken.read(shortIn, 25, &error);
  EXPECT_TRUE(error);
}

class GenreFilterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    doubles::installFakeFilterServices();
    artistViewMode = kRoleMain;
    // Created in number order before any song is placed, so that genre(k) is the genre named Gk.
    // Placing rock first would bring G2 in ahead of the others.
    for (int k = 0; k < 10; ++k) library.getGenre(L"G" + std::to_wstring(k), 0);
    rock = placeSong(library,
                     {.file = L"rock.mp3", .artist = L"R", .album = L"Rocks", .genre = L"G2"});
    jazz = placeSong(library,
                     {.file = L"jazz.mp3", .artist = L"J", .album = L"Jazzes", .genre = L"G5"});
    other = placeSong(library,
                      {.file = L"other.mp3", .artist = L"O", .album = L"Others", .genre = L"G9"});
    library.applyViewFilter();  // everything visible, artists with their genres
  }
  Genre* genre(int id) { return library.genres[id].get(); }

  Engine library;
  Song* rock = nullptr;
  Song* jazz = nullptr;
  Song* other = nullptr;
};

TEST_F(GenreFilterTest, TableOfAllowedGenres) {
  GenreFilter filter;
  EXPECT_TRUE(filter.acceptSong(rock)) << "no genres: every song that is not hidden";
  rock->flags |= Song::kHidden;
  EXPECT_FALSE(filter.acceptSong(rock));
  rock->flags &= ~Song::kHidden;

  filter.setGenres({genre(2), genre(5)});
  // The table is indexed by genre id, so it needs the highest id plus one: 5 + 1.
  EXPECT_EQ(filter.tableSize, 6);
  EXPECT_TRUE(filter.acceptSong(rock));
  EXPECT_TRUE(filter.acceptSong(jazz));
  EXPECT_FALSE(filter.acceptSong(other));
  // Two ways to be refused: id 9 lies past the end of the table, while id 3 is inside it but not
  // marked.
  EXPECT_FALSE(filter.acceptGenre(genre(9)));
  EXPECT_FALSE(filter.acceptGenre(genre(3)));
  EXPECT_TRUE(filter.acceptAlbum(rock->album));
  EXPECT_FALSE(filter.acceptAlbum(other->album));
  EXPECT_TRUE(filter.acceptArtist(jazz->artist));
  EXPECT_FALSE(filter.acceptArtist(other->artist));
  // The genre still fits; the internal mark alone turns the album and artist away, and only as
  // long as skipHidden is set.
  rock->album->flags |= Album::kInternal;
  rock->artist->flags |= Artist::kInternal;
  EXPECT_FALSE(filter.acceptAlbum(rock->album));
  EXPECT_FALSE(filter.acceptArtist(rock->artist));
  filter.skipHidden = false;
  EXPECT_TRUE(filter.acceptAlbum(rock->album));

  filter.setGenres({});
  // An empty list removes the table instead of leaving one that allows nothing, so every genre
  // passes again.
  EXPECT_EQ(filter.table, nullptr);
  EXPECT_TRUE(filter.acceptSong(other));
}

TEST_F(GenreFilterTest, EngineFilterAroundOneGenre) {
  EngineFilter filter(&library, nullptr, genre(2));
  EXPECT_TRUE(filter.acceptSong(rock));
  EXPECT_FALSE(filter.acceptSong(jazz));
  // A genre given to the constructor takes precedence: the set of 5 and 9 neither adds jazz nor
  // shuts out rock.
  filter.setGenres({genre(5), genre(9)});
  EXPECT_TRUE(filter.acceptSong(rock)) << "the one genre still decides";
  EXPECT_FALSE(filter.acceptSong(jazz));
  EXPECT_TRUE(filter.acceptGenre(genre(2)));
  EXPECT_FALSE(filter.acceptGenre(genre(5)));
  EXPECT_TRUE(filter.acceptAlbum(rock->album));
  EXPECT_FALSE(filter.acceptArtist(jazz->artist));
}

TEST_F(GenreFilterTest, EngineFilterConditions) {
  rock->flags |= Song::kHidden;
  EngineFilter plain(&library, nullptr);
  EXPECT_TRUE(plain.acceptSong(rock)) << "hidden songs pass";
  EXPECT_TRUE(plain.acceptGenre(genre(7)));

  // It holds no songs, and is refused even though this filter sets no condition.
  Album empty(L"Empty");
  EXPECT_FALSE(plain.acceptAlbum(&empty));

  plain.setGenres({genre(5)});
  // No single genre was given here, so setGenres switches the set on and it decides.
  EXPECT_TRUE(plain.useGenreSet);
  EXPECT_FALSE(plain.acceptSong(rock));
  EXPECT_TRUE(plain.acceptSong(jazz));
  EXPECT_FALSE(plain.acceptGenre(genre(7)));
  EXPECT_TRUE(plain.acceptArtist(jazz->artist));
  EXPECT_FALSE(plain.acceptArtist(rock->artist));

  // Albums follow the song filter too: one passes when its song does. The filter is borrowed, so
  // the test deletes it itself once the last check is done.
  SongFilter* onlyJazz = doubles::newFakeSongFilter([this](Song* s) { return s == jazz; });
  EngineFilter bySongFilter(&library, onlyJazz);
  EXPECT_FALSE(bySongFilter.acceptSong(rock));
  EXPECT_TRUE(bySongFilter.acceptSong(jazz));
  EXPECT_TRUE(bySongFilter.acceptAlbum(jazz->album));
  EXPECT_FALSE(bySongFilter.acceptAlbum(other->album));

  GenreFilter further;
  further.setGenres({genre(9)});
  // The third argument can also be another filter, whose verdict then counts: its table allows
  // genre 9 alone, so jazz fails and other passes.
  EngineFilter chained(&library, nullptr, &further);
  EXPECT_FALSE(chained.acceptSong(jazz));
  EXPECT_TRUE(chained.acceptSong(other));
  deleteSongFilter(onlyJazz);
}

}  // namespace
}  // namespace Corvanta
