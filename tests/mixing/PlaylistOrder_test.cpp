// Orderings of a finished mix and the mood geometry.
#include "mixing/PlaylistOrder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "base/Random.h"
#include "mixing/MixFixtures.h"
#include "mixing/MoodGeometry.h"

namespace Corvanta {
namespace {

using mixfixtures::analysedSong;
using mixfixtures::valueLadder;

class OrderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    doubles::installFakeFilterServices();
    seedRandom(3);
  }
  std::vector<ScoredSong> entriesOf(const std::vector<Song*>& songs) {
    std::vector<ScoredSong> entries;
    for (Song* song : songs) entries.push_back({1.0, song});
    return entries;
  }
  Engine library;
};

TEST_F(OrderTest, SmallListsAndRefusedModes) {
  std::vector<Song*> two = valueLadder(library, 2);
  std::vector<Song*> copy = two;
  EXPECT_TRUE(orderSongs(copy, kOrderChainFirstFixed));
  EXPECT_EQ(copy, two);
  bool swapped = false;
  for (int i = 0; i < 20; ++i) {
    copy = two;
    EXPECT_TRUE(orderSongs(copy, 4));  // two songs are shuffled whatever the mode
    swapped = swapped || copy != two;
  }
  EXPECT_TRUE(swapped);

  std::vector<Song*> five = valueLadder(library, 5);
  for (int mode : {4, 7, 8, 10}) {
    copy = five;
    EXPECT_FALSE(orderSongs(copy, mode));
    EXPECT_EQ(copy, five);
  }
  std::vector<ScoredSong> entries = entriesOf(five);
  EXPECT_FALSE(orderEntries(entries.data(), entries.data() + entries.size(), kOrderArtistSpread));
  EXPECT_EQ(entries[0].song, five[0]);
  EXPECT_EQ(entries[0].key, 1.0);
}

TEST_F(OrderTest, EnergyAlternatesHighAndLow) {
  std::vector<Song*> songs = valueLadder(library, 5, 100);
  std::vector<ScoredSong> entries = entriesOf(songs);
  ASSERT_TRUE(orderEntries(entries.data(), entries.data() + 5, kOrderEnergy));
  std::vector<Song*> high{entries[0].song, entries[2].song, entries[4].song};
  std::sort(high.begin(), high.end());
  std::vector<Song*> expected{songs[2], songs[3], songs[4]};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(high, expected);
  for (const ScoredSong& e : entries) EXPECT_EQ(e.key, 0.0);
  EXPECT_DOUBLE_EQ(songEnergy(songs[1]), 400.0);
}

TEST_F(OrderTest, ChainWalksNeighboursAndKeepsFixedFirst) {
  std::vector<Song*> songs = valueLadder(library, 7, 100);
  for (int round = 0; round < 5; ++round) {
    std::vector<Song*> list{songs[3], songs[6], songs[0], songs[5], songs[1], songs[4], songs[2]};
    ASSERT_TRUE(orderSongs(list, kOrderChainFirstFixed));
    EXPECT_EQ(list[0], songs[3]);
    std::vector<Song*> sorted = list;
    std::sort(sorted.begin(), sorted.end());
    std::vector<Song*> all = songs;
    std::sort(all.begin(), all.end());
    EXPECT_EQ(sorted, all);
    // Neighbours on a line: every step is short once improved.
    int longSteps = 0;
    for (size_t i = 1; i < list.size(); ++i)
      if (std::abs(list[i]->analysis[0] - list[i - 1]->analysis[0]) > 300) ++longSteps;
    EXPECT_LE(longSteps, 1);
  }

  // A fixed position never moves.
  std::vector<ScoredSong> entries = entriesOf(songs);
  std::vector<bool> fixed(7, false);
  fixed[4] = true;
  orderEntriesByChain(entries.data(), entries.data() + 7, true, fixed);
  EXPECT_EQ(entries[4].song, songs[4]);
}

TEST_F(OrderTest, SpacedRandomPutsUnanalysedLast) {
  std::vector<Song*> songs = valueLadder(library, 5);
  for (int i = 2; i < 5; ++i) songs[i]->flags &= ~Song::kAnalysed;
  std::vector<ScoredSong> entries = entriesOf(songs);
  ASSERT_TRUE(orderEntries(entries.data(), entries.data() + 5, kOrderSpacedRandom));
  for (int i = 0; i < 2; ++i) EXPECT_TRUE(entries[i].song->isAnalysed());
  for (int i = 2; i < 5; ++i) EXPECT_FALSE(entries[i].song->isAnalysed());

  std::vector<Song*> many = valueLadder(library, 9, 3000);
  std::vector<Song*> list = many;
  ASSERT_TRUE(orderSongs(list, kOrderSpacedRandom));
  std::sort(list.begin(), list.end());
  std::sort(many.begin(), many.end());
  EXPECT_EQ(list, many);
}

TEST_F(OrderTest, ArtistSpreadSeparatesAnArtistsSongs) {
  std::vector<Song*> songs;
  for (int i = 0; i < 3; ++i)
    songs.push_back(analysedSong(library, L"x" + std::to_wstring(i), 0, L"X"));
  for (int i = 0; i < 3; ++i)
    songs.push_back(analysedSong(library, L"y" + std::to_wstring(i), 0, L"Y"));
  for (int i = 0; i < 3; ++i)
    songs.push_back(analysedSong(library, L"z" + std::to_wstring(i), 0, L"Z"));
  for (int round = 0; round < 10; ++round) {
    std::vector<Song*> list = songs;
    ASSERT_TRUE(orderSongs(list, kOrderArtistSpread));
    std::wstring order;
    for (Song* s : list) order += s->artist->name;
    for (size_t i = 2; i < list.size(); ++i)
      EXPECT_FALSE(list[i]->artist == list[i - 1]->artist && list[i]->artist == list[i - 2]->artist)
          << std::string(order.begin(), order.end());
    std::sort(list.begin(), list.end());
    std::vector<Song*> all = songs;
    std::sort(all.begin(), all.end());
    EXPECT_EQ(list, all);
  }
}

TEST_F(OrderTest, MoodPositions) {
  Song* low = analysedSong(library, L"low", 0);
  Song* high = analysedSong(library, L"high", 1000);
  Song* middle = analysedSong(library, L"middle", 500);
  computeMoodBounds(&library);
  EXPECT_DOUBLE_EQ(moodEnergy(low), 0.0);
  EXPECT_DOUBLE_EQ(moodEnergy(high), 1.0);
  EXPECT_DOUBLE_EQ(moodEnergy(middle), 0.5);
  EXPECT_NEAR(absoluteMoodEnergy(low), 0.5, 1e-4);

  EXPECT_EQ(pickSongByMood(&library, 0), low);
  EXPECT_EQ(pickSongByMood(&library, 1), high);
  EXPECT_EQ(pickSongByMood(&library, 2.5), high);
  EXPECT_EQ(pickSongByMood(&library, -1), low);
  EXPECT_EQ(pickSongByMood(&library, std::nan("")), high);

  Engine single;
  Song* only = analysedSong(single, L"only", 77);
  computeMoodBounds(&single);
  EXPECT_DOUBLE_EQ(moodEnergy(only), 0.0);
  EXPECT_EQ(pickSongByMood(&single, 0.5), nullptr);  // its one position is undefined
  Engine none;
  EXPECT_EQ(pickSongByMood(&none, 0.5), nullptr);

  Profile zero;
  EXPECT_EQ(profileMoodEnergy(&zero), 0.0);
  Profile up;
  up.values[11] = up.values[23] = up.values[18] = 3.0;
  EXPECT_DOUBLE_EQ(profileMoodEnergy(&up), 1.0);
}

}  // namespace
}  // namespace Corvanta
