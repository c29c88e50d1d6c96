// Catalogue songs, the transition and segment mixes, copy picking and the
// gap-size helpers.
#include "mixing/VirtualData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "base/Random.h"
#include "library/Album.h"
#include "library/Artist.h"
#include "library/Fingerprint.h"
#include "library/SongDistance.h"
#include "mixing/MixEngine.h"
#include "mixing/MixFixtures.h"

namespace Corvanta {
namespace {

using mixfixtures::analysedSong;
using mixfixtures::valueLadder;

class VirtualDataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    doubles::installFakeFilterServices();
    seedRandom(5);
  }
  Engine library;
};

TEST_F(VirtualDataTest, CatalogueSongShape) {
  VirtualData song(0x42);
  EXPECT_TRUE(song.isAnalysed());
  EXPECT_EQ(song.getProfile(), nullptr);
  EXPECT_EQ(song.getType(), 100);
  EXPECT_EQ(song.getDataSource(), 1);
  EXPECT_EQ(song.getCoreGenres(), 0x42);
  EXPECT_EQ(song.getObject(), &song);
}

TEST_F(VirtualDataTest, TransitionFillsTheGapWithNearestSongs) {
  // Waypoints at 0 and 1000; library songs near 250, 500 and 750 and decoys.
  Song* from = analysedSong(library, L"from", 0);
  Song* to = analysedSong(library, L"to", 1000);
  Song* quarter = analysedSong(library, L"q1", 240);
  Song* half = analysedSong(library, L"q2", 510);
  Song* threeQuarters = analysedSong(library, L"q3", 760);
  analysedSong(library, L"far", 3000);
  std::vector<Song*> result =
      transitionMix(&library, {from, to}, nullptr, 0, 0, 5, PlaylistLimit::kSongs, 0, 0, false, 0);
  EXPECT_EQ(result, (std::vector<Song*>{from, quarter, half, threeQuarters, to}));

  std::vector<Song*> one =
      transitionMix(&library, {half}, nullptr, 0, 0, 5, PlaylistLimit::kSongs, 0, 0, false, 0);
  EXPECT_EQ(one, std::vector<Song*>{half});
  EXPECT_TRUE(transitionMix(&library, {}, nullptr, 0, 0, 5, 0, 0, 0, false, 0).empty());
}

TEST_F(VirtualDataTest, TransitionKeepsWaypointsInOrderUnderAnArtistWindow) {
  // w2 lies near the middle of the first gap, so it is held back there; the
  // gap song g shares w1's artist, so the window of two songs refuses w1.
  Song* w0 = analysedSong(library, L"w0", 0, L"A");
  Song* w1 = analysedSong(library, L"w1", 1000, L"B");
  Song* w2 = analysedSong(library, L"w2", 520, L"C");
  Song* g = analysedSong(library, L"g", 560, L"B");
  Song* h = analysedSong(library, L"h", 760, L"D");
  std::vector<Song*> result =
      transitionMix(&library, {w0, w1, w2}, nullptr, 0, 0, 5, PlaylistLimit::kSongs, 2,
                    PlaylistLimit::kSongs, false, 0);
  // The refused w1 stays out; no other waypoint takes its place.
  std::wstring order;
  for (const Song* song : result) order += song->title + L" ";
  EXPECT_EQ(order, L"w0 g h w2 ");
  EXPECT_EQ(result, (std::vector<Song*>{w0, g, h, w2}));
}

TEST_F(VirtualDataTest, SegmentMixKeepsWaypointsAndHandlesOne) {
  std::vector<Song*> songs = valueLadder(library, 20, 50);
  std::vector<Song*> result = segmentMix(&library, {songs[0], songs[10], songs[19]}, nullptr, 0, 0,
                                         9, PlaylistLimit::kSongs, 0, 0, false, 0);
  for (Song* waypoint : {songs[0], songs[10], songs[19]})
    EXPECT_NE(std::find(result.begin(), result.end(), waypoint), result.end());
  EXPECT_LE(result.size(), 9u);

  std::vector<Song*> single =
      segmentMix(&library, {songs[5]}, nullptr, 0, 0, 3, PlaylistLimit::kSongs, 0, 0, false, 0);
  EXPECT_EQ(single.size(), 2u);  // the waypoint counts against the budget and is mixed in too
  EXPECT_NE(std::find(single.begin(), single.end(), songs[5]), single.end());
}

TEST_F(VirtualDataTest, CopiesAndTheirBest) {
  Song* low = analysedSong(library, L"low", 0, L"Band");
  Song* high = analysedSong(library, L"high", 0, L"Band");
  low->bitrate = 128;
  high->bitrate = 192;
  EXPECT_EQ(pickBestCopy({low, high}), high);
  EXPECT_EQ(pickBestCopy({}), nullptr);

  // Only various-artists copies: one of them is still chosen.
  Artist* various = library.getArtist(L"VA", 0);
  Artist* band = library.getArtist(L"Band", 0);
  various->serviceId = Artist::kVariousArtistsServiceId;
  band->serviceId = 10;
  Song* compilation = analysedSong(library, L"comp", 0, L"VA");
  compilation->bitrate = 192;
  EXPECT_EQ(pickBestCopy({compilation, high}), high);
  EXPECT_EQ(pickBestCopy({compilation}), compilation);

  // Songs without fingerprint are never grouped.
  std::vector<int32_t> flags = findDuplicateCopies({low, high});
  EXPECT_EQ(flags, (std::vector<int32_t>{0, 0}));
  Fingerprint print;
  low->fingerprint = std::make_unique<Fingerprint>(print);
  high->fingerprint = std::make_unique<Fingerprint>(print);
  flags = findDuplicateCopies({low, high, compilation});
  EXPECT_EQ(flags, (std::vector<int32_t>{1, 0, 0}));
}

TEST_F(VirtualDataTest, BestCopyComesFromTheLargestRealAlbum) {
  // A copy of one recording on an album of the given size.
  auto copyOn = [&](const std::wstring& album, int albumSongs, int bitrate) {
    Song* copy =
        doubles::placeSong(library, {.file = album + L" copy", .artist = L"Band", .album = album});
    copy->bitrate = bitrate;
    for (int i = 1; i < albumSongs; ++i)
      doubles::placeSong(
          library, {.file = album + L" " + std::to_wstring(i), .artist = L"Band", .album = album});
    return copy;
  };
  Song* miscellaneous = copyOn(L"Miscellaneous", 6, 192);
  Song* two = copyOn(L"Two", 2, 192);
  Song* three = copyOn(L"Three", 3, 192);
  Song* bigButWorse = copyOn(L"Big", 9, 128);
  for (unsigned seed = 1; seed <= 10; ++seed) {
    seedRandom(seed);
    EXPECT_EQ(pickBestCopy({miscellaneous, two, three, bigButWorse}), three);
  }
  // With "Miscellaneous" and smaller albums left out, equal albums are a draw.
  Song* alsoThree = copyOn(L"Also three", 3, 192);
  std::set<Song*> picked;
  for (unsigned seed = 1; seed <= 20; ++seed) {
    seedRandom(seed);
    picked.insert(pickBestCopy({two, miscellaneous, three, alsoThree}));
  }
  EXPECT_EQ(picked, (std::set<Song*>{three, alsoThree}));
  // Without a real album the "Miscellaneous" copy stays a candidate.
  EXPECT_EQ(pickBestCopy({miscellaneous, bigButWorse}), miscellaneous);
}

TEST_F(VirtualDataTest, GapSizes) {
  Song* a = analysedSong(library, L"a", 0, L"", 100);
  Song* b = analysedSong(library, L"b", 0, L"", 300);
  a->bytes = 1000;
  b->bytes = 3000;
  std::vector<ScoredSong> entries{{0, a}, {0, b}};
  EXPECT_EQ(totalOfEntries(0, entries), 2);
  EXPECT_EQ(totalOfEntries(1, entries), 400);
  EXPECT_EQ(totalOfEntries(2, entries), 4000);
  EXPECT_EQ(totalOfEntries(7, entries), 0);
  EXPECT_EQ(estimateSongCount(600, 1, entries), 3);
  EXPECT_EQ(estimateSongCount(-5, 0, entries), 1);
  EXPECT_EQ(estimateSongCount(600, 1, {}), 1);
  a->seconds = b->seconds = 0;
  EXPECT_EQ(estimateSongCountOfSongs(600, 1, {a, b}), 1);

  std::vector<Song*> mixed{a, b};
  b->flags &= ~Song::kAnalysed;
  EXPECT_FALSE(keepAnalysedSongs(mixed));
  EXPECT_EQ(mixed, std::vector<Song*>{a});
  EXPECT_FALSE(hasClient(&library));
}

TEST_F(VirtualDataTest, MedianOfNearestSeedDistances) {
  std::vector<Song*> songs = valueLadder(library, 6, 10);
  // Nearest distances to seed 0: 0, d1, d2, d3 ... position (n + 1) / 2.
  double median = medianSeedDistance({songs[0]}, {songs[3], songs[1], songs[2]}, 0, false);
  EXPECT_DOUBLE_EQ(median, songDistance(songs[0], songs[3]));
  EXPECT_DOUBLE_EQ(medianSeedDistance({songs[0]}, {songs[2]}, 0, false),
                   songDistance(songs[0], songs[2]));
  EXPECT_EQ(medianSeedDistance({songs[0]}, {}, 0, false), 0.0);
}

}  // namespace
}  // namespace Corvanta
