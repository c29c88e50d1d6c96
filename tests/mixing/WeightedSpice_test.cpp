// The weighted rule: reading weights, dividing ranking distances, conditions
// per mix, nested rankings and untouched profile distances.
#include "mixing/recipes/WeightedSpice.h"

#include <gtest/gtest.h>

#include "filters/ExpressionParser.h"
#include "mixing/AcousticSpiceFixtures.h"
#include "mixing/recipes/FixedDistance.h"

namespace Corvanta {
namespace {

using rulefixtures::RuleTest;

// Loads recipes with a modifiers element and checks the distances that come out. The rule has two
// forms: without a nested ranking it wraps the recipe's own ranking as a modifier, and with one it
// becomes the ranking itself. Conditions decide whether a weight takes part in a mix at all, while
// the expression inside a modifier picks the songs it applies to. Most tests use a fixed ranking,
// 1000 unless given, so that every expected value is that number divided by the weights that
// apply.
class WeightedSpiceTest : public RuleTest {};

TEST_F(WeightedSpiceTest, ReadsConstantAndExpressionWeights) {
  ASSERT_NE(load(R"(<fixed/><modifiers>
      <modifier weight="0"/>
      <modifier weight="0.0"/>
      <modifier weight="2"/>
      <modifier weight="-1" cond="((("/>
      <modifier weight="3">)))</modifier>
    </modifiers>)"),
            nullptr);
  // Only the weight "0" costs its modifier. A condition or expression that does not parse is
  // reported and left out while the weight stays, so five elements give four weights.
  EXPECT_EQ(errors(), (std::vector<std::wstring>{L"[R] Modifier weight is invalid: 0",
                                                 L"[R] Modifier condition is invalid: (((",
                                                 L"[R] Modifier expression is invalid: )))"}));
  // Index 1, because the fixed ranking is the recipe's first rule.
  auto* weighted = rule<WeightedSpice>(1);
  ASSERT_NE(weighted, nullptr);
  ASSERT_EQ(weighted->weights.size(), 4u);
  EXPECT_NE(dynamic_cast<DynamicWeight*>(weighted->weights[0].get()), nullptr);  // "0.0"
  // A plain positive number becomes a StaticWeight; "0.0" and "-1" are kept as expressions
  // instead.
  auto* two = dynamic_cast<StaticWeight*>(weighted->weights[1].get());
  ASSERT_NE(two, nullptr);
  EXPECT_EQ(two->weight, 2.0);
  EXPECT_NE(dynamic_cast<DynamicWeight*>(weighted->weights[2].get()), nullptr);  // "-1"
  EXPECT_EQ(weighted->weights[2]->condition, nullptr);  // a bad condition leaves it unconditional
  EXPECT_EQ(weighted->weights[3]->filter, nullptr);
  // The one condition given did not parse, so it does not count as conditional.
  EXPECT_FALSE(weighted->hasConditionalWeights);
  // Without a nested ranking the rule wraps the recipe's ranking.
  EXPECT_EQ(recipe->modifiers.size(), 1u);
}

TEST_F(WeightedSpiceTest, MatchingWeightsDivideOneAfterTheOther) {
  ASSERT_NE(load(R"(<fixed/><modifiers>
      <modifier weight="2"/>
      <modifier weight="4"/>
      <modifier weight="10">year = 1999</modifier>
      <modifier weight="0.0"/>
    </modifiers>)"),
            nullptr);
  Song* seed = song(L"seed", 100);
  Song* plain = song(L"plain", 100);
  Song* of1999 = song(L"of1999", 100);
  of1999->year = 1999;
  auto distance = distanceFor({seed});
  ASSERT_NE(distance, nullptr);
  // The weights multiply up as divisors: 2 * 4 = 8 gives 125 for the plain song. The 1999 song
  // also matches the filter, so 8 * 10 = 80 gives 12.5.
  EXPECT_DOUBLE_EQ(distance->distance(plain), 1000.0 / 8);  // "0.0" leaves it unchanged
  EXPECT_DOUBLE_EQ(distance->distance(of1999), 1000.0 / 80);
}

TEST_F(WeightedSpiceTest, FalseConditionsLeaveTheRankingUnwrapped) {
  ASSERT_NE(load(R"(<fixed/><modifiers>
      <modifier weight="2" cond="0"/>
      <modifier weight="4" cond="1 = 2"/>
    </modifiers>)"),
            nullptr);
  Song* seed = song(L"seed", 100);
  auto distance = distanceFor({seed});
  // With no weight left active, no wrapper is built and the ranking's own distance comes through.
  EXPECT_STREQ(distance->getName(), "FixedDistance");

  // One true condition: the false one is skipped for every song.
  ASSERT_NE(load(R"(<fixed/><modifiers>
      <modifier weight="2" cond="0"/>
      <modifier weight="4" cond="1"/>
    </modifiers>)"),
            nullptr);
  distance = distanceFor({seed});
  // Only the weight 4 divides: 1000 / 4 = 250. Had the false one counted as well, the result would
  // be 125.
  EXPECT_DOUBLE_EQ(distance->distance(seed), 250.0);

  // The rule's own condition.
  ASSERT_NE(load(R"(<fixed/><modifiers cond="0"><modifier weight="4"/></modifiers>)"), nullptr);
  // A false condition on the rule switches off even a weight that has no condition of its own.
  EXPECT_STREQ(distanceFor({seed})->getName(), "FixedDistance");
}

TEST_F(WeightedSpiceTest, NestedRankingMakesTheRuleTheRanking) {
  ASSERT_NE(load(R"(<modifiers>
      <fixed distance="10"/><fixed distance="20"/>
      <modifier weight="2"/>
    </modifiers>)"),
            nullptr);
  // A second nested ranking is reported but replaces the first: 20 / 2 = 10, where the first would
  // have given 5.
  EXPECT_EQ(errors(), std::vector<std::wstring>{L"[R] Too many nested rankings."});
  auto* weighted = rule<WeightedSpice>();
  ASSERT_NE(weighted, nullptr);
  // The rule takes the ranking's place and must not also be listed as a modifier.
  EXPECT_EQ(recipe->ranking, weighted);
  EXPECT_TRUE(recipe->modifiers.empty());
  Song* seed = song(L"seed", 100);
  auto distance = distanceFor({seed});
  EXPECT_DOUBLE_EQ(distance->distance(seed), 10.0);  // the last ranking, halved
  EXPECT_STREQ(distance->getName(), "WeightDistance [] FixedDistance");
  // Profile distances are never weighted.
  auto profile = recipe->makeMultiProfileDistance(nullptr, &library, {});
  ASSERT_NE(profile, nullptr);
  // The inner 20 comes back undivided, although the weight 2 halves song distances.
  EXPECT_DOUBLE_EQ(profile->distance(nullptr), 20.0);
}

TEST_F(WeightedSpiceTest, NamesTheActiveWeights) {
  ASSERT_NE(load(R"(<fixed/><modifiers>
      <modifier weight="2" cond="1">year = 1999</modifier>
      <modifier weight="3" cond="0"/>
      <modifier weight="4"/>
    </modifiers>)"),
            nullptr);
  Song* seed = song(L"seed", 100);
  auto distance = distanceFor({seed});
  // The expected text is built with the parser's own toString, so the test does not depend on how
  // expressions are printed.
  const std::string cond = parseExpression("1", 0)->toString();
  const std::string filter = parseExpression("year = 1999", 0)->toString();
  // One bracket per active weight: the weight 3 is missing because its condition is false, and the
  // weight 4 shows empty brackets as it has neither condition nor filter.
  EXPECT_EQ(std::string(distance->getName()),
            "WeightDistance [Base: " + cond + ", Mod: " + filter + "] [] FixedDistance");
}

TEST_F(WeightedSpiceTest, RuleWithoutWeightsFails) {
  ASSERT_NE(load(R"(<modifiers><fixed/></modifiers>)"), nullptr);
  // A nested ranking alone is not enough: without a single weight the rule is dropped.
  EXPECT_EQ(errors(), std::vector<std::wstring>{L"[R] Spice was unable to initialize: modifiers"});
  EXPECT_TRUE(recipe->rules.empty());
}

TEST_F(WeightedSpiceTest, AggregateSupportFollowsSeedReferences) {
  ASSERT_NE(load(R"(<modifiers><fixed/><modifier weight="2">year = 1999</modifier></modifiers>)"),
            nullptr);
  // The fixed ranking itself does not support aggregate mixing.
  EXPECT_FALSE(rule<WeightedSpice>()->supportsAggregate());
  ASSERT_NE(
      load(R"(<modifiers><acoustic/><modifier weight="2">year = 1999</modifier></modifiers>)"),
      nullptr);
  // Aggregate mixing needs both a core that supports it and weights that do not refer to the seed.
  // A filter on the song's own year is fine; "seed year" in the next recipe rules it out.
  EXPECT_TRUE(rule<WeightedSpice>()->supportsAggregate());
  ASSERT_NE(
      load(R"(<modifiers><acoustic/><modifier weight="2">seed year = 1999</modifier></modifiers>)"),
      nullptr);
  EXPECT_FALSE(rule<WeightedSpice>()->supportsAggregate());
}

}  // namespace
}  // namespace Corvanta
