// The popularity rule: library-relative thresholds and the five types.
#include "mixing/recipes/PopularitySpice.h"

#include <gtest/gtest.h>

#include "library/Album.h"
#include "mixing/AcousticSpiceFixtures.h"
#include "mixing/ArtistRuleFixtures.h"
#include "mixing/PlaylistLimit.h"
#include "mixing/recipes/GenreSpiceRegistration.h"
#include "mixing/recipes/MetricText.h"
#include "tags/ExtData.h"

namespace Corvanta {
namespace {

using artistfixtures::songBy;
using artistfixtures::songFixed;

// Checks how a popularity threshold is counted out of a histogram of reach values and how the
// popularity rule uses it. The rule computes its thresholds from the whole library when
// makeSongImpl runs, and the resulting object then judges songs and albums against them. Depending
// on its type the rule acts as a filter, a distance modifier or a collector, and the later tests
// load it from recipe elements to check that role, its printed form and its errors.
TEST(TopFractionThresholdTest, CountsDownFromTheTop) {
  int bins[256] = {};
  // 100 items: reach 0..99, one each.
  for (int i = 0; i < 100; ++i) bins[i] = 1;
  EXPECT_EQ(topFractionThreshold(bins, 100, 0.2), 80);  // the 20th from the top
  EXPECT_EQ(topFractionThreshold(bins, 100, 1.0), 0);
  // Twice the items would be 200, which the count never reaches even at bin 0, so the result is
  // -1, below any reach.
  EXPECT_EQ(topFractionThreshold(bins, 100, 2.0), -1);
  EXPECT_EQ(topFractionThreshold(bins, 100, 0.005), 255);  // k below 1
  int empty[256] = {};
  EXPECT_EQ(topFractionThreshold(empty, 0, 0.2), 255);
  // Ties: all 10 items at 50, the top 2 are reached at 50.
  int ties[256] = {};
  // A bin is taken whole: the wanted count is 0.2 x 10 = 2, and bin 50 lifts it from 0 to 10 at
  // once.
  ties[50] = 10;
  EXPECT_EQ(topFractionThreshold(ties, 10, 0.2), 50);
}

class PopularitySpiceTest : public rulefixtures::RuleTest {
 protected:
  void SetUp() override {
    RuleTest::SetUp();
    registerArtistRuleKinds();
    // Ten songs by ten artists, reach 10, 20, ... 100 for both.
    for (int i = 1; i <= 10; ++i) {
      Song* s = songBy(library, L"s" + std::to_wstring(i), L"A" + std::to_wstring(i));
      // Song and artist reach agree here, so songs[k] has reach 10 x (k + 1) on both sides unless
      // a test changes it.
      s->reach = static_cast<uint8_t>(10 * i);
      s->artist->reach = static_cast<uint8_t>(10 * i);
      songs.push_back(s);
    }
  }
  std::vector<Song*> songs;
};

TEST_F(PopularitySpiceTest, TypesSplitTheLibraryAtTheThreshold) {
  PopularitySpice rule;  // hits, fraction 0.2: the top two songs
  auto impl = rule.makeSongImpl(nullptr, &library);
  ASSERT_NE(impl, nullptr);
  // 0.2 of ten songs is two, and counting down passes 100 and then 90. The threshold itself still
  // matches, as songs[8] shows.
  EXPECT_EQ(impl->reachThreshold, 90);
  EXPECT_TRUE(impl->matchesSong(songs[8]));
  EXPECT_FALSE(impl->matchesSong(songs[7]));
  // Albums have reach 0: high types accept them only at a threshold of 0.
  EXPECT_FALSE(impl->acceptAlbum(songs[9]->album));

  // The object built for hits now answers as fringe, so it reads the type from the rule at each
  // call and the rule has to outlive it. The threshold stays at 90.
  rule.type = kPopularityFringe;
  EXPECT_FALSE(impl->matchesSong(songs[8]));
  EXPECT_TRUE(impl->matchesSong(songs[7]));
  EXPECT_TRUE(impl->acceptAlbum(songs[9]->album));

  rule.type = kPopularityOffbeat;
  rule.weight = 2.0;
  auto d = rule.modifyMultiSongDistance(nullptr, &library, {}, songFixed(8.0));
  ASSERT_STREQ(d->getName(), "Popularity");
  // songs[0] lies below the threshold, so its distance is divided by the weight: 8 / 2 = 4.
  // songs[9] lies above it and keeps 8.
  EXPECT_DOUBLE_EQ(d->distance(songs[0]), 4.0);
  EXPECT_DOUBLE_EQ(d->distance(songs[9]), 8.0);

  // Offbeat and mainstream with weight 0 build nothing.
  rule.weight = 0.0;
  EXPECT_EQ(rule.makeSongImpl(nullptr, &library), nullptr);
  EXPECT_EQ(rule.makeSongMetric(nullptr, &library, {}), nullptr);
  // With nothing to add, the rule hands back the distance it was given.
  EXPECT_STREQ(rule.modifyMultiSongDistance(nullptr, &library, {}, songFixed(1.0))->getName(),
               "FixedDistance");
}

TEST_F(PopularitySpiceTest, RelativeModeJudgesSongsThroughTheirArtist) {
  PopularitySpice rule;
  rule.absolute = false;
  rule.threshold = 0.5;
  for (Song* s : songs) s->relativeReach = 200;
  songs[9]->relativeReach = 10;
  auto impl = rule.makeSongImpl(nullptr, &library);
  ASSERT_NE(impl, nullptr);
  // Half of ten artists is five: 100, 90, 80, 70, 60. Only the songs of these five count for the
  // relative threshold, where 0.5 x 5 = 2.5 is reached at once by the four songs at 200.
  EXPECT_EQ(impl->reachThreshold, 60);
  EXPECT_EQ(impl->relativeThreshold, 200);  // 5 songs of popular artists, 4 at 200
  EXPECT_TRUE(impl->matchesSong(songs[5]));
  EXPECT_FALSE(impl->matchesSong(songs[9]));  // popular artist, unpopular song
  // Its relative reach is 200, but its artist's 50 is below 60.
  EXPECT_FALSE(impl->matchesSong(songs[4]));
  songs[5]->artist = nullptr;
  EXPECT_FALSE(impl->matchesSong(songs[5]));
}

TEST_F(PopularitySpiceTest, MixedTypeAddsAConstraintRejector) {
  ASSERT_NE(load(R"(<popularity type="mixed"/>)"), nullptr);
  // The new local already hides the fixture's rule template in its own initializer, so this-> is
  // needed.
  auto* rule = this->rule<PopularitySpice>();
  ASSERT_EQ(recipe->collectors.size(), 1u);
  EXPECT_FALSE(rule->isLocked());
  PlaylistLimit limit(10, 0);
  EXPECT_TRUE(rule->setupSongCollector(nullptr, &library, limit, kNewMix, kPlainPass, {}));
  ASSERT_EQ(limit.rejectors.size(), 1u);
  EXPECT_EQ(limit.rejectors[0]->getName(), L"ConstraintRejector");
}

TEST_F(PopularitySpiceTest, ReadsAttributesAndPrintsItself) {
  struct Case {
    const char* element;
    const char* text;
    std::vector<std::wstring> errors;
    int role;  // 0 modifier, 1 filter, 2 collector
  };
  // Invalid attributes are reported in the order type, absolute, weight, and the rule still loads
  // with its defaults. Hits print no weight.
  const Case cases[] = {
      {"<popularity/>", "popularity hits threshold=0.20 absolute=true", {}, 1},
      {R"(<popularity type="offbeat" threshold="1" weight="3" absolute="off"/>)",
       "popularity offbeat threshold=1.00 weight=3.00 absolute=false",
       {},
       0},
      {R"(<popularity type="mainstream" threshold="0.5"/>)",
       "popularity mainstream threshold=0.20 weight=2.50 absolute=true",
       {},
       0},
      {R"(<popularity type="mixed"/>)",
       "popularity mixed threshold=0.20 weight=2.50 absolute=true",
       {},
       2},
      {R"(<popularity type="top" absolute="yes" weight="("/>)",
       "popularity hits threshold=0.20 absolute=true",
       {L"[R] Popularity type is invalid: top", L"[R] Popularity absolute value is invalid: yes",
        L"[R] Popularity weight expression is invalid: ("},
       1},
  };
  for (const Case& c : cases) {
    // The rows share one book, so errors of an earlier row would otherwise count against this one.
    book.errors.clear();
    ASSERT_NE(load(c.element), nullptr) << c.element;
    auto* rule = this->rule<PopularitySpice>();
    ASSERT_NE(rule, nullptr) << c.element;
    EXPECT_EQ(rule->toString(), c.text) << c.element;
    EXPECT_EQ(errors(), c.errors) << c.element;
    EXPECT_EQ(recipe->modifiers.size(), c.role == 0 ? 1u : 0u) << c.element;
    EXPECT_EQ(recipe->filters.size(), c.role == 1 ? 1u : 0u) << c.element;
    EXPECT_EQ(recipe->collectors.size(), c.role == 2 ? 1u : 0u) << c.element;
  }
}

TEST_F(PopularitySpiceTest, SongDataAndJson) {
  Song* s = songs[2];
  s->localReach = 1;
  s->relativeReach = 2;
  s->reach = 3;
  ExtData record;
  record.setChunk4Value3(0x7F000000);
  PopularitySpice rule;
  rule.addSongData(s, record);
  // Each reach fills one byte from the lowest up: local 1, relative 2, reach 3. The top byte 0x7F
  // set beforehand has to survive.
  EXPECT_EQ(record.chunk4Values[2], 0x7F030201);

  MetricText text;
  rule.writeArtistJson(text, s->artist);
  rule.writeSongJson(text, s);
  rule.writeAlbumJson(text, s->album);
  // The song's reach was changed to 3 while its artist kept 30, so a mix-up of the two would show.
  EXPECT_EQ(text.join(), ",\"pop\":30,\"pop\":3,\"pop\":0");
}

}  // namespace
}  // namespace Corvanta
