// Distances by lyric vocabulary and style, and the lyric ranking.
#include "mixing/LyricDistance.h"

#include <gtest/gtest.h>

#include <string>

#include "mixing/LyricIndex.h"
#include "mixing/LyricRecords.h"
#include "mixing/LyricText.h"
#include "support/LibraryDoubles.h"

namespace Corvanta {
namespace {

// "rain" the given times, then distinct filler words up to `words` words.
std::wstring lyricsWith(int rain, int words) {
  std::wstring text;
  for (int i = 0; i < rain; ++i) text += L" rain";
  for (int i = rain; i < words; ++i)
    text += L" filler" + std::wstring(1, static_cast<wchar_t>(L'a' + i % 26)) +
            std::wstring(1, static_cast<wchar_t>(L'a' + i / 26));
  return text;
}

class LyricDistanceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    doubles::installFakeFilterServices();
    registerLyricRecordServices();
    library.lyricIndex.reset(newLyricIndex());
    ASSERT_NE(library.lyricIndex, nullptr);
  }
  Song* song(const std::wstring& file, const std::wstring& lyrics) {
    Song* s = doubles::placeSong(library, {.file = file});
    if (!lyrics.empty()) analyzeSongLyrics(library.lyricIndex.get(), s, lyrics);
    return s;
  }
  Engine library;
};

TEST_F(LyricDistanceTest, WeightsAreShareOfSeedsTimesMeanFrequency) {
  Song* wet = song(L"wet", lyricsWith(2, 100));
  Song* dry = song(L"dry", lyricsWith(0, 100));
  ASSERT_EQ(songLyricData(wet)->styleValues[9], 100);

  LyricDistance d(&library, {wet, dry});
  double rain = -1;
  for (const auto& w : d.wordWeights)
    if (w.word == "rain") rain = w.weight;
  EXPECT_DOUBLE_EQ(rain, 0.5 * ((2.0 / 100) / 2));

  // Using the word more often than the seeds gains nothing more.
  std::wstring soakedText;
  for (int i = 0; i < 5; ++i) soakedText += L" rain";
  for (int i = 5; i < 100; ++i) soakedText += L" zzz";
  Song* soaked = song(L"soaked", soakedText);
  Song* once = song(L"once", L"zzz");
  LyricDistance rainOnly(&library, {soaked});
  const double withRain = d.distance(soaked);
  const double withoutRain = d.distance(once);
  EXPECT_NEAR(withoutRain - withRain, 0.005, 1e-12);
  EXPECT_DOUBLE_EQ(rainOnly.distance(soaked), 0.0);
}

TEST_F(LyricDistanceTest, NumbersAndMissingLyrics) {
  Song* seed = song(L"seed", L"love 1999 2 love");
  Song* candidate = song(L"candidate", L"love");
  Song* numbers = song(L"numbers", L"1999 2");
  Song* silent = song(L"silent", L"");
  LyricDistance d(&library, {seed});
  // Only "love" (2 of 4 words) counts: total 0.5, the candidate uses it
  // more often than the seed; sharing the numbers brings nothing.
  EXPECT_DOUBLE_EQ(d.total, 0.5);
  EXPECT_DOUBLE_EQ(d.distance(candidate), 0.0);
  EXPECT_DOUBLE_EQ(d.distance(numbers), 0.5);
  EXPECT_DOUBLE_EQ(d.distance(silent), 1e12);

  // No seed with lyrics: nothing weighted, every song with lyrics at 0.
  LyricDistance none(&library, {silent});
  EXPECT_TRUE(none.wordWeights.empty());
  EXPECT_DOUBLE_EQ(none.distance(candidate), 0.0);
}

// A word count below 1 (a damaged cache record) is no words: it neither
// lowers a distance below what sharing nothing gives nor makes a weight
// negative.
TEST_F(LyricDistanceTest, WordCountsBelowOneAreNoWords) {
  Song* seed = song(L"seed", L"rain sun rain sun");
  Song* damaged = song(L"damaged", L"rain sun");
  Song* clean = song(L"clean", L"rain sun");
  LyricDistance d(&library, {seed});
  ASSERT_DOUBLE_EQ(d.total, 1.0);
  EXPECT_DOUBLE_EQ(d.distance(clean), 0.0);
  for (int16_t words : {0, -1, -100}) {
    const_cast<LyricData*>(songLyricData(damaged))->styleValues[LyricData::kWordCountStyle] = words;
    LyricDistance fresh(&library, {seed});
    EXPECT_DOUBLE_EQ(fresh.distance(damaged), fresh.total) << words;

    const_cast<LyricData*>(songLyricData(seed))->styleValues[LyricData::kWordCountStyle] = words;
    LyricDistance fromDamaged(&library, {seed});
    for (const auto& w : fromDamaged.wordWeights) EXPECT_DOUBLE_EQ(w.weight, 0.0) << w.word;
    EXPECT_DOUBLE_EQ(fromDamaged.total, 0.0);
    const_cast<LyricData*>(songLyricData(seed))->styleValues[LyricData::kWordCountStyle] = 4;
  }
  // A posting's count below 1 (a damaged cache) is no use of the word either.
  const_cast<LyricData*>(songLyricData(damaged))->styleValues[LyricData::kWordCountStyle] = 2;
  for (const char* w : {"rain", "sun"})
    for (LyricPosting& p : const_cast<LyricIndex::Postings&>(*library.lyricIndex->find(w)))
      if (p.song == damaged) p.count = -3;
  LyricDistance negative(&library, {seed});
  EXPECT_DOUBLE_EQ(negative.distance(damaged), negative.total);
}

// The shares are read from the index once per distance, at the first
// distance asked; a distance then answers every song of the library, and
// two distances over the same index agree.
TEST_F(LyricDistanceTest, SharesAreCountedOncePerDistance) {
  Song* seed = song(L"seed", L"rain rain sun cloud");
  LyricDistance d(&library, {seed, seed});
  Song* half = song(L"half", L"rain sun");
  Song* none = song(L"none", L"snow");
  // rain: min(1/2, 2/4); sun: min(1/2, 1/4).
  EXPECT_DOUBLE_EQ(d.distance(half), d.total - (0.5 + 0.25));
  EXPECT_DOUBLE_EQ(d.distance(none), d.total);
  EXPECT_DOUBLE_EQ(d.distance(seed), 0.0);
  LyricDistance again(&library, {seed});
  EXPECT_DOUBLE_EQ(again.distance(half), d.distance(half));

  // A song counts by its first posting of a word, as getCount answers, and
  // a seed's weight comes from its own posting, whatever stands before it.
  LyricIndex::addPosting(library.lyricIndex.get(), half, "sun", 2);
  LyricDistance third(&library, {seed});
  EXPECT_DOUBLE_EQ(third.distance(half), d.distance(half));
  Song* before = song(L"before", L"hail hail hail hail");
  Song* stormy = song(L"stormy", L"hail rain rain rain");
  Song* after = song(L"after", L"hail hail hail");
  LyricDistance byStorm(&library, {stormy});
  for (const auto& w : byStorm.wordWeights)
    if (w.word == "hail") EXPECT_DOUBLE_EQ(w.weight, 0.25);
  EXPECT_DOUBLE_EQ(byStorm.distance(before), byStorm.distance(after));
}

TEST_F(LyricDistanceTest, StyleDistanceComparesTheStyleValues) {
  Song* seed = song(L"seed", L"The cat sat. The cat ran away.");
  Song* other = song(L"other", L"Extraordinarily magnificent.");
  Song* silent = song(L"silent", L"");
  EXPECT_EQ(makeLyricStyleDistance(silent), nullptr);
  auto style = makeLyricStyleDistance(std::vector<MusicData*>{silent, seed});
  ASSERT_NE(style, nullptr);
  EXPECT_EQ(style->reference, songLyricData(seed));
  EXPECT_DOUBLE_EQ(style->distance(seed), 0.0);
  EXPECT_GT(style->distance(other), 0.0);
  EXPECT_DOUBLE_EQ(style->distance(silent), 1e12);
}

TEST_F(LyricDistanceTest, RankingSkipsSingleUsesAndOrdersByScore) {
  Song* seed = song(L"seed", L"rain rain sun sun");
  song(L"many", L"rain rain sun sun");
  Song* some = song(L"some", L"rain rain cloud cloud cloud cloud");
  Song* single = song(L"single", L"rain sun");
  std::vector<Song*> out;
  rankSongsByLyrics(library.lyricIndex.get(), out, {seed});
  EXPECT_EQ(out.size(), 3u);  // the single uses are not counted
  EXPECT_EQ(std::count(out.begin(), out.end(), single), 0);
  EXPECT_EQ(out.front(), some);  // lowest score first
}

}  // namespace
}  // namespace Corvanta
