// List generators: songs, descriptions through the host's texts, removals.
#include "mixing/ListGenerator.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "library/Album.h"
#include "library/Artist.h"
#include "library/Genre.h"
#include "library/GenreFilter.h"
#include "mixing/MixFixtures.h"

namespace Corvanta {
namespace {

using mixfixtures::analysedSong;

// Refuses one song, compared by pointer, through acceptSong and offers no song filter. The album
// generators are tested with it; the artist generators get their refusal through
// RefuseThroughSongFilter.
class RefuseOne : public ListFilter {
 public:
  explicit RefuseOne(Song* refused) : refused(refused) {}
  bool acceptAlbum(Album*) override { return true; }
  bool acceptSong(Song* song) override { return song != refused; }
  GenreFilter* songFilter() override { return nullptr; }
  Song* refused;
};

// Gives each test its own library, with the fake filter services installed before any song is
// placed.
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
  // The list starts with an old entry to show that getSongs replaces the content: appending nine
  // songs to it would give ten.
  std::vector<Song*> out{songs[9]};
  generator.getSongs(filter, out);
  EXPECT_EQ(out.size(), 9u);
  // The counts come from the last getSongs call, here nine songs accepted of ten, so describe has
  // to follow it.
  EXPECT_EQ(generator.describe(), L"Album Ten (9 of 10)");

  EmptyListFilter all;
  generator.getSongs(all, out);
  // When nothing was refused the suffix is left out, and the counts of the earlier call are gone.
  EXPECT_EQ(generator.describe(), L"Album Ten");
  generator.albumRemoved(songs[0]->album);
  // With its one album removed the generator falls back to the plural text, which takes no name.
  EXPECT_EQ(generator.describe(), L"Albums");
}

// Refuses one song to the artist generators.
class RefuseSong : public GenreFilter {
 public:
  explicit RefuseSong(Song* refused) : refused(refused) {}
  bool acceptSong(Song* song) override { return song != refused; }
  Song* refused;
};

// Makes the refusal visible through songFilter alone; acceptSong is left as EmptyListFilter has
// it. The pointer handed out is to a member, so this object must live as long as the filter is
// used.
class RefuseThroughSongFilter : public EmptyListFilter {
 public:
  explicit RefuseThroughSongFilter(Song* refused) : filter(refused) {}
  GenreFilter* songFilter() override { return &filter; }
  RefuseSong filter;
};

TEST_F(ListGeneratorTest, ArtistDescriptions) {
  doubles::ScopedTextSource texts({{kOneArtistText, L"Songs by %ls"},
                                   {kArtistsText, L"Artists"},
                                   {kArtistsMultipleText, L"Several artists"},
                                   {kRefusedSuffixText, L" (%ls of %ls)"}});
  Song* one = doubles::placeSong(library, {.file = L"one", .artist = L"Ann"});
  Song* two = doubles::placeSong(library, {.file = L"two", .artist = L"Ann", .album = L"Second"});
  Song* other = doubles::placeSong(library, {.file = L"other", .artist = L"Bob"});
  Artist* ann = one->artist;
  Artist* bob = other->artist;
  EmptyListFilter all;
  RefuseThroughSongFilter refuseTwo(two);
  std::vector<Song*> out;

  ByArtist single({ann}, false);
  single.getSongs(all, out);
  EXPECT_EQ(single.describe(), L"Songs by Ann");
  single.getSongs(refuseTwo, out);
  EXPECT_EQ(out, std::vector<Song*>{one});
  // Ann has the songs one and two, and two is refused, which gives 1 of 2.
  EXPECT_EQ(single.describe(), L"Songs by Ann (1 of 2)");

  // The active artists decide: one of two is still "one artist".
  ByArtist oneActive({ann, bob}, {bob}, true);
  oneActive.getSongs(all, out);
  EXPECT_EQ(oneActive.describe(), L"Songs by Bob");

  // The flag picks the text used when there is not exactly one active artist: false gives the
  // kArtistsText, true the kArtistsMultipleText.
  ByArtist several({ann, bob}, false);
  several.getSongs(refuseTwo, out);
  // The suffix follows the plural text as well: of one, two and other, only two is refused.
  EXPECT_EQ(several.describe(), L"Artists (2 of 3)");
  ByArtist multiple({ann, bob}, true);
  multiple.getSongs(all, out);
  EXPECT_EQ(multiple.describe(), L"Several artists");
  ByArtist none({}, true);
  // No artist at all also takes the plural text. There has been no getSongs call, so there are no
  // counts to show.
  EXPECT_EQ(none.describe(), L"Several artists");
}

TEST_F(ListGeneratorTest, RefusedSuffixIsCheckedAndCut) {
  std::vector<Song*> songs;
  for (int i = 0; i < 3; ++i)
    songs.push_back(
        doubles::placeSong(library, {.file = L"s" + std::to_wstring(i), .album = L"A"}));
  ByAlbum generator({songs[0]->album});
  RefuseOne filter(songs[1]);
  std::vector<Song*> out;
  struct Case {
    std::wstring suffix;
    std::wstring expected;
  };
  // Longer than the 255 characters a suffix may have, so the cut is reached with and without
  // placeholders.
  const std::wstring longText(300, L'x');
  // The first suffix asks for exactly two %ls and gets the accepted and the total count, 2 and 3.
  // The others differ in the number or the kind of their arguments and must not be used as a
  // format.
  const Case cases[] = {
      {L" [%ls/%ls]", L" [2/3]"},
      // A host text that wants more or other arguments is shown as it stands.
      {L" %ls %ls %ls", L" %ls %ls %ls"},
      {L" %n%ls%ls", L" %n%ls%ls"},
      {L" %d of %d", L" %d of %d"},
      // The formatted suffix is cut to 255 characters.
      {L" (%ls of %ls) " + longText, (L" (2 of 3) " + longText).substr(0, 255)},
      {longText, longText.substr(0, 255)},
  };
  for (const Case& c : cases) {
    doubles::ScopedTextSource texts({{kOneAlbumText, L"%ls"}, {kRefusedSuffixText, c.suffix}});
    generator.getSongs(filter, out);
    // The limit applies to the suffix and not to the whole description, which with the leading "A"
    // can reach 256 characters.
    EXPECT_EQ(generator.describe(), L"A" + c.expected) << c.suffix;
  }
}

TEST_F(ListGeneratorTest, ArtistsSharedSongsAndRemoval) {
  Song* shared = doubles::placeSong(library, {.file = L"duet", .artist = L"A"});
  Song* solo = doubles::placeSong(library, {.file = L"solo", .artist = L"B"});
  Artist* a = shared->artist;
  Artist* b = solo->artist;
  // The song now has A as artist and B as composer. With the album added to b as well, it can be
  // reached through both artists, yet must be listed once.
  shared->setCustomPointer(Song::kComposerField, b);
  b->addAlbum(shared->album);

  // The view mode is a global, so it is put back before the checks and does not leak into other
  // tests.
  int savedMode = artistViewMode;
  artistViewMode = kRoleAny;
  ByArtist generator({a, b}, false);
  EmptyListFilter all;
  std::vector<Song*> out;
  generator.getSongs(all, out);
  artistViewMode = savedMode;
  EXPECT_EQ(std::count(out.begin(), out.end(), shared), 1);
  EXPECT_EQ(std::count(out.begin(), out.end(), solo), 1);

  // The generator holds plain pointers, so a removed artist has to leave both lists, the full one
  // and the active one.
  generator.artistRemoved(a);
  EXPECT_EQ(generator.artists, std::vector<Artist*>{b});
  EXPECT_EQ(generator.activeArtists, std::vector<Artist*>{b});
}

TEST_F(ListGeneratorTest, MixedListsForgetSongsAndGenres) {
  Song* s = analysedSong(library, L"s", 0);
  Song* t = analysedSong(library, L"t", 10);
  // The first list holds the seeds, the second the songs. Together with the three calls below, s
  // then stands in four lists and t in two.
  BySongs list({s}, {s, t}, L"", 0);
  list.addExtraSeed(s);
  list.avoidSong(t);
  list.excludeSong(s);
  // Removal clears s from songs, seeds, extra seeds and exclusions alike, while the entries of t
  // stay.
  list.songRemoved(s);
  EXPECT_EQ(list.songs, std::vector<Song*>{t});
  EXPECT_TRUE(list.seeds.empty());
  EXPECT_TRUE(list.extraSeeds.empty());
  EXPECT_TRUE(list.excluded.empty());
  EXPECT_EQ(list.avoided, std::vector<Song*>{t});

  list.setGenreNames({s->genre});
  EXPECT_TRUE(list.hasGenreName(s->genre));
  GenreFilter filter;
  // The result tells whether there was a genre to apply: true while the list has one, false after
  // its removal.
  EXPECT_TRUE(list.applyGenreNames(&library, filter));
  EXPECT_EQ(filter.genres, std::vector<Genre*>{s->genre});
  EXPECT_TRUE(list.genreRemoved(s->genre));
  // The genre is already gone, so a second removal reports false.
  EXPECT_FALSE(list.genreRemoved(s->genre));
  EXPECT_FALSE(list.applyGenreNames(&library, filter));

  list.referenceName = L"Old";
  // The rename takes effect because the old name matches the stored one; dropping the reference by
  // its new name then clears it.
  list.renameReference(L"Old", L"New");
  EXPECT_EQ(list.referenceName, L"New");
  EXPECT_TRUE(list.dropReference(L"New"));
  EXPECT_TRUE(list.referenceName.empty());

  // The kind identifies the clone's type for the cast that follows, and the clone brings the
  // avoided songs along.
  auto copy = list.clone();
  EXPECT_EQ(copy->kind(), ListGenerator::kBySongs);
  EXPECT_EQ(static_cast<BySongs&>(*copy).avoided, list.avoided);
}

}  // namespace
}  // namespace Corvanta
