// Acoustic tweaks: reading the quality, targets over several seeds, the
// divided distances, metric tests, the text form and JSON members.
#include "mixing/recipes/AcousticTweak.h"

#include <gtest/gtest.h>

#include "library/Album.h"
#include "library/Artist.h"
#include "library/Profile.h"
#include "mixing/AcousticSpiceFixtures.h"
#include "mixing/recipes/AcousticTweakDistance.h"
#include "mixing/recipes/FixedDistance.h"
#include "mixing/recipes/MetricText.h"
#include "mixing/recipes/SpiceMetric.h"

namespace Corvanta {
namespace {

using rulefixtures::RuleTest;

// Recipes here mostly have the form fixed ranking plus tweak, so the base distance is a known
// constant and a change in the result comes from the tweak alone.
class AcousticTweakTest : public RuleTest {
 protected:
  // Starts from a song made with value 0 and overwrites only the bass entry, so a test on bass
  // depends on this one number.
  Song* bassSong(const std::wstring& file, int bass) {
    Song* s = song(file, 0);
    s->analysis[AcousticTweak::kBass] = static_cast<int16_t>(bass);
    return s;
  }
  // Index 1 is the rule after the leading fixed ranking. A recipe that holds the tweak alone has
  // to use rule<AcousticTweak>() without this helper.
  AcousticTweak* tweak() { return rule<AcousticTweak>(1); }
};

// A bad attribute never costs the recipe its rule: an unknown index name leaves index 0, and an
// unreadable direction leaves more at true. Names match in any letter case, as Bass, TEMPO and
// bass show.
TEST_F(AcousticTweakTest, ReadsTheQualityAndDirection) {
  struct Case {
    const char* attributes;
    int index;
    bool more;
    const wchar_t* error;
  } cases[] = {
      {R"(index="Bass")", 11, true, nullptr},
      {R"(index="TEMPO" more="off")", 4, false, nullptr},
      {R"(index="energy" more="false")", 99, false, nullptr},
      {R"(index="MultiEnergy" more="on")", 100, true, nullptr},
      {R"(index="treble")", 0, true, L"[R] Tweak index expression is invalid: treble"},
      {R"()", 0, true, L"[R] Tweak index expression is invalid: "},
      // Numbers need the acoustic field words, which are off.
      {R"(index="11")", 11, true, L"[R] Tweak index expression is invalid: 11"},
      {R"(index="bass" more="maybe")", 11, true, L"[R] Tweak more is invalid: maybe"},
  };
  for (const auto& c : cases) {
    ASSERT_NE(load(std::string("<fixed/><tweak ") + c.attributes + "/>"), nullptr);
    ASSERT_NE(tweak(), nullptr) << c.attributes;
    EXPECT_EQ(tweak()->index, c.index) << c.attributes;
    EXPECT_EQ(tweak()->more, c.more) << c.attributes;
    // Compares the complete error list, so a case without an expected error must leave the list
    // empty and a bad one must report exactly one message.
    EXPECT_EQ(errors(), c.error ? std::vector<std::wstring>{c.error} : std::vector<std::wstring>{})
        << c.attributes;
  }
  ASSERT_NE(load(R"(<fixed/><tweak index="bass" weight="1.5"/>)"), nullptr);
  EXPECT_NE(tweak()->weightExpression, nullptr);
  // Only the tweak counts as a modifier; the fixed rule is the ranking it modifies.
  EXPECT_EQ(recipe->modifiers.size(), 1u);
}

// With seeds at 100 and 300, "more" aims above the lowest seed and more="off" below the highest.
// The comparison is strict: 150 lies beyond 100 and gives 1000 / 2.5 = 400, while 100 itself keeps
// the base of 1000. An explicit weight replaces 2.5 as divisor, so 4 gives 250. Weight 0 does not
// divide but yields kMissingProfileDistance, and a zero condition leaves the base untouched.
TEST_F(AcousticTweakTest, FavoursCandidatesBeyondTheSeeds) {
  Song* low = bassSong(L"low", 100);
  Song* high = bassSong(L"high", 300);
  struct Case {
    const char* attributes;
    int bass;
    double expected;
  } cases[] = {
      {R"(index="bass")", 150, 1000 / 2.5},  // target: the lowest seed
      {R"(index="bass")", 100, 1000},
      {R"(index="bass")", 50, 1000},
      {R"(index="bass" more="off")", 299, 1000 / 2.5},  // target: the highest seed
      {R"(index="bass" more="off")", 300, 1000},
      {R"(index="bass" weight="4")", 150, 250},
      {R"(index="bass" weight="0")", 150, kMissingProfileDistance},
      {R"(index="bass" cond="0")", 150, 1000},
      {R"(index="bass" weight="2 * 2")", 150, 250},
  };
  int serial = 0;
  for (const auto& c : cases) {
    ASSERT_NE(load(std::string("<fixed/><tweak ") + c.attributes + "/>"), nullptr);
    // The running number gives each candidate its own file name, so no case picks up a song made
    // for an earlier one.
    Song* candidate = bassSong(L"c" + std::to_wstring(serial++), c.bass);
    auto distance = distanceFor({low, high});
    EXPECT_DOUBLE_EQ(distance->distance(candidate), c.expected) << c.attributes << " " << c.bass;
  }
}

// The seed has 100 in its values and the candidate 101, so the base shrinks to 1000 / 2.5 = 400.
// Lowering just entry 18 back to 100 makes that value equal instead of greater, and the full 1000
// returns.
TEST_F(AcousticTweakTest, MultiEnergyNeedsEveryValue) {
  ASSERT_NE(load(R"(<fixed/><tweak index="multienergy"/>)"), nullptr);
  Song* seed = song(L"seed", 100);
  Song* above = song(L"above", 101);
  Song* partly = song(L"partly", 101);
  partly->analysis[18] = 100;
  auto distance = distanceFor({seed});
  EXPECT_STREQ(distance->getName(), "MultiAcousticTweakDistance");
  EXPECT_DOUBLE_EQ(distance->distance(above), 400.0);
  EXPECT_DOUBLE_EQ(distance->distance(partly), 1000.0);
}

// Calls the tweak directly with a base distance of its own, so the recipe needs no ranking.
// Profiles are put on two of the three albums, and the plain one stands for a provider without a
// profile.
TEST_F(AcousticTweakTest, ProfileSideSkipsProvidersWithoutProfile) {
  ASSERT_NE(load(R"(<tweak index="bass"/>)"), nullptr);
  auto* t = rule<AcousticTweak>();
  ASSERT_NE(t, nullptr);
  Song* plain = song(L"plain", 0);
  Song* profiled = song(L"profiled", 0);
  profiled->album->profile = std::make_unique<Profile>();
  profiled->album->profile->values[AcousticTweak::kBass] = 1.0;
  Song* candidate = song(L"candidate", 0);
  candidate->album->profile = std::make_unique<Profile>();
  candidate->album->profile->values[AcousticTweak::kBass] = 2.0;

  // No seed with a profile: the base stays.
  auto base = std::make_unique<FixedDistance>(10.0);
  // The raw pointer is kept before the move, so that the test can tell the handed-back base from a
  // new wrapper around it.
  auto* raw = base.get();
  auto same = t->modifyMultiProfileDistance(nullptr, &library, {plain->album}, std::move(base));
  EXPECT_EQ(same.get(), raw);

  // The album without a profile is skipped and the target becomes 1.0 from the other one. The
  // candidate's 2.0 is above it, so 10 / 2.5 = 4. The profiled album equals the target and keeps
  // 10.
  auto tweaked = t->modifyMultiProfileDistance(nullptr, &library, {plain->album, profiled->album},
                                               std::make_unique<FixedDistance>(10.0));
  EXPECT_DOUBLE_EQ(tweaked->distance(candidate->album), 4.0);
  EXPECT_DOUBLE_EQ(tweaked->distance(profiled->album), 10.0);
  // One value without a profile on the candidate's side is refused.
  EXPECT_DOUBLE_EQ(tweaked->distance(plain->album), kMissingProfileDistance);

  // The metric over the same seeds tests albums and artists by profile.
  auto metric = t->makeProfileMetric(nullptr, &library, {profiled->album});
  ASSERT_NE(metric, nullptr);
  EXPECT_TRUE(metric->matchAlbum(candidate->album));
  // Equal to the target is no match, the same strict comparison as in the distance.
  EXPECT_FALSE(metric->matchAlbum(profiled->album));
  EXPECT_FALSE(metric->matchArtist(candidate->artist));  // no artist profile
  // With no profile among the seeds there is no target, so no metric is made.
  EXPECT_EQ(t->makeProfileMetric(nullptr, &library, {plain->album}), nullptr);
}

TEST_F(AcousticTweakTest, SongMetricAndTexts) {
  // The four tweaks are read back by position below, so their order matters: switched off by
  // condition, plain bass, tempo with weight 0, and a bare number as index.
  ASSERT_NE(
      load(
          R"(<tweak index="bass" cond="0"/><tweak index="bass"/><tweak index="tempo" more="off" weight="0"/><tweak index="7"/>)"),
      nullptr);
  auto* off = rule<AcousticTweak>(0);
  auto* bass = rule<AcousticTweak>(1);
  auto* tempo = rule<AcousticTweak>(2);
  auto* seven = rule<AcousticTweak>(3);
  ASSERT_TRUE(off && bass && tempo && seven);
  EXPECT_EQ(bass->toString(), "tweak  morebass weight=2.50");
  // A weight of 0 is left out of the text, while the default of 2.50 is printed.
  EXPECT_EQ(tempo->toString(), "tweak  lesstempo");
  EXPECT_EQ(seven->toString(), "tweak  moreattribute=7 weight=2.50");
  EXPECT_EQ(bass->getJar(), getTweakJar());

  Song* seed = bassSong(L"seed", 100);
  Song* more = bassSong(L"more", 120);
  prepareMix({seed});
  // A condition of 0 leaves the caller with a null metric, not with one that matches nothing.
  EXPECT_EQ(off->makeSongMetric(&mix, &library, {seed}), nullptr);
  auto metric = bass->makeSongMetric(&mix, &library, {seed});
  ASSERT_NE(metric, nullptr);
  EXPECT_TRUE(metric->matchSong(more));
  EXPECT_FALSE(metric->matchSong(seed));

  MetricText text;
  // The calls below append to one list, so the final comparison checks which of them write and in
  // what order. The song gives its value 120 and the album's 12.7 is cut to 12, not rounded to 13.
  // The artist and the tweak on attribute 7 add nothing.
  bass->writeSongJson(text, more);
  bass->writeArtistJson(text, more->artist);  // no profile: nothing
  more->album->profile = std::make_unique<Profile>();
  more->album->profile->values[AcousticTweak::kBass] = 12.7;
  bass->writeAlbumJson(text, more->album);
  seven->writeSongJson(text, more);  // other values have no member
  EXPECT_EQ(text.pieces, (std::vector<std::string>{",\"bass\":", "120", ",\"bass\":", "12"}));

  ASSERT_NE(load(R"(<tweak index="energy"/>)"), nullptr);
  MetricText energy;
  // Energy is not written as the raw number: a song made with value 0 comes out as 0.50.
  rule<AcousticTweak>()->writeSongJson(energy, song(L"zero", 0));
  EXPECT_EQ(energy.pieces, (std::vector<std::string>{",\"energy\":", "0.50"}));
}

}  // namespace
}  // namespace Corvanta
