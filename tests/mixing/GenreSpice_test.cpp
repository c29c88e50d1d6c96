// The genre rule: reading, weighted genre lists, core-genre masks and the
// metric output.
#include "mixing/recipes/GenreSpice.h"

#include <gtest/gtest.h>

#include "library/Genre.h"
#include "mixing/AcousticSpiceFixtures.h"
#include "mixing/ArtistRuleFixtures.h"
#include "mixing/recipes/GenreSpiceRegistration.h"
#include "mixing/recipes/MetricText.h"
#include "tags/ExtData.h"

namespace Corvanta {
namespace {

using artistfixtures::profileFixed;
using artistfixtures::setList;
using artistfixtures::songBy;
using artistfixtures::songFixed;
using artistfixtures::weightedList;

// Single bits of the core-genre mask, so a song in several genres combines them with a bitwise or.
constexpr int32_t kRock = 0x2;
constexpr int32_t kPop = 0x4;
constexpr int32_t kRap = 0x80;
constexpr int32_t kRnB = 0x100;
constexpr int32_t kComedy = 0x8000;
constexpr int32_t kSoul = 0x10000;
constexpr int32_t kHipHop = 0x20000;

class GenreSpiceTest : public rulefixtures::RuleTest {
 protected:
  void SetUp() override {
    RuleTest::SetUp();
    registerArtistRuleKinds();
  }
  // Gives each file its own artist. A mask of 0 leaves the song without core genres of its own,
  // and its genre record is then consulted.
  Song* songWith(const std::wstring& file, int32_t mask) {
    Song* s = songBy(library, file, L"Artist " + file);
    s->coreGenres = mask;
    return s;
  }
};

TEST_F(GenreSpiceTest, ReadsAttributesIntoRolesAndText) {
  struct Case {
    const char* element;
    const char* text;
    std::vector<std::wstring> errors;
    int role;  // 0 modifier, 1 filter, 2 ranking
  };
  // The attributes decide where the rule goes: type "lock" makes it a filter, core "on" makes it
  // the ranking, and otherwise it is a modifier. Invalid values are reported and keep the
  // defaults. A weight of 0 disappears from the text, and a locked rule prints none even when one
  // was given.
  const Case cases[] = {
      {"<genre/>", "genre weight=2.50 threshold=1.22 bend association=narrow", {}, 0},
      {R"(<genre type="lock" assoc="common" weight="3"/>)",
       "genre threshold=1.22 lock association=common",
       {},
       1},
      {R"(<genre assoc="lock" threshold="1" weight="0"/>)",
       "genre threshold=1.00 bend association=narrow",
       {},
       0},
      {R"(<genre core="on" assoc="broad"/>)",
       "genre weight=2.50 threshold=1.22 bend core association=broad",
       {},
       2},
      // A weight with a point is an expression; the text keeps the number.
      {R"(<genre weight="2.5" assoc="wide" source="wiki"/>)",
       "genre weight=2.50 threshold=1.22 bend association=narrow",
       {L"[R] Genre assoc is invalid: wide"},
       0},
      {R"(<genre cond="(" source="web"/>)",
       "genre weight=2.50 threshold=1.22 bend association=narrow",
       {L"[R] Genre condition is invalid: (", L"[R] Genre source is invalid: web"},
       0},
  };
  for (const Case& c : cases) {
    book.errors.clear();
    ASSERT_NE(load(c.element), nullptr) << c.element;
    auto* rule = this->rule<GenreSpice>();
    ASSERT_NE(rule, nullptr) << c.element;
    EXPECT_EQ(rule->toString(), c.text) << c.element;
    EXPECT_EQ(errors(), c.errors) << c.element;
    // The emptiness checks come first because a rule sits in just one of these places, so the
    // other lists may have no first element.
    const bool inModifiers = !recipe->modifiers.empty() && recipe->modifiers[0] == rule;
    const bool inFilters = !recipe->filters.empty() && recipe->filters[0] == rule;
    EXPECT_EQ(inModifiers, c.role == 0) << c.element;
    EXPECT_EQ(inFilters, c.role == 1) << c.element;
    EXPECT_EQ(recipe->ranking == rule, c.role == 2) << c.element;
  }
  ASSERT_NE(load(R"(<genre weight="2.5" source="wiki"/>)"), nullptr);
  // The text of the rule cannot show this, since it prints the same 2.50 with or without an
  // expression.
  EXPECT_NE(rule<GenreSpice>()->weightExpression, nullptr);
  EXPECT_EQ(rule<GenreSpice>()->source, 1);
}

TEST_F(GenreSpiceTest, CoreMasksPairRapWithHipHopAndExcludeUnsharedComedy) {
  Song* rap = songWith(L"rap", kRap);
  Song* hiphop = songWith(L"hiphop", kHipHop);
  Song* soul = songWith(L"soul", kSoul);
  Song* rnb = songWith(L"rnb", kRnB);
  Song* rockComedy = songWith(L"rockcomedy", kRock | kComedy);
  Song* rock = songWith(L"rock", kRock);
  Song* comedy = songWith(L"comedy", kComedy);
  Song* byGenre = songWith(L"bygenre", 0);
  byGenre->genre->coreGenres = kPop;  // the genre record stands in

  CoreGenreImpl rapSeeds(std::vector<MusicData*>{rap}, 2.0);
  // The two songs have no bit in common, 0x80 against 0x20000, so this match exists only because
  // the seeds' mask is widened by the paired genre. The same holds for 0x100 and 0x10000 below.
  EXPECT_TRUE(rapSeeds.matchSong(hiphop));
  EXPECT_FALSE(rapSeeds.matchSong(soul));
  CoreGenreImpl rnbSeeds(std::vector<MusicData*>{rnb}, 2.0);
  EXPECT_TRUE(rnbSeeds.matchSong(soul));

  CoreGenreImpl rockSeeds(std::vector<MusicData*>{rock}, 2.0);
  EXPECT_FALSE(rockSeeds.matchSong(rockComedy));  // shares Rock, has unshared Comedy
  // A comedy seed lifts the exclusion of comedy, so the song that was refused above now matches
  // through either bit.
  CoreGenreImpl withComedy(std::vector<MusicData*>{rock, comedy}, 2.0);
  EXPECT_TRUE(withComedy.matchSong(rockComedy));
  // Bit 0x8000 has left the mask because a seed carries it; the exclusions that no seed shares
  // remain.
  EXPECT_EQ(withComedy.excludedMask, 0x340000u);  // Spoken Word, Christian, Children

  CoreGenreImpl popSeeds(std::vector<MusicData*>{byGenre}, 2.0);
  // The song's own mask is 0, so the value must come from its genre record. Without that fallback
  // these seeds would have nothing to match.
  EXPECT_EQ(popSeeds.coreMask, static_cast<uint32_t>(kPop));
  EXPECT_FALSE(popSeeds.matchAlbum(byGenre->album));
  EXPECT_FALSE(popSeeds.acceptAlbum(byGenre->album));
}

TEST_F(GenreSpiceTest, CommonAssociationDividesDistanceAndFilters) {
  Song* seed = songWith(L"seed", kRock);
  Song* rock = songWith(L"rock", kRock | kPop);
  Song* pop = songWith(L"pop", kPop);
  GenreSpice rule;
  rule.association = GenreSpice::kBroad;
  // The default weight is 2.5, so a song sharing a core genre drops from 10 to 10 / 2.5 = 4. One
  // without a shared bit keeps its distance.
  auto d = rule.modifyMultiSongDistance(nullptr, &library, {seed}, songFixed(10.0));
  ASSERT_STREQ(d->getName(), "CoreGenreImpl");
  EXPECT_DOUBLE_EQ(d->distance(rock), 4.0);
  EXPECT_DOUBLE_EQ(d->distance(pop), 10.0);

  std::vector<std::unique_ptr<GenreFilter>> owned;
  GenreFilter* f = rule.modifySongFilter(nullptr, nullptr, &library, kNewMix, {seed}, owned);
  ASSERT_EQ(owned.size(), 1u);
  EXPECT_TRUE(f->acceptSong(rock));
  EXPECT_FALSE(f->acceptSong(pop));

  // Seeds without core genres change nothing.
  Song* plain = songWith(L"plain", 0);
  auto same = rule.modifyMultiSongDistance(nullptr, &library, {plain}, songFixed(10.0));
  EXPECT_STREQ(same->getName(), "FixedDistance");
  // Callers have to expect null here: with no core genres among the seeds there is no metric at
  // all.
  EXPECT_EQ(rule.makeSongMetric(nullptr, &library, {plain}), nullptr);

  rule.weight = 0.0;  // switches the modification off, not the filter
  EXPECT_STREQ(rule.modifyMultiSongDistance(nullptr, &library, {seed}, songFixed(1.0))->getName(),
               "FixedDistance");
}

TEST_F(GenreSpiceTest, NarrowAssociationComparesArtistLists) {
  Song* seed = songBy(library, L"seed", L"Seed");
  Song* close = songBy(library, L"close", L"Close");
  Song* far = songBy(library, L"far", L"Far");
  Song* nobody = songBy(library, L"nobody", L"Nobody");
  // Covers songs without an artist, which have no list to read and must not be dereferenced.
  nobody->artist = nullptr;
  setList(seed->artist, Artist::kGenreWeightsField, weightedList({{5, 10}, {9, 2}}));
  setList(close->artist, Artist::kGenreWeightsField, weightedList({{5, 8}}));
  setList(far->artist, Artist::kGenreWeightsField, weightedList({{12, 8}}));

  GenreSpice rule;
  auto d = rule.modifyMultiSongDistance(nullptr, &library, {seed}, songFixed(10.0));
  ASSERT_STREQ(d->getName(), "ArtistGenreDistance");
  // Close shares code 5 with the seed, so its 10 is divided by the default weight 2.5. Far has no
  // common code and stays at 10.
  EXPECT_DOUBLE_EQ(d->distance(close), 4.0);
  EXPECT_DOUBLE_EQ(d->distance(far), 10.0);
  // A song without an artist gets a huge distance instead of the unchanged one, which puts it
  // behind the others in a ranking.
  EXPECT_DOUBLE_EQ(d->distance(nobody), 1e12);

  std::vector<std::unique_ptr<GenreFilter>> owned;
  GenreFilter* f = rule.modifySongFilter(nullptr, nullptr, &library, kNewMix, {seed}, owned);
  EXPECT_TRUE(f->acceptSong(close));
  EXPECT_FALSE(f->acceptSong(far));
  EXPECT_FALSE(f->acceptSong(nobody));
  // Albums are refused by this filter, even one whose artist would pass.
  EXPECT_FALSE(f->acceptAlbum(close->album));

  // A seed without a list: nothing to compare with.
  GenreFilter* unchanged = rule.modifySongFilter(nullptr, nullptr, &library, kNewMix, {far}, owned);
  EXPECT_NE(unchanged, nullptr);
  auto inner = rule.modifyMultiSongDistance(nullptr, &library, {nobody}, songFixed(3.0));
  EXPECT_STREQ(inner->getName(), "FixedDistance");

  // A fixed list replaces the seeds and locks the rule.
  auto listed = GenreSpice::createForList(weightedList({{12, 1}}));
  EXPECT_TRUE(listed->isLocked());
  auto byList = listed->modifyMultiProfileDistance(nullptr, &library, {}, profileFixed(10.0));
  // The cast selects the profile form of distance, since the same object also takes songs.
  EXPECT_DOUBLE_EQ(byList->distance(static_cast<ProfileProvider*>(far->artist)), 4.0);
}

TEST_F(GenreSpiceTest, CoreRuleRanksByTheDefaultRankingItModifies) {
  // Near and other are created with the same value, 101, so the underlying ranking puts them
  // equally far from the seed and only the genre can separate them.
  Song* seed = song(L"seed", 100);
  Song* near = song(L"near", 101);
  seed->coreGenres = kRock;
  near->coreGenres = kRock;
  Song* other = song(L"other", 101);
  other->coreGenres = kPop;
  ASSERT_NE(load(R"(<genre core="on" assoc="common" weight="4"/>)"), nullptr);
  auto distance = distanceFor({seed});
  ASSERT_NE(distance, nullptr);
  EXPECT_STREQ(distance->getName(), "CoreGenreImpl");
  // Checks the ratio given by weight 4 instead of absolute numbers, so the test does not depend on
  // what the default ranking computes.
  EXPECT_DOUBLE_EQ(distance->distance(near) * 4, distance->distance(other));
}

TEST_F(GenreSpiceTest, MetricJsonAndSongData) {
  Song* s = songWith(L"s", 0x1234);
  setList(s->artist, Artist::kGenreWeightsField, weightedList({{3, 40}, {17, 5}}));
  GenreSpice narrow;
  MetricText text;
  narrow.writeSongJson(text, s);
  narrow.writeAlbumJson(text, s->album);
  // The album adds nothing in narrow mode, because the weighted list belongs to the artist. The
  // fragments begin with a comma so that they can follow earlier members of an object.
  EXPECT_EQ(text.join(), ",\"genres\":[{\"code\":3,\"wt\":40},{\"code\":17,\"wt\":5}]");

  GenreSpice common;
  common.association = GenreSpice::kCommon;
  MetricText core;
  common.writeSongJson(core, s);
  common.writeAlbumJson(core, s->album);
  // The mask is printed as eight padded hex digits. Core mode does write an entry for the album,
  // and it stays zero although the song has a mask.
  EXPECT_EQ(core.join(), ",\"core\":\"0x00001234\",\"core\":\"0x00000000\"");

  ExtData record;
  narrow.addSongData(s, record);
  ASSERT_TRUE(record.hasChunk(ExtData::kGenreWeightsChunk));
  // The list starts with the number of entries, followed by code and weight in turn: 2, 3, 40, 17,
  // 5. Index 3 is therefore the second code.
  EXPECT_EQ(record.chunk7List[0], 2);
  EXPECT_EQ(record.chunk7List[3], 17);
  // Goes into the same record on purpose: the mask has its own slot in chunk 4, apart from the
  // weighted list.
  common.addSongData(s, record);
  EXPECT_EQ(record.chunk4Values[1], 0x1234);
}

}  // namespace
}  // namespace Corvanta
