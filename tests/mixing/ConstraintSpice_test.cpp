// The constraint rule (bounds, filters or rejectors, per-mix condition) and
// the lyric rankings' place in a recipe.
#include "mixing/recipes/ConstraintSpice.h"

#include <gtest/gtest.h>

#include "mixing/AcousticSpiceFixtures.h"
#include "mixing/recipes/Constraint.h"
#include "mixing/recipes/LyricSpice.h"
#include "mixing/recipes/RecipeFilter.h"

namespace Corvanta {
namespace {

using rulefixtures::RuleTest;

class ConstraintSpiceTest : public RuleTest {
 protected:
  // Returns the first constraint of the rule, or null if the rule is missing, holds no constraint
  // or holds one of another type. The emptiness test must come before front().
  ExpressionConstraint* constraint() {
    auto* spice = rule<ConstraintSpice>();
    return spice && !spice->constraints.empty()
               ? dynamic_cast<ExpressionConstraint*>(spice->constraints.front().get())
               : nullptr;
  }
};

// A whole number is divided by the scale at once: min="2" with scale 10 gives 0.2. Anything else,
// even "0.2", is kept as an expression, and the share holds a starting value until the expression
// is evaluated. With no bounds both shares are 1, so all songs must match. A plain max alone
// lowers the minimum to 0, and a scale of 0 is replaced by 1.
TEST_F(ConstraintSpiceTest, ReadsBoundsAndScale) {
  struct Case {
    const char* attributes;
    double minShare;
    double maxShare;
    bool minimum;
    bool maximum;
    double scale;
    int cutoff;
  } cases[] = {
      {R"(min="2" scale="10")", 0.2, 1.0, false, false, 10, 50},
      {R"(min="0.2")", 0.0, 1.0, true, false, 1, 50},
      {R"()", 1.0, 1.0, false, false, 1, 50},
      {R"(max="1")", 0.0, 1.0, false, false, 1, 50},
      {R"(max="3" scale="0" cutoff="7")", 0.0, 3.0, false, false, 1, 7},
      {R"(max="0.5 * 2")", 1.0, 1.0, false, true, 1, 50},
  };
  for (const auto& c : cases) {
    ASSERT_NE(load(std::string("<constraint ") + c.attributes + ">year = 1999</constraint>"),
              nullptr);
    EXPECT_TRUE(errors().empty()) << c.attributes;
    auto* k = constraint();
    ASSERT_NE(k, nullptr) << c.attributes;
    EXPECT_DOUBLE_EQ(k->minShare, c.minShare) << c.attributes;
    EXPECT_DOUBLE_EQ(k->maxShare, c.maxShare) << c.attributes;
    // Only the presence of the expression is compared, as the shares above already cover the plain
    // numbers.
    EXPECT_EQ(k->minimum != nullptr, c.minimum) << c.attributes;
    EXPECT_EQ(k->maximum != nullptr, c.maximum) << c.attributes;
    EXPECT_DOUBLE_EQ(k->scale, c.scale) << c.attributes;
    EXPECT_EQ(k->maxRejections, c.cutoff) << c.attributes;
    EXPECT_EQ(k->condition, nullptr);
  }
}

TEST_F(ConstraintSpiceTest, ReportsBadContent) {
  // Reading goes on after the first bad attribute, so one load reports the minimum, the condition
  // and the empty body before the rule is given up.
  ASSERT_NE(load(R"(<constraint min="(((" cond="((("/>)"), nullptr);
  EXPECT_EQ(errors(),
            (std::vector<std::wstring>{
                L"[R] Constraint min is invalid: (((", L"[R] Constraint condition is invalid: (((",
                L"[R] Incomplete constraint.", L"[R] Spice was unable to initialize: constraint"}));
  // A rule that could not be initialized is not kept, although the recipe itself is.
  EXPECT_TRUE(recipe->rules.empty());
  ASSERT_NE(load(R"x(<constraint max="(((">)))</constraint>)x"), nullptr);
  EXPECT_EQ(errors(), (std::vector<std::wstring>{
                          L"[R] Constraint max is invalid: (((", L"[R] Constraint is invalid: )))",
                          L"[R] Spice was unable to initialize: constraint"}));
}

// A filter is possible only if each song can be judged by itself: shares of 1 and 1 or 0 and 0, no
// condition, no bound expression and no low cutoff. max="1" allows shares from 0 to 1 and
// therefore stays a collector. So does "0.5 + 0.5", since its value is not taken while reading.
TEST_F(ConstraintSpiceTest, AbsoluteConstraintsBecomeFilters) {
  struct Case {
    const char* attributes;
    bool filter;
  } cases[] = {{R"()", true},          {R"(max="0")", true},     {R"(max="1")", false},
               {R"(cond="1")", false}, {R"(cutoff="9")", false}, {R"(min="0.5 + 0.5")", false}};
  for (const auto& c : cases) {
    ASSERT_NE(load(std::string("<constraint ") + c.attributes + ">year = 1999</constraint>"),
              nullptr);
    auto* spice = rule<ConstraintSpice>();
    ASSERT_NE(spice, nullptr);
    // The recipe and the rule must agree on the filter, and the rule is registered as a collector
    // exactly when no filter was made. Otherwise it would be applied twice or not at all.
    EXPECT_EQ(recipe->filters.size(), c.filter ? 1u : 0u) << c.attributes;
    EXPECT_EQ(spice->filters.size(), c.filter ? 1u : 0u) << c.attributes;
    EXPECT_EQ(recipe->collectors.size(), c.filter ? 0u : 1u) << c.attributes;
  }
}

TEST_F(ConstraintSpiceTest, ConditionDecidesPerMixWhetherTheRejectorJoins) {
  // max="1" keeps the rule from becoming a filter, and the condition is true as soon as one seed
  // is from 1999.
  ASSERT_NE(load(R"(<constraint max="1" cond="seed year = 1999">year = 1999</constraint>)"),
            nullptr);
  auto* spice = rule<ConstraintSpice>();
  Song* seed1998 = song(L"s1998", 100);
  seed1998->year = 1998;
  Song* seed1999 = song(L"s1999", 100);
  seed1999->year = 1999;

  std::vector<MusicData*> none = {seed1998};
  // The mix has to be prepared again for each seed list, before the collector is set up, because
  // the condition looks at the seeds.
  prepareMix(none);
  PlaylistLimit limit(10, PlaylistLimit::kSongs);
  // A condition that fails is not an error: the call still returns true and simply adds no
  // rejector.
  EXPECT_TRUE(spice->setupSongCollector(&mix, &library, limit, kNewMix, kPlainPass, none));
  EXPECT_TRUE(limit.rejectors.empty());

  // The 1998 seed alone did not satisfy the condition; adding a single 1999 seed is enough. The
  // same limit is used again, which works because the first pass left it without rejectors.
  std::vector<MusicData*> any = {seed1998, seed1999};
  prepareMix(any);
  EXPECT_TRUE(spice->setupSongCollector(&mix, &library, limit, kNewMix, kPlainPass, any));
  ASSERT_EQ(limit.rejectors.size(), 1u);
  auto* rejector = dynamic_cast<ConstraintRejector*>(limit.rejectors.front().get());
  ASSERT_NE(rejector, nullptr);
  EXPECT_EQ(rejector->constraints.size(), 1u);
  EXPECT_TRUE(rejector->ownedConstraints.empty());  // the rule keeps them
}

TEST_F(ConstraintSpiceTest, LyricRankingsHaveNoProfileDistance) {
  // Both are rankings, so the second one is reported and the first remains the recipe's ranking.
  // The second still stays in the rule list, where the last check finds it at index 1.
  ASSERT_NE(load(R"(<lyrics/><lyricstyle/>)"), nullptr);
  EXPECT_EQ(errors(), std::vector<std::wstring>{L"[R] Multiple rankings not allowed."});
  EXPECT_NE(dynamic_cast<LyricSpice*>(recipe->ranking), nullptr);
  // The null result comes from the ranking: without a profile side of its own there is no distance
  // to return.
  EXPECT_EQ(recipe->makeMultiProfileDistance(nullptr, &library, {}), nullptr);
  EXPECT_FALSE(recipe->supportsAggregate());
  // A seed without lyrics gives no lyric-style distance.
  Song* seed = song(L"seed", 100);
  EXPECT_EQ(rule<LyricStyleSpice>(1)->makeSongDistance(nullptr, &library, seed, nullptr), nullptr);
}

}  // namespace
}  // namespace Corvanta
