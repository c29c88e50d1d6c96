// List generators: songs, descriptions through the host's texts, removals.
#include "mixing/ListGenerator.h"

#include <gtest/gtest.h>

#include <vector>

#include "library/Album.h"
#include "library/Artist.h"
#include "library/Genre.h"
#include "library/GenreFilter.h"
#include "mixing/MixFixtures.h"

namespace Corvanta {
namespace {

using mixfixtures::analysedSong;

class RefuseOne : public ListFilter {
 public:
  explicit RefuseOne(Song* refused) : refused(refused) {}
  bool acceptAlbum(Album*) override { return true; }
  bool acceptSong(Song* song) override { return song != refused; }
  GenreFilter* songFilter() override { return nullptr; }
  Song* refused;
};

class ListGeneratorTest : public ::testing::Test {
 protected:
  void SetUp() override { doubles::installFakeFilterServices(); }
  Engine library;
};

TEST_F(ListGeneratorTest, AlbumDescriptionWithRefusedSuffix) {
  doubles::ScopedTextSource texts({{kOneAlbumText, L"Album %ls"},
                                   {kAlbumsText, L"Albums"},
                                   {kRefusedSuffixText, L" (%ls of %ls)"}});
  std::vector<Song*> songs;
  for (int i = 0; i < 10; ++i)
    songs.push_back(doubles::placeSong(
        library, {.file = L"t" + std::to_wstring(i), .album = L"Ten", .track = i + 1}));
  ByAlbum generator({songs[0]->album});
  RefuseOne filter(songs[4]);
  std::vector<Song*> out{songs[9]};
  generator.getSongs(filter, out);
  EXPECT_EQ(out.size(), 9u);
  EXPECT_EQ(generator.describe(), L"Album Ten (9 of 10)");

  EmptyListFilter all;
  generator.getSongs(all, out);
  EXPECT_EQ(generator.describe(), L"Album Ten");
  generator.albumRemoved(songs[0]->album);
  EXPECT_EQ(generator.describe(), L"Albums");
}

TEST_F(ListGeneratorTest, ArtistsSharedSongsAndRemoval) {
  Song* shared = doubles::placeSong(library, {.file = L"duet", .artist = L"A"});
  Song* solo = doubles::placeSong(library, {.file = L"solo", .artist = L"B"});
  Artist* a = shared->artist;
  Artist* b = solo->artist;
  shared->setCustomPointer(Song::kComposerField, b);
  b->addAlbum(shared->album);

  int savedMode = artistViewMode;
  artistViewMode = kRoleAny;
  ByArtist generator({a, b}, false);
  EmptyListFilter all;
  std::vector<Song*> out;
  generator.getSongs(all, out);
  artistViewMode = savedMode;
  EXPECT_EQ(std::count(out.begin(), out.end(), shared), 1);
  EXPECT_EQ(std::count(out.begin(), out.end(), solo), 1);

  generator.artistRemoved(a);
  EXPECT_EQ(generator.artists, std::vector<Artist*>{b});
  EXPECT_EQ(generator.activeArtists, std::vector<Artist*>{b});
}

TEST_F(ListGeneratorTest, MixedListsForgetSongsAndGenres) {
  Song* s = analysedSong(library, L"s", 0);
  Song* t = analysedSong(library, L"t", 10);
  BySongs list({s}, {s, t}, L"", 0);
  list.addExtraSeed(s);
  list.avoidSong(t);
  list.excludeSong(s);
  list.songRemoved(s);
  EXPECT_EQ(list.songs, std::vector<Song*>{t});
  EXPECT_TRUE(list.seeds.empty());
  EXPECT_TRUE(list.extraSeeds.empty());
  EXPECT_TRUE(list.excluded.empty());
  EXPECT_EQ(list.avoided, std::vector<Song*>{t});

  list.setGenreNames({s->genre});
  EXPECT_TRUE(list.hasGenreName(s->genre));
  GenreFilter filter;
  EXPECT_TRUE(list.applyGenreNames(&library, filter));
  EXPECT_EQ(filter.genres, std::vector<Genre*>{s->genre});
  EXPECT_TRUE(list.genreRemoved(s->genre));
  EXPECT_FALSE(list.genreRemoved(s->genre));
  EXPECT_FALSE(list.applyGenreNames(&library, filter));

  list.referenceName = L"Old";
  list.renameReference(L"Old", L"New");
  EXPECT_EQ(list.referenceName, L"New");
  EXPECT_TRUE(list.dropReference(L"New"));
  EXPECT_TRUE(list.referenceName.empty());

  auto copy = list.clone();
  EXPECT_EQ(copy->kind(), ListGenerator::kBySongs);
  EXPECT_EQ(static_cast<BySongs&>(*copy).avoided, list.avoided);
}

}  // namespace
}  // namespace Corvanta
