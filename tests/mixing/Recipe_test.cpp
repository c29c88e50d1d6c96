#include "mixing/recipes/Recipe.h"

#include <gtest/gtest.h>

#include "filters/EvaluationContext.h"
#include "filters/ExpressionEvaluation.h"
#include "library/Engine.h"
#include "mixing/MixEngine.h"
#include "mixing/RecipeTestRules.h"
#include "mixing/Rejectors.h"
#include "mixing/recipes/RecipeBook.h"
#include "mixing/recipes/RecipeFilter.h"
#include "mixing/recipes/RecipeReader.h"
#include "mixing/recipes/RecipeRegistration.h"
#include "support/LibraryDoubles.h"

namespace Corvanta {
namespace {

using testrules::TestModifier;
using testrules::TestRanking;

// Records the calls it receives; answers a chosen result.
class CountingCollector : public CollectorSpice {
 public:
  explicit CountingCollector(bool result) : result(result) {}
  bool setupSongCollector(MixEngine*, Engine*, PlaylistLimit&, int, int passKind,
                          const std::vector<MusicData*>&) override {
    passes.push_back(passKind);
    return result;
  }
  bool result;
  std::vector<int> passes;
};

// A filter that accepts nothing, chained after whatever came before.
class NamedFilter : public GenreFilter {
 public:
  explicit NamedFilter(GenreFilter* inner) : inner(inner) {}
  GenreFilter* inner;
};

class ChainingRecipeFilter : public RecipeFilter, public Spice {
 public:
  GenreFilter* modifySongFilter(GenreFilter* filter, MixEngine*, Engine*, int,
                                const std::vector<MusicData*>&,
                                std::vector<std::unique_ptr<GenreFilter>>& owned) override {
    owned.push_back(std::make_unique<NamedFilter>(filter));
    return owned.back().get();
  }
  GenreFilter* modifyProfileFilter(GenreFilter* filter, ProfileMixEngine*, Engine*, int,
                                   const std::vector<ProfileProvider*>&,
                                   std::vector<std::unique_ptr<GenreFilter>>&) override {
    return filter;
  }
};

template <class Rule>
Rule* addRule(Recipe& recipe, std::unique_ptr<Rule> rule) {
  Rule* raw = rule.get();
  recipe.rules.push_back(std::move(rule));
  return raw;
}

TEST(RecipeModel, ComposesTheRankingWithModifiersInEntryOrder) {
  RecipeBook book;
  Recipe recipe(L"r");
  EXPECT_EQ(recipe.makeSongDistance(nullptr, nullptr, nullptr, nullptr), nullptr);

  auto* rank = addRule(recipe, std::make_unique<TestRanking>());
  ASSERT_TRUE(rank->addTo(book, recipe));
  auto base = recipe.makeSongDistance(nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(base, nullptr);
  EXPECT_STREQ(base->getName(), "rank");

  for (double factor : {2.0, 5.0}) {
    auto* mod = addRule(recipe, std::make_unique<TestModifier>());
    mod->factor = factor;
    ASSERT_TRUE(mod->addTo(book, recipe));
  }
  auto single = recipe.makeSongDistance(nullptr, nullptr, nullptr, nullptr);
  EXPECT_STREQ(single->getName(), "rank*2*5");
  EXPECT_DOUBLE_EQ(single->distance(nullptr), 20.0);
  auto multi = recipe.makeMultiSongDistance(nullptr, nullptr, {}, nullptr);
  EXPECT_STREQ(multi->getName(), "multi*2*5");
  EXPECT_TRUE(book.errors.empty());
}

TEST(RecipeModel, SecondRankingIsRefusedOnce) {
  RecipeBook book;
  Recipe recipe(L"two");
  auto* first = addRule(recipe, std::make_unique<TestRanking>());
  auto* second = addRule(recipe, std::make_unique<TestRanking>());
  EXPECT_TRUE(first->addTo(book, recipe));
  EXPECT_FALSE(second->addTo(book, recipe));
  EXPECT_EQ(recipe.ranking, first);
  EXPECT_EQ(book.errors, std::vector<std::wstring>{L"[two] Multiple rankings not allowed."});
  // A recipe never enters another recipe.
  Recipe outer(L"outer");
  EXPECT_FALSE(recipe.addTo(book, outer));
  EXPECT_EQ(recipe.asDistanceSpice(), static_cast<DistanceSpice*>(&recipe));
}

TEST(RecipeModel, AggregateNeedsTheFlagAndARankingThatSupportsIt) {
  RecipeBook book;
  Recipe recipe(L"a");
  recipe.aggregate = true;
  EXPECT_FALSE(recipe.isAggregate());
  auto* rank = addRule(recipe, std::make_unique<TestRanking>());
  rank->addTo(book, recipe);
  EXPECT_TRUE(recipe.isAggregate());
  rank->aggregate = false;
  EXPECT_FALSE(recipe.isAggregate());
  rank->aggregate = true;
  recipe.aggregate = false;
  EXPECT_FALSE(recipe.isAggregate());
}

TEST(RecipeModel, SetupPublishesStyleVarietyAndVersion) {
  struct Case {
    bool library;
    bool client;
    bool wantsVersion2;
    double version;
  } cases[] = {
      {false, false, false, 2},
      {true, false, false, 2},
      {true, true, true, 2},
      {true, true, false, 1},
  };
  for (const Case& c : cases) {
    doubles::FakeClient client;
    client.mixVersion2 = c.wantsVersion2;
    doubles::RecordingListener listener;
    listener.client = c.client ? &client : nullptr;
    Engine library(&listener);
    Recipe recipe(L"s");
    MixEngine mix;
    mix.context = std::make_unique<EvaluationContext>(nullptr, nullptr);
    EXPECT_TRUE(recipe.setupSongMix(&mix, c.library ? &library : nullptr, kNewMix, {}));
    auto value = [&](const wchar_t* name) {
      const Expression* param = mix.context->findParam(name);
      return param ? evaluateExpression(*mix.context, param) : -1.0;
    };
    EXPECT_EQ(value(L"@version"), c.version) << c.library << c.client << c.wantsVersion2;
    EXPECT_EQ(value(L"@style"), 0);
    EXPECT_EQ(value(L"@variety"), 0);
  }
  // Without a context the setup still succeeds.
  Recipe recipe(L"s");
  MixEngine bare;
  EXPECT_TRUE(recipe.setupSongMix(&bare, nullptr, kNewMix, {}));
}

TEST(RecipeModel, CollectorSetupAsksEveryRuleAndAddsVarietyRejector) {
  RecipeBook book;
  Recipe recipe(L"c");
  auto* failing = addRule(recipe, std::make_unique<CountingCollector>(false));
  auto* passing = addRule(recipe, std::make_unique<CountingCollector>(true));
  failing->addTo(book, recipe);
  passing->addTo(book, recipe);
  PlaylistLimit limit(10, PlaylistLimit::kSongs);
  EXPECT_FALSE(recipe.setupSongCollector(nullptr, nullptr, limit, kNewMix, kAggregatePass, {}));
  EXPECT_EQ(failing->passes, std::vector<int>{kAggregatePass});
  EXPECT_EQ(passing->passes, std::vector<int>{kAggregatePass});
  EXPECT_TRUE(limit.rejectors.empty());

  recipe.variety = 5;
  recipe.setupSongCollector(nullptr, nullptr, limit, kNewMix, kPlainPass, {});
  ASSERT_EQ(limit.rejectors.size(), 1u);
  EXPECT_EQ(limit.rejectors[0]->getName(), L"RandomRejector");
}

TEST(RecipeModel, MergeRefusesTwoRankingsAndSharedParameters) {
  RecipeBook book;
  Recipe a(L"A"), b(L"B");
  addRule(a, std::make_unique<TestRanking>())->addTo(book, a);
  addRule(b, std::make_unique<TestRanking>())->addTo(book, b);
  DistanceSpice* aRanking = a.ranking;
  EXPECT_FALSE(a.merge(book, b));
  EXPECT_EQ(a.ranking, aRanking);
  EXPECT_EQ(book.errors, std::vector<std::wstring>{L"[A] Incompatible with recipe: B"});

  Recipe c(L"C"), d(L"D");
  c.controls.push_back(std::make_unique<CheckboxControl>(L"x", L"", true));
  c.controls.push_back(std::make_unique<CheckboxControl>(L"y", L"", true));
  d.controls.push_back(std::make_unique<CheckboxControl>(L"y", L"", false));
  d.controls.push_back(std::make_unique<CheckboxControl>(L"x", L"", false));
  book.errors.clear();
  EXPECT_FALSE(c.merge(book, d));
  EXPECT_EQ(book.errors, std::vector<std::wstring>{L"[C] Inputs have conflicting names: x"});
}

TEST(RecipeModel, MergeTakesRankingAndRoleListsButNotRules) {
  RecipeBook book;
  Recipe target(L"t"), other(L"o");
  target.aggregate = true;
  addRule(other, std::make_unique<TestRanking>())->addTo(book, other);
  addRule(other, std::make_unique<TestModifier>())->addTo(book, other);
  addRule(other, std::make_unique<CountingCollector>(true))->addTo(book, other);
  ASSERT_TRUE(target.merge(book, other));
  EXPECT_EQ(target.ranking, other.ranking);
  EXPECT_EQ(target.modifiers.size(), 1u);
  EXPECT_EQ(target.collectors.size(), 1u);
  EXPECT_TRUE(target.rules.empty());
  EXPECT_EQ(other.rules.size(), 3u);
  EXPECT_FALSE(target.aggregate);
  EXPECT_TRUE(book.errors.empty());
}

TEST(RecipeModel, ErrorLinesCarryTheRecipeNameWhenThereIsOne) {
  RecipeBook book;
  addRecipeError(book, Recipe(L"Named"), L"m1");
  addRecipeError(book, Recipe(L""), L"m2");
  EXPECT_EQ(book.errors, (std::vector<std::wstring>{L"[Named] m1", L"m2"}));
}

TEST(RecipeModel, RecipeFiltersChainInOrder) {
  Recipe recipe(L"f");
  GenreFilter start;
  std::vector<std::unique_ptr<GenreFilter>> owned;
  EXPECT_EQ(applyPlaylistModifiers(recipe, &start, nullptr, nullptr, kNewMix, {}, owned), &start);
  auto* first = addRule(recipe, std::make_unique<ChainingRecipeFilter>());
  auto* second = addRule(recipe, std::make_unique<ChainingRecipeFilter>());
  recipe.filters = {first, second};
  GenreFilter* result =
      applyPlaylistModifiers(recipe, &start, nullptr, nullptr, kNewMix, {}, owned);
  ASSERT_EQ(owned.size(), 2u);
  EXPECT_EQ(result, owned[1].get());
  EXPECT_EQ(static_cast<NamedFilter*>(owned[1].get())->inner, owned[0].get());
  EXPECT_EQ(static_cast<NamedFilter*>(owned[0].get())->inner, &start);
  EXPECT_EQ(applyProfileModifiers(recipe, &start, nullptr, nullptr, kNewMix, {}, owned), &start);
}

TEST(RecipeModel, ControlsBecomeContextParameters) {
  registerRecipes();
  Recipe recipe(L"p");
  recipe.controls.push_back(std::make_unique<CheckboxControl>(L"on", L"", true));
  recipe.controls.push_back(std::make_unique<CheckboxControl>(L"off", L"", false));
  recipe.controls.push_back(std::make_unique<SliderControl>(L"level", L"", L"", L"", 10, 0, 50));
  EvaluationContext context(nullptr, nullptr, &recipe);
  auto value = [&](const wchar_t* name) {
    const Expression* param = context.findParam(name);
    return param ? evaluateExpression(context, param) : -1.0;
  };
  EXPECT_EQ(value(L"on"), 1.0);
  EXPECT_EQ(value(L"off"), 0.0);
  EXPECT_EQ(value(L"level"), 50.0);
}

// Without an acoustic kind no default ranking can be made: the recipe is
// refused.
TEST(RecipeModel, RecipeWithoutAnyRankingIsDropped) {
  testrules::registerTestJars();
  RecipeBook book;
  ASSERT_TRUE(loadRecipeFile(book, R"(<r><recipe name="none"><mod/></recipe>
      <recipe name="ok"><rank/></recipe></r>)",
                             false, true));
  EXPECT_EQ(book.errors, (std::vector<std::wstring>{L"[none] Recipe has no ranking method.",
                                                    L"[none] Failed to initialize."}));
  EXPECT_EQ(book.recipeNames(), std::vector<std::wstring>{L"ok"});
}

}  // namespace
}  // namespace Corvanta
