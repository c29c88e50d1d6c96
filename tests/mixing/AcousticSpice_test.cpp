// The acoustic and fingerprint rankings: attribute reading, the distance
// chosen for style, version and seed profiles, and the default ranking.
#include "mixing/recipes/AcousticSpice.h"

#include <gtest/gtest.h>

#include "filters/ContextNodes.h"
#include "filters/OperatorNodes.h"
#include "library/Album.h"
#include "library/Profile.h"
#include "mixing/AcousticSpiceFixtures.h"
#include "mixing/ListGenerator.h"

namespace Corvanta {
namespace {

using rulefixtures::RuleTest;

// Loads small recipes from XML and checks which distance object they compose for given seeds, and
// what it returns. load() comes first in a test, because prepareMix, distanceFor and rule() work
// on the recipe pointer it sets. distanceFor prepares the mix and composes the ranking in one
// step; tests that pass a generator or change a parameter call prepareMix and then the recipe's
// own factory method. Two albums that both got a profile here hold identical values of 1.0, so
// tests tell seeds apart by whether a profile is present.
class AcousticSpiceTest : public RuleTest {
 protected:
  Song* songWithProfile(const std::wstring& file, int value) {
    Song* s = song(file, value);
    s->album->profile = std::make_unique<Profile>();
    s->album->profile->values.fill(1.0);
    return s;
  }
};

TEST_F(AcousticSpiceTest, ReadsStyleVersionAndGroup) {
  // A rejected style falls back to 20 and a rejected version to 2, with one error text. A formula
  // such as "10 + 5" is kept as an expression and not computed at load, so style still reads 20.
  // Leaving out version yields an expression, but leaving out style yields the plain 20, as the
  // "1.5" row shows. For group, "on" and "true" count as true and "yes" does not.
  struct Case {
    const char* attributes;
    int style;
    int version;
    bool styleExpression;
    bool versionExpression;
    bool group;
    const wchar_t* error;
  } cases[] = {
      {R"(style="250" version="2")", 20, 2, false, false, false,
       L"[R] Acoustic style is invalid: 250"},
      {R"(style="0" version="1" group="on")", 0, 1, false, false, true, nullptr},
      {R"(style="200" version="3" group="true")", 200, 2, false, false, true,
       L"[R] Acoustic version is invalid: 3"},
      {R"(version="1.5" group="yes")", 20, 2, false, false, false,
       L"[R] Acoustic version is invalid: 1.5"},
      {R"(style="10 + 5")", 20, 2, true, true, false, nullptr},
      {R"(style="(((" version="2")", 20, 2, false, false, false,
       L"[R] Acoustic style is invalid: ((("},
  };
  for (const auto& c : cases) {
    ASSERT_NE(load(std::string("<acoustic ") + c.attributes + "/>"), nullptr) << c.attributes;
    auto* acoustic = rule<AcousticDistance>();
    ASSERT_NE(acoustic, nullptr);
    EXPECT_EQ(acoustic->style, c.style) << c.attributes;
    EXPECT_EQ(acoustic->version, c.version) << c.attributes;
    EXPECT_EQ(acoustic->styleExpression != nullptr, c.styleExpression) << c.attributes;
    EXPECT_EQ(acoustic->versionExpression != nullptr, c.versionExpression) << c.attributes;
    EXPECT_EQ(acoustic->group, c.group) << c.attributes;
    // The whole list is compared, so an error from an earlier row must not survive the next load.
    EXPECT_EQ(errors(), c.error ? std::vector<std::wstring>{c.error} : std::vector<std::wstring>{})
        << c.attributes;
  }
}

TEST_F(AcousticSpiceTest, DistanceFollowsStyleAndSeedProfile) {
  Song* plainSeed = song(L"plain", 100);
  Song* profiledSeed = songWithProfile(L"profiled", 100);
  Song* candidate = song(L"candidate", 110);

  // Style 0 selects the plain distance even though the seed has a profile.
  ASSERT_NE(load(R"(<acoustic style="0"/>)"), nullptr);
  auto distance = distanceFor({profiledSeed});
  EXPECT_STREQ(distance->getName(), "MultiSongDistance");
  // With a single seed the multi-song distance equals the direct songDistance between the two
  // songs.
  EXPECT_DOUBLE_EQ(distance->distance(candidate), songDistance(profiledSeed, candidate));

  ASSERT_NE(load(R"(<acoustic style="20"/>)"), nullptr);
  // Only the order of the seeds differs between this call and the next: the first seed decides
  // whether profiles are used.
  EXPECT_STREQ(distanceFor({plainSeed, profiledSeed})->getName(), "MultiSongDistance");
  distance = distanceFor({profiledSeed, plainSeed});
  ASSERT_STREQ(distance->getName(), "MultiSongDistanceWithProfile");
  auto& withProfile = static_cast<MultiSongDistanceWithProfile&>(*distance);
  // The weight is the recipe's style value.
  EXPECT_EQ(withProfile.weight, 20);
  EXPECT_TRUE(withProfile.useAngle);  // "@version" is 2 without a client
  // The seed without a profile stays in the list.
  EXPECT_EQ(withProfile.seeds.size(), 2u);

  // The single-seed form asks no version and uses the seed's own profile.
  auto single = recipe->makeSongDistance(&mix, &library, profiledSeed, nullptr);
  EXPECT_STREQ(single->getName(), "DistanceWithProfile");
  EXPECT_STREQ(recipe->makeSongDistance(&mix, &library, plainSeed, nullptr)->getName(),
               "BasicSongDistance");
}

TEST_F(AcousticSpiceTest, RegeneratedListsBringTheirPreferences) {
  Song* seed = song(L"seed", 100);
  Song* extra = song(L"extra", 200);
  Song* avoided = song(L"avoided", 300);
  Song* excluded = song(L"excluded", 400);
  BySongs generator;
  generator.addSeed(seed);
  generator.addExtraSeed(extra);
  generator.avoidSong(avoided);
  generator.excludeSong(excluded);
  ASSERT_NE(load(R"(<acoustic style="0"/>)"), nullptr);
  prepareMix({seed});
  // Passing a generator makes even the single-seed form return a multi-song distance, since the
  // extra seed has to join the one given here.
  auto distance = recipe->makeSongDistance(&mix, &library, seed, &generator);
  ASSERT_STREQ(distance->getName(), "MultiSongDistance");
  auto& multi = static_cast<MultiSongDistance&>(*distance);
  EXPECT_EQ(multi.seeds, (std::vector<MusicData*>{seed, extra}));
  EXPECT_EQ(multi.avoid, std::vector<Song*>{avoided});
  // Avoided and excluded songs travel in separate collections, so 300 must not turn up here nor
  // 400 in avoid.
  EXPECT_EQ(multi.excluded.count(excluded), 1u);
}

TEST_F(AcousticSpiceTest, VersionFollowsTheRecipeParameter) {
  Song* seed = songWithProfile(L"seed", 100);
  ASSERT_NE(load(R"(<acoustic/>)"), nullptr);
  prepareMix({seed});
  // The context exists only after prepareMix, and the parameter must be in place before the
  // ranking is composed. distanceFor would leave no gap between the two steps.
  mix.context->setParam(L"@version", std::make_unique<NumberExpression>(1));
  auto distance = recipe->makeMultiSongDistance(&mix, &library, {seed}, nullptr);
  ASSERT_STREQ(distance->getName(), "MultiSongDistanceWithProfile");
  EXPECT_FALSE(static_cast<MultiSongDistanceWithProfile&>(*distance).useAngle);
  // Composing the ranking evaluates the expression and stores the result in the rule, so version
  // is now 1, and 1 turns the angle off.
  EXPECT_EQ(rule<AcousticDistance>()->version, 1);
}

TEST_F(AcousticSpiceTest, RecipeWithoutRankingGetsTheParameterDrivenDefault) {
  ASSERT_NE(load(""), nullptr);
  EXPECT_TRUE(errors().empty());
  // The fallback ranking is read from defaultRanking, whereas rule() searches the recipe's rules.
  auto* ranking = dynamic_cast<AcousticDistance*>(recipe->defaultRanking.get());
  ASSERT_NE(ranking, nullptr);
  // Unlike an acoustic element with no style, which takes a fixed 20, the default ranking reads
  // its style from a parameter.
  EXPECT_EQ(ranking->styleExpression->toString(), "param \"@style\"");
  EXPECT_EQ(ranking->versionExpression->toString(), "param \"@version\"");
  // The recipe's style is 0, so the default ranks by plain analysis distance.
  Song* seed = songWithProfile(L"seed", 100);
  EXPECT_STREQ(distanceFor({seed})->getName(), "MultiSongDistance");
}

TEST_F(AcousticSpiceTest, ProfileDistanceToTheSeedsProfile) {
  ASSERT_NE(load(R"(<acoustic/>)"), nullptr);
  Song* seed = songWithProfile(L"seed", 100);
  Song* other = song(L"other", 100);
  // No mix is passed, so this form has to work without a context to look parameters up in.
  auto distance = recipe->makeProfileDistance(nullptr, &library, seed->album);
  EXPECT_DOUBLE_EQ(distance->distance(seed->album), 0.0);
  // The candidate's album has no profile, so it gets the fixed missing-profile value and not a
  // computed one.
  EXPECT_DOUBLE_EQ(distance->distance(other->album), kMissingProfileDistance);
  // A seed without profile compares with nothing.
  auto none = recipe->makeProfileDistance(nullptr, &library, other->album);
  EXPECT_DOUBLE_EQ(none->distance(seed->album), kMissingProfileDistance);
}

TEST_F(AcousticSpiceTest, FingerprintRankingWithoutSeedFingerprints) {
  ASSERT_NE(load(R"(<fingerprint/>)"), nullptr);
  Song* seed = song(L"seed", 100);
  Song* candidate = song(L"candidate", 100);
  auto distance = distanceFor({seed});
  EXPECT_STREQ(distance->getName(), "FPDistance");
  // Both songs have the analysis value 100, yet the result is the fixed no-fingerprint value:
  // analysis data does not stand in for a fingerprint.
  EXPECT_DOUBLE_EQ(distance->distance(candidate), kNoFingerprintDistance);
  EXPECT_FALSE(rule<FingerprintDistance>()->supportsAggregate());
}

}  // namespace
}  // namespace Corvanta
