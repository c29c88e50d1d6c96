// Mixing through a recipe: the order of its set-up calls, plain and
// aggregate passes, and regeneration of a stored list.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "base/Random.h"
#include "library/SongDistance.h"
#include "mixing/ListGenerator.h"
#include "mixing/MixEngine.h"
#include "mixing/MixEntryPoints.h"
#include "mixing/MixFixtures.h"
#include "mixing/recipes/Recipe.h"

namespace Corvanta {
namespace {

using mixfixtures::valueLadder;

// Ranks by the plain analysis distance to the first seed (or the one seed)
// and records what the mixer asked of it.
class Ranking : public DistanceSpice {
 public:
  std::unique_ptr<SongDistance> makeSongDistance(MixEngine*, Engine*, Song* seed,
                                                 BySongs* generator) override {
    calls.push_back(generator ? "song+list" : "song");
    return std::make_unique<BasicSongDistance>(seed);
  }
  std::unique_ptr<SongDistance> makeMultiSongDistance(MixEngine*, Engine*,
                                                      const std::vector<MusicData*>& seeds,
                                                      BySongs* generator) override {
    calls.push_back(generator ? "multi+list" : "multi");
    return std::make_unique<BasicSongDistance>(seeds.front());
  }
  bool supportsAggregate() const override { return true; }
  std::vector<std::string> calls;
};

class PassRecorder : public CollectorSpice {
 public:
  bool setupSongCollector(MixEngine*, Engine*, PlaylistLimit&, int mixKind, int passKind,
                          const std::vector<MusicData*>&) override {
    passes.push_back(mixKind * 10 + passKind);
    return true;
  }
  std::vector<int> passes;
};

class RecipeMixTest : public ::testing::Test {
 protected:
  void SetUp() override {
    doubles::installFakeFilterServices();
    seedRandom(9);
    songs = valueLadder(library, 12);
    recipe.setRanking(&ranking);
    recipe.collectors.push_back(&recorder);
  }
  Engine library;
  std::vector<Song*> songs;
  Ranking ranking;
  PassRecorder recorder;
  Recipe recipe{L"test"};
};

TEST_F(RecipeMixTest, OneSeedRanksByTheMultiSongDistance) {
  std::vector<MusicData*> seeds{songs[5]};
  std::vector<Song*> result;
  mixSongsWithRecipe(&library, seeds, result, nullptr, nullptr, &recipe, 3, PlaylistLimit::kSongs,
                     true, nullptr, nullptr, 0, 0, 4);
  ASSERT_EQ(result.size(), 3u);
  EXPECT_EQ(result[0], songs[5]);
  EXPECT_EQ(ranking.calls, std::vector<std::string>{"multi"});
  EXPECT_EQ(recorder.passes, std::vector<int>{11});
}

TEST_F(RecipeMixTest, AggregateRunsOnePassPerSeed) {
  recipe.aggregate = true;
  std::vector<MusicData*> seeds{songs[0], songs[11]};
  std::vector<Song*> result;
  mixSongsWithRecipe(&library, seeds, result, nullptr, nullptr, &recipe, 4, PlaylistLimit::kSongs,
                     true, nullptr, nullptr, 0, 0, 4);
  EXPECT_EQ(ranking.calls, (std::vector<std::string>{"song", "song"}));
  EXPECT_EQ(recorder.passes, (std::vector<int>{12, 13, 13}));
  ASSERT_EQ(result.size(), 4u);
  for (Song* seed : {songs[0], songs[11]})
    EXPECT_NE(std::find(result.begin(), result.end(), seed), result.end());

  // Without the aggregate flag several seeds share one distance.
  recipe.aggregate = false;
  ranking.calls.clear();
  std::vector<Song*> plain;
  mixSongsWithRecipe(&library, seeds, plain, nullptr, nullptr, &recipe, 4, PlaylistLimit::kSongs,
                     true, nullptr, nullptr, 0, 0, 4);
  EXPECT_EQ(ranking.calls, std::vector<std::string>{"multi"});
}

TEST_F(RecipeMixTest, RegenerationPassesTheList) {
  BySongs list;
  list.seeds = {songs[2]};
  list.songs = {songs[3]};
  regenerateBySongsWithRecipe(&library, list, nullptr, nullptr, &recipe, 3, PlaylistLimit::kSongs,
                              0, 0, true);
  EXPECT_EQ(ranking.calls, std::vector<std::string>{"multi+list"});
  EXPECT_EQ(recorder.passes, std::vector<int>{21});
  ASSERT_EQ(list.songs.size(), 3u);
  EXPECT_EQ(list.songs[0], songs[2]);
}

}  // namespace
}  // namespace Corvanta
