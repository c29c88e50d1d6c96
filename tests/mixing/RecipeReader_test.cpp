#include "mixing/recipes/RecipeReader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "filters/EvaluationContext.h"
#include "filters/ExpressionEvaluation.h"
#include "filters/OperatorNodes.h"
#include "mixing/RecipeTestRules.h"
#include "mixing/recipes/Dj.h"
#include "mixing/recipes/Recipe.h"
#include "mixing/recipes/RecipeBook.h"
#include "mixing/recipes/RecipeControls.h"

namespace Corvanta {
namespace {

using testrules::NestingRule;
using testrules::TestRanking;

// The built-in acoustic kind stands in as a plain ranking; the default
// ranking keeps its expressions for inspection.
class DefaultRanking : public DistanceSpice {
 public:
  DefaultRanking(ExpressionNode style, ExpressionNode version)
      : style(std::move(style)), version(std::move(version)) {}
  ExpressionNode style;
  ExpressionNode version;
};

std::unique_ptr<Spice> makeAcoustic(Recipe&) { return std::make_unique<TestRanking>(); }
std::unique_ptr<DistanceSpice> makeDefault(ExpressionNode style, ExpressionNode version) {
  return std::make_unique<DefaultRanking>(std::move(style), std::move(version));
}

class RecipeReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testrules::registerTestJars();
    BuiltInRules rules;
    rules.acoustic = makeAcoustic;
    rules.acousticRanking = makeDefault;
    registerBuiltInRules(rules);
  }

  bool load(const std::string& xml, bool recipeFile = true) {
    return loadRecipeFile(book, xml, false, recipeFile);
  }

  RecipeBook book;
};

TEST_F(RecipeReaderTest, ReportsEachProblemOnceAndKeepsLoading) {
  ASSERT_TRUE(load(R"(<recipes>
    <recipe name="R">
      <input param="p" type="Slider"/>
      <rank type="1"/><rank type="2"/>
      <fail/>
      <discovery/><buddy/><Acoustic/><variety/>
    </recipe>
    <recipe><fail/></recipe>
  </recipes>)"));
  const std::vector<std::wstring> expected = {
      L"[p] Unknown control type: Slider",
      L"[R] Multiple rankings not allowed.",
      L"[R] Spice was unable to initialize: fail",
      L"Spice was unable to initialize: fail",
  };
  EXPECT_EQ(book.errors, expected);
  ASSERT_EQ(book.recipes.size(), 2u);
  Recipe* r = book.findRecipe(L"R");
  ASSERT_NE(r, nullptr);
  // Both rankings stay in the rule list; the first ranks. The dropped and
  // unknown elements made no rule.
  ASSERT_EQ(r->rules.size(), 2u);
  EXPECT_EQ(r->ranking, r->rules[0]->asDistanceSpice());
  EXPECT_EQ(static_cast<TestRanking*>(r->ranking)->label, "1");
  EXPECT_TRUE(r->controls.empty());
}

TEST_F(RecipeReaderTest, RecipeFlagsFollowTheirAttributes) {
  ASSERT_TRUE(load(R"(<r>
    <recipe name="a" aggregate="yes" default="no"/>
    <recipe name="b" aggregate="on" hidden="false"/>
    <recipe name="c" aggregate="true"/>
  </r>)"));
  ASSERT_EQ(book.recipes.size(), 3u);
  Recipe* a = book.findRecipe(L"a");
  Recipe* b = book.findRecipe(L"b");
  Recipe* c = book.findRecipe(L"c");
  EXPECT_FALSE(a->aggregate);
  EXPECT_TRUE(a->isDefault);
  EXPECT_FALSE(a->hidden);
  EXPECT_TRUE(b->aggregate);
  EXPECT_TRUE(b->hidden);
  EXPECT_FALSE(b->isDefault);
  EXPECT_TRUE(c->aggregate);
}

TEST_F(RecipeReaderTest, ControlsKeepTheirValuesUnchecked) {
  ASSERT_TRUE(load(R"(<r><recipe name="x">
    <input param="c1" type="checkbox" label="One" value="1"/>
    <input param="c2" type="checkbox" value="true"/>
    <input param="c3" type="checkbox" value="on"/>
    <input param="s" type="slider" label="L" minLabel="lo" maxLabel="hi" min="10" max="0" value="50"/>
    <input param="t" type="slider" min="abc" max="2.5x" value="-1e2"/>
  </recipe></r>)"));
  EXPECT_TRUE(book.errors.empty());
  Recipe* x = book.findRecipe(L"x");
  ASSERT_EQ(x->controls.size(), 5u);
  auto checkbox = [&](int i) { return static_cast<CheckboxControl&>(*x->controls[i]); };
  EXPECT_FALSE(checkbox(0).on);
  EXPECT_EQ(checkbox(0).label, L"One");
  EXPECT_TRUE(checkbox(1).on);
  EXPECT_TRUE(checkbox(2).on);
  auto& s = static_cast<SliderControl&>(*x->controls[3]);
  EXPECT_EQ(s.getType(), Control::kSlider);
  EXPECT_EQ(s.param, L"s");
  EXPECT_EQ(s.minLabel, L"lo");
  EXPECT_EQ(s.maxLabel, L"hi");
  EXPECT_DOUBLE_EQ(s.min, 10);
  EXPECT_DOUBLE_EQ(s.max, 0);
  EXPECT_DOUBLE_EQ(s.value, 50);
  auto& t = static_cast<SliderControl&>(*x->controls[4]);
  EXPECT_DOUBLE_EQ(t.min, 0);
  EXPECT_DOUBLE_EQ(t.max, 2.5);
  EXPECT_DOUBLE_EQ(t.value, -100);
}

TEST_F(RecipeReaderTest, RecipeWithoutDistanceRuleGetsTheDefaultRanking) {
  ASSERT_TRUE(load(R"(<r><recipe name="plain"><mod factor="2"/></recipe></r>)"));
  EXPECT_TRUE(book.errors.empty());
  Recipe* plain = book.findRecipe(L"plain");
  ASSERT_NE(plain, nullptr);
  ASSERT_NE(plain->defaultRanking, nullptr);
  EXPECT_EQ(plain->ranking, plain->defaultRanking.get());
  auto* ranking = static_cast<DefaultRanking*>(plain->ranking);
  EvaluationContext context(nullptr, nullptr);
  context.setParam(L"@style", std::make_unique<NumberExpression>(70));
  context.setParam(L"@version", std::make_unique<NumberExpression>(1));
  EXPECT_DOUBLE_EQ(evaluateExpression(context, ranking->style.get()), 70);
  EXPECT_DOUBLE_EQ(evaluateExpression(context, ranking->version.get()), 1);
  EXPECT_EQ(plain->modifiers.size(), 1u);
}

TEST_F(RecipeReaderTest, OnlyRecipeChildrenOfTheOutermostElementCount) {
  ASSERT_TRUE(load(R"(<recipe name="outer"><rank/></recipe>)"));
  EXPECT_TRUE(book.recipes.empty());
  // An undeclared wrapper is passed over: its recipe counts as the outer
  // element's child; a recipe inside a recipe does not.
  ASSERT_TRUE(load(R"(<x><recipe name="inner"><recipe name="no"/></recipe>
    <other><recipe name="deep"/></other></x>)"));
  EXPECT_EQ(book.recipeNames(), (std::vector<std::wstring>{L"deep", L"inner"}));
}

TEST_F(RecipeReaderTest, DeclarationsDecideWhatRulesSee) {
  ASSERT_TRUE(load(R"(<r><recipe name="n">
    <nest cond="1" bogus="2">text<genre/><era/><tweak/><acoustic/><nest/><Geo/></nest>
  </recipe></r>)"));
  Recipe* n = book.findRecipe(L"n");
  ASSERT_EQ(n->rules.size(), 1u);
  auto* rule = static_cast<NestingRule*>(n->rules[0].get());
  EXPECT_EQ(rule->nested, (std::vector<std::string>{"genre", "acoustic"}));
  EXPECT_EQ(rule->text, "text");
}

TEST_F(RecipeReaderTest, JarAttributesAreDeclaredForEveryRule) {
  ASSERT_TRUE(load(R"(<r><recipe name="m"><mod factor="3"/></recipe></r>)"));
  Recipe* m = book.findRecipe(L"m");
  ASSERT_EQ(m->modifiers.size(), 1u);
  EXPECT_DOUBLE_EQ(static_cast<testrules::TestModifier*>(m->modifiers[0])->factor, 3);
}

TEST_F(RecipeReaderTest, RecipesAreSortedLooselyAndFoundExactly) {
  ASSERT_TRUE(load(R"(<r><recipe name="beta"/><recipe name="Alpha"/><recipe name="gamma"/>
    <recipe name="alpha"/></r>)"));
  auto names = book.recipeNames();
  ASSERT_EQ(names.size(), 4u);
  EXPECT_EQ(names[2], L"beta");
  EXPECT_EQ(names[3], L"gamma");
  EXPECT_NE(book.findRecipe(L"Alpha"), nullptr);
  EXPECT_EQ(book.findRecipe(L"ALPHA"), nullptr);
  EXPECT_NE(book.findRecipe(L"Alpha"), book.findRecipe(L"alpha"));
}

TEST_F(RecipeReaderTest, ParseFailuresReturnFalseWithTheParserMessage) {
  EXPECT_FALSE(load("<r><recipe></r>"));
  ASSERT_EQ(book.errors.size(), 1u);
  EXPECT_NE(book.errors[0].find(L" at line"), std::wstring::npos);

  EXPECT_FALSE(loadRecipeFile(book, "/nonexistent/dir/recipes.xml", true, true));
  EXPECT_EQ(book.errors,
            std::vector<std::wstring>{L"File does not exist: /nonexistent/dir/recipes.xml"});

  EXPECT_FALSE(load("<r>" + std::string(kMaxRecipeFileSize, ' ') + "</r>"));
  EXPECT_EQ(book.errors.size(), 1u);
}

TEST_F(RecipeReaderTest, ReadsFromFiles) {
  auto dir = std::filesystem::temp_directory_path() /
             ("recipes-" + std::to_string(::getpid()) + "-" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name());
  std::filesystem::create_directories(dir);
  const auto path = (dir / "r.xml").string();
  std::ofstream(path) << R"(<r><recipe name="filed"><rank/></recipe></r>)";
  EXPECT_TRUE(loadRecipeFile(book, path, true, true));
  EXPECT_EQ(book.recipeNames(), std::vector<std::wstring>{L"filed"});
  std::filesystem::remove_all(dir);
}

TEST_F(RecipeReaderTest, RecipeAndDjLoadsReplaceOnlyTheirOwnKind) {
  ASSERT_TRUE(load(R"(<r><recipe name="kept"/></r>)"));
  ASSERT_TRUE(load(R"(<d><dj name="first"/><dj name="second"/></d>)", false));
  EXPECT_EQ(book.errors, std::vector<std::wstring>{L"Too many dj tags in a single file."});
  EXPECT_EQ(book.djNames(), std::vector<std::wstring>{L"first"});
  EXPECT_EQ(book.recipeNames(), std::vector<std::wstring>{L"kept"});

  ASSERT_TRUE(load(R"(<d><recipe name="ignored"/></d>)", false));
  EXPECT_EQ(book.errors, std::vector<std::wstring>{L"Missing dj tag."});
  EXPECT_TRUE(book.djs.empty());
  EXPECT_EQ(book.recipeNames(), std::vector<std::wstring>{L"kept"});

  // A recipe file does not declare dj elements.
  ASSERT_TRUE(load(R"(<r><dj name="x"/><recipe name="new"/></r>)"));
  EXPECT_EQ(book.recipeNames(), std::vector<std::wstring>{L"new"});
  EXPECT_TRUE(book.errors.empty());
}

TEST_F(RecipeReaderTest, CreateSpiceMatchesBuiltInsWithoutCaseAndJarsExactly) {
  Recipe recipe(L"c");
  XmlNode acoustic("Acoustic");
  auto rule = createSpice(book, recipe, acoustic);
  ASSERT_NE(rule, nullptr);
  EXPECT_NE(dynamic_cast<TestRanking*>(rule.get()), nullptr);
  EXPECT_FALSE(isRuleElement("Acoustic"));
  EXPECT_TRUE(isRuleElement("acoustic"));
  EXPECT_TRUE(isRuleElement("rank"));
  EXPECT_FALSE(isRuleElement("variety"));

  for (const char* none : {"discovery", "buddy", "friendcasting", "Rank", "other"})
    EXPECT_EQ(createSpice(book, recipe, XmlNode(none)), nullptr) << none;
  EXPECT_TRUE(book.errors.empty());

  // A jar under a built-in name wins over the built-in kind.
  static testrules::TestJar<NestingRule> lyrics("lyrics");
  registerSpiceJar(&lyrics);
  auto jarRule = createSpice(book, recipe, XmlNode("lyrics"));
  EXPECT_NE(dynamic_cast<NestingRule*>(jarRule.get()), nullptr);
}

SpiceJar* genreJar() {
  static testrules::TestJar<TestRanking> jar("genre");
  return &jar;
}

TEST_F(RecipeReaderTest, BuiltInJarsTakePartOnceRegistered) {
  BuiltInRules rules;
  rules.genreJar = genreJar;
  registerBuiltInRules(rules);
  ASSERT_TRUE(load(R"(<r><recipe name="g"><genre type="x"/></recipe></r>)"));
  EXPECT_EQ(spiceJars.at("genre"), genreJar());
  Recipe* g = book.findRecipe(L"g");
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(static_cast<TestRanking*>(g->ranking)->label, "x");
  EXPECT_EQ(g->defaultRanking, nullptr);
}

TEST(NumericText, DigitsAndPoints) {
  struct Case {
    const char* text;
    bool integers;
    bool decimals;
  } cases[] = {
      {"", false, false},    {".", false, false},  {"-1", false, false},
      {"1e5", false, false}, {" 1", false, false}, {"0123", true, true},
      {"3.5", false, true},  {"1.", false, true},  {"+2", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(isNumericString(c.text, true), c.integers) << c.text;
    EXPECT_EQ(isNumericString(c.text, false), c.decimals) << c.text;
  }
  EXPECT_EQ(leadingInteger("-12abc"), -12);
  EXPECT_EQ(leadingInteger("x1"), 0);
  EXPECT_EQ(leadingInteger("99999999999999999999"), 2147483647);
  EXPECT_DOUBLE_EQ(leadingDecimal("0x10"), 0);
  EXPECT_DOUBLE_EQ(leadingDecimal(".5"), 0.5);
  EXPECT_DOUBLE_EQ(leadingDecimal("inf"), 0);
  EXPECT_DOUBLE_EQ(leadingDecimal("2e"), 2);
}

}  // namespace
}  // namespace Corvanta
