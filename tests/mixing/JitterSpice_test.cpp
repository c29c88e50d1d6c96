// The jitter, fixed and variety rules.
#include "mixing/recipes/JitterSpice.h"

#include <gtest/gtest.h>

#include "base/Xml.h"
#include "mixing/AcousticSpiceFixtures.h"
#include "mixing/Rejectors.h"
#include "mixing/recipes/AcousticSpice.h"
#include "mixing/recipes/FixedSpice.h"
#include "mixing/recipes/JitterDistance.h"
#include "mixing/recipes/VarietySpice.h"

namespace Corvanta {
namespace {

using rulefixtures::RuleTest;

// Loads recipes from their XML body and samples the resulting distance. The factor is random, so
// the tests check bounds and spread, not exact values.
class JitterSpiceTest : public RuleTest {
 protected:
  // The smallest and largest of many draws of the distance for one song.
  std::pair<double, double> range(const std::string& body) {
    EXPECT_NE(load(body), nullptr);
    Song* seed = song(L"seed" + std::to_wstring(serial++), 100);
    auto distance = distanceFor({seed});
    double lo = 1e300, hi = -1e300;
    // With 2000 uniform draws the edges are practically sure to be reached: the chance that none
    // falls in the lowest tenth of the range is 0.9 to the power 2000, about 3e-92.
    for (int i = 0; i < 2000; ++i) {
      const double d = distance->distance(seed);
      lo = std::min(lo, d);
      hi = std::max(hi, d);
    }
    return {lo, hi};
  }
  // Gives the seed a new name on each call of range, which one test calls several times on the
  // same library.
  int serial = 0;
};

TEST_F(JitterSpiceTest, UniformFactorBetweenLowAndHigh) {
  auto [lo, hi] = range(R"(<jitter><fixed distance="1000"/></jitter>)");
  // Without attributes the factor runs from 0.9 to 1.1, so a base of 1000 gives 900 to 1100. The
  // next two checks ask for draws in the outer tenths, 900 to 920 and 1080 to 1100.
  EXPECT_GE(lo, 900.0);
  EXPECT_LE(hi, 1100.0);
  EXPECT_LT(lo, 920.0);
  EXPECT_GT(hi, 1080.0);

  std::tie(lo, hi) = range(R"(<jitter low="1" high="2"><fixed distance="1000"/></jitter>)");
  EXPECT_GE(lo, 1000.0);
  EXPECT_LE(hi, 2000.0);
  EXPECT_GT(hi - lo, 900.0);

  // "0.5" is an expression, evaluated per mix.
  std::tie(lo, hi) = range(R"(<jitter low="0.5" high="1"><fixed distance="1000"/></jitter>)");
  EXPECT_GE(lo, 500.0);
  EXPECT_LT(lo, 550.0);
  EXPECT_NE(rule<JitterSpice>()->lowExpression, nullptr);

  // A false condition leaves the nested distance alone.
  std::tie(lo, hi) = range(R"(<jitter cond="0"><fixed distance="1000"/></jitter>)");
  // Exact equality holds because no factor is applied; even a small one would show in 2000 draws.
  EXPECT_EQ(lo, 1000.0);
  EXPECT_EQ(hi, 1000.0);
}

TEST_F(JitterSpiceTest, ExponentialFactorCentresOnOne) {
  auto base = std::make_unique<FixedDistance>(100.0);
  // In exponential mode 2 and 3 are not the bounds of the factor. The results stay between 50 and
  // 150 on a base of 100, so the factor lies between 0.5 and 1.5.
  JitterDistance distance(std::unique_ptr<SongDistance>(std::move(base)), 2.0, 3.0, true);
  for (int i = 0; i < 500; ++i) {
    // The fixed base needs no song, so null will do; the cast gives the null pointer the type
    // Song*.
    const double d = distance.distance(static_cast<Song*>(nullptr));
    EXPECT_GT(d, 50.0);
    EXPECT_LT(d, 150.0);
  }
  // Without a positive spread the factor is 1.
  JitterDistance flat(std::unique_ptr<SongDistance>(std::make_unique<FixedDistance>(100.0)), 3.0,
                      3.0, true);
  EXPECT_EQ(flat.distance(static_cast<Song*>(nullptr)), 100.0);
}

TEST_F(JitterSpiceTest, NestedRankings) {
  ASSERT_NE(load(R"(<jitter><fixed distance="1"/><fixed distance="2"/><related/></jitter>)"),
            nullptr);
  // The messages follow the order of the children. The second fixed is one ranking too many;
  // related then fails its own setup, and jitter reports that child as invalid. The rule itself
  // still loads.
  EXPECT_EQ(errors(),
            (std::vector<std::wstring>{L"[R] Jitter rule may not contain multiple rankings.",
                                       L"[R] Related spice contains no core distance.",
                                       L"[R] Spice was unable to initialize: related",
                                       L"[R] Invalid ranking inside jitter (1)."}));
  auto* jitter = rule<JitterSpice>();
  ASSERT_NE(jitter, nullptr);
  ASSERT_NE(dynamic_cast<FixedSpice*>(jitter->nestedRanking.get()), nullptr);
  // The value 1 shows that the first ranking was kept and the second did not replace it.
  EXPECT_EQ(static_cast<FixedSpice&>(*jitter->nestedRanking).distance, 1.0);

  // Without one the default acoustic ranking is wrapped.
  ASSERT_NE(load(R"(<jitter/>)"), nullptr);
  auto* fallback = dynamic_cast<AcousticDistance*>(rule<JitterSpice>()->nestedRanking.get());
  ASSERT_NE(fallback, nullptr);
  EXPECT_NE(fallback->styleExpression, nullptr);
  Song* seed = song(L"seed", 100);
  Song* near = song(L"near", 110);
  auto distance = distanceFor({seed});
  EXPECT_STREQ(distance->getName(), "JitterDistance");
  // One random draw can only be held to the default bounds, a tenth either side of the plain
  // acoustic distance.
  const double d = distance->distance(near);
  EXPECT_GE(d, 0.9 * songDistance(seed, near));
  EXPECT_LE(d, 1.1 * songDistance(seed, near));
}

TEST_F(JitterSpiceTest, FixedRanksEverySongAlike) {
  ASSERT_NE(load(R"(<fixed/>)"), nullptr);
  Song* seed = song(L"seed", 100);
  auto distance = distanceFor({seed});
  EXPECT_EQ(distance->distance(seed), 1000.0);
  // The profile distance is just as constant and accepts a null song.
  EXPECT_EQ(recipe->makeMultiProfileDistance(nullptr, &library, {})->distance(nullptr), 1000.0);
  ASSERT_NE(load(R"(<fixed distance="12.5"/>)"), nullptr);
  EXPECT_EQ(distanceFor({seed})->distance(seed), 12.5);
}

TEST_F(JitterSpiceTest, VarietyAddsARandomRejectorOutsideAggregateMixes) {
  ASSERT_NE(load(""), nullptr);
  // The variety is an expression: "1 + 2" counts as 3. The expected probabilities fit v / (v + 1)
  // with a ceiling of 0.9: 1 gives 0.5, 3 gives 0.75, and 15 would give 0.9375. The aggregate pass
  // adds no rejector even for 3, and 0 adds none in a plain pass.
  struct Case {
    const char* variety;
    int pass;
    size_t rejectors;
    double probability;
  } cases[] = {{"15", kPlainPass, 1, 0.9},
               {"1", kPerSeedPass, 1, 0.5},
               {"3", kAggregatePass, 0, 0},
               {"0", kPlainPass, 0, 0},
               {"1 + 2", kPlainPass, 1, 0.75}};
  for (const auto& c : cases) {
    XmlNode element("variety");
    element.setAttribute("variety", c.variety);
    std::unique_ptr<Spice> spice = createSpice(book, *recipe, element);
    auto* variety = dynamic_cast<VarietySpice*>(spice.get());
    ASSERT_NE(variety, nullptr) << c.variety;
    prepareMix({});
    // A new limit for each case keeps the rejector count free of those added before.
    PlaylistLimit limit(10, PlaylistLimit::kSongs);
    // Adding no rejector is still success, so the result is true for the cases that expect none.
    EXPECT_TRUE(variety->setupSongCollector(&mix, &library, limit, kNewMix, c.pass, {}));
    ASSERT_EQ(limit.rejectors.size(), c.rejectors) << c.variety;
    if (c.rejectors == 1) {
      auto* random = dynamic_cast<RandomRejector*>(limit.rejectors.front().get());
      ASSERT_NE(random, nullptr);
      EXPECT_DOUBLE_EQ(random->probability, c.probability) << c.variety;
    }
  }
}

}  // namespace
}  // namespace Corvanta
