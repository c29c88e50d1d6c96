// Recipes read from a recipe file and mixed end to end on a library of 300
// songs: one row per rule kind, each with the property its result must
// have, through a new mix of one seed, an aggregate mix of two seeds and the
// regeneration of a stored list (plain and aggregate).
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/Random.h"
#include "library/Artist.h"
#include "library/Engine.h"
#include "library/Genre.h"
#include "library/Song.h"
#include "library/SongDistance.h"
#include "mixing/ArtistRuleFixtures.h"
#include "mixing/ListGenerator.h"
#include "mixing/LyricText.h"
#include "mixing/MixEntryPoints.h"
#include "mixing/MixRegistration.h"
#include "mixing/PlaylistLimit.h"
#include "mixing/VirtualData.h"
#include "mixing/recipes/Recipe.h"
#include "mixing/recipes/RecipeBook.h"
#include "mixing/recipes/RecipeReader.h"
#include "support/LibraryDoubles.h"

namespace Corvanta {
namespace {

constexpr int kSongs = 300;
constexpr size_t kWanted = 20;
constexpr int kRock = 1 << 1;
constexpr int kPop = 1 << 2;
constexpr int kJazz = 1 << 4;

// Song i: genre Rock, Jazz, Pop by i % 3; 35 analysis values of 7i mod 300
// (times 10), so that acoustic neighbours take turns among the genres; bass
// (value 11) of 13i mod 300 (times 10); year 1950 + i % 60; its own artist,
// from country i % 4 + 1; lyrics of word group i % 10, a group of
// g + 3 words of its own and one word all groups share.
struct Library {
  Engine engine;
  std::vector<Song*> songs;

  Library() {
    registerMixing();
    engine.setLyricIndexEnabled(true);
    static const wchar_t* const kGenres[] = {L"Rock", L"Jazz", L"Pop"};
    static const int kMasks[] = {kRock, kJazz, kPop};
    for (int i = 0; i < kSongs; ++i) {
      Song* song = doubles::placeSong(engine, {.file = L"song" + std::to_wstring(i),
                                               .artist = L"Artist " + std::to_wstring(i),
                                               .album = L"Album " + std::to_wstring(i),
                                               .genre = kGenres[i % 3]});
      song->coreGenres = kMasks[i % 3];
      song->analysis.fill(static_cast<int16_t>((7 * i) % kSongs * 10));
      song->analysis[11] = static_cast<int16_t>((13 * i) % kSongs * 10);
      song->year = static_cast<int16_t>(1950 + i % 60);
      song->flags |= Song::kAnalysed;
      artistfixtures::setList(song->artist, Artist::kCountryWeightsField,
                              artistfixtures::weightedList({{i % 4 + 1, 10}}));
      analyzeSongLyrics(engine.lyricIndex.get(), song, lyricsOf(i % 10));
      songs.push_back(song);
    }
  }

  static std::wstring lyricsOf(int group) {
    std::wstring text = L"together";
    for (int k = 0; k < group + 3; ++k)
      text += L" " + std::wstring(1, static_cast<wchar_t>(L'a' + group)) + L"word" +
              std::wstring(1, static_cast<wchar_t>(L'a' + k));
    return text;
  }
};

Library& library() {
  static Library* made = new Library();  // shared by every test, never freed
  return *made;
}

int indexOf(const Song* song) {
  const auto& songs = library().songs;
  return static_cast<int>(std::find(songs.begin(), songs.end(), song) - songs.begin());
}
bool isGenre(const Song* song, int mask) { return song->coreGenres == mask; }
int countOf(const std::vector<Song*>& songs, const std::function<bool(const Song*)>& test) {
  return static_cast<int>(std::count_if(songs.begin(), songs.end(), test));
}

// The distance within which the wanted number of songs lie around a seed.
double wantedRadius(const MusicData* seed) {
  std::vector<double> all;
  for (Song* song : library().songs) all.push_back(songDistance(seed, song));
  std::sort(all.begin(), all.end());
  return all[kWanted - 1];
}

// Within factor times the wanted radius of some seed: what a ranking by the
// nearest seed gives, whether the seeds rank together or pass by pass.
bool nearSomeSeed(const std::vector<MusicData*>& seeds, const Song* song, double factor) {
  return std::any_of(seeds.begin(), seeds.end(), [&](const MusicData* seed) {
    return songDistance(seed, song) <= factor * wantedRadius(seed);
  });
}

using Check = std::function<void(const std::vector<Song*>&, const std::vector<MusicData*>&)>;

struct Row {
  const char* name;
  const char* body;  // the rule elements of the recipe
  Check check;
};

void nearestOnly(const std::vector<Song*>& result, const std::vector<MusicData*>& seeds) {
  for (const Song* song : result) EXPECT_TRUE(nearSomeSeed(seeds, song, 1.0)) << indexOf(song);
}

void onlyGenre(const std::vector<Song*>& result, int mask) {
  EXPECT_EQ(countOf(result, [mask](const Song* s) { return !isGenre(s, mask); }), 0);
}

int bassTarget(const std::vector<MusicData*>& seeds) {
  int target = seeds.front()->analysis[11];
  for (MusicData* seed : seeds) target = std::min<int>(target, seed->analysis[11]);
  return target;
}

const std::vector<Row>& rows() {
  static const std::vector<Row> list = {
      {"acoustic", R"(<acoustic style="0"/>)", nearestOnly},
      // No ranking: the default acoustic ranking, style from "@style".
      {"default", "", nearestOnly},
      {"combo", R"(<combo><acoustic style="0"/><fixed distance="1000"/></combo>)", nearestOnly},
      {"jitter", R"(<jitter low="1" high="2"><acoustic style="0"/></jitter>)",
       [](const std::vector<Song*>& result, const std::vector<MusicData*>& seeds) {
         // A factor of at most 2 keeps every song within twice the radius.
         for (const Song* s : result) EXPECT_TRUE(nearSomeSeed(seeds, s, 2.0)) << indexOf(s);
       }},
      {"fixed", R"(<fixed distance="5"/>)",
       [](const std::vector<Song*>& result, const std::vector<MusicData*>&) {
         std::vector<Song*> sorted = result;
         std::sort(sorted.begin(), sorted.end());
         EXPECT_EQ(std::unique(sorted.begin(), sorted.end()), sorted.end());
       }},
      {"genre lock", R"(<acoustic style="0"/><genre type="lock" assoc="common"/>)",
       [](const std::vector<Song*>& result, const std::vector<MusicData*>&) {
         onlyGenre(result, kRock);
       }},
      {"genre bend", R"(<acoustic style="0"/><genre assoc="common" weight="100000"/>)",
       [](const std::vector<Song*>& result, const std::vector<MusicData*>&) {
         onlyGenre(result, kRock);
       }},
      {"constraint none",
       R"(<acoustic style="0"/><constraint max="0">genre is 'Jazz'</constraint>)",
       [](const std::vector<Song*>& result, const std::vector<MusicData*>&) {
         EXPECT_EQ(countOf(result, [](const Song* s) { return isGenre(s, kJazz); }), 0);
       }},
      {"constraint all",
       R"(<acoustic style="0"/><constraint min="100" scale="100">genre is 'Jazz'</constraint>)",
       [](const std::vector<Song*>& result, const std::vector<MusicData*>&) {
         onlyGenre(result, kJazz);
       }},
      // At most a fifth: a matching song comes in while the share so far is
      // at most 0.2, so 20 songs hold at most 4 of them.
      {"constraint share",
       R"(<acoustic style="0"/><constraint max="20" scale="100">genre is 'Jazz'</constraint>)",
       [](const std::vector<Song*>& result, const std::vector<MusicData*>&) {
         EXPECT_LE(countOf(result, [](const Song* s) { return isGenre(s, kJazz); }), 4);
       }},
      {"era lock", R"(<acoustic style="0"/><era type="lock" mode="local" range="3"/>)",
       [](const std::vector<Song*>& result, const std::vector<MusicData*>&) {
         for (const Song* s : result) EXPECT_LE(std::abs(s->year - 1980), 3) << indexOf(s);
       }},
      {"geo lock", R"(<acoustic style="0"/><geo type="lock"/>)",
       [](const std::vector<Song*>& result, const std::vector<MusicData*>&) {
         for (const Song* s : result) EXPECT_EQ(indexOf(s) % 4, 30 % 4) << indexOf(s);
       }},
      // Songs with more bass than the seeds come first; the seeds stay.
      {"tweak", R"(<acoustic style="0"/><tweak index="bass" weight="100000"/>)",
       [](const std::vector<Song*>& result, const std::vector<MusicData*>& seeds) {
         const int target = bassTarget(seeds);
         EXPECT_GE(countOf(result, [target](const Song* s) { return s->analysis[11] > target; }),
                   static_cast<int>(kWanted - seeds.size()));
       }},
      {"modifier",
       R"(<acoustic style="0"/><modifier><modifier weight="100000">genre is 'Pop'</modifier></modifier>)",
       [](const std::vector<Song*>& result, const std::vector<MusicData*>& seeds) {
         EXPECT_GE(countOf(result, [](const Song* s) { return isGenre(s, kPop); }),
                   static_cast<int>(kWanted - seeds.size()));
       }},
      {"lyrics", "<lyrics/>",
       [](const std::vector<Song*>& result, const std::vector<MusicData*>&) {
         for (const Song* s : result) EXPECT_EQ(indexOf(s) % 10, 0) << indexOf(s);
       }},
      {"lyric style", "<lyricstyle/>",
       [](const std::vector<Song*>& result, const std::vector<MusicData*>&) {
         for (const Song* s : result) EXPECT_EQ(indexOf(s) % 10, 0) << indexOf(s);
       }},
  };
  return list;
}

// Each row as a recipe named after it and as an aggregate one.
std::string recipeFileText() {
  std::string text = "<recipes>\n";
  for (const Row& row : rows()) {
    text += std::string("<recipe name=\"") + row.name + "\">" + row.body + "</recipe>\n";
    text += std::string("<recipe name=\"") + row.name + " aggregate\" aggregate=\"true\">" +
            row.body + "</recipe>\n";
  }
  return text + "</recipes>\n";
}

class RecipeFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    library();  // registers the mixing layer
    seedRandom(3);
    char folder[] = "/tmp/kestrune-recipes-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    folder_ = folder;
    path_ = folder_ + "/recipes.xml";
    std::ofstream(path_) << recipeFileText();
    ASSERT_TRUE(loadRecipeFile(book, path_, true, true));
    EXPECT_TRUE(book.errors.empty()) << (book.errors.empty() ? "" : toUTF8(book.errors[0]));
  }
  void TearDown() override {
    std::remove(path_.c_str());
    rmdir(folder_.c_str());
  }

  static std::string toUTF8(const std::wstring& text) {
    return std::string(text.begin(), text.end());
  }

  Recipe* recipe(const std::string& name) {
    Recipe* found = book.findRecipe(std::wstring(name.begin(), name.end()));
    EXPECT_NE(found, nullptr) << name;
    return found;
  }

  std::vector<Song*> mix(Recipe* r, std::vector<MusicData*> seeds) {
    std::vector<Song*> result;
    mixSongsWithRecipe(&library().engine, seeds, result, nullptr, nullptr, r,
                       static_cast<int32_t>(kWanted), PlaylistLimit::kSongs, true, nullptr, nullptr,
                       0, 0, 4);
    return result;
  }

  // A stored list of the two seeds whose songs are the first ten of the
  // library, whatever they are, regenerated.
  std::vector<Song*> regenerate(Recipe* r, const std::vector<MusicData*>& seeds) {
    const auto& songs = library().songs;
    BySongs list(seeds, std::vector<Song*>(songs.begin(), songs.begin() + 10), L"", 0);
    regenerateBySongsWithRecipe(&library().engine, list, nullptr, nullptr, r,
                                static_cast<int32_t>(kWanted), PlaylistLimit::kSongs, 0, 0, false);
    return list.songs;
  }

  std::vector<MusicData*> oneSeed() const { return {library().songs[30]}; }
  std::vector<MusicData*> twoSeeds() const { return {library().songs[30], library().songs[150]}; }

  RecipeBook book;
  std::string folder_;
  std::string path_;
};

TEST_F(RecipeFilesTest, EveryRuleKindShapesANewMix) {
  for (const Row& row : rows()) {
    SCOPED_TRACE(row.name);
    std::vector<Song*> result = mix(recipe(row.name), oneSeed());
    EXPECT_EQ(result.size(), kWanted);
    row.check(result, oneSeed());
  }
}

TEST_F(RecipeFilesTest, EveryRuleKindShapesAnAggregateMix) {
  for (const Row& row : rows()) {
    SCOPED_TRACE(row.name);
    std::vector<Song*> result = mix(recipe(std::string(row.name) + " aggregate"), twoSeeds());
    EXPECT_EQ(result.size(), kWanted);
    row.check(result, twoSeeds());
  }
}

TEST_F(RecipeFilesTest, EveryRuleKindShapesARegeneratedList) {
  for (const char* suffix : {"", " aggregate"}) {
    for (const Row& row : rows()) {
      SCOPED_TRACE(std::string(row.name) + suffix);
      std::vector<Song*> result = regenerate(recipe(row.name + std::string(suffix)), twoSeeds());
      EXPECT_EQ(result.size(), kWanted);
      row.check(result, twoSeeds());
    }
  }
}

// A catalogue song seeds a recipe mix like a library song: its own ranking
// and the default one both rank by its analysis values.
TEST_F(RecipeFilesTest, CatalogueSeedsCount) {
  VirtualData catalogue(kRock);
  catalogue.analysis = library().songs[30]->analysis;
  const std::vector<MusicData*> seeds{&catalogue};
  for (const char* name : {"acoustic", "default", "acoustic aggregate"}) {
    SCOPED_TRACE(name);
    std::vector<Song*> result = mix(recipe(name), seeds);
    ASSERT_EQ(result.size(), kWanted);
    nearestOnly(result, seeds);
    EXPECT_EQ(result.front(), library().songs[30]);
  }
  // A stored list of a catalogue seed regenerates around it too.
  std::vector<Song*> regenerated = regenerate(recipe("acoustic"), seeds);
  ASSERT_EQ(regenerated.size(), kWanted);
  nearestOnly(regenerated, seeds);
  // With a library seed beside it, both count in an aggregate mix.
  VirtualData far(kJazz);
  far.analysis = library().songs[151]->analysis;
  const std::vector<MusicData*> both{library().songs[30], &far};
  for (bool again : {false, true}) {
    SCOPED_TRACE(again ? "regenerated" : "new");
    Recipe* aggregate = recipe("acoustic aggregate");
    std::vector<Song*> result = again ? regenerate(aggregate, both) : mix(aggregate, both);
    EXPECT_NE(std::find(result.begin(), result.end(), library().songs[151]), result.end());
  }
}

// Each seed pass of an aggregate mix and the merged list count their own
// shares: a cap of one half (with no cut-off of refusals) over a library
// where most songs match gives half matching songs.
TEST_F(RecipeFilesTest, AggregateConstraintsCountEachListOnItsOwn) {
  ASSERT_TRUE(loadRecipeFile(book, R"(<recipes>
    <recipe name="half" aggregate="true"><acoustic style="0"/>
      <constraint max="50" scale="100" cutoff="0">genre is not 'Rock'</constraint></recipe>
  </recipes>)",
                             false, true));
  std::vector<MusicData*> seeds;
  for (int i : {30, 90, 150, 210}) seeds.push_back(library().songs[static_cast<size_t>(i)]);
  std::vector<Song*> result;
  mixSongsWithRecipe(&library().engine, seeds, result, nullptr, nullptr, recipe("half"), 60,
                     PlaylistLimit::kSongs, false, nullptr, nullptr, 0, 0, 4);
  ASSERT_EQ(result.size(), 60u);
  const int matching = countOf(result, [](const Song* s) { return !isGenre(s, kRock); });

  EXPECT_LE(matching, 31);
  EXPECT_GE(matching, 25);
}

}  // namespace
}  // namespace Corvanta
