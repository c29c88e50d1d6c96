// Distances changed by the candidate's artist alone.
#include "mixing/ArtistDistance.h"

#include <gtest/gtest.h>

#include "library/Album.h"
#include "mixing/ArtistRuleFixtures.h"

namespace Corvanta {
namespace {

using artistfixtures::profileFixed;
using artistfixtures::setList;
using artistfixtures::songBy;
using artistfixtures::songFixed;
using artistfixtures::weightedList;

// Compares by a table of factors: seed -> candidate -> factor.
class TableDistance : public ArtistComparisonDistance {
 public:
  using ArtistComparisonDistance::ArtistComparisonDistance;
  const char* getName() const override { return "TableDistance"; }
  // Returning false means the pair is not comparable and leaves factor unwritten. That differs
  // from returning true with a factor of 0, which the base class turns into 1e12.
  bool compareArtists(Artist* seed, Artist* candidate, double* factor) override {
    auto at = table.find({seed, candidate});
    if (at == table.end()) return false;
    *factor = at->second;
    return true;
  }
  // Keyed by seed first and candidate second, so an entry works in one direction only.
  std::map<std::pair<Artist*, Artist*>, double> table;
};

class ArtistDistanceTest : public ::testing::Test {
 protected:
  // The library member is already constructed when this runs, but no song has been placed yet.
  void SetUp() override { doubles::installFakeFilterServices(); }
  Engine library;
};

TEST_F(ArtistDistanceTest, SongDistanceUsesTheFactorOfTheArtist) {
  Song* seed = songBy(library, L"seed", L"Seed");
  Song* close = songBy(library, L"close", L"Close");
  Song* zero = songBy(library, L"zero", L"Zero");
  Song* other = songBy(library, L"other", L"Other");
  Song* nobody = songBy(library, L"nobody", L"Nobody");
  // The song is made with an artist and then loses it, which is the only difference from the other
  // songs.
  nobody->artist = nullptr;

  // With an inner distance of 10, close gets the smaller of its two factors: 10 * 0.25 = 2.5. A
  // factor of 0 does not make a song the best candidate, but moves it out to 1e12.
  TableDistance d(songFixed(10.0));
  // Two seed entries close to one artist: the smaller factor holds.
  d.table[{seed->artist, close->artist}] = 0.5;
  d.table[{zero->artist, close->artist}] = 0.25;
  d.table[{seed->artist, zero->artist}] = 0.0;
  // The seed song is passed twice on purpose, to show that its artist is entered once.
  ASSERT_TRUE(d.buildFromSongSeeds(&library, {seed, zero, seed}));
  EXPECT_EQ(d.seedArtists.size(), 2u);  // song seeds count each artist once

  EXPECT_DOUBLE_EQ(d.distance(close), 2.5);
  EXPECT_DOUBLE_EQ(d.distance(zero), 1e12);    // a factor of exactly 0
  EXPECT_DOUBLE_EQ(d.distance(other), 10.0);   // not in the table
  EXPECT_DOUBLE_EQ(d.distance(nobody), 1e12);  // no artist
}

TEST_F(ArtistDistanceTest, ProfileSeedsKeepRepeatsAndAlbumsNeedACommonArtist) {
  Song* a = songBy(library, L"a", L"A");
  Song* b = songBy(library, L"b", L"B");
  // An album whose songs have different artists has no common artist.
  Song* mixed = songBy(library, L"m1", L"A");
  // songBy names the album after the file, so "Album m1" puts this song by B on the album that
  // already holds m1 by A.
  Song* mixed2 = doubles::placeSong(library, {.file = L"m2", .artist = L"B", .album = L"Album m1"});
  ASSERT_EQ(mixed->album, mixed2->album);

  TableDistance none(profileFixed(4.0));
  // The only seed is an album without a common artist, so no seed artist is found and building
  // reports failure. An empty seed list does the same below.
  EXPECT_FALSE(none.buildFromProfileSeeds(&library, {mixed->album}));
  std::vector<MusicData*> catalogueOnly;
  EXPECT_FALSE(none.buildFromSongSeeds(&library, catalogueOnly));

  TableDistance d(profileFixed(4.0));
  d.table[{a->artist, b->artist}] = 0.5;
  // Unlike song seeds, profile seeds are not reduced to distinct artists: the artist twice and an
  // album by the same artist give three entries.
  ASSERT_TRUE(d.buildFromProfileSeeds(&library, {a->artist, a->artist, a->album}));
  EXPECT_EQ(d.seedArtists.size(), 3u);
  // The casts select the profile form of distance. The artist is looked up directly and the album
  // through the artist its songs share, both giving 4 * 0.5 = 2.
  EXPECT_DOUBLE_EQ(d.distance(static_cast<ProfileProvider*>(b->artist)), 2.0);
  EXPECT_DOUBLE_EQ(d.distance(static_cast<ProfileProvider*>(b->album)), 2.0);
  // Mixed album and other providers keep the inner distance.
  EXPECT_DOUBLE_EQ(d.distance(static_cast<ProfileProvider*>(mixed->album)), 4.0);
  EXPECT_DOUBLE_EQ(d.distance(static_cast<ProfileProvider*>(b)), 4.0);
}

TEST_F(ArtistDistanceTest, WeightedListsAreCloseBelowTheThreshold) {
  Song* seed = songBy(library, L"seed", L"Seed");
  Song* same = songBy(library, L"same", L"Same");
  Song* disjoint = songBy(library, L"disjoint", L"Disjoint");
  Song* bare = songBy(library, L"bare", L"Bare");
  setList(seed->artist, Artist::kGenreWeightsField, weightedList({{1, 10}, {4, 5}}));
  setList(same->artist, Artist::kGenreWeightsField, weightedList({{1, 10}, {4, 5}}));
  setList(disjoint->artist, Artist::kGenreWeightsField, weightedList({{7, 10}}));
  // The country field is another field: no effect on the genre distance.
  setList(bare->artist, Artist::kCountryWeightsField, weightedList({{1, 10}}));

  // The second argument is the factor and the third the angle below which two lists count as
  // close. Equal lists have angle 0, so 8 * 0.5 = 4, also for the seed itself. Lists without a
  // common id stand at about 1.571, above this threshold, and keep 8. An artist with no genre list
  // keeps it too.
  ArtistGenreDistance d(songFixed(8.0), 0.5, 1.2217294444444442);
  ASSERT_TRUE(d.buildFromSongSeeds(&library, {seed}));
  EXPECT_DOUBLE_EQ(d.distance(same), 4.0);
  EXPECT_DOUBLE_EQ(d.distance(seed), 4.0);
  EXPECT_DOUBLE_EQ(d.distance(disjoint), 8.0);
  EXPECT_DOUBLE_EQ(d.distance(bare), 8.0);
  EXPECT_STREQ(d.getName(), "ArtistGenreDistance");

  // Lists sharing no id have the angle of a right angle: close only under a
  // larger threshold.
  GeoDistance wide(songFixed(8.0), 0.5, 1.6);
  setList(seed->artist, Artist::kCountryWeightsField, weightedList({{30, 5}}));
  setList(disjoint->artist, Artist::kCountryWeightsField, weightedList({{171, 5}}));
  ASSERT_TRUE(wide.buildFromSongSeeds(&library, {seed}));
  EXPECT_DOUBLE_EQ(wide.distance(disjoint), 4.0);
  EXPECT_STREQ(wide.getName(), "GeoDistance");
}

TEST_F(ArtistDistanceTest, FixedListFillsFactorsWithoutSeeds) {
  Song* match = songBy(library, L"match", L"Match");
  Song* miss = songBy(library, L"miss", L"Miss");
  setList(match->artist, Artist::kCountryWeightsField, weightedList({{30, 5}}));
  setList(miss->artist, Artist::kCountryWeightsField, weightedList({{171, 5}}));
  // The weight differs from the 5 on the matching artist, but an angle ignores length: a single
  // shared id gives angle 0 and 6 * 0.5 = 3. The other artist shares no id, and its right angle
  // exceeds the threshold of 1.0.
  auto reference = weightedList({{30, 1}});
  GeoDistance d(songFixed(6.0), 0.5, 1.0);
  // The list is only lent to the call and stays owned by the test. Building succeeds although no
  // seed artist is recorded.
  EXPECT_TRUE(d.buildFromList(&library, reference.get()));
  EXPECT_TRUE(d.seedArtists.empty());
  EXPECT_DOUBLE_EQ(d.distance(match), 3.0);
  EXPECT_DOUBLE_EQ(d.distance(miss), 6.0);
}

}  // namespace
}  // namespace Corvanta
