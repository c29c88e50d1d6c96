/*
 * Parses texts and compares the printed tree, which shows grouping, operand order and the operator
 * chosen, with "null" for a refused text. Further tests cover parse flags, switched words, the
 * limits on nesting and node count, and the lock that lets one thread parse at a time.
 * DefinitionsFile writes a definitions file into a temporary folder, loads it and parses texts
 * that use its words. Definitions, aliases and the recorded columns are shared state, so that
 * fixture clears the columns before a test and unloads the definitions after it.
 */
#include "filters/ExpressionParser.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "ExpressionTestFields.h"
#include "base/Log.h"
#include "base/WideString.h"
#include "filters/ExpressionDefinitions.h"
#include "filters/ExpressionHooks.h"
#include "filters/IdentifierLookup.h"
#include "filters/OperatorNodes.h"

namespace Corvanta {
namespace {

class ExpressionParser : public ::testing::Test {
 protected:
  void SetUp() override { testfields::install(); }
};

// The printed tree, or "null".
std::string printed(const std::string& text, int flags = 0) {
  // A text prints inside quotes, so even the text "null" cannot be mistaken for a failed parse.
  ExpressionNode tree = parseExpression(text.c_str(), flags);
  return tree ? tree->toString() : "null";
}

std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// The rows pin down precedence. "and" and "or" share one level and group from the left, "with"
// binds looser, and a time unit binds tighter than "*", so "2 * 3 days" is 2 * (3 * 86400). "seed"
// takes one field, or an adjective with its noun, and leaves the rest of the expression outside.
TEST_F(ExpressionParser, BuildsTheGrammarsNodes) {
  // Operators depend on their operands. "=" compares two tracks as numbers while "is" compares
  // them as text, yet "track is 5" is numeric. "contains" prints as icontains and "casecontains"
  // as contains. After "by", a known group name becomes an artisttype number, and another text is
  // searched for in the artist.
  const struct {
    const char* text;
    const char* tree;
  } cases[] = {
      {"rating > 3 and not haslyrics", "((rating) > 3) && (!(haslyrics))"},
      {"(3 > 2)", "3 > 2"},
      {"-3", "-3"},
      {"genre = 'Rock'", "(genre) str= \"Rock\""},
      {"'Abba' = 'ABBA'", "\"Abba\" str= \"ABBA\""},
      {"genre != 'Rock'", "(genre) str!= \"Rock\""},
      {"genre is not 'Rock'", "(genre) str!= \"Rock\""},
      {"track = 5", "(track) = 5"},
      {"track is 5", "(track) = 5"},
      {"year is not 3", "(year) != 3"},
      {"track = track", "(track) = (track)"},
      {"track is track", "(track) str= (track)"},
      {"track != track", "(track) != (track)"},
      {"track is not track", "(track) str!= (track)"},
      {"track = 'x'", "(track) str= \"x\""},
      {"year >= 1 and year <= 2 and year < 3", "(((year) >= 1) && ((year) <= 2)) && ((year) < 3)"},
      {"title contains 'love'", "(title) icontains \"love\""},
      {"title casecontains 'Love'", "title contains \"Love\""},
      {"title startswith 'a' or title endswith track",
       "(title endswith track) || (title startswith \"a\")"},  // the heavier side first
      {"2 days", "2 * 86400"},
      {"1 minute + 1 minutes + 1 hour + 1 hours + 1 day + 1 week + 1 weeks",
       "((((((1 * 60) + (1 * 60)) + (1 * 3600)) + (1 * 3600)) + (1 * 86400)) + (1 * 604800)) + "
       "(1 * 604800)"},
      {"year > 5 - 2 weeks", "(year) > (5 - (2 * 604800))"},
      {"1 + 2 * 3", "1 + (2 * 3)"},
      {"(1 + 2) * 3 % 2 / 4", "(((1 + 2) * 3) % 2) / 4"},
      {"2 * 3 days", "2 * (3 * 86400)"},
      {"7 - 2 - 1", "(7 - 2) - 1"},
      {"loud songs by 'women'", "((loud) && (1)) && ((artisttype) = 3)"},
      {"songs by 'Groups'", "(1) && ((artisttype) = 10)"},
      {"tracks by 'MEN' or songs by 'collaborations'",
       "((1) && ((artisttype) = 2)) || ((1) && ((artisttype) = 20))"},
      {"loud songs by 'The Groups'", "((artist) icontains \"The Groups\") && ((loud) && (1))"},
      {"songs not by 'men'", "(1) && (!((artisttype) = 2))"},
      {"loud loud", "(loud) && (loud)"},
      {"haslyrics without loud", "(haslyrics) && (!(loud))"},
      {"haslyrics with loud and haslyrics", "(haslyrics) && ((loud) && (haslyrics))"},
      {"haslyrics or loud and haslyrics", "((haslyrics) || (loud)) && (haslyrics)"},
      {"not haslyrics with loud", "(!(haslyrics)) && (loud)"},
      {"not not haslyrics", "!(!(haslyrics))"},
      {"not rating > 3", "!((rating) > 3)"},
      {"filter My Favourites", "filter My Favourites"},
      {"playlist 'Road trip'", "playlist Road trip"},
      {"seed 'a' 'b' contains genre", "seed \"a b\" icontains (genre)"},
      {"'a' 'b' contains genre", "\"a b\" icontains (genre)"},
      {"genre 'rock'", "(genre) strcat \"rock\""},
      {"seed year - year < 5", "(seed year - (year)) < 5"},
      {"seed track", "seed track"},
      {"seed genre", "seed genre"},
      {"seed loud songs", "seed (loud) && (1)"},
      {"seed loud and loud", "(seed loud) && (loud)"},
      {"seed field 'mood'", "seed field \"mood\""},
      {"|3 - 5|", "abs(3 - 5)"},
      {"abs(-2.5) + abs(track)", "abs(-2.500000) + abs(track)"},
      {"strlen('abc') + strlen(track)", "strlen(\"abc\") + strlen(track)"},
      {"overlap(title, 'a b') > 1", "overlap(title,\"a b\") > 1"},
      {"param x > 1", "param \"x\" > 1"},
      {"param 'x' 'y'", "param \"x y\""},
      {"field 'mood' = 'happy'", "(field \"mood\") str= \"happy\""},
      {"listsize < 10", "listsize < 10"},
      {"loud", "loud"},
      {"track", "track"},
      {"'text'", "\"text\""},
      {"Rating>3", "(rating) > 3"},
      {"seed year + 1", "seed year + 1"},
  };
  for (const auto& c : cases) EXPECT_EQ(printed(c.text), c.tree) << c.text;
}

TEST_F(ExpressionParser, SyntaxErrorsAnswerNull) {
  // Many of these are near misses of valid texts. Comparisons do not chain, "-3" is a number but
  // "- 3" is not, and "year-1" fails where spaces around the minus would make it a subtraction. A
  // number is no condition, so "not rating" fails while "not rating > 3" parses.
  const char* const cases[] = {
      "",
      "   ",
      "1 +",
      "3 > 2 and",
      "3 > 2 > 1",
      "(genre)",
      "(track)",
      "- 3",
      "year-1",
      "(3) days",
      "abs(year) days",
      "seed (year)",
      "seed 3 days",
      "seed haslyrics",
      "seed param x",
      "seed seed year",
      "rating and haslyrics",
      "not rating",
      "'a' + 1",
      "1 = 'a'",
      "genre > 1",
      "songs songs",
      "loud not haslyrics",
      "loud by",
      "(haslyrics",
      "haslyrics)",
      "abs(1 > 0)",
      "strlen(1)",
      "overlap('a')",
      "filter 3",
      "playlist",
      "field",
      "year is not not 3",
      "1 2",
      "acoustic 3",
  };
  for (const char* text : cases) EXPECT_EQ(printed(text), "null") << text;
  EXPECT_EQ(parseExpression(nullptr, 0), nullptr);
}

TEST_F(ExpressionParser, ParseFlagsReachTheFieldWords) {
  // In genre context the song word "genre" is unknown: a text.
  EXPECT_EQ(printed("genre = 'x'", 1), "\"genre\" str= \"x\"");
  EXPECT_EQ(printed("genre = 'x'", 0), "(genre) str= \"x\"");
}

TEST_F(ExpressionParser, SwitchedWordsAreUnknownWhileOff) {
  EXPECT_EQ(printed("tempo"), "\"tempo\"");
  // The switch is consulted at each parse: the same word that was a text above is now a field.
  testfields::acousticOn = true;
  EXPECT_EQ(printed("tempo > 1"), "(year) > 1");
  // The argument is worked out while parsing and its fraction dropped: 4.9 becomes 4, which gives
  // 1004.
  EXPECT_EQ(printed("acoustic 3 + acoustic 4.9"), "1003 + 1004");
  EXPECT_EQ(printed("acoustic year"), "1000");  // a field read with no song: 0
  EXPECT_EQ(printed("acoustic 3 days"), "null");
  testfields::acousticOn = false;
}

TEST_F(ExpressionParser, NestingIsCapped) {
  EXPECT_NE(printed(repeat("not ", 150) + "loud"), "null");
  EXPECT_EQ(printed(repeat("not ", 250) + "loud"), "null");
  // Parentheses leave no node behind, so the tree prints as a bare 1, but they count as levels
  // while parsing.
  EXPECT_EQ(printed(repeat("(", 100) + "1" + repeat(")", 100)), "1");
  EXPECT_EQ(printed(repeat("(", 300) + "1" + repeat(")", 300)), "null");
  // 200 levels are allowed, one more is not.
  EXPECT_EQ(printed(repeat("(", 200) + "1" + repeat(")", 200)), "1");
  EXPECT_EQ(printed(repeat("(", 201) + "1" + repeat(")", 201)), "null");
  // Flat chains are not nesting, however long; nesting through the right
  // operands is.
  EXPECT_NE(printed(repeat("loud or ", 300) + "loud"), "null");
  EXPECT_NE(printed(repeat("1 + ", 300) + "1"), "null");
  EXPECT_NE(printed(repeat("genre ", 300)), "null");
  EXPECT_NE(printed(repeat("'a' ", 300) + "genre"), "null");
  EXPECT_EQ(printed(repeat("1 + (", 300) + "1" + repeat(")", 300)), "null");
  // Trees hold at most 100,000 nodes: 50,000 terms make 99,999.
  EXPECT_NE(printed(repeat("1 + ", 49999) + "1"), "null");
  // 50,001 terms and 50,000 operators make 100,001 nodes, one too many.
  EXPECT_EQ(printed(repeat("1 + ", 50000) + "1"), "null");
  // The call to abs adds one node to the 99,999 of its sum and lands exactly on the limit.
  EXPECT_NE(printed("abs(" + repeat("1 + ", 49999) + "1)"), "null");  // exactly 100,000
  // Joined texts count as the nodes they were made of.
  EXPECT_NE(printed(repeat("'a' ", 50000)), "null");
  // 50,000 texts count as 99,999 nodes with their joins. One more text brings the count to
  // 100,001, although the joined result is a single text.
  EXPECT_EQ(printed(repeat("'a' ", 50001)), "null");
  EXPECT_EQ(printed(repeat("'a' ", 320000)), "null");
  // Huge hostile texts fail quickly and cleanly.
  EXPECT_EQ(printed(repeat("(", 1000000)), "null");
  EXPECT_EQ(printed(repeat("|", 1000001)), "null");
  EXPECT_EQ(printed(repeat("seed ", 100000)), "null");
}

TEST_F(ExpressionParser, ParsesOneAtATime) {
  std::atomic<bool> done{false};
  // The mutex is recursive, so this thread could still parse while holding it. The blocking shows
  // only from a second thread.
  std::unique_lock<std::recursive_mutex> held(parserMutex);
  std::thread other([&] {
    ExpressionNode tree = parseExpression("1 + 1", 0);
    done = tree != nullptr;
  });
  // Gives the other thread time to reach the lock. If it starts late, done is still false, so a
  // slow machine cannot make the check fail.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(done.load());
  // Must come before join, which would otherwise wait for a thread that is waiting for this lock.
  held.unlock();
  other.join();
  EXPECT_TRUE(done.load());
}

TEST_F(ExpressionParser, ParsesFromManyThreads) {
  std::vector<std::thread> threads;
  threads.reserve(4);
  std::atomic<int> good{0};
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 200; ++i) {
        ExpressionNode tree = parseExpression("rating > 3 and genre contains 'rock'", 0);
        // The operands are swapped against the text, since the parser puts the heavier side of an
        // "and" first.
        if (tree && tree->toString() == "((genre) icontains \"rock\") && ((rating) > 3)") ++good;
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(good.load(), 800);
}

// ---- Definitions file --------------------------------------------------------------

class DefinitionsFile : public ExpressionParser {
 protected:
  void SetUp() override {
    ExpressionParser::SetUp();
    char pattern[] = "/tmp/kestrune-expr-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
    // The list is static and keeps the entries of the previous test.
    columns().clear();
    ExpressionHooks hooks;
    hooks.clearPowerColumns = [] { columns().push_back("clear"); };
    hooks.addPowerColumn = [](const std::string& name, const std::string& text, int kind) {
      columns().push_back(name + "|" + text + "|" + std::to_string(kind));
      // Answering false reports that there is no room, which lets a test provoke the "Too many
      // power columns" line.
      return name != "Full";
    };
    registerExpressionHooks(hooks);
  }
  void TearDown() override {
    // Unloads the words and aliases, which would otherwise change how later tests' texts parse.
    loadDefinitions(nullptr);
    setLogFilePath(nullptr);
    std::remove((folder_ + "/defs.txt").c_str());
    std::remove((folder_ + "/log.txt").c_str());
    // rmdir removes just an empty folder, so both files have to go first.
    rmdir(folder_.c_str());
  }

  void load(const std::string& text) {
    const std::string path = folder_ + "/defs.txt";
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the file is loaded.
    std::ofstream(path, std::ios::binary) << text;
    loadDefinitions(toWideString(path).c_str());
  }

  static std::vector<std::string>& columns() {
    static std::vector<std::string> list;
    return list;
  }

  std::string folder_;
};

TEST_F(DefinitionsFile, DefinesWordsAliasesAndColumns) {
  // A colon defines a word, "=" an alias and brackets a column. An optional prefix such as "noun"
  // or "NUM" sets the kind of word. Lines without a name, a body or a separator are dropped, as
  // are a name that starts with a digit and an unclosed bracket, and loading goes on after them.
  load(
      "loud2: rating > 3\n"
      "ballads : noun genre contains 'ballad'\n"
      "energetic: energy > 70\n"
      "9lives: rating\n"
      "empty:\n"
      "= nothing\n"
      "score = rating\n"
      "plus = and\n"
      "fil = filter\n"
      "later: NUM year + 1\n"
      "moody: mor field 'mood'\n"
      "titled: title\n"
      "just text\n"
      "[Col]#rating + 1\n"
      "[Other]@genre\n"
      "[Plain]year\n"
      "[Full]#1\n"
      "[broken\n");
  const auto& defs = definitionTable();
  EXPECT_EQ(defs.at("loud2").token, kTokenAdjective);
  EXPECT_EQ(defs.at("ballads").token, kTokenNoun);
  EXPECT_EQ(defs.at("later").token, kTokenNumber);
  EXPECT_EQ(defs.at("moody").token, kTokenEither);
  EXPECT_EQ(defs.at("titled").token, kTokenEither);  // the node's own result type
  EXPECT_EQ(defs.count("energetic"), 0u);            // energy is only a text: no parse
  EXPECT_EQ(defs.count("9lives"), 0u);
  EXPECT_EQ(defs.count("empty"), 0u);
  EXPECT_EQ(defs.size(), 5u);
  EXPECT_EQ(aliasTable().size(), 3u);

  EXPECT_EQ(printed("loud2 ballads"), "((genre) icontains \"ballad\") && ((rating) > 3)");
  EXPECT_EQ(printed("loud2 and later > 2000"), "((rating) > 3) && (((year) + 1) > 2000)");
  EXPECT_EQ(printed("score > 3"), "(rating) > 3");
  EXPECT_EQ(printed("haslyrics plus loud"), "(haslyrics) && (loud)");
  EXPECT_EQ(printed("fil x"), "\"filter x\"");  // "filter" cannot be reached by an alias

  // The mark after the bracket gives the kind: "#" is 1, "@" is 2 and none is 0. The old columns
  // are cleared before the first is added.
  EXPECT_EQ(columns(), (std::vector<std::string>{"clear", "Col|rating + 1|1", "Other|genre|2",
                                                 "Plain|year|0", "Full|1|1"}));
}

// Definitions built on definitions nest without a parenthesis in any one
// text; the depth of the trees they copy in is capped all the same.
TEST_F(DefinitionsFile, DefinitionsNestOnlySoDeep) {
  std::string text = "d0: NUM 1\n";
  // Each word is the right operand of the next, so d3 is 1 - (1 - (1 - 1)) and the depth grows by
  // one per definition.
  for (int i = 1; i <= 250; ++i)
    text += "d" + std::to_string(i) + ": NUM 1 - d" + std::to_string(i - 1) + "\n";
  load(text);
  EXPECT_NE(printed("d150 > 0"), "null");
  EXPECT_EQ(printed("d250 > 0"), "null");
  // A flat chain of the same length is no nesting.
  EXPECT_NE(printed(repeat("d1 - ", 250) + "d1 > 0"), "null");
}

// A line is read whole, however long: its tail is not a line of its own.
TEST_F(DefinitionsFile, LongLinesAreReadWhole) {
  const std::string text(5000, 'x');
  load("long: STR \"" + text + "\"\nnext: rating\n");
  EXPECT_EQ(definitionTable().size(), 2u);
  EXPECT_TRUE(printed("long") == "\"" + text + "\"");  // no 5,000-byte message
  EXPECT_EQ(printed("next > 2"), "(rating) > 2");
}

TEST_F(DefinitionsFile, ReloadingReplacesEverythingAndAFullTableIsLogged) {
  const std::string log = folder_ + "/log.txt";
  setLogFilePath(toWideString(log));
  load("a: rating\nb = c\n[Full]#1\n");
  // Counts just "a": "b = c" goes to the alias table, and the refused column is no definition.
  EXPECT_EQ(definitionTable().size(), 1u);
  std::ifstream in(log);
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(line, "Too many power columns");

  // A missing file still empties both tables and clears the columns, so no old word survives a
  // failed load.
  loadDefinitions(toWideString(folder_ + "/missing.txt").c_str());
  EXPECT_TRUE(definitionTable().empty());
  EXPECT_TRUE(aliasTable().empty());
  EXPECT_EQ(columns().back(), "clear");
  EXPECT_EQ(printed("a"), "\"a\"");
}

}  // namespace
}  // namespace Corvanta
