/*
 * Checks how an Engine turns the 35 analysis values of its songs into means, deviations and
 * profiles, and how it ranks albums and artists by them. The tests build small libraries with
 * placeSong and analysedSong, run one Engine operation and compare the result with figures worked
 * out by hand or by a plain second calculation. The fixture installs fake filter services and a
 * counting mood hook before each test and turns the global mood switch off afterwards. Core genre
 * estimates and the seeded random numbers are covered here too.
 */
#include "library/LibraryStatistics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <vector>

#include "base/Random.h"
#include "library/Album.h"
#include "library/Artist.h"
#include "library/Engine.h"
#include "library/Genre.h"
#include "library/GenreFilter.h"
#include "library/MixServices.h"
#include "library/Profile.h"
#include "library/Song.h"
#include "library/SongDistance.h"
#include "support/LibraryDoubles.h"

namespace Corvanta {
namespace {

using doubles::placeSong;

// Gives all 35 values the same number, so one element can stand for the rest. n becomes the file
// name and has to differ between songs of one library; value must fit 16 bits.
Song* analysedSong(Engine& library, int n, const wchar_t* artist, const wchar_t* album, int value) {
  Song* song =
      placeSong(library, {.file = std::to_wstring(n) + L".mp3", .artist = artist, .album = album});
  song->flags |= Song::kAnalysed;
  song->analysis.fill(static_cast<int16_t>(value));
  return song;
}

// Lives at namespace scope because the hook that counts in it is a lambda without captures. SetUp
// puts it back to 0 for each test.
int moodUpdates = 0;

class LibraryStatisticsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    doubles::installFakeFilterServices();
    MixServices services;
    services.updateMoodBounds = [](Engine*) { ++moodUpdates; };
    registerMixServices(services);
    moodUpdates = 0;
  }
  // The switch is global; left on, it would make computeStatistics call the mood hook in later
  // tests.
  void TearDown() override { moodBoundsWithStatistics = false; }
};

TEST_F(LibraryStatisticsTest, SmallLibrariesUseTheBuiltInStatistics) {
  struct Case {
    int songs;
    bool secondArtistAndAlbum;
    bool own;
  };
  // Own figures need at least 100 analysed songs and more than one artist and album: 99 songs are
  // too few, 100 varied ones are enough, and 150 of a single artist and album are refused.
  for (const Case& c : {Case{99, true, false}, Case{100, true, true}, Case{150, false, false}}) {
    Engine library;
    for (int i = 0; i < c.songs; ++i) {
      const bool second = c.secondArtistAndAlbum && i % 2;
      analysedSong(library, i, second ? L"B" : L"A", second ? L"Y" : L"X", i % 2 ? 10 : 20);
    }
    // In the first case this is the hundredth song, so counting it would wrongly reach the limit
    // of 100.
    placeSong(library, {.file = L"unanalysed.mp3", .artist = L"A", .album = L"X"});  // not counted
    library.computeStatistics();
    if (c.own) {
      EXPECT_DOUBLE_EQ(library.mean[0], 15.0);
      // 50 values of 5 and 50 of -5 from the mean, over n - 1.
      EXPECT_DOUBLE_EQ(library.deviation[34], std::sqrt(2500.0 / 99.0));
    } else {
      EXPECT_EQ(library.mean[0], -25404.99904559637) << c.songs;
      EXPECT_EQ(library.deviation[34], 2814.583278) << c.songs;
    }
  }
}

TEST_F(LibraryStatisticsTest, OneAnalysedSongHasNoProfile) {
  Engine library;
  Song* song = analysedSong(library, 1, L"A", L"X", 123);
  library.computeStatistics();                            // defaults: too small
  // The loop overwrites the library's own deviations, so both calls below work with zeros and both
  // must answer null, although the song is analysed and one song is all they ask for.
  for (int i = 0; i < 35; ++i) library.deviation[i] = 0;  // what one song's spread gives
  EXPECT_EQ(makeNormalisedAverageProfile({song}, 1, library.mean.data(), library.deviation.data()),
            nullptr);
  EXPECT_EQ(library.makeAverageProfile({song}, 1), nullptr);
}

TEST_F(LibraryStatisticsTest, AveragesAndNormalisedValues) {
  Engine library;
  Song* a = analysedSong(library, 1, L"A", L"X", 1);
  Song* b = analysedSong(library, 2, L"A", L"X", 2);
  Song* c = analysedSong(library, 3, L"A", L"X", -1);
  Song* d = analysedSong(library, 4, L"A", L"X", -2);
  Song* plain = placeSong(library, {.file = L"5.mp3"});

  int16_t out[35];
  // The last argument is the least number of analysed songs. The unanalysed one is left out of sum
  // and count, so the average is (1 + 2) / 2 = 1.5, cut to 1. Below, -1.5 becomes -1: the fraction
  // is dropped towards zero, not rounded down.
  ASSERT_TRUE(averageAnalysis(out, {a, b, plain}, 2));
  EXPECT_EQ(out[0], 1);
  ASSERT_TRUE(averageAnalysis(out, {c, d}, 2));
  EXPECT_EQ(out[34], -1);
  // A marker: with only one analysed song out of the two required, the call must fail and leave
  // the output as it was.
  out[0] = 77;
  EXPECT_FALSE(averageAnalysis(out, {a, plain}, 2));
  EXPECT_EQ(out[0], 77);

  std::array<double, 35> mean{};
  std::array<double, 35> deviation{};
  mean.fill(1.0);
  deviation.fill(2.0);
  deviation[1] = 0.0;
  deviation[2] = std::numeric_limits<double>::quiet_NaN();
  auto profile = makeNormalisedAverageProfile({a, b}, 2, mean.data(), deviation.data());
  ASSERT_TRUE(profile);
  EXPECT_EQ(profile->samples, 2);
  // The average keeps its fraction here: (1.5 - 1) / 2 = 0.25. An average cut to 1 first would
  // give 0. A deviation of 0 gives the value 0 instead of a division by zero.
  EXPECT_DOUBLE_EQ(profile->values[0], 0.25);
  EXPECT_EQ(profile->values[1], 0.0);

  double values[35];
  std::fill(values, values + 35, 5.0);
  // The sample count is passed through as given, and each value becomes (5 - 1) / 2 = 2.
  auto normalised = normaliseValues(values, 9, mean.data(), deviation.data());
  EXPECT_EQ(normalised->samples, 9);
  EXPECT_DOUBLE_EQ(normalised->values[0], 2.0);
  EXPECT_EQ(normalised->values[1], 0.0);
  EXPECT_TRUE(std::isnan(normalised->values[2]));  // a NaN deviation is not 0
}

// Answers a fixed distance per item.
class TableDistance : public ProfileProviderDistance {
 public:
  // Looks items up by the address getObject() gives, which must equal the Album pointer the test
  // stored. An item without an entry answers 1.0, as near as the nearest album, so one that should
  // have been left out would show up in the results.
  double distance(ProfileProvider* provider) override {
    auto found = table.find(provider->getObject());
    return found == table.end() ? 1.0 : found->second;
  }
  std::map<void*, double> table;
};

std::unique_ptr<Profile> flatProfile(double value) {
  std::array<double, 35> values{};
  values.fill(value);
  return std::make_unique<Profile>(values.data(), 1);
}

// Turns down one item by address and accepts the others. The untyped pointer lets the same class
// reject an album or an artist; it is only compared, not owned.
class RejectingFilter : public GenreFilter {
 public:
  explicit RejectingFilter(const void* rejected) : rejected_(rejected) {}
  bool acceptAlbum(Album* album) override { return album != rejected_; }
  bool acceptArtist(Artist* artist) override { return artist != rejected_; }

 private:
  const void* rejected_;
};

TEST_F(LibraryStatisticsTest, NearestItemsComeNearestFirst) {
  Engine library;
  for (const wchar_t* name : {L"Far", L"Near", L"NoProfile", L"Negative", L"Middle"})
    placeSong(library, {.file = std::wstring(name) + L".mp3", .artist = name, .album = name});
  TableDistance distance;
  std::map<std::wstring, Album*> albums;
  for (const auto& album : library.albums) albums[album->name] = album.get();
  for (auto [name, d] :
       {std::pair{L"Far", 9.0}, {L"Near", 1.0}, {L"Negative", -1.0}, {L"Middle", 5.0}}) {
    albums[name]->profile = flatProfile(d);
    distance.table[albums[name]] = d;
  }

  std::vector<Album*> out;
  // Five albums exist and ten are allowed, but three come back: the one without a profile and the
  // one with a negative distance are left out.
  library.nearestAlbums(out, nullptr, 10, distance);
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[0]->name, L"Near");
  EXPECT_EQ(out[1]->name, L"Middle");
  EXPECT_EQ(out[2]->name, L"Far");

  out.clear();
  library.nearestAlbums(out, nullptr, 2, distance);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[1]->name, L"Middle");

  out.clear();
  RejectingFilter filter(albums[L"Near"]);
  // The rejected album must not use up the limit: with room for one, the next nearest is returned,
  // not an empty list.
  library.nearestAlbums(out, &filter, 1, distance);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0]->name, L"Middle");

  // By profile difference; internal items are skipped.
  out.clear();
  albums[L"Middle"]->flags |= Album::kInternal;
  // Seen from 8, Far (9) is 1 away, Near (1) is 7 and Negative (-1) is 9, so the limit of two cuts
  // Negative. Middle, 3 away, would have come second without its internal flag.
  library.nearestAlbumsToProfile(out, nullptr, *flatProfile(8.0), 2);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0]->name, L"Far");
  EXPECT_EQ(out[1]->name, L"Near");

  Artist* artist = library.findArtist(L"Near", 0);
  artist->profile = flatProfile(1.0);
  // Internal artists are skipped, so the flag is cleared for this one. It is also the only artist
  // given a profile, which is why asking for three yields one.
  artist->flags &= ~Artist::kInternal;
  std::vector<Artist*> artists;
  library.nearestArtistsToProfile(artists, nullptr, *flatProfile(0.0), 3);
  ASSERT_EQ(artists.size(), 1u);
  EXPECT_EQ(artists[0], artist);
}

TEST_F(LibraryStatisticsTest, CoreGenresAreEstimatedFromGenresAndArtists) {
  Engine library;
  Song* rock = placeSong(library, {.file = L"1.mp3", .artist = L"A", .genre = L"Rock"});
  Song* other = placeSong(library, {.file = L"2.mp3", .artist = L"A", .genre = L"Other"});
  Song* own = placeSong(library, {.file = L"3.mp3", .artist = L"A", .genre = L"Other"});
  Song* lonely = placeSong(library, {.file = L"4.mp3", .artist = L"B", .genre = L"Other"});
  library.findGenre(L"Rock")->coreGenres = 2;
  own->coreGenres = 16;

  // The order of the steps shows in the results: rock takes 2 from its genre, own brings 16, the
  // artist collects 2 | 16 = 18, and only then can other take 18 from the artist. Values set
  // beforehand are kept, and the estimated flag goes only to items that received a value.
  library.estimateCoreGenres();
  Artist* a = library.findArtist(L"A", 0);
  EXPECT_EQ(a->coreGenres, 2 | 16);
  EXPECT_TRUE(a->flags & Artist::kCoreGenresEstimated);
  EXPECT_EQ(rock->coreGenres, 2);
  EXPECT_TRUE(rock->flags & Song::kCoreGenresEstimated);
  EXPECT_EQ(other->coreGenres, 2 | 16);  // from its artist
  EXPECT_EQ(own->coreGenres, 16);
  EXPECT_FALSE(own->flags & Song::kCoreGenresEstimated);

  Artist* b = library.findArtist(L"B", 0);
  // Neither the genre nor any song of this artist offers a core genre, so the value stays 0 and
  // nothing is marked as estimated.
  EXPECT_EQ(b->coreGenres, 0);
  EXPECT_FALSE(b->flags & Artist::kCoreGenresEstimated);
  EXPECT_EQ(lonely->coreGenres, 0);
  EXPECT_FALSE(lonely->flags & Song::kCoreGenresEstimated);
}

TEST_F(LibraryStatisticsTest, MoodBoundsOnlyWithTheSwitch) {
  Engine library;
  library.computeStatistics();
  EXPECT_EQ(moodUpdates, 0);
  moodBoundsWithStatistics = true;
  library.computeStatistics();
  EXPECT_EQ(moodUpdates, 1);
}

TEST_F(LibraryStatisticsTest, RandomDoublesFollowTheSeed) {
  seedRandom(5);
  const double first = randomDouble();
  seedRandom(5);
  EXPECT_EQ(randomDouble(), first);
  for (int i = 0; i < 100; ++i) {
    const double r = randomDouble();
    EXPECT_GE(r, 0.0);
    EXPECT_LE(r, 1.0);
  }
}

// The figures as the statistics were first computed: two passes over the
// analysed songs for each value in turn.
void statisticsValueByValue(const Engine& library, double* mean, double* deviation) {
  std::vector<const Song*> analysed;
  for (const auto& song : library.songs)
    if (song->isAnalysed()) analysed.push_back(song.get());
  const double n = static_cast<double>(analysed.size());
  for (int i = 0; i < Engine::kValueCount; ++i) {
    double sum = 0;
    for (const Song* song : analysed) sum += song->analysis[i];
    mean[i] = sum / n;
    double squares = 0;
    for (const Song* song : analysed) {
      const double d = song->analysis[i] - mean[i];
      squares += d * d;
    }
    deviation[i] = std::sqrt(squares / (n - 1));
  }
}

TEST_F(LibraryStatisticsTest, TwoPassesGiveTheFiguresOfTwoPassesPerValueBitForBit) {
  // Values that make the squared differences round, so that any other order
  // of adding them changes the last bits; unanalysed songs in between.
  Engine library;
  uint32_t state = 12345;
  for (int n = 0; n < 1500; ++n) {
    Song* song = analysedSong(library, n, n % 3 ? L"A" : L"B", n % 5 ? L"X" : L"Y", 0);
    for (int16_t& v : song->analysis) {
      // Unsigned arithmetic wraps at 32 bits, so the same values come out on each run. The upper
      // 16 bits, read as signed, give negative values as well.
      state = state * 1103515245u + 12345u;
      v = static_cast<int16_t>(state >> 16);
    }
    // Takes out 215 of the 1500 songs. The 1285 left, with two artists and two albums, are still
    // enough for the library to compute its own figures.
    if (n % 7 == 0) song->flags &= ~Song::kAnalysed;
  }
  library.computeStatistics();
  double mean[Engine::kValueCount];
  double deviation[Engine::kValueCount];
  statisticsValueByValue(library, mean, deviation);
  for (int i = 0; i < Engine::kValueCount; ++i) {
    // Comparing bytes is stricter than ==, which takes 0.0 and -0.0 as equal.
    EXPECT_EQ(std::memcmp(&library.mean[i], &mean[i], sizeof(double)), 0) << i;
    EXPECT_EQ(std::memcmp(&library.deviation[i], &deviation[i], sizeof(double)), 0) << i;
  }
}

}  // namespace
}  // namespace Corvanta
