// Flat chains of operators of any length parse, evaluate, print, copy and
// free without recursing as deep as the chain; nesting stays capped.
#include <gtest/gtest.h>
#include <pthread.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "base/Log.h"
#include "base/WideString.h"
#include "filters/EvaluationContext.h"
#include "filters/ExpressionEvaluation.h"
#include "filters/ExpressionParser.h"
#include "filters/FilterRegistration.h"
#include "filters/OperatorNodes.h"
#include "filters/SongFilterRegistration.h"
#include "support/LibraryDoubles.h"

namespace Corvanta {
namespace {

// Runs the work on a thread with a small stack (256 KB): a recursion as
// deep as a chain of 10,000 terms would overflow it.
void onSmallStack(const std::function<void()>& work) {
  pthread_attr_t attributes;
  ASSERT_EQ(pthread_attr_init(&attributes), 0);
  ASSERT_EQ(pthread_attr_setstacksize(&attributes, 256 * 1024), 0);
  pthread_t thread;
  auto run = [](void* argument) -> void* {
    (*static_cast<const std::function<void()>*>(argument))();
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&thread, &attributes, run, const_cast<std::function<void()>*>(&work)),
            0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attributes);
}

// "first joint term joint term ..." with n terms.
std::string chain(int n, const std::string& joint, const std::function<std::string(int)>& term) {
  std::string text = term(0);
  for (int i = 1; i < n; ++i) text += joint + term(i);
  return text;
}

class ExpressionChains : public ::testing::Test {
 protected:
  void SetUp() override {
    registerFilterLanguage();
    registerSongFilters();
    song = doubles::placeSong(library, {.file = L"a.mp3", .artist = L"Artist 9999"});
    other = doubles::placeSong(library, {.file = L"b.mp3", .artist = L"Nobody"});
  }

  double value(const Expression& tree, Song* subject) {
    EvaluationContext context(&library, subject);
    return evaluateExpression(context, &tree);
  }

  Engine library;
  Song* song = nullptr;
  Song* other = nullptr;
};

TEST_F(ExpressionChains, TenThousandTermsWorkOnASmallStack) {
  const std::string alternatives =
      chain(10000, " or ", [](int i) { return "artist is 'Artist " + std::to_string(i) + "'"; });
  const std::string sum = chain(10000, " + ", [](int) { return "1"; });
  // and/or/with mixed, and arithmetic of every operator along one chain.
  std::string mixed = "year < 0";
  for (int i = 1; i < 3000; ++i)
    mixed += std::string(i % 3 == 0   ? " with "
                         : i % 3 == 1 ? " and "
                                      : " or ") +
             "year < " + std::to_string(i);
  const std::string arithmetic =
      "2 * 3 - 4 / 2 % 3 + " + chain(5000, " - ", [](int) { return "0"; });
  const std::string texts = chain(2000, " ", [](int) { return "genre"; }) + " contains 'Rock Rock'";
  onSmallStack([&] {
    ExpressionNode anyArtist = parseExpression(alternatives.c_str(), 0);
    ASSERT_TRUE(anyArtist);
    EXPECT_EQ(value(*anyArtist, song), 1.0);
    EXPECT_EQ(value(*anyArtist, other), 0.0);
    ExpressionNode copy = anyArtist->clone();
    EXPECT_EQ(copy->toString(), anyArtist->toString());
    EXPECT_EQ(value(*copy, song), 1.0);
    EXPECT_EQ(countSeedReferences(copy.get()), 0);
    EXPECT_FALSE(copy->isConstant(0));

    ExpressionNode total = parseExpression(sum.c_str(), 0);
    ASSERT_TRUE(total);
    EXPECT_EQ(value(*total, song), 10000.0);
    EXPECT_TRUE(total->isConstant(0));
    // "((1 + 1) + 1) + 1": the ones, the operators and a pair of parentheses
    // around each left operand but the first.
    EXPECT_EQ(total->toString().size(), 10000 + 9999 * 3 + 9998 * 2);

    ExpressionNode conditions = parseExpression(mixed.c_str(), 0);
    ASSERT_TRUE(conditions);
    // "with" binds loosest: groups (y < 3k and y < 3k+1 or y < 3k+2), each
    // true for year 0; year 2998 fails the first.
    EXPECT_EQ(value(*conditions, other), 1.0);
    song->year = 2998;
    EXPECT_EQ(value(*conditions, song), 0.0);
    EXPECT_EQ(conditions->clone()->toString(), conditions->toString());

    ExpressionNode numbers = parseExpression(arithmetic.c_str(), 0);
    ASSERT_TRUE(numbers);
    EXPECT_EQ(value(*numbers, song), 2 * 3 - 4 / 2 % 3);

    ExpressionNode joined = parseExpression(texts.c_str(), 0);
    ASSERT_TRUE(joined);
    EXPECT_EQ(value(*joined, song), 1.0);
  });
}

// Freeing a chain walks it: the frames of a recursive free, small as they
// are, would fill the small stack well before 40,000 links.
TEST_F(ExpressionChains, LongChainsAreFreedOnASmallStack) {
  const std::string sum = chain(40000, " + ", [](int) { return "1"; });
  onSmallStack([&] {
    ExpressionNode total = parseExpression(sum.c_str(), 0);
    ASSERT_TRUE(total);
    EXPECT_EQ(value(*total, song), 40000.0);
    total.reset();
  });
}

// The exclusion list of a command line: 201 alternatives of one field.
TEST_F(ExpressionChains, TwoHundredAndOneAlternatives) {
  const std::string text =
      chain(201, " or ", [](int i) { return "artist is 'Artist " + std::to_string(i * 50) + "'"; });
  ExpressionNode tree = parseExpression(text.c_str(), 0);
  ASSERT_TRUE(tree);
  song->artist = library.getArtist(L"Artist 10000", 0);
  EXPECT_EQ(value(*tree, song), 1.0);
  EXPECT_EQ(value(*tree, other), 0.0);
}

// Along a chain each operator keeps its order of evaluation: division reads
// its divisor first, and a zero divisor decides the division without its
// left operand.
TEST_F(ExpressionChains, ChainsKeepEachOperatorsRules) {
  struct Case {
    const char* text;
    double value;
    int errors;
  };
  const Case cases[] = {
      {"8 / 2 / 0 / 2", 0.5, kDivisionByZero},  {"8 / 2 / 2 * 3", 6.0, 0},
      {"1 + 8 / 0 + 1", 3.0, kDivisionByZero},  {"7 % 3 % 2 - 1", 0.0, 0},
      {"0 > 1 and 1 / 0 > 0 or 1 > 0", 1.0, 0}, {"1 > 0 or 1 / 0 > 0 and 0 > 1", 0.0, 0},
  };
  for (const Case& c : cases) {
    ExpressionNode tree = parseExpression(c.text, 0);
    ASSERT_TRUE(tree) << c.text;
    EvaluationContext context(&library, song);
    EXPECT_EQ(tree->evaluate(context), c.value) << c.text;
    EXPECT_EQ(context.errors, c.errors) << c.text;
  }
  // A chain is constant when every operand is, the last one included.
  EXPECT_TRUE(parseExpression("1 + 2 - 3", 0)->isConstant(0));
  EXPECT_FALSE(parseExpression("1 + 2 - year", 0)->isConstant(0));
  EXPECT_FALSE(parseExpression("year + 2 - 3", 0)->isConstant(0));
}

// A visitor meets a chain in the order of the tree: each link, then the
// operands from the first to the last.
TEST_F(ExpressionChains, VisitorsMeetTheChainInTreeOrder) {
  class Recorder : public ExpressionVisitor {
   public:
    void visit(const Expression& node) override { seen.push_back(node.toString()); }
    std::vector<std::string> seen;
  };
  ExpressionNode tree = parseExpression("1 + 2 - 3 + (4 * 5)", 0);
  ASSERT_TRUE(tree);
  Recorder recorder;
  tree->accept(recorder);
  const std::vector<std::string> expected{
      "((1 + 2) - 3) + (4 * 5)", "(1 + 2) - 3", "1 + 2", "1", "2", "3", "4 * 5", "4", "5"};
  EXPECT_EQ(recorder.seen, expected);
}

// Nesting in the text, and trees nested through the right operands, are
// still refused, with a line in the log.
TEST_F(ExpressionChains, DeepNestingIsRefusedAndLogged) {
  char folder[] = "/tmp/kestrune-chains-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string log = std::string(folder) + "/log.txt";
  setLogFilePath(toWideString(log).c_str());
  std::string open;
  std::string close;
  for (int i = 0; i < 300; ++i) open += "(1 + ", close += ")";
  EXPECT_FALSE(parseExpression((open + "1" + close).c_str(), 0));
  std::string nots;
  for (int i = 0; i < 250; ++i) nots += "not ";
  EXPECT_FALSE(parseExpression((nots + "haslyrics").c_str(), 0));
  EXPECT_TRUE(parseExpression((nots.substr(0, 4 * 150) + "haslyrics").c_str(), 0));
  setLogFilePath(nullptr);
  std::ifstream in(log);
  std::stringstream lines;
  lines << in.rdbuf();
  EXPECT_EQ(lines.str(),
            "parseExpression: expression nested deeper than 200 levels\n"
            "parseExpression: expression nested deeper than 200 levels\n");
  std::remove(log.c_str());
  rmdir(folder);
}

}  // namespace
}  // namespace Corvanta
