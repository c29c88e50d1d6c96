// The social rule: seed artists and their linked artists.
#include "mixing/recipes/SocialSpice.h"

#include <gtest/gtest.h>

#include "library/Album.h"
#include "mixing/AcousticSpiceFixtures.h"
#include "mixing/ArtistRuleFixtures.h"
#include "mixing/recipes/GenreSpiceRegistration.h"
#include "mixing/recipes/MetricText.h"
#include "tags/ExtData.h"

namespace Corvanta {
namespace {

using artistfixtures::setLinks;
using artistfixtures::socialLinks;
using artistfixtures::songBy;
using artistfixtures::songFixed;

// Checks how the social rule turns artist links into distances, filters, metrics, comparisons and
// written output. SetUp builds one song for each of five artists and gives each artist a service
// id, since links name their targets by that id and not by pointer. The seed's two links are the
// common starting point; tests that need others replace them with setLinks on the artist before
// they call the rule. Most tests fill in a SocialSpice directly, while the attribute test loads it
// from XML.
class SocialSpiceTest : public rulefixtures::RuleTest {
 protected:
  void SetUp() override {
    RuleTest::SetUp();
    registerArtistRuleKinds();
    seed = songBy(library, L"seed", L"Seed");
    friendSong = songBy(library, L"friend", L"Friend");
    silent = songBy(library, L"silent", L"Silent");
    stranger = songBy(library, L"stranger", L"Stranger");
    various = songBy(library, L"various", L"Various");
    seed->artist->serviceId = 10;
    friendSong->artist->serviceId = 20;
    silent->artist->serviceId = 30;
    stranger->artist->serviceId = 40;
    various->artist->serviceId = Artist::kVariousArtistsServiceId;
    // Seed links to the friend (source A) and, with all sources 0, to silent.
    setLinks(seed->artist, socialLinks({{20, 0x00000040}, {30, 0}}));
  }
  Song* seed;
  Song* friendSong;
  Song* silent;
  Song* stranger;
  Song* various;
};

TEST_F(SocialSpiceTest, LinkScoreSumsTheSelectedSources) {
  // Each source has one byte of the packed link value: A the lowest (1), then C (2), W (3) and P
  // the highest (4), so all together score 1 + 2 + 3 + 4 = 10.
  EXPECT_EQ(linkScore(0x04030201, kAllSources), 10);
  EXPECT_EQ(linkScore(0x04030201, kSourceA), 1);
  EXPECT_EQ(linkScore(0x04030201, kSourceC), 2);
  EXPECT_EQ(linkScore(0x04030201, kSourceW), 3);
  EXPECT_EQ(linkScore(0x04030201, kSourceP), 4);
  // The packed value is negative as an int32_t, yet its bytes count as unsigned: 4 * 255 = 1020.
  // Sign extension while extracting a byte would break this sum.
  EXPECT_EQ(linkScore(static_cast<int32_t>(0xFFFFFFFFu), kAllSources), 1020);
}

TEST_F(SocialSpiceTest, SeedsAndLinkedArtistsAreFavoured) {
  SocialSpice rule;
  rule.weight = 2.0;
  auto d = rule.modifyMultiSongDistance(nullptr, &library, {seed}, songFixed(10.0));
  ASSERT_STREQ(d->getName(), "SocialDistance");
  // Favoured songs have the inner distance divided by the weight: 10 / 2 = 5.
  EXPECT_DOUBLE_EQ(d->distance(seed), 5.0);
  EXPECT_DOUBLE_EQ(d->distance(friendSong), 5.0);
  EXPECT_DOUBLE_EQ(d->distance(silent), 10.0);  // a link scoring 0
  EXPECT_DOUBLE_EQ(d->distance(stranger), 10.0);

  // A seed without links still favours itself; Various Artists is no seed.
  auto self = rule.modifyMultiSongDistance(nullptr, &library, {stranger}, songFixed(10.0));
  EXPECT_DOUBLE_EQ(self->distance(stranger), 5.0);
  auto none = rule.modifyMultiSongDistance(nullptr, &library, {various}, songFixed(10.0));
  // With no usable seed the distance passed in comes back unwrapped, hence the inner name.
  EXPECT_STREQ(none->getName(), "FixedDistance");

  // But it may be favoured through a link.
  setLinks(stranger->artist, socialLinks({{Artist::kVariousArtistsServiceId, 1}}));
  auto linked = rule.modifyMultiSongDistance(nullptr, &library, {stranger}, songFixed(10.0));
  EXPECT_DOUBLE_EQ(linked->distance(various), 5.0);
}

TEST_F(SocialSpiceTest, FilterAndMetricUseTheFactorTable) {
  SocialSpice rule;
  std::vector<std::unique_ptr<GenreFilter>> owned;
  // The new filter is stored in owned and handed back as a plain pointer, so owned has to outlive
  // f.
  GenreFilter* f = rule.modifySongFilter(nullptr, nullptr, &library, kNewMix, {seed}, owned);
  ASSERT_EQ(owned.size(), 1u);
  EXPECT_TRUE(f->acceptSong(friendSong));
  EXPECT_FALSE(f->acceptSong(stranger));
  EXPECT_TRUE(f->acceptAlbum(friendSong->album));  // its common artist
  auto metric = rule.makeSongMetric(nullptr, &library, {seed});
  ASSERT_NE(metric, nullptr);
  EXPECT_TRUE(metric->matchArtist(seed->artist));
  // Being linked is not enough: the link to silent scores 0, so its artist does not match.
  EXPECT_FALSE(metric->matchSong(silent));
  // Without a usable seed the result is null, not a metric that matches nothing, so callers have
  // to check for it.
  EXPECT_EQ(rule.makeSongMetric(nullptr, &library, {various}), nullptr);
}

TEST_F(SocialSpiceTest, CompareArtistsByTheirLinks) {
  // No inner distance is needed here, because compareArtists works from the links of the two
  // artists alone.
  SocialDistance d(std::unique_ptr<SongDistance>(), 0.5, 0.0, kAllSources);
  // No shared link and no link to each other.
  setLinks(friendSong->artist, socialLinks({{50, 0x10}}));
  setLinks(stranger->artist, socialLinks({{60, 0x10}}));
  double factor = 0.0;
  EXPECT_FALSE(d.compareArtists(friendSong->artist, stranger->artist, &factor));
  EXPECT_FALSE(d.compareArtists(friendSong->artist, silent->artist, &factor));  // no links
  // Linking only to each other gives a positive cosine.
  setLinks(friendSong->artist, socialLinks({{40, 0xFF}}));
  setLinks(stranger->artist, socialLinks({{20, 0xFF}}));
  // The two link lists still share no target (40 against 20). The match comes from each artist
  // being the other's target, so a comparison of common targets alone would miss it.
  ASSERT_TRUE(d.compareArtists(friendSong->artist, stranger->artist, &factor));
  EXPECT_GT(factor, 1.0);
  EXPECT_LE(factor, 1.5);
}

TEST_F(SocialSpiceTest, ReadsAttributesAndPrintsItself) {
  struct Case {
    const char* element;
    const char* text;
    std::vector<std::wstring> errors;
  };
  // An unknown type is reported and falls back to lock, and a locked rule prints neither weight
  // nor threshold, so the 2.5 of the last case does not show.
  const Case cases[] = {
      {"<social/>", "social lock source=ACPW", {}},
      {R"(<social type="bend" weight="4" threshold="1" source="c"/>)",
       "social bend weight=4.00 threshold=1.00 source=ACPW",
       {}},
      {R"(<social type="hard" weight="2.5" cond="("/>)",
       "social lock source=ACPW",
       {L"[R] Social condition is invalid: (", L"[R] Social type is invalid: hard"}},
  };
  for (const Case& c : cases) {
    book.errors.clear();
    ASSERT_NE(load(c.element), nullptr) << c.element;
    auto* rule = this->rule<SocialSpice>();
    ASSERT_NE(rule, nullptr) << c.element;
    EXPECT_EQ(rule->toString(), c.text) << c.element;
    EXPECT_EQ(errors(), c.errors) << c.element;
    // Locked or not, the rule is a modifier.
    ASSERT_EQ(recipe->modifiers.size(), 1u) << c.element;
    EXPECT_TRUE(recipe->filters.empty()) << c.element;
  }
  // The recipe of the last case is still loaded: its weight was kept although its type and
  // condition were refused.
  EXPECT_NE(rule<SocialSpice>()->weightExpression, nullptr);
}

TEST_F(SocialSpiceTest, JsonLeavesOutLinksThatScoreNothing) {
  // Artist 5 scores 0 and is left out. Artist 7 has 3 in the C byte and 1 in the P byte, giving
  // weight 4 and code "cp"; artist 9 has 2 in the A byte alone.
  setLinks(friendSong->artist, socialLinks({{5, 0}, {7, 0x01000300}, {9, 0x00000002}}));
  SocialSpice rule;
  MetricText text;
  rule.writeSongJson(text, friendSong);
  EXPECT_EQ(text.join(),
            ",\"social:acpw\":[{\"artist\":7,\"wt\":4,\"code\":\"cp\"},"
            "{\"artist\":9,\"wt\":2,\"code\":\"a\"}]");
  MetricText nothing;
  rule.writeSongJson(nothing, stranger);
  // An artist without links writes nothing at all, not even an empty array.
  EXPECT_EQ(nothing.join(), "");

  ExtData record;
  rule.addSongData(friendSong, record);
  ASSERT_TRUE(record.hasChunk(ExtData::kSocialChunk));
  // The record's count is 3, so unlike the JSON it includes the link that scores 0.
  EXPECT_EQ(record.chunk5List[0], 3);
}

}  // namespace
}  // namespace Corvanta
