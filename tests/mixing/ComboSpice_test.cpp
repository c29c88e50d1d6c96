// The combo rule: item weights and conditions, sums and products, and the
// fall-back when every item drops out.
#include "mixing/recipes/ComboSpice.h"

#include <gtest/gtest.h>

#include "mixing/AcousticSpiceFixtures.h"

namespace Corvanta {
namespace {

using rulefixtures::RuleTest;

class ComboSpiceTest : public RuleTest {
 protected:
  // Loads the recipe and measures the seed against itself, which is enough because fixed parts do
  // not depend on the song. A recipe that fails to load, or that makes no distance, gives -1, a
  // value none of the tests expects.
  double comboDistance(const std::string& body) {
    if (load(body) == nullptr) return -1;
    // A new number per call keeps the seeds of several calls within one test apart.
    Song* seed = song(L"seed" + std::to_wstring(serial++), 100);
    auto distance = distanceFor({seed});
    return distance ? distance->distance(seed) : -1;
  }
  int serial = 0;
};

// The parts sum to 2 + 3 + 0.5 = 5.5 and multiply to 2 * 3 * 0.5 = 3. Only "*" and lower-case
// "mult" select the product; other words, even "MULT", quietly fall back to the sum.
TEST_F(ComboSpiceTest, SumsOrMultipliesItsParts) {
  const std::string parts = R"(<fixed distance="2"/><fixed distance="3"/><fixed distance="0.5"/>)";
  struct Case {
    const char* type;
    double expected;
  } cases[] = {{"", 5.5}, {"*", 3.0}, {"mult", 3.0}, {"MULT", 5.5}, {"product", 5.5}};
  for (const auto& c : cases) {
    EXPECT_DOUBLE_EQ(
        comboDistance(std::string("<combo type=\"") + c.type + "\">" + parts + "</combo>"),
        c.expected)
        << c.type;
  }
}

// The two items that remain add up to 10 * 2 + 10 * 0.5 = 25.
TEST_F(ComboSpiceTest, WeightsScaleOrDropItems) {
  // "2" is a constant weight, "0.5" an expression; 0 and negative weights
  // leave the item out.
  EXPECT_DOUBLE_EQ(comboDistance(R"(<combo>
      <fixed distance="10" weight="2"/><fixed distance="10" weight="0.5"/>
      <fixed distance="100" weight="0"/><fixed distance="100" weight="0 - 1"/>
    </combo>)"),
                   25.0);
  auto* combo = rule<ComboSpice>();
  ASSERT_NE(combo, nullptr);
  // All four items are still in the rule. Those with weight 0 or below are left out when a
  // distance is made, not when the recipe is read.
  ASSERT_EQ(combo->items.size(), 4u);
  EXPECT_NE(dynamic_cast<StaticComboItem*>(combo->items[0].get()), nullptr);
  EXPECT_NE(dynamic_cast<DynamicComboItem*>(combo->items[1].get()), nullptr);

  // A single remaining item of weight 1 is that item's distance itself.
  ASSERT_NE(load(R"(<combo><fixed distance="7"/><fixed weight="0"/></combo>)"), nullptr);
  Song* seed = song(L"one", 100);
  EXPECT_STREQ(distanceFor({seed})->getName(), "FixedDistance");
  // A weight other than 1 needs a wrapper even for a single item, and the wrapper puts its own
  // name before that of the inner distance.
  ASSERT_NE(load(R"(<combo><fixed distance="7" weight="3"/></combo>)"), nullptr);
  EXPECT_STREQ(distanceFor({seed})->getName(), "WeightedDistance FixedDistance");
  // Every item gone: 1000.
  EXPECT_DOUBLE_EQ(comboDistance(R"(<combo><fixed distance="7" weight="0"/></combo>)"), 1000.0);
}

TEST_F(ComboSpiceTest, ConditionsAreTestedAndPrinted) {
  // Capturing has to begin before the distance is made, since the conditions are tested and
  // printed during that step.
  testing::internal::CaptureStdout();
  const double d = comboDistance(R"(<combo>
      <fixed distance="1" cond="1"/><fixed distance="10" cond="0"/>
    </combo>)");
  const std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_DOUBLE_EQ(d, 1.0);
  // One line for each item, in recipe order, with the outcome followed by the value. The second
  // item is tested and then dropped, leaving the distance at 1.
  EXPECT_EQ(printed, "isEnabled? 1 1.000000\nisEnabled? 0 0.000000\n");
}

TEST_F(ComboSpiceTest, ReportsBadContent) {
  // The custom raw string delimiter is needed because the text itself contains a closing
  // parenthesis followed by a quote, which would end a plain raw string.
  ASSERT_NE(load(R"x(<combo><fixed weight="(((" cond=")))"/><related/></combo>)x"), nullptr);
  EXPECT_EQ(errors(), (std::vector<std::wstring>{L"[R] Combo weight is invalid: (((",
                                                 L"[R] Combo condition is invalid: )))",
                                                 L"[R] Related spice contains no core distance.",
                                                 L"[R] Spice was unable to initialize: related",
                                                 L"[R] Invalid ranking inside combo (2)."}));
  auto* combo = rule<ComboSpice>();
  ASSERT_NE(combo, nullptr);
  // The item with the unreadable weight and condition survives with weight 1 and no condition,
  // while the child that could not be initialized is gone.
  ASSERT_EQ(combo->items.size(), 1u);
  auto* item = dynamic_cast<StaticComboItem*>(combo->items[0].get());
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->value, 1.0);
  EXPECT_EQ(item->condition, nullptr);

  // An empty combo fails as a rule, yet loading still returns a recipe.
  ASSERT_NE(load(R"(<combo></combo>)"), nullptr);
  EXPECT_EQ(errors(), (std::vector<std::wstring>{L"[R] Combo must contain at least one ranking.",
                                                 L"[R] Spice was unable to initialize: combo"}));
}

// With the condition ignored the sum is 2 + 3 * 2 = 8. Once it is tested, the second item drops
// out and 2 remains.
TEST_F(ComboSpiceTest, ProfileDistancesCombineTheItemsProfileSides) {
  ASSERT_NE(
      load(R"(<combo><fixed distance="2"/><fixed distance="3" weight="2" cond="0"/></combo>)"),
      nullptr);
  // The single-seed form ignores conditions; the multi-seed form tests them.
  testing::internal::CaptureStdout();
  auto single = recipe->makeProfileDistance(nullptr, &library, nullptr);
  auto multi = recipe->makeMultiProfileDistance(nullptr, &library, {});
  testing::internal::GetCapturedStdout();
  ASSERT_NE(single, nullptr);
  ASSERT_NE(multi, nullptr);
  // A null provider will do here, because fixed parts give their value without looking at it.
  EXPECT_DOUBLE_EQ(single->distance(nullptr), 8.0);
  EXPECT_DOUBLE_EQ(multi->distance(nullptr), 2.0);
}

}  // namespace
}  // namespace Corvanta
