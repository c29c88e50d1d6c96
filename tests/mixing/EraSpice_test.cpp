// The era rule: years of songs and artists, targets from the seeds, and the
// rule's distance, filter, metric, text and exported data.
#include "mixing/recipes/EraSpice.h"

#include <gtest/gtest.h>

#include "library/Album.h"
#include "mixing/AcousticSpiceFixtures.h"
#include "mixing/ArtistRuleFixtures.h"
#include "mixing/recipes/GenreSpiceRegistration.h"
#include "mixing/recipes/MetricText.h"
#include "tags/ExtData.h"

namespace Corvanta {
namespace {

using artistfixtures::profileFixed;
using artistfixtures::songBy;
using artistfixtures::songFixed;

// Rules are either loaded from XML through the base fixture or built directly; songs live in the
// fixture's library.
class EraSpiceTest : public rulefixtures::RuleTest {
 protected:
  void SetUp() override {
    RuleTest::SetUp();
    registerArtistRuleKinds();
  }
  // A song whose service begin year and year tag are given (0: unknown).
  Song* songOf(const std::wstring& file, int serviceYear, int tagYear,
               const std::wstring& artist = L"") {
    // Without an artist name each file gets an artist of its own, so a year range set on one does
    // not leak to another song.
    Song* s = songBy(library, file, artist.empty() ? L"Artist " + file : artist);
    // Service years are stored as one byte counting from 1900, so 1970 becomes 70. Zero is
    // reserved for unknown, while the year tag keeps the full number.
    s->beginYear = static_cast<uint8_t>(serviceYear ? serviceYear - 1900 : 0);
    s->year = static_cast<int16_t>(tagYear);
    return s;
  }
  // Uses the same byte encoding as the songs: 1974 is stored as 74, and 0 leaves that end of the
  // range unknown.
  static void setActive(Artist* artist, int begin, int end) {
    artist->beginYear = static_cast<uint8_t>(begin ? begin - 1900 : 0);
    artist->endYear = static_cast<uint8_t>(end ? end - 1900 : 0);
  }
};

TEST_F(EraSpiceTest, YearOfSongFollowsTheMode) {
  Song* both = songOf(L"both", 1970, 1980);
  Song* service = songOf(L"service", 1970, 0);
  Song* tag = songOf(L"tag", 0, 1980);
  tag->beginYear = 255;  // unknown as well
  struct Case {
    int mode;
    int both, service, tag;
  };
  // The mode names the sources in order of preference. With 1970 from the service and 1980 from
  // the tag, the two mixed modes differ only for the song that has both; the two single modes give
  // 0 when their one source is missing.
  for (const Case& c : {Case{kEraVlm, 1970, 1970, 0}, Case{kEraVlmLocal, 1970, 1970, 1980},
                        Case{kEraLocalVlm, 1980, 1970, 1980}, Case{kEraLocal, 1980, 0, 1980}}) {
    EXPECT_EQ(yearOfSong(both, c.mode), c.both) << c.mode;
    EXPECT_EQ(yearOfSong(service, c.mode), c.service) << c.mode;
    EXPECT_EQ(yearOfSong(tag, c.mode), c.tag) << c.mode;
  }
}

TEST_F(EraSpiceTest, ArtistRangesComeFromTheServiceOrTheSongs) {
  // The artist has no active years, so the range spans the songs' years. The third song has none
  // and must be skipped, or the range would begin at 0.
  Song* a = songOf(L"a1", 0, 1985, L"A");
  songOf(L"a2", 0, 1979, L"A");
  songOf(L"a3", 0, 0, L"A");
  int begin = 0;
  int end = 0;
  artistYearRange(a->artist, kEraVlmLocal, begin, end);
  EXPECT_EQ(begin, 1979);
  EXPECT_EQ(end, 1985);
  setActive(a->artist, 1990, 0);  // no end: the begin
  artistYearRange(a->artist, kEraVlmLocal, begin, end);
  EXPECT_EQ(end, 1990);
  // An end before the begin is not taken over: 1990 to 1980 becomes 1990 to 1991, so the range
  // never runs backwards.
  setActive(a->artist, 1990, 1980);  // end before begin
  artistYearRange(a->artist, kEraVlmLocal, begin, end);
  EXPECT_EQ(begin, 1990);
  EXPECT_EQ(end, 1991);
}

// The default range of 5 is inclusive: 1995 - 1990 = 5 matches and the distance becomes 10 / 2 =
// 5. 1989 is 6 years away and keeps the full 10, as does a song of unknown year.
TEST_F(EraSpiceTest, SingleYearsMatchWithinTheRange) {
  Song* seed = songOf(L"seed", 1995, 0);
  Song* in = songOf(L"in", 1990, 0);
  Song* out = songOf(L"out", 0, 1989);
  Song* unknown = songOf(L"unknown", 0, 0);
  EraSpice rule;
  rule.type = kEraBend;
  rule.weight = 2.0;
  auto d = rule.modifyMultiSongDistance(nullptr, &library, {seed}, songFixed(10.0));
  ASSERT_STREQ(d->getName(), "Era");
  EXPECT_DOUBLE_EQ(d->distance(in), 5.0);
  EXPECT_DOUBLE_EQ(d->distance(out), 10.0);
  EXPECT_DOUBLE_EQ(d->distance(unknown), 10.0);

  // In mode "local" a song without year tag never matches single years.
  EraImpl era(&rule, 2.0, 5);
  era.setSingleYear(1990);
  EXPECT_TRUE(era.matchesSong(in));
  // The change takes effect on the existing era because it reads the mode through its rule
  // pointer, so the rule has to outlive it. The song has only a service year, which this mode
  // ignores.
  rule.mode = kEraLocal;
  EXPECT_FALSE(era.matchesSong(in));
}

TEST_F(EraSpiceTest, ContemporariesCompareActiveRanges) {
  Song* seed = songOf(L"seed", 0, 0, L"Seed");
  Song* older = songOf(L"older", 0, 0, L"Older");
  setActive(seed->artist, 1974, 1980);
  setActive(older->artist, 1960, 1970);
  EraSpice rule;  // contemporaries by default
  EraImpl era(&rule, 2.0, 5);
  // The return value tells whether any era could be found; the caller depends on it to leave a
  // distance alone when nothing is known.
  ASSERT_TRUE(era.collectFromSongs({seed}, true));
  EXPECT_EQ(era.listKind, EraImpl::kYearRanges);
  EXPECT_EQ(era.targetYears, (std::vector<int>{1974, 1980}));
  EXPECT_FALSE(era.matchesSong(older));  // |1960 - 1974| > 5
  // Switches from comparing begin years to testing for overlap, with the candidate's range widened
  // by 5 on both sides: 1960-1970 becomes 1955-1975.
  rule.matchEnd = true;
  EXPECT_TRUE(era.matchesSong(older));  // 1955 <= 1980 and 1975 >= 1974
  // Albums are refused even when they belong to the seed itself; this rule decides on songs and
  // artists.
  EXPECT_FALSE(era.acceptAlbum(seed->album));
  EXPECT_FALSE(era.matchAlbum(seed->album));
  EXPECT_FALSE(era.matchesProfile(seed->album));
  EXPECT_TRUE(era.matchesProfile(older->artist));

  // Nothing known about the seed: no era.
  Song* blank = songOf(L"blank", 0, 0, L"Blank");
  EXPECT_FALSE(era.collectFromSongs({blank}, false));
  auto unchanged =
      rule.modifyMultiProfileDistance(nullptr, &library, {blank->artist}, profileFixed(3.0));
  EXPECT_DOUBLE_EQ(unchanged->distance(static_cast<ProfileProvider*>(older->artist)), 3.0);
}

TEST_F(EraSpiceTest, LockFiltersAndWeightZeroLeavesTheDistance) {
  Song* seed = songOf(L"seed", 1995, 0);
  Song* in = songOf(L"in", 1999, 0);
  Song* out = songOf(L"out", 2005, 0);
  ASSERT_NE(load(R"(<era type="lock" mode="vlm"/>)"), nullptr);
  // The qualifier is needed because the new variable already hides the member template of the same
  // name inside its own initialiser.
  auto* rule = this->rule<EraSpice>();
  ASSERT_EQ(recipe->filters.size(), 1u);
  EXPECT_TRUE(rule->isLocked());
  std::vector<std::unique_ptr<GenreFilter>> owned;
  // The new filter is owned by the vector; the returned pointer is valid only while that vector
  // keeps it.
  GenreFilter* f = rule->modifySongFilter(nullptr, nullptr, &library, kNewMix, {seed}, owned);
  ASSERT_EQ(owned.size(), 1u);
  // 1999 is 4 years from the seed and passes the default range of 5; 2005 is 10 years away and
  // does not.
  EXPECT_TRUE(f->acceptSong(in));
  EXPECT_FALSE(f->acceptSong(out));

  ASSERT_NE(load(R"(<era type="bend" weight="0"/>)"), nullptr);
  EXPECT_STREQ(this->rule<EraSpice>()
                   ->modifyMultiSongDistance(nullptr, &library, {seed}, songFixed(1.0))
                   ->getName(),
               "FixedDistance");
  // A weight given as an expression must be evaluated before the zero test: "2 * 0" disables the
  // rule just like a plain 0.
  ASSERT_NE(load(R"(<era type="bend" weight="2 * 0"/>)"), nullptr);
  EXPECT_STREQ(this->rule<EraSpice>()
                   ->modifyMultiSongDistance(nullptr, &library, {seed}, songFixed(1.0))
                   ->getName(),
               "FixedDistance");
}

TEST_F(EraSpiceTest, ReadsAttributesAndPrintsItself) {
  struct Case {
    const char* element;
    const char* text;
    std::vector<std::wstring> errors;
  };
  // Refused values leave the defaults in place. The errors follow the order type, mode, range,
  // end, whatever the order in the element, since end stands before range in the last case. A
  // locked rule prints no weight, and a range of 0 is left out.
  const Case cases[] = {
      {"<era/>", "era contemporaries mode=vlm-local range=5 end=false weight=2.50", {}},
      {R"(<era type="lock" mode="local" range="0" end="on" weight="3"/>)",
       "era lock mode=local end=true",
       {}},
      {R"(<era type="Lock" mode="web" end="maybe" weight="2.5" range="("/>)",
       "era contemporaries mode=vlm-local range=5 end=false weight=2.50",
       {L"[R] Era type is invalid: Lock", L"[R] Era mode is invalid: web",
        L"[R] Era range expression is invalid: (", L"[R] Era end value is invalid: maybe"}},
  };
  for (const Case& c : cases) {
    book.errors.clear();
    ASSERT_NE(load(c.element), nullptr) << c.element;
    ASSERT_NE(rule<EraSpice>(), nullptr) << c.element;
    EXPECT_EQ(rule<EraSpice>()->toString(), c.text) << c.element;
    EXPECT_EQ(errors(), c.errors) << c.element;
  }
  // The rule is still the one from the last case, whose weight "2.5" was kept as an expression
  // while the text shows the default number.
  EXPECT_NE(rule<EraSpice>()->weightExpression, nullptr);
}

TEST_F(EraSpiceTest, SongDataAndJson) {
  Song* s = songOf(L"s", 0, 1977);
  s->artist->reach = 0x12;
  setActive(s->artist, 1970, 0);
  ExtData record;
  record.setChunk4Value3(0x01020304);
  EraSpice rule;
  rule.addSongData(s, record);
  // Only the top byte is replaced; the lower three bytes set beforehand must survive.
  EXPECT_EQ(record.chunk4Values[2], 0x4D020304);  // 1977 - 1900 = 0x4D
  // The artist's begin year goes into the top byte, 1970 - 1900 = 0x46, and the reach 0x12 lands
  // in the second lowest byte.
  EXPECT_EQ(record.chunk2Values[2], static_cast<int32_t>(0x46001200u));

  MetricText text;
  rule.writeSongJson(text, s);
  rule.writeArtistJson(text, s->artist);
  s->album->id = 7;
  rule.writeAlbumJson(text, s->album);
  EXPECT_EQ(text.join(), ",\"year\":1977,\"year\":1970,\"year\":7");

  // A fixed year needs no seeds, hence the empty list. 1977 is 17 years from 1960 and fails, while
  // 1963 is within 5.
  auto fixed = EraSpice::createForYear(1960);
  auto metric = fixed->makeSongMetric(nullptr, &library, {});
  ASSERT_NE(metric, nullptr);
  EXPECT_FALSE(metric->matchSong(s));
  EXPECT_TRUE(metric->matchSong(songOf(L"old", 1963, 0)));
}

}  // namespace
}  // namespace Corvanta
