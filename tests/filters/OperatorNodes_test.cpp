/*
 * Checks the expression nodes of the filter language: their values, error bits, evaluation order,
 * weights, printed form, folding and copying. Text cases go through the parser and are evaluated
 * in a fresh context with no song, so a case sees only the errors it raised itself. Where order or
 * odd operands matter, the nodes are built by hand, with counting operands that record whether
 * they were reached. The core genre names at the end are tested without the fixture, as they need
 * no installed fields.
 */
#include "filters/OperatorNodes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "ExpressionTestFields.h"
#include "filters/ContextNodes.h"
#include "filters/EvaluationContext.h"
#include "filters/ExpressionEvaluation.h"
#include "filters/ExpressionParser.h"
#include "library/Song.h"

namespace Corvanta {
namespace {

// Counts its evaluations; answers a fixed number.
class Counted : public Expression {
 public:
  // The count is held by reference, so the caller's variable must outlive the node. Weight is
  // settable because the logic nodes order their operands by it.
  Counted(double value, int& count, int32_t weight = 0)
      : Expression(weight), value_(value), count_(count) {}
  double evaluate(EvaluationContext&) const override {
    ++count_;
    return value_;
  }
  std::string toString() const override { return "counted"; }
  // A copy shares the same counter, so evaluations of the original and of its clones add up in one
  // place.
  ExpressionNode clone() const override {
    return std::make_unique<Counted>(value_, count_, weight);
  }
  int resultType() const override { return kNumberResult; }

 private:
  double value_;
  int& count_;
};

ExpressionNode number(double v) { return std::make_unique<NumberExpression>(v); }

// Fixture for tests that parse text: names such as genre, title or rating resolve only against the
// fields installed in SetUp.
class OperatorNodes : public ::testing::Test {
 protected:
  void SetUp() override { testfields::install(); }

  // The value and error word of an expression evaluated with no song.
  std::pair<double, uint32_t> run(const char* text) {
    ExpressionNode tree = parseExpression(text, 0);
    // A fatal ASSERT is not possible in a function that returns a value, so the failure is
    // recorded here and the next line leaves early instead of evaluating a null tree.
    EXPECT_TRUE(tree) << text;
    if (!tree) return {-999, 0};
    EvaluationContext context(nullptr, nullptr);
    const double v = evaluateExpression(context, tree.get());
    // The error word is read after the evaluation has finished, because the nodes add their bits
    // to the context as they run.
    return {v, context.errors};
  }
};

TEST_F(OperatorNodes, EvaluateNumbersTextsAndLogic) {
  // Rules behind the less obvious rows: % cuts both operands to integers, so 7.9 % 2.5 is 7 % 2 =
  // 1, and 5 % 0.5 divides by zero. A failed division yields 1 and evaluation goes on, hence (1 /
  // 0) + 1 = 2 with the error bit kept. strlen counts UTF-8 bytes, so three two-byte letters give
  // 6. Juxtaposed texts join with a space, so 'a' 'b' has length 3. Text comparisons ignore case
  // except in casecontains.
  const struct {
    const char* text;
    double value;
    uint32_t errors;
  } cases[] = {
      {"7 % 3", 1, 0},
      {"-7 % 3", -1, 0},
      {"7.9 % 2.5", 1, 0},
      {"-2147483648 % -1", 0, 0},
      {"5 % 0.5", 1, kDivisionByZero},
      {"1 / 0", 1, kDivisionByZero},
      {"(1 / 0) + 1", 2, kDivisionByZero},
      {"1 / 4", 0.25, 0},
      {"1 / param nothing", 0, kMissingValueError},  // the left is not evaluated
      {"2 - 3 * 4 + 1", -9, 0},
      {"abs(-2.5)", 2.5, 0},
      {"|3 - 5|", 2, 0},
      {"3 > 2", 1, 0},
      {"2 >= 2", 1, 0},
      {"2 <= 1", 0, 0},
      {"1 < 2", 1, 0},
      {"2 = 2", 1, 0},
      {"2 != 2", 0, 0},
      {"2 is not 3", 1, 0},
      {"1 > 2 or 2 > 1", 1, 0},
      {"1 > 2 and 2 > 1", 0, 0},
      {"not 1 > 2", 1, 0},
      {"2 > 1 without 3 > 2", 0, 0},
      {"'Abba' = 'ABBA'", 1, 0},
      {"'a' != 'A'", 0, 0},
      {"'a' is not 'b'", 1, 0},
      {"'Abba' casecontains 'abb'", 0, 0},
      {"'Abba' casecontains 'Abb'", 1, 0},
      {"'Abba' contains 'abb'", 1, 0},
      {"'abc' contains ''", 1, 0},
      {"'abc' casecontains ''", 1, 0},
      {"'a' startswith 'ab'", 0, 0},
      {"'abc' startswith 'AB'", 1, 0},
      {"'x' endswith ''", 1, 0},
      {"'abc' endswith 'BC'", 1, 0},
      {"'bc' endswith 'abc'", 0, 0},
      {"strlen('')", 0, 0},
      {"strlen('\xc3\xa9\xc3\xa9\xc3\xa9')", 6, 0},
      {"strlen('a' 'b')", 3, 0},
      {"overlap('a b c', 'b c')", 2, 0},
      {"2 days", 172800, 0},
      {"'text'", 1, kMissingValueError},  // a text asked for a number
      {"'a' 'b' = 'A B'", 1, 0},
      {"listsize", 0, kMissingValueError},
      {"seed year", 0, kMissingValueError},
      {"param x", 0, kMissingValueError},
      {"filter Nope", 0, kMissingValueError},
      {"playlist Nope", 0, kMissingValueError},
  };
  for (const auto& c : cases) {
    // Each row gets its own context from run, so an error bit raised by one row cannot leak into
    // the next.
    const auto [value, errors] = run(c.text);
    EXPECT_DOUBLE_EQ(value, c.value) << c.text;
    EXPECT_EQ(errors, c.errors) << c.text;
  }
}

// NaN is unequal to zero and therefore counts as true, while ordered comparisons with it are
// false. This rules out writing one comparison as the negation of another: LE computed as "not GT"
// would give 1 here instead of 0.
TEST_F(OperatorNodes, NaNIsTrueAndComparesFalse) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EvaluationContext c(nullptr, nullptr);
  EXPECT_EQ(GTExpression(number(nan), number(1)).evaluate(c), 0.0);
  EXPECT_EQ(LEExpression(number(nan), number(1)).evaluate(c), 0.0);
  EXPECT_EQ(EqExpression(number(nan), number(nan)).evaluate(c), 0.0);
  EXPECT_EQ(NotEqExpression(number(nan), number(nan)).evaluate(c), 1.0);
  EXPECT_EQ(AndExpression(number(nan), number(nan)).evaluate(c), 1.0);
  EXPECT_EQ(NotExpression(number(nan)).evaluate(c), 0.0);
  // Converting NaN or 1e300 to an integer type is undefined in C++, so the node has to deal with
  // such operands before it takes an integer remainder.
  EXPECT_EQ(ModExpression(number(nan), number(1e300)).evaluate(c), 0.0);  // no overflow
}

// The counters show which operands ran. Short-circuiting is visible to users as well, since a
// skipped operand cannot add its error bits.
TEST_F(OperatorNodes, LogicEvaluatesTheRightOnlyWhenNeeded) {
  EvaluationContext c(nullptr, nullptr);
  int left = 0, right = 0;
  // Both operands have weight 0, so they stay in the order given: the left one yields 0 and
  // settles the And.
  EXPECT_EQ(AndExpression(std::make_unique<Counted>(0, left), std::make_unique<Counted>(1, right))
                .evaluate(c),
            0.0);
  // The left value 2 settles the Or, and the result is normalized to 1 instead of passing the 2
  // through.
  EXPECT_EQ(OrExpression(std::make_unique<Counted>(2, left), std::make_unique<Counted>(0, right))
                .evaluate(c),
            1.0);
  // One evaluation from the And and one from the Or; the right operand was reached by neither.
  EXPECT_EQ(left, 2);
  EXPECT_EQ(right, 0);
  // The heavier operand goes left and is evaluated first.
  int light = 0, heavy = 0;
  OrExpression swapped(std::make_unique<Counted>(1, light, 1),
                       std::make_unique<Counted>(1, heavy, 5));
  // The constructor has already exchanged the operands: the one passed second, of weight 5, is now
  // on the left.
  EXPECT_EQ(swapped.left().weight, 5);
  swapped.evaluate(c);
  // The heavy operand answers 1, which settles the Or, so the light one is never asked.
  EXPECT_EQ(heavy, 1);
  EXPECT_EQ(light, 0);
  // Division evaluates the divisor first and skips the dividend after it fails.
  int dividend = 0, divisor = 0;
  EXPECT_EQ(
      DivExpression(std::make_unique<Counted>(1, dividend), std::make_unique<Counted>(0, divisor))
          .evaluate(c),
      1.0);
  EXPECT_EQ(divisor, 1);
  EXPECT_EQ(dividend, 0);
}

// Weights add up over the tree: the operands' weights plus a cost of the operator itself, which is
// 0 for +, =, abs and not. They drive the operand swap in the logic nodes, so changing a cost can
// change the evaluation order.
TEST_F(OperatorNodes, WeightsKindsAndConstants) {
  auto weight = [](const char* text) {
    ExpressionNode tree = parseExpression(text, 0);
    // A text that does not parse gives -1, which matches none of the expected weights, so the
    // check fails instead of dereferencing null.
    return tree ? tree->weight : -1;
  };
  EXPECT_EQ(weight("1"), 0);
  EXPECT_EQ(weight("listsize"), 1);
  EXPECT_EQ(weight("seed track"), 1);
  EXPECT_EQ(weight("param x"), 3);
  EXPECT_EQ(weight("field x"), 3);
  EXPECT_EQ(weight("filter x"), 3);
  EXPECT_EQ(weight("playlist x"), 3);
  EXPECT_EQ(weight("genre genre"), 8);             // 3 + 3 + 2
  EXPECT_EQ(weight("genre contains 'x'"), 6);      // 3 + 0 + 3
  EXPECT_EQ(weight("overlap(genre, genre)"), 16);  // 3 + 3 + 10
  EXPECT_EQ(weight("param x + listsize"), 4);
  EXPECT_EQ(weight("abs(param x)"), 3);
  EXPECT_EQ(weight("not genre = 'x'"), 3);

  ExpressionNode param = parseExpression("param x", 0);
  // A parameter counts as constant only when asked with 1; a field, checked below, does not count
  // as constant even then.
  EXPECT_FALSE(param->isConstant(0));
  EXPECT_TRUE(param->isConstant(1));
  EXPECT_EQ(param->referenceKind(), 2);
  EXPECT_EQ(param->resultType(), kEitherResult);
  EXPECT_TRUE(parseExpression("'a' 'b' contains 'c'", 0)->isConstant(0));
  EXPECT_FALSE(parseExpression("field x", 0)->isConstant(1));
  // A seed reference takes its result type from the field it names, so "seed track" may serve as
  // text or number, while "seed year" is a number only.
  EXPECT_EQ(parseExpression("seed track", 0)->resultType(), kEitherResult);
  EXPECT_EQ(parseExpression("seed year", 0)->resultType(), kNumberResult);
  EXPECT_EQ(parseExpression("listsize", 0)->referenceKind(), 3);
  EXPECT_EQ(parseExpression("seed year", 0)->referenceKind(), 1);
}

// Whole values inside the 32-bit signed range print without decimals; the rest print with six. The
// lower limit -2147483648 still prints as an integer, while 2147483648 is one too large and gets
// ".000000".
TEST_F(OperatorNodes, NumbersPrintAsIntegersWhenWhole) {
  const struct {
    double value;
    const char* text;
  } cases[] = {{3.0, "3"},
               {2.5, "2.500000"},
               {-0.0, "0"},
               {-2147483648.0, "-2147483648"},
               {2147483648.0, "2147483648.000000"},
               {1e300, nullptr},
               {std::numeric_limits<double>::quiet_NaN(), nullptr}};
  for (const auto& c : cases) {
    const std::string text = NumberExpression(c.value).toString();
    if (c.text)
      EXPECT_EQ(text, c.text);
    else
      EXPECT_FALSE(text.empty());
  }
  // The length shows that a very long number is printed whole and not cut to a small buffer.
  EXPECT_EQ(NumberExpression(1e300).toString().size(), 308u);  // 301 digits, ".", 6
}

TEST_F(OperatorNodes, JuxtaposedTextsFoldWhenConstant) {
  ExpressionNode folded = parseExpression("'a' 'b'", 0);
  ASSERT_NE(dynamic_cast<StringExpression*>(folded.get()), nullptr);
  EXPECT_EQ(dynamic_cast<StringExpression*>(folded.get())->text(), "a b");
  // A run folds into one text that counts the nodes it replaces, copies too.
  ExpressionNode run = parseExpression("'a' 'b' 'c'", 0);
  ASSERT_NE(dynamic_cast<StringExpression*>(run.get()), nullptr);
  EXPECT_EQ(dynamic_cast<StringExpression*>(run.get())->text(), "a b c");
  // Three texts and the two joins between them make 5, although only one node is left after
  // folding.
  EXPECT_EQ(run->nodeCount(), 5);
  EXPECT_EQ(run->clone()->nodeCount(), 5);
  // Joining runs from left to right, so 'a' 'b' fold first, but once genre is in the left operand
  // the later 'c' and 'd' cannot fold with each other. The count is 5 operands plus 4 joins.
  ExpressionNode mixed = parseExpression("'a' 'b' genre 'c' 'd'", 0);
  EXPECT_EQ(mixed->toString(), "((\"a b\" strcat (genre)) strcat \"c\") strcat \"d\"");
  EXPECT_EQ(mixed->nodeCount(), 9);
  EXPECT_FALSE(mixed->isConstant(0));

  ExpressionNode joined = parseExpression("genre 'rock'", 0);
  ASSERT_NE(dynamic_cast<StrCatExpression*>(joined.get()), nullptr);
  Song song;
  Genre genre;
  genre.name = L"Rock";
  song.genre = &genre;
  EvaluationContext c(nullptr, &song);
  EXPECT_EQ(evaluateExpressionString(c, joined.get()), "Rock rock");
  EXPECT_EQ(evaluateExpression(c, joined.get()), 1.0);  // a text has no number
  // Exactly this one bit is set, so the earlier evaluation as text raised no error of its own.
  EXPECT_EQ(c.errors, kMissingValueError);
}

// Each copy must survive its original and match a fresh parse of the same text. Depth is compared
// along with the printed form to check the shape of the tree too.
TEST_F(OperatorNodes, ClonesAreDeepAndEqual) {
  const char* const texts[] = {"rating > 3 and not haslyrics",
                               "seed 'a' 'b' contains genre",
                               "overlap(title, 'x') + strlen(genre) * |year - 2|",
                               "filter Mine or playlist 'Road trip'",
                               "field 'a' is param b",
                               "loud songs not by 'women' without listsize > 3"};
  for (const char* text : texts) {
    ExpressionNode tree = parseExpression(text, 0);
    ASSERT_TRUE(tree) << text;
    ExpressionNode copy = tree->clone();
    tree.reset();  // the copy owns nothing of the original
    EXPECT_EQ(copy->toString(), parseExpression(text, 0)->toString());
    EXPECT_EQ(copy->depth(), parseExpression(text, 0)->depth());
  }
}

// The names follow a fixed display order. Bits without a name are skipped: bit 23 alone gives an
// empty text, and -1, with all 32 bits set, gives just the 23 names.
TEST(CoreGenres, NamesInDisplayOrder) {
  EXPECT_EQ(formatCoreGenres(0), "");
  EXPECT_EQ(formatCoreGenres((1 << 1) | (1 << 13)), "Christmas/Rock");
  EXPECT_EQ(formatCoreGenres((1 << 15) | (1 << 22) | (1 << 20)), "Christian/Comedy/Soundtrack");
  EXPECT_EQ(formatCoreGenres(1 << 23), "");
  EXPECT_EQ(formatCoreGenres(-1),
            "Christmas/Children/Folk/Rock/Pop/Classical/Jazz/Blues/Easy Listening/Rap/R&B/"
            "Electronica/New Age/Reggae/Country/World/Soul/Hip Hop/Spoken Word/Bluegrass/"
            "Christian/Comedy/Soundtrack");
}

}  // namespace
}  // namespace Corvanta
