/*
 * Checks the JSON text that a Dj writes about its recipe: how many songs, artists or albums each
 * rule accepts, and the figures for a single entry. Fake rules in the recipe hand out predicate
 * metrics, the Dj runs these over a library of four songs, and the tests compare the joined text
 * exactly. Field order, commas and escaping are therefore part of what is fixed here. Rules must
 * be added before the text is written, and each test starts with a new recipe.
 */
#include "mixing/recipes/MixMetrics.h"

#include <gtest/gtest.h>

#include <functional>

#include "library/Engine.h"
#include "mixing/PlaylistLimit.h"
#include "mixing/recipes/Dj.h"
#include "mixing/recipes/MetricText.h"
#include "mixing/recipes/Recipe.h"
#include "mixing/recipes/SpiceMetric.h"
#include "support/LibraryDoubles.h"

namespace Corvanta {
namespace {

using SongTest = std::function<bool(Song*)>;

// Only songs go through the given test. Artists and albums are judged by fixed names, so two rules
// with different song tests still give equal artist and album counts.
class PredicateMetric : public SpiceMetric {
 public:
  explicit PredicateMetric(SongTest test) : test(std::move(test)) {}
  bool matchArtist(Artist* artist) override { return artist->name != L"B"; }
  bool matchAlbum(Album* album) override { return album->name == L"X"; }
  bool matchSong(Song* song) override { return test(song); }
  SongTest test;
};

// Each request builds a new metric with its own copy of the test, so one rule can serve several
// calls.
class MetricRule : public Spice {
 public:
  MetricRule(std::string name, bool locked, SongTest test)
      : name(std::move(name)), locked(locked), test(std::move(test)) {}
  std::string toString() const override { return name; }
  bool isLocked() const override { return locked; }
  std::unique_ptr<SpiceMetric> makeSongMetric(MixEngine*, Engine*,
                                              const std::vector<MusicData*>&) override {
    return std::make_unique<PredicateMetric>(test);
  }
  std::unique_ptr<SpiceMetric> makeProfileMetric(MixEngine*, Engine*,
                                                 const std::vector<ProfileProvider*>&) override {
    return std::make_unique<PredicateMetric>(test);
  }
  void writeSongJson(MetricText& text, Song* song) override {
    // Starts with a comma because the text is appended behind the score inside an open object.
    appendMetricText(text, ",\"" + name + "\":" + std::to_string(song->track));
  }
  std::string name;
  bool locked;
  SongTest test;
};

class MixMetricsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const wchar_t* artists[] = {L"A", L"B", L"A", L"C"};
    const wchar_t* albums[] = {L"X", L"Y", L"X", L"Z"};
    // Tracks 1 and 3 share artist A and album X, track 2 is B and Y, track 4 is C and Z. That
    // makes four songs but only three artists and three albums, the totals seen in the expected
    // texts.
    for (int i = 1; i <= 4; ++i) {
      doubles::SongSpec spec;
      spec.file = std::to_wstring(i) + L".mp3";
      spec.track = i;
      spec.artist = artists[i - 1];
      spec.album = albums[i - 1];
      doubles::placeSong(library, spec);
    }
    dj.recipe = std::make_unique<Recipe>(L"r");
  }
  void rule(std::string name, bool locked, SongTest test) {
    dj.recipe->rules.push_back(
        std::make_unique<MetricRule>(std::move(name), locked, std::move(test)));
  }
  std::string songMetrics(bool comma = false) {
    MetricText text;
    dj.writeSongMetrics(text, nullptr, &library, {}, comma);
    // Checked on every call: the running length must agree with the size of the joined pieces.
    EXPECT_EQ(text.length, static_cast<int>(text.join().size()));
    return text.join();
  }

  Engine library;
  Dj dj;
};

bool trackAtMost2(Song* s) { return s->track <= 2; }
bool evenTrack(Song* s) { return s->track % 2 == 0; }
bool oddTrack(Song* s) { return s->track % 2 == 1; }

TEST_F(MixMetricsTest, NoMetricWritesNothing) {
  // A plain Spice supplies no metric. Then not even the requested leading comma may appear, and
  // the same holds when there is no recipe.
  dj.recipe->rules.push_back(std::make_unique<Spice>());
  EXPECT_EQ(songMetrics(true), "");
  dj.recipe.reset();
  EXPECT_EQ(songMetrics(true), "");
}

TEST_F(MixMetricsTest, SingleMetricHasNoOverall) {
  rule("U", false, evenTrack);
  EXPECT_EQ(songMetrics(true), R"(,"metrics":[{"name":"U","ct":2,"aux":0,"total":4}])");
}

// L is added second but written first. Its aux is 2 because songs 3 and 4 are refused by L and by
// no other locked metric. The overall count is 2, the songs that pass L; U does not reduce it.
TEST_F(MixMetricsTest, LockedMetricsComeFirstAndCountAux) {
  rule("U", false, evenTrack);
  rule("L", true, trackAtMost2);
  EXPECT_EQ(songMetrics(), R"("metrics":[{"name":"L","ct":2,"aux":2,"total":4,"lock":1},)"
                           R"({"name":"U","ct":2,"aux":1,"total":4},)"
                           R"({"name":"overall","ct":2,"aux":0,"total":4}])");
}

// L1 accepts songs 1 and 2, L2 accepts 1 and 3. Song 3 is refused by L1 alone and song 2 by L2
// alone, giving each an aux of 1; song 4 fails both and counts for neither. Only song 1 passes
// both, so overall is 1.
TEST_F(MixMetricsTest, OnlyLockedMetricsCountItemsRefusedByThemAlone) {
  rule("L1", true, trackAtMost2);
  rule("L2", true, oddTrack);
  EXPECT_EQ(songMetrics(), R"("metrics":[{"name":"L1","ct":2,"aux":1,"total":4,"lock":1},)"
                           R"({"name":"L2","ct":2,"aux":1,"total":4,"lock":1},)"
                           R"({"name":"overall","ct":1,"aux":0,"total":4}])");
}

// Song 4 matches neither rule, yet overall is 4: unlocked metrics refuse nothing.
TEST_F(MixMetricsTest, OnlyUnlockedMetricsLeaveAuxAtZero) {
  rule("U1", false, trackAtMost2);
  rule("U2", false, oddTrack);
  EXPECT_EQ(songMetrics(), R"("metrics":[{"name":"U1","ct":2,"aux":0,"total":4},)"
                           R"({"name":"U2","ct":2,"aux":0,"total":4},)"
                           R"({"name":"overall","ct":4,"aux":0,"total":4}])");
}

TEST_F(MixMetricsTest, NamesAreEscaped) {
  rule(R"(say "hi" \ bye)", false, evenTrack);
  EXPECT_EQ(songMetrics(), R"("metrics":[{"name":"say \"hi\" \\ bye","ct":2,"aux":0,"total":4}])");
}

// Without seeds artists are counted, and A and C pass. With an album as seed albums are counted,
// and only X passes. Here the overall entry has no aux field.
TEST_F(MixMetricsTest, ProfileMetricsCountAlbumsForAnAlbumSeedElseArtists) {
  rule("U", false, evenTrack);
  rule("V", false, oddTrack);
  MetricText artists;
  dj.writeProfileMetrics(artists, nullptr, &library, {}, false);
  EXPECT_EQ(artists.join(),
            R"("metrics":[{"name":"U","ct":2,"aux":0,"total":3},)"
            R"({"name":"V","ct":2,"aux":0,"total":3},{"name":"overall","ct":3,"total":3}])");

  Album* x = library.songs.front()->album;
  MetricText albums;
  dj.writeProfileMetrics(albums, nullptr, &library, {x}, true);
  EXPECT_EQ(albums.join(),
            R"(,"metrics":[{"name":"U","ct":1,"aux":0,"total":3},)"
            R"({"name":"V","ct":1,"aux":0,"total":3},{"name":"overall","ct":3,"total":3}])");
}

TEST_F(MixMetricsTest, EntryStats) {
  rule("t", false, evenTrack);
  // Index 2 is the third song placed, hence the track number 3 in both texts.
  Song* song = library.songs[2].get();
  MetricText text;
  dj.writeEntryStats(text, ScoredSong{1.5, song}, {});
  EXPECT_EQ(text.join(), R"(,"stats":{"score":1.500000,"t":3})");
  MetricText seeded;
  // Passing seeds adds the mult field, which is 0 here, where the entry is itself the seed.
  dj.writeEntryStats(seeded, ScoredSong{-2.0, song}, {song});
  EXPECT_EQ(seeded.join(), R"(,"stats":{"score":-2.000000,"mult":0,"t":3})");
}

TEST_F(MixMetricsTest, CountsAcceptedItems) {
  PredicateMetric metric(evenTrack);
  EXPECT_EQ(countAcceptedSongs(metric, library), 2);
  // Artist A has two songs but counts once, so A and C make 2.
  EXPECT_EQ(countAcceptedArtists(metric, library), 2);
  EXPECT_EQ(countAcceptedAlbums(metric, library), 1);
}

}  // namespace
}  // namespace Corvanta
