/*
 * Evaluates small expressions against songs built in memory and checks the value, the error bits
 * left in the context and side effects such as the seed index. Most trees come from parsed();
 * nodes that throw or report their deletion are built by hand. The Evaluation fixture installs the
 * field words before a test parses its text and supplies songs with known values.
 * LibraryReferences adds an Engine with two songs, for filters and playlists that are looked up by
 * name. Hooks and services are registered through free functions, not on the context, so a test
 * that needs one registers it before evaluating.
 */
#include "filters/ExpressionEvaluation.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "ExpressionTestFields.h"
#include "base/Exception.h"
#include "base/Log.h"
#include "filters/ContextNodes.h"
#include "filters/EvaluationContext.h"
#include "filters/ExpressionHooks.h"
#include "filters/ExpressionParser.h"
#include "filters/FilterRegistration.h"
#include "filters/OperatorNodes.h"
#include "library/Artist.h"
#include "library/Engine.h"
#include "library/FilterServices.h"
#include "library/MixServices.h"
#include "library/Song.h"
#include "support/LibraryDoubles.h"

namespace Corvanta {
namespace {

// Uses EXPECT because ASSERT cannot return from a function that yields a value. After a failed
// parse the text is reported and the caller goes on with a null tree.
ExpressionNode parsed(const char* text) {
  ExpressionNode tree = parseExpression(text, 0);
  EXPECT_TRUE(tree) << text;
  return tree;
}

// Sets a flag when deleted.
class Watched : public NumberExpression {
 public:
  // The flag is held by reference and written in the destructor, so it must be declared where it
  // outlives the context that owns the node.
  Watched(double v, bool& deleted) : NumberExpression(v), deleted_(deleted) {}
  ~Watched() override { deleted_ = true; }

 private:
  bool& deleted_;
};

// Throws from evaluation, as a failing text conversion would.
class Throwing : public Expression {
 public:
  Throwing() : Expression(0) {}
  double evaluate(EvaluationContext&) const override { throw Exception("boom"); }
  std::string evaluateString(EvaluationContext&) const override { throw Exception("boom"); }
  std::string toString() const override { return "boom-node"; }
  ExpressionNode clone() const override { return std::make_unique<Throwing>(); }
  int resultType() const override { return kNumberResult; }
};

// The years differ, 1999 for the subject and 1975 for the seed, so a result tells which song a
// field was read from.
class Evaluation : public ::testing::Test {
 protected:
  void SetUp() override {
    testfields::install();
    song.year = 1999;
    song.track = 7;
    song.title = L"Love Song";
    song.setCustomField(Song::kRatingField, 4);
    seedSong.year = 1975;
  }

  Song song;
  Song seedSong;
  // Stands for a seed outside the library: it can sit in the seeds list, but currentSeed() answers
  // null for it.
  testfields::CatalogueSong catalogueSong;
};

TEST_F(Evaluation, ContextStartsEmpty) {
  EvaluationContext c(nullptr, &song);
  EXPECT_EQ(c.song, &song);
  EXPECT_TRUE(c.seeds.empty());
  EXPECT_EQ(c.list, nullptr);
  EXPECT_EQ(c.genre, nullptr);
  EXPECT_EQ(c.seedDepth, 0);
  EXPECT_EQ(c.seedIndex, 0u);
  EXPECT_EQ(c.now, 0);
  EXPECT_EQ(c.errors, 0u);
  EXPECT_TRUE(c.params.empty());
  EXPECT_EQ(c.currentSeed(), nullptr);
  EXPECT_EQ(c.subject(), &song);
}

TEST_F(Evaluation, ParametersReplaceAndComeFromRecipeControls) {
  bool firstDeleted = false, secondDeleted = false;
  {
    EvaluationContext c(nullptr, nullptr);
    c.setParam(L"x", std::make_unique<Watched>(1, firstDeleted));
    // The context owns its parameters. Setting a name again deletes the old node at once, and the
    // new one lives until the context goes, which is why the block ends before the second flag is
    // checked.
    c.setParam(L"x", std::make_unique<Watched>(2, secondDeleted));
    EXPECT_TRUE(firstDeleted);
    EXPECT_FALSE(secondDeleted);
    EXPECT_EQ(evaluateExpression(c, parsed("param x").get()), 2.0);
  }
  EXPECT_TRUE(secondDeleted);

  ExpressionHooks hooks;
  // A checkbox counts by its flag, so "off" reads 0 despite its number 7, while a slider counts by
  // its number. Kind 3 is passed over. Five controls therefore leave three parameters, since "on"
  // comes twice.
  hooks.recipeControls = [](Recipe*, std::vector<RecipeControlValue>& out) {
    out = {{RecipeControlValue::kCheckbox, L"on", true, 0},
           {RecipeControlValue::kCheckbox, L"off", false, 7},
           {RecipeControlValue::kSlider, L"level", false, 0.25},
           {3, L"other", true, 9},
           {RecipeControlValue::kSlider, L"on", false, 5}};
  };
  registerExpressionHooks(hooks);
  int recipe = 0;
  EvaluationContext c(nullptr, nullptr, reinterpret_cast<Recipe*>(&recipe));
  EXPECT_EQ(evaluateExpression(c, parsed("param on").get()), 5.0);  // the later control wins
  EXPECT_EQ(evaluateExpression(c, parsed("param off").get()), 0.0);
  EXPECT_EQ(evaluateExpression(c, parsed("param level").get()), 0.25);
  EXPECT_EQ(c.params.size(), 3u);
  EXPECT_EQ(evaluateExpression(c, parsed("param other").get()), 0.0);
  EXPECT_EQ(c.errors, kMissingValueError);
  EXPECT_EQ(evaluateExpressionString(c, parsed("param other").get()), "");
  EXPECT_EQ(c.errors, kMissingValueError);
}

TEST_F(Evaluation, ParametersClearEarlierErrorsAndStopOnSelfReference) {
  EvaluationContext c(nullptr, nullptr);
  c.setParam(L"y", std::make_unique<NumberExpression>(1));
  c.setParam(L"name", std::make_unique<StringExpression>("Abba"));
  // A division by zero gives 1 and sets an error, so the sum is 1 + 1. Reading the parameter
  // afterwards clears that error, which is why errors ends at 0.
  EXPECT_EQ(evaluateExpression(c, parsed("(1 / 0) + param y").get()), 2.0);
  EXPECT_EQ(c.errors, 0u);
  EXPECT_EQ(evaluateExpression(c, parsed("param name = 'abba'").get()), 1.0);

  // Even a parameter that names itself three times ends, and quickly.
  c.setParam(L"loop", parsed("param loop + param loop * param loop + 1"));
  // With three references to itself per level, a limit on depth alone would still allow about 3 to
  // the power of the depth evaluations. Just the error and the depth are checked, not the value.
  evaluateExpression(c, parsed("param loop").get());
  EXPECT_EQ(c.errors, kMissingValueError);
  EXPECT_EQ(c.paramDepth, 0);
  EXPECT_EQ(evaluateExpression(c, parsed("param y").get()), 1.0);  // a fresh budget
}

TEST_F(Evaluation, SeedsAreLibrarySongsAtTheSeedIndex) {
  EvaluationContext c(nullptr, &song);
  c.seeds = {&seedSong, &catalogueSong};
  ExpressionNode seedYear = parsed("seed year");
  EXPECT_EQ(evaluateExpression(c, seedYear.get()), 1975.0);
  EXPECT_EQ(c.seedDepth, 0);
  // "seed" takes in the first year but not the second, so this is 1975 - 1999 = -24 and not a
  // difference of two seed years.
  EXPECT_EQ(evaluateExpression(c, parsed("seed year - year").get()), 1975.0 - 1999.0);

  c.seedIndex = 1;  // a catalogue song
  EXPECT_EQ(c.currentSeed(), nullptr);
  EXPECT_EQ(evaluateExpression(c, seedYear.get()), 0.0);
  EXPECT_EQ(c.errors, kMissingValueError);
  EXPECT_EQ(evaluateExpressionString(c, parsed("seed genre").get()), "");
  EXPECT_EQ(c.errors, kMissingValueError);

  c.seedIndex = 2;  // past the end: in seed mode fields read no subject
  EXPECT_EQ(c.currentSeed(), nullptr);
  // Puts the context by hand into the state it has inside a seed node. The subject is then the
  // missing seed, and year reads 0 although c.song still has 1999.
  c.seedDepth = 1;
  EXPECT_EQ(c.subject(), nullptr);
  EXPECT_EQ(evaluateExpression(c, parsed("year").get()), 0.0);
}

TEST_F(Evaluation, SeedTests) {
  EvaluationContext c(nullptr, &song);
  c.seeds = {&seedSong, &catalogueSong};
  ExpressionNode old = parsed("seed year < 1980");
  EXPECT_FALSE(testExpression(c, old.get()));  // refers to seeds
  // The last argument tells whether one matching seed is enough (true) or none may fail (false).
  // Here 1975 < 1980 holds for the first seed, but the catalogue seed fails, although its missing
  // year reads as 0, so the walk ends at index 1.
  EXPECT_FALSE(testExpressionPerSeed(c, old.get(), c.seeds, false));
  EXPECT_EQ(c.seedIndex, 1u);
  // A stale index must not matter: the walk sets it itself, starting from 0.
  c.seedIndex = 5;
  EXPECT_TRUE(testExpressionPerSeed(c, old.get(), c.seeds, true));
  EXPECT_EQ(c.seedIndex, 0u);  // stopped at the first seed
  EXPECT_FALSE(testExpressionPerSeed(c, parsed("seed year > 1980").get(), c.seeds, true));

  const std::vector<MusicData*> none;
  c.seeds.clear();
  // With no seeds, "one is enough" has nothing to match and fails, while "none may fail" holds.
  EXPECT_FALSE(testExpressionPerSeed(c, old.get(), none, true));
  EXPECT_TRUE(testExpressionPerSeed(c, old.get(), none, false));

  // No seed reference: one evaluation without a song.
  EXPECT_TRUE(testExpression(c, parsed("2 > 1").get()));
  // The test clears the context's song and does not put it back, so a caller that needs the song
  // must set it again, as the next line does.
  EXPECT_EQ(c.song, nullptr);
  c.song = &song;
  EXPECT_FALSE(testExpressionPerSeed(c, parsed("year > 1").get(), none, true));
  EXPECT_EQ(c.song, nullptr);
  c.setParam(L"n", std::make_unique<NumberExpression>(std::nan("")));
  EXPECT_TRUE(testExpression(c, parsed("param n").get()));  // NaN is true
}

TEST_F(Evaluation, CountsReferences) {
  EXPECT_EQ(countSeedReferences(nullptr), 0);
  EXPECT_EQ(countPlaylistReferences(nullptr), 0);
  EXPECT_EQ(countSeedReferences(parsed("seed year > 1 and seed rating > 2").get()), 2);
  EXPECT_EQ(countSeedReferences(parsed("year > 1").get()), 0);
  // The seed reference in the same tree is not counted here: the two counters are separate.
  EXPECT_EQ(countPlaylistReferences(parsed("listsize + listsize > seed year").get()), 2);
}

TEST_F(Evaluation, FormatsValues) {
  EvaluationContext c(nullptr, &song);
  // Whole numbers print without decimals, others with six. An evaluation that leaves an error
  // prints as empty text, so "1 / 0" shows nothing even though its value is 1.
  const struct {
    const char* text;
    const char* shown;
  } cases[] = {{"'abc'", "abc"},       {"3", "3"},      {"2.5", "2.500000"},
               {"title", "Love Song"}, {"track", "7"},  {"rating * 2", "8"},
               {"1 / 0", ""},          {"param x", ""}, {"1 > 0", "1"}};
  for (const auto& k : cases)
    EXPECT_EQ(formatExpressionValue(c, parsed(k.text).get()), k.shown) << k.text;
}

TEST_F(Evaluation, ExceptionsAreLoggedAndGiveZero) {
  // mkdtemp writes the chosen name into this array, so it has to be writable and cannot be a
  // string literal.
  char pattern[] = "/tmp/kestrune-eval-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string log = std::string(pattern) + "/log.txt";
  setLogFilePath(toWideString(log));
  EvaluationContext c(nullptr, nullptr);
  PlusExpression tree(std::make_unique<NumberExpression>(1), std::make_unique<Throwing>());
  EXPECT_EQ(evaluateExpression(c, &tree), 0.0);
  // The text form does not trap the exception as the numeric form does, so its callers must be
  // ready to catch it.
  EXPECT_THROW(evaluateExpressionString(c, &tree.right()), Exception);
  EXPECT_EQ(formatExpressionValue(c, &tree), "0");  // the logged failure reads as 0.0
  setLogFilePath(nullptr);
  std::ifstream in(log);
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(line, "Trapped exception in Expression evaluation error: 1 + (boom-node)");
  std::remove(log.c_str());
  rmdir(pattern);
}

TEST_F(Evaluation, UserFieldsReadTheSubjectsNamedFields) {
  song.setNamedField(Song::kNamedFieldsField, L"mood", L"happy");
  // A text field read as a number gives its leading number, here 120.5, and the rest is ignored.
  song.setNamedField(Song::kNamedFieldsField, L"bpm", L"120.5 fast");
  seedSong.setNamedField(Song::kNamedFieldsField, L"mood", L"sad");
  EvaluationContext c(nullptr, &song);
  c.seeds = {&seedSong};
  EXPECT_EQ(evaluateExpression(c, parsed("field 'mood' = 'HAPPY'").get()), 1.0);
  EXPECT_EQ(evaluateExpression(c, parsed("field bpm").get()), 120.5);
  // A name the song lacks is not an error, unlike a missing parameter or filter: it reads as 0 and
  // leaves errors at 0.
  EXPECT_EQ(evaluateExpression(c, parsed("field nothing").get()), 0.0);
  EXPECT_EQ(c.errors, 0u);
  EXPECT_EQ(evaluateExpressionString(c, parsed("seed field 'mood'").get()), "sad");
  c.song = nullptr;
  EXPECT_EQ(evaluateExpressionString(c, parsed("field mood").get()), "");
  EXPECT_EQ(evaluateExpression(c, parsed("field bpm").get()), 0.0);
}

TEST_F(Evaluation, ListSizeIsTheNextPlaceInTheMix) {
  // Static because the service below is a lambda without captures, which can reach this list but
  // no ordinary local.
  static std::vector<Song*> accepted;
  MixServices mix;
  mix.acceptedSongs = [](const PlaylistLimit&) { return accepted; };
  registerMixServices(mix);
  accepted = {&song, &seedSong};
  int limit = 0;
  EvaluationContext c(nullptr, nullptr);
  c.list = reinterpret_cast<PlaylistLimit*>(&limit);
  // Two songs are accepted, so the song being considered would take place 3.
  EXPECT_EQ(evaluateExpression(c, parsed("listsize").get()), 3.0);
  EXPECT_EQ(c.errors, 0u);
}

TEST_F(Evaluation, SpecificArtistIsTheMatchingSubArtist) {
  Artist artist;
  artist.subArtists.push_back(std::make_unique<Artist>());
  artist.subArtists.push_back(std::make_unique<Artist>());
  artist.subArtists[0]->serviceId = 11;
  artist.subArtists[1]->serviceId = 12;
  song.artist = &artist;
  EXPECT_EQ(specificArtistOf(&song), &artist);
  song.setCustomField(Song::kSpecificArtistField, 12);
  EXPECT_EQ(specificArtistOf(&song), artist.subArtists[1].get());
  // An id that matches no sub-artist falls back to the song's own artist, as does a song without
  // the field set.
  song.setCustomField(Song::kSpecificArtistField, 99);
  EXPECT_EQ(specificArtistOf(&song), &artist);
  song.artist = nullptr;
  EXPECT_EQ(specificArtistOf(&song), nullptr);
  EXPECT_EQ(specificArtistOf(nullptr), nullptr);
}

// ---- Filters and playlists of a library ------------------------------------------

class LibraryReferences : public Evaluation {
 protected:
  // This override hides the base version, so it must call it, or the field words would not be
  // installed when the tests parse.
  void SetUp() override {
    Evaluation::SetUp();
    doubles::installFakeFilterServices();
    a = doubles::placeSong(library, {.file = L"a.mp3"});
    b = doubles::placeSong(library, {.file = L"b.mp3"});
    a->year = 1990;
    b->year = 2005;
  }

  Engine library;
  Song* a = nullptr;
  Song* b = nullptr;
};

TEST_F(LibraryReferences, FiltersAreFoundByNameWhenTheyExist) {
  // The tree is parsed before the filter exists and is reused throughout, which shows that the
  // name is looked up during evaluation. A lookup that failed must not be remembered as final.
  ExpressionNode tree = parsed("filter Nope");
  EvaluationContext c(&library, a);
  EXPECT_EQ(evaluateExpression(c, tree.get()), 0.0);
  EXPECT_EQ(c.errors, kMissingValueError);
  EXPECT_EQ(evaluateExpression(c, tree.get()), 0.0);
  EXPECT_EQ(c.errors, kMissingValueError);

  library.songFilters.push_back(
      doubles::newFakeSongFilter([this](Song* s) { return s == b; }, 1, L"Nope"));
  // Also 0, but without an error: the filter was found and turned this song down.
  EXPECT_EQ(evaluateExpression(c, tree.get()), 0.0);
  EXPECT_EQ(c.errors, 0u);
  c.song = b;
  EXPECT_EQ(evaluateExpression(c, tree.get()), 1.0);

  // A filter taken out of the library is not used again.
  deleteSongFilter(library.songFilters.back());
  library.songFilters.pop_back();
  EXPECT_EQ(evaluateExpression(c, tree.get()), 0.0);
  EXPECT_EQ(c.errors, kMissingValueError);
  EvaluationContext noLibrary(nullptr, b);
  EXPECT_EQ(evaluateExpression(noLibrary, tree.get()), 0.0);
}

TEST_F(LibraryReferences, FiltersReferringToThemselvesStop) {
  static ExpressionNode loop;
  static Engine* where = nullptr;
  loop = parsed("filter Loop or filter Loop or filter Loop");
  where = &library;
  library.songFilters.push_back(doubles::newFakeSongFilter(
      [](Song* s) {
        // Each call evaluates in a context of its own, so a depth counted in the outer context
        // would not stop the loop. The three references also multiply the calls at each level.
        EvaluationContext inner(where, s);
        return evaluateExpression(inner, loop.get()) != 0.0;
      },
      1, L"Loop"));
  EvaluationContext c(&library, a);
  EXPECT_EQ(evaluateExpression(c, loop.get()), 0.0);
  loop.reset();
}

TEST_F(LibraryReferences, PlaylistsByNameOrPathAreLoadedOnFirstUse) {
  static std::vector<UserPlaylist*> loaded;
  static std::vector<std::pair<UserPlaylist*, Song*>> members;
  ExpressionHooks hooks;
  hooks.playlistIsLoaded = [](UserPlaylist* p) {
    return std::find(loaded.begin(), loaded.end(), p) != loaded.end();
  };
  hooks.loadPlaylist = [](UserPlaylist* p, Engine*) {
    // One entry is added per load, so the size of the list counts the loads.
    loaded.push_back(p);
    return true;
  };
  hooks.playlistContainsSong = [](UserPlaylist* p, Song* s, Engine*) {
    return std::find(members.begin(), members.end(), std::make_pair(p, s)) != members.end();
  };
  registerExpressionHooks(hooks);
  UserPlaylist* road = doubles::newFakePlaylist(0, L"Road trip", L"/lists/Road.m3u");
  library.playlists.push_back(road);
  members = {{road, b}};

  EvaluationContext c(&library, b);
  EXPECT_EQ(evaluateExpression(c, parsed("playlist 'Road trip'").get()), 1.0);
  EXPECT_EQ(loaded.size(), 1u);
  // Paths match regardless of case, names do not.
  EXPECT_EQ(evaluateExpression(c, parsed("playlist '/LISTS/road.m3u'").get()), 1.0);
  EXPECT_EQ(loaded.size(), 1u);                                                 // already loaded
  EXPECT_EQ(evaluateExpression(c, parsed("playlist 'road trip'").get()), 0.0);  // names are exact
  EXPECT_EQ(c.errors, kMissingValueError);
  c.song = a;
  EXPECT_EQ(evaluateExpression(c, parsed("playlist 'Road trip'").get()), 0.0);
  EXPECT_EQ(c.errors, 0u);
}

TEST_F(LibraryReferences, SelectsMatchingSongs) {
  const std::vector<Song*> songs = {a, b};
  // Starts with a song in it to show that a text that fails to parse still empties the result.
  std::vector<Song*> out = {a};
  EXPECT_FALSE(selectMatchingSongs(L"year >", &library, songs, out, nullptr));
  EXPECT_TRUE(out.empty());
  EXPECT_TRUE(selectMatchingSongs(L"year > 2000 or year < 1995", &library, songs, out, nullptr));
  EXPECT_EQ(out.size(), 2u);
  SongFilter* onlyB = doubles::newFakeSongFilter([this](Song* s) { return s == b; });
  EXPECT_TRUE(selectMatchingSongs(L"year > 1", &library, songs, out, onlyB));
  // The result replaces the two songs of the call before. Both pass the year test, and the extra
  // filter then leaves b.
  EXPECT_EQ(out, std::vector<Song*>{b});
  deleteSongFilter(onlyB);
}

TEST_F(LibraryReferences, TheLibraryReachesTheLanguageThroughItsSeam) {
  registerFilterLanguage();
  // This form hands out a raw pointer that the caller owns. It is freed with deleteExpression
  // below, while ExpressionPtr does so for the second tree.
  Expression* tree = Corvanta::parseExpression(std::string("year > 2000"), 0);
  ASSERT_NE(tree, nullptr);
  EvaluationContextPtr context(newEvaluationContext(&library, a, nullptr));
  EXPECT_EQ(Corvanta::evaluateExpression(*context, tree), 0.0);
  setContextSong(*context, b);
  EXPECT_EQ(Corvanta::evaluateExpression(*context, tree), 1.0);
  EXPECT_EQ(contextError(*context), 0);
  EXPECT_EQ(Corvanta::formatExpressionValue(tree, *context), "1");
  deleteExpression(tree);
  ExpressionPtr text(Corvanta::parseExpression(std::string("'x' 'y'"), 0));
  EXPECT_EQ(Corvanta::evaluateExpressionString(*context, text.get()), "x y");
  EXPECT_EQ(Corvanta::parseExpression(std::string("year >"), 0), nullptr);
}

}  // namespace
}  // namespace Corvanta
