// The geographic rule: country lists as distance, filter and metric, and
// the country names of the metric JSON.
#include "mixing/recipes/GeoSpice.h"

#include <gtest/gtest.h>

#include "mixing/AcousticSpiceFixtures.h"
#include "mixing/ArtistRuleFixtures.h"
#include "mixing/recipes/GenreSpiceRegistration.h"
#include "mixing/recipes/MetricText.h"
#include "tags/ExtData.h"

namespace Corvanta {
namespace {

using artistfixtures::setList;
using artistfixtures::songBy;
using artistfixtures::songFixed;
using artistfixtures::weightedList;

// Country codes as the weighted lists hold them. They also index countryNames, which
// JsonNamesCountries checks for both values.
constexpr int kCanada = 30;
constexpr int kUnitedStates = 171;

// A library with one artist per case: close shares Canada with seed, far has no country in common
// with it, bare has an artist without a list, and nobody has no artist at all.
class GeoSpiceTest : public rulefixtures::RuleTest {
 protected:
  void SetUp() override {
    RuleTest::SetUp();
    registerArtistRuleKinds();
    seed = songBy(library, L"seed", L"Seed");
    close = songBy(library, L"close", L"Close");
    far = songBy(library, L"far", L"Far");
    bare = songBy(library, L"bare", L"Bare");
    nobody = songBy(library, L"nobody", L"Nobody");
    // A null artist is a different case from an artist without a list: the distance gives nobody
    // 1e12 but leaves bare at the base distance.
    nobody->artist = nullptr;
    setList(seed->artist, Artist::kCountryWeightsField, weightedList({{kCanada, 5}}));
    // Seen as vectors, (5, 0) and (5, 1) lie atan(1/5), about 0.20 radians, apart, well below the
    // default threshold of 1.22. The list of far is at a right angle to the seed's, about 1.57,
    // and so above it.
    setList(close->artist, Artist::kCountryWeightsField,
            weightedList({{kCanada, 5}, {kUnitedStates, 1}}));
    setList(far->artist, Artist::kCountryWeightsField, weightedList({{kUnitedStates, 5}}));
  }
  Song* seed;
  Song* close;
  Song* far;
  Song* bare;
  Song* nobody;
};

TEST_F(GeoSpiceTest, ReadsAttributes) {
  struct Case {
    const char* element;
    const char* text;
    std::vector<std::wstring> errors;
  };
  // An invalid expression reports an error and leaves the default in place. The weight is missing
  // from the text in lock mode, even when given as 3, and also when it is 0.
  const Case cases[] = {
      {"<geo/>", "geo weight=2.50 threshold=1.22 bend", {}},
      {R"(<geo type="lock" weight="3" threshold="1"/>)", "geo threshold=1.00 lock", {}},
      {R"(<geo core="true" weight="0"/>)", "geo threshold=1.22 bend core", {}},
      {R"(<geo weight="+" threshold="*"/>)",
       "geo weight=2.50 threshold=1.22 bend",
       {L"[R] Geo weight expression is invalid: +", L"[R] Geo threshold expression is invalid: *"}},
  };
  for (const Case& c : cases) {
    // The book collects errors over loads, so without this a later case would also see the
    // messages of earlier ones.
    book.errors.clear();
    ASSERT_NE(load(c.element), nullptr) << c.element;
    ASSERT_NE(rule<GeoSpice>(), nullptr) << c.element;
    EXPECT_EQ(rule<GeoSpice>()->toString(), c.text) << c.element;
    EXPECT_EQ(errors(), c.errors) << c.element;
  }
  // A lock rule enters itself in the recipe's filters, so the pointer there must be the rule
  // itself and not a copy.
  ASSERT_NE(load(R"(<geo type="lock"/>)"), nullptr);
  ASSERT_EQ(recipe->filters.size(), 1u);
  EXPECT_EQ(recipe->filters[0], rule<GeoSpice>());
}

TEST_F(GeoSpiceTest, DistanceDividesCloseArtistsOnly) {
  GeoSpice rule;
  rule.weight = 2.0;
  // The base distance is 10 for any song; weight 2 divides it to 5 for songs within the threshold,
  // and the others keep 10.
  auto d = rule.modifyMultiSongDistance(nullptr, &library, {seed}, songFixed(10.0));
  ASSERT_STREQ(d->getName(), "GeoDistance");
  EXPECT_DOUBLE_EQ(d->distance(close), 5.0);
  EXPECT_DOUBLE_EQ(d->distance(far), 10.0);  // no shared country: a right angle
  EXPECT_DOUBLE_EQ(d->distance(bare), 10.0);
  EXPECT_DOUBLE_EQ(d->distance(nobody), 1e12);

  // With weight 0 the base distance comes back unwrapped, which its name shows.
  rule.weight = 0.0;
  EXPECT_STREQ(rule.modifyMultiSongDistance(nullptr, &library, {seed}, songFixed(1.0))->getName(),
               "FixedDistance");
  rule.weight = 2.0;
  // A seed artist without a country list favours nobody.
  auto unchanged = rule.modifyMultiSongDistance(nullptr, &library, {bare}, songFixed(1.0));
  EXPECT_DOUBLE_EQ(unchanged->distance(close), 1.0);
  EXPECT_DOUBLE_EQ(unchanged->distance(bare), 1.0);
}

TEST_F(GeoSpiceTest, FilterAndMetricAcceptArtistsNearTheSeeds) {
  GeoSpice rule;
  GeoFilter inner(10.0);  // accepts every artist with a list
  inner.referenceLists.push_back(far->artist->getCustomPointer<int16_t>(204));
  std::vector<std::unique_ptr<GenreFilter>> owned;
  // The new filter goes into owned, which has to outlive the raw pointer f.
  GenreFilter* f = rule.modifySongFilter(nullptr, nullptr, &library, kNewMix, {seed}, owned);
  ASSERT_EQ(owned.size(), 1u);
  EXPECT_TRUE(f->acceptSong(close));
  EXPECT_FALSE(f->acceptSong(far));
  EXPECT_FALSE(f->acceptSong(bare));
  // Albums are refused even when their artist is near; the metric below does the same with the
  // seed's own album.
  EXPECT_FALSE(f->acceptAlbum(close->album));

  auto metric = rule.makeSongMetric(nullptr, &library, {seed});
  ASSERT_NE(metric, nullptr);
  EXPECT_TRUE(metric->matchArtist(close->artist));
  EXPECT_FALSE(metric->matchSong(nobody));
  EXPECT_FALSE(metric->matchAlbum(seed->album));
  // Seeds without a country list give no metric, so a caller must expect null here.
  EXPECT_EQ(rule.makeSongMetric(nullptr, &library, {bare}), nullptr);
  // For such seeds the rule adds no filter and hands the incoming one back, hence the check for
  // the same pointer.
  GenreFilter* same = rule.modifySongFilter(&inner, nullptr, &library, kNewMix, {bare}, owned);
  EXPECT_EQ(same, &inner);
}

TEST_F(GeoSpiceTest, JsonNamesCountries) {
  // Both ends of the table and two places between are pinned: one name put in or left out would
  // shift Zimbabwe from 178.
  EXPECT_STREQ(countryNames[0], "Afghanistan");
  EXPECT_STREQ(countryNames[kCanada], "Canada");
  EXPECT_STREQ(countryNames[kUnitedStates], "United States");
  EXPECT_STREQ(countryNames[178], "Zimbabwe");

  GeoSpice rule;
  MetricText text;
  rule.writeSongJson(text, close);
  rule.writeSongJson(text, nobody);
  rule.writeAlbumJson(text, close->album);
  EXPECT_EQ(text.join(),
            ",\"geo\":[{\"code\":\"Canada\",\"wt\":5},{\"code\":\"United States\",\"wt\":1}]");
  MetricText unknown;
  // 179 is one past the last name, so the code is written as digits instead of being looked up.
  auto list = weightedList({{179, 2}});
  writeGeoJson(unknown, list.get());
  EXPECT_EQ(unknown.join(), ",\"geo\":[{\"code\":\"179\",\"wt\":2}]");

  ExtData record;
  rule.addSongData(close, record);
  ASSERT_TRUE(record.hasChunk(ExtData::kCountryChunk));
  EXPECT_EQ(record.chunk6List[0], 2);
}

}  // namespace
}  // namespace Corvanta
