// Orderings of a finished mix and the mood geometry.
#include "mixing/PlaylistOrder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "base/Random.h"
#include "library/Song.h"
#include "library/SongDistance.h"
#include "mixing/MixFixtures.h"
#include "mixing/MoodGeometry.h"
#include "support/ReferenceOrder.h"

namespace Corvanta {
namespace {

using mixfixtures::analysedSong;
using mixfixtures::valueLadder;

// Checks the playlist orderings through two entry points: orderSongs, which rearranges a plain
// song list, and orderEntries, which does the same for scored entries and may rewrite their keys.
// Random draws come from one global source that seedRandom restarts, so a test that compares two
// runs has to reseed before each of them. Some tests check single properties on small ladders of
// songs, while the golden tests compare whole orders with a second implementation. The last test
// covers mood positions, which rest on bounds computed for a library beforehand.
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
  // A shuffle may leave two songs as they were, so one run proves nothing. If it does so half the
  // time, 20 runs in a row would about once in a million, and the fixed seed makes the outcome
  // repeat.
  for (int i = 0; i < 20; ++i) {
    copy = two;
    EXPECT_TRUE(orderSongs(copy, 4));  // two songs are shuffled whatever the mode
    swapped = swapped || copy != two;
  }
  EXPECT_TRUE(swapped);

  std::vector<Song*> five = valueLadder(library, 5);
  // Mode 4 succeeds above with two songs and fails here with five, so the size decides before the
  // mode does. A refused mode must leave the list as it was.
  for (int mode : {4, 7, 8, 10}) {
    copy = five;
    EXPECT_FALSE(orderSongs(copy, mode));
    EXPECT_EQ(copy, five);
  }
  std::vector<ScoredSong> entries = entriesOf(five);
  // Artist spread works on song lists but not on entries. The key still holds the 1.0 from
  // entriesOf, so a refusal does not clear it.
  EXPECT_FALSE(orderEntries(entries.data(), entries.data() + entries.size(), kOrderArtistSpread));
  EXPECT_EQ(entries[0].song, five[0]);
  EXPECT_EQ(entries[0].key, 1.0);
}

TEST_F(OrderTest, EnergyAlternatesHighAndLow) {
  std::vector<Song*> songs = valueLadder(library, 5, 100);
  std::vector<ScoredSong> entries = entriesOf(songs);
  ASSERT_TRUE(orderEntries(entries.data(), entries.data() + 5, kOrderEnergy));
  // Places 0, 2 and 4 must hold the upper half, which for five songs means the three highest. Both
  // sides are sorted by pointer to compare them as sets, since the order within that half is not
  // checked here.
  std::vector<Song*> high{entries[0].song, entries[2].song, entries[4].song};
  std::sort(high.begin(), high.end());
  std::vector<Song*> expected{songs[2], songs[3], songs[4]};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(high, expected);
  for (const ScoredSong& e : entries) EXPECT_EQ(e.key, 0.0);
  // Energy is a sum of four analysis values, and the second rung holds 100 in each: 4 x 100 = 400.
  EXPECT_DOUBLE_EQ(songEnergy(songs[1]), 400.0);
}

TEST_F(OrderTest, ChainWalksNeighboursAndKeepsFixedFirst) {
  std::vector<Song*> songs = valueLadder(library, 7, 100);
  for (int round = 0; round < 5; ++round) {
    // The walk starts in the middle, at 300 on a ladder from 0 to 600, so it has to turn back
    // once: 300, 400, 500, 600, 200, 100, 0 has one step above 300, the one of 400.
    std::vector<Song*> list{songs[3], songs[6], songs[0], songs[5], songs[1], songs[4], songs[2]};
    ASSERT_TRUE(orderSongs(list, kOrderChainFirstFixed));
    EXPECT_EQ(list[0], songs[3]);
    std::vector<Song*> sorted = list;
    // Comparing copies sorted by pointer shows that no song was lost or doubled.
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
  // The flags go by place in the list, so flag 4 pins whatever entry stands fifth.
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

// Ten songs on a line (all values equal, except value 12 that gives each
// its own energy), named a to j in value order; the first three by one
// artist, the next two by another.
class OrderGoldenTest : public OrderTest {
 protected:
  void SetUp() override {
    OrderTest::SetUp();
    const int values[] = {0, 40, 100, 130, 250, 270, 400, 520, 530, 700};
    const wchar_t* artists[] = {L"X", L"X", L"X", L"Y", L"Y", L"Z", L"Z", L"W", L"V", L"U"};
    for (int i = 0; i < 10; ++i) {
      Song* song = analysedSong(library, std::wstring(1, L'a' + i), values[i], artists[i]);
      // 7 and 10 share no factor, so the index visits each value once in another order. Song b (i
      // = 1) gets values[7] = 520, which makes its energy 520 + 3 x 40 = 640.
      song->analysis[12] = static_cast<int16_t>(values[(i * 7) % 10]);
      songs.push_back(song);
    }
  }
  static std::string names(const std::vector<Song*>& list) {
    std::string out;
    for (const Song* song : list) out += static_cast<char>(song->fileName[0]);
    return out;
  }
  // The length of the walk along the line.
  static int walk(const std::vector<Song*>& list) {
    int length = 0;
    for (size_t i = 1; i < list.size(); ++i)
      length += std::abs(list[i]->analysis[0] - list[i - 1]->analysis[0]);
    return length;
  }
  static double energyOf(const Song* song) {
    const auto& v = song->analysis;
    // Written out here instead of calling songEnergy, so the expected order does not depend on the
    // code under test.
    return v[12] + v[25] + v[23] + v[32];
  }
  // The order the reference computes, drawing from the random source as it
  // stands.
  static std::string reference(const std::vector<Song*>& list, int mode) {
    reforder::Songs input;
    // Artists and albums become numbers in order of first appearance: try_emplace keeps the number
    // of a pointer already seen and otherwise stores the current map size. Artists X, X, X, Y, Y,
    // Z become 0, 0, 0, 1, 1, 2.
    std::map<const void*, int> artists, albums;
    for (const Song* a : list) {
      std::vector<double> row;
      for (const Song* b : list) row.push_back(songDistance(a, b));
      input.distance.push_back(row);
      input.energy.push_back(energyOf(a));
      input.analysed.push_back(a->isAnalysed());
      input.artist.push_back(
          artists.try_emplace(a->artist, static_cast<int>(artists.size())).first->second);
      input.album.push_back(
          albums.try_emplace(a->album, static_cast<int>(albums.size())).first->second);
    }
    std::vector<Song*> ordered;
    for (int i : reforder::order(input, mode)) ordered.push_back(list[static_cast<size_t>(i)]);
    return names(ordered);
  }
  std::vector<Song*> ordered(int mode, unsigned seed) {
    seedRandom(seed);
    std::vector<Song*> list = songs;
    // An ASSERT macro returns without a value and would not compile in a function that returns a
    // list, so a failure is only recorded here.
    EXPECT_TRUE(orderSongs(list, mode));
    return list;
  }
  std::vector<Song*> songs;
};

// Every mode, for many seeds, gives the order that a plain second
// implementation of the rules (tests/support/ReferenceOrder) computes from
// the same random sequence.
TEST_F(OrderGoldenTest, EachModeGivesItsOrderForASeed) {
  // A failed ASSERT leaves just this lambda, and the calling loop goes on with the next seed.
  auto check = [&](const std::vector<Song*>& list, int mode, unsigned seed) {
    SCOPED_TRACE("mode " + std::to_string(mode) + " seed " + std::to_string(seed));
    seedRandom(seed);
    const std::string expected = reference(list, mode);
    std::vector<Song*> ordered = list;
    // The reference has already drawn from the global source. Setting it back lets orderSongs see
    // the same sequence from its start, and the entries below need the same again.
    seedRandom(seed);
    ASSERT_TRUE(orderSongs(ordered, mode));
    EXPECT_EQ(names(ordered), expected);
    std::vector<ScoredSong> entries = entriesOf(list);
    seedRandom(seed);
    const bool done = orderEntries(entries.data(), entries.data() + entries.size(), mode);
    if (mode == kOrderArtistSpread) {
      EXPECT_FALSE(done);
      return;
    }
    ASSERT_TRUE(done);
    std::vector<Song*> fromEntries;
    for (const ScoredSong& e : entries) fromEntries.push_back(e.song);
    EXPECT_EQ(names(fromEntries), expected);
    // Energy and spaced orders write key 0; the others move the entries.
    const bool cleared = mode == kOrderEnergy || mode == kOrderSpacedRandom;
    for (const ScoredSong& e : entries) EXPECT_EQ(e.key, cleared ? 0.0 : 1.0);
  };
  std::vector<double> energies;
  for (Song* song : songs) energies.push_back(energyOf(song));
  std::sort(energies.begin(), energies.end());
  // Equal energies would leave the place of two songs to the details of each sort, and two correct
  // orders could then differ.
  ASSERT_EQ(std::adjacent_find(energies.begin(), energies.end()), energies.end());  // no ties
  for (int mode : {kOrderShuffle, kOrderEnergy, kOrderNearestChain, kOrderFarthestChain,
                   kOrderSpacedRandom, kOrderChainFirstFixed, kOrderArtistSpread})
    for (unsigned seed = 1; seed <= 25; ++seed) check(songs, mode, seed);

  // Songs spread far apart (the spaced order then takes its first draws)
  // and songs on one album.
  std::vector<Song*> wide;
  for (int i = 0; i < 8; ++i) {
    // i % 4 picks one of four places about 20000 apart, and adding i keeps the values distinct:
    // songs 0 and 4 get -30000 and -29996. The largest, 30007 for song 7, still fits an int16_t.
    Song* song = analysedSong(library, std::wstring(1, L'k' + i), -30000 + (i % 4) * 20000 + i,
                              i < 5 ? L"P" : L"Q");
    if (i < 3) song->setAlbum(songs[0]->album);
    wide.push_back(song);
  }
  for (int mode : {kOrderSpacedRandom, kOrderArtistSpread, kOrderFarthestChain})
    for (unsigned seed = 1; seed <= 25; ++seed) check(wide, mode, seed);

  // Enough close songs for the spaced order to use up its 20 tries.
  std::vector<Song*> many;
  for (int i = 0; i < 26; ++i)
    many.push_back(analysedSong(library, std::wstring(1, L'A' + i), i * 3, L"R"));
  for (unsigned seed = 1; seed <= 10; ++seed) check(many, kOrderSpacedRandom, seed);
}

TEST_F(OrderGoldenTest, ChainsWalkShortOrLongAndImprove) {
  // Value 12 was the only one that differed from the rest. Without this line it would add to the
  // distances, and walk would not measure what the chain works with.
  for (Song* song : songs) song->analysis[12] = song->analysis[0];  // all on the line
  // The shortest walk covers the line once: 700.
  int nearestTotal = 0;
  for (unsigned seed = 1; seed <= 50; ++seed) {
    std::vector<Song*> nearest = ordered(kOrderNearestChain, seed);
    std::vector<Song*> farthest = ordered(kOrderFarthestChain, seed);
    // One seed may still end with a jump, so the nearest walks are judged by their mean, while
    // each farthest walk has to pass its own bound.
    nearestTotal += walk(nearest);
    EXPECT_GE(walk(farthest), 2 * 700) << names(farthest);
    std::vector<Song*> sorted = farthest;
    std::sort(sorted.begin(), sorted.end());
    std::vector<Song*> all = songs;
    std::sort(all.begin(), all.end());
    EXPECT_EQ(sorted, all);
  }
  // The greedy chain alone jumps back once from a random start (a mean
  // near 960 here); the moves after it take most of those jumps out.
  EXPECT_LT(nearestTotal / 50, 805);
}

TEST_F(OrderTest, SpacedRandomKeepsCloseSongsApart) {
  // Four groups of three songs: close within a group, far between groups.
  std::vector<Song*> songs;
  for (int group = 0; group < 4; ++group)
    for (int k = 0; k < 3; ++k)
      songs.push_back(analysedSong(library,
                                   L"g" + std::to_wstring(group) + L"-" + std::to_wstring(k),
                                   -30000 + group * 20000 + k * 20));
  // Songs of one group differ by at most 40 and songs of different groups by at least 19960, so a
  // limit of 1000 tells them apart.
  auto closeNeighbours = [](const std::vector<Song*>& list) {
    int close = 0;
    for (size_t i = 1; i < list.size(); ++i)
      if (std::abs(list[i]->analysis[0] - list[i - 1]->analysis[0]) < 1000) ++close;
    return close;
  };
  // Sums over 50 lists of 11 neighbour pairs, 550 pairs for each order. Two close pairs per
  // shuffle make about 100, so the floor of 80 leaves room for chance.
  int spaced = 0, shuffled = 0;
  for (unsigned seed = 1; seed <= 50; ++seed) {
    seedRandom(seed);
    std::vector<Song*> list = songs;
    ASSERT_TRUE(orderSongs(list, kOrderSpacedRandom));
    spaced += closeNeighbours(list);
    seedRandom(seed);
    list = songs;
    ASSERT_TRUE(orderSongs(list, kOrderShuffle));
    shuffled += closeNeighbours(list);
  }
  // A shuffle puts about two of the eleven neighbours in one group.
  EXPECT_GT(shuffled, 80);
  EXPECT_LE(spaced, 20);
}

TEST_F(OrderTest, SpacedDrawOfOneTakesTheFirstSong) {
  // In the sequence of seed 66965, draw 35169 (from 0) is kRandomMax: a
  // randomDouble() of exactly 1.0.
  constexpr unsigned kSeed = 66965;
  constexpr int kDrawsBefore = 35169;
  seedRandom(kSeed);
  for (int i = 0; i < kDrawsBefore; ++i) randomNumber();
  // Confirms the rare draw before relying on it: with another generator sequence the test stops
  // here instead of passing without reaching the case.
  ASSERT_EQ(randomNumber(), kRandomMax);

  std::vector<Song*> songs = valueLadder(library, 5, 3000);
  std::vector<Song*> list = songs;
  // Starts over once the songs exist, so exactly kDrawsBefore draws are used up and the next one
  // is the rare value.
  seedRandom(kSeed);
  for (int i = 0; i < kDrawsBefore; ++i) randomNumber();
  ASSERT_TRUE(orderSongs(list, kOrderSpacedRandom));
  // floor(5 x 1.0) reaches the pool size and counts as 0.
  EXPECT_EQ(list[0], songs[0]);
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
    // Two neighbours by one artist are accepted, three are not. Index 2 is the first place that
    // can complete a run of three.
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
  // Has to come before moodEnergy, which places a song between the library's lowest and highest:
  // 500 between 0 and 1000 gives 0.5.
  computeMoodBounds(&library);
  EXPECT_DOUBLE_EQ(moodEnergy(low), 0.0);
  EXPECT_DOUBLE_EQ(moodEnergy(high), 1.0);
  EXPECT_DOUBLE_EQ(moodEnergy(middle), 0.5);
  EXPECT_NEAR(absoluteMoodEnergy(low), 0.5, 1e-4);

  EXPECT_EQ(pickSongByMood(&library, 0), low);
  EXPECT_EQ(pickSongByMood(&library, 1), high);
  // Positions beyond the ends still give a song, the one at the nearer end. NaN has no nearer end
  // and is expected to give the highest.
  EXPECT_EQ(pickSongByMood(&library, 2.5), high);
  EXPECT_EQ(pickSongByMood(&library, -1), low);
  EXPECT_EQ(pickSongByMood(&library, std::nan("")), high);

  Engine single;
  // With one song both bounds are equal and there is no span to divide by, so moodEnergy gives 0.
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
