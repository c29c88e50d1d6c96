/*
 * Checks how constraints on the share of matching songs refuse candidates while a playlist fills.
 * A stub that matches on the track number isolates the counting: accepted songs go straight into
 * the limit, then new ones are offered and both the refusal and the hold-back flag are read.
 * Parsed expressions follow, where reset has to run before the active flag and the bounds are
 * valid. The last tests cover the pre-filters that replace absolute constraints and the rejectors
 * that put several constraints in sequence.
 */
#include "mixing/recipes/Constraint.h"

#include <gtest/gtest.h>

#include <cmath>

#include "filters/EvaluationContext.h"
#include "filters/ExpressionParser.h"
#include "filters/OperatorNodes.h"
#include "library/Song.h"
#include "mixing/MixEngine.h"
#include "mixing/PlaylistLimit.h"
#include "mixing/ProfileCollector.h"
#include "mixing/recipes/RecipeFilter.h"

namespace Corvanta {
namespace {

// Songs with track 1 satisfy the condition.
class TrackConstraint : public Constraint {
 public:
  using Constraint::Constraint;
  std::string toString() const override { return "track"; }
  // Counts each call, which lets the tests see how often accepted entries are examined again. A
  // null song does not match.
  bool testSong(EvaluationContext&, Song* song) override {
    ++tests;
    return song && song->track == 1;
  }
  // The cast holds only because these tests pass nothing but songs as profile items. Calls are not
  // counted here.
  bool testProfile(EvaluationContext&, ProfileProvider* item) override {
    return item != nullptr && static_cast<Song*>(item)->track == 1;
  }
  std::unique_ptr<RecipeFilter> makeFilter() const override { return nullptr; }
  int tests = 0;
};

class ConstraintTest : public ::testing::Test {
 protected:
  // The fixture owns the songs and hands out raw pointers. Each song has its own allocation, so
  // the pointers stay valid while the vector grows, and the vector is declared before limit so
  // that it is destroyed after it.
  Song* song(int track) {
    songs.push_back(std::make_unique<Song>());
    songs.back()->track = static_cast<int16_t>(track);
    return songs.back().get();
  }
  // Adds directly to the playlist without asking any constraint, so a test can set up whatever
  // share it needs.
  void accept(std::initializer_list<int> tracks) {
    for (int t : tracks) limit.add(0.0, song(t));
  }
  // Whether the constraint refuses a new song of that track, and holdBack.
  std::pair<bool, bool> offer(Constraint& c, int track) {
    // Starts as true so that a final refusal, which clears it, can be told from one that only
    // holds the song back.
    bool holdBack = true;
    const bool refused = c.rejectSong(limit, song(track), context, holdBack);
    return {refused, holdBack};
  }

  std::vector<std::unique_ptr<Song>> songs;
  PlaylistLimit limit{20, PlaylistLimit::kSongs};
  EvaluationContext context{nullptr, nullptr};
};

TEST_F(ConstraintTest, NoneMayMatch) {
  // With both shares at 0 a matching song can never become acceptable, so it is refused for good
  // and not held back.
  TrackConstraint c(0.0, 0.0, 0);
  accept({2});
  EXPECT_EQ(offer(c, 1), std::make_pair(true, false));
  EXPECT_FALSE(offer(c, 2).first);
  // Two songs were offered, but only the refusal is counted.
  EXPECT_EQ(c.rejections, 1);
}

TEST_F(ConstraintTest, AllMustMatch) {
  // A minimum of 1 refuses each song that does not match, and the lower maximum refuses the
  // matching ones as well, so this combination lets nothing through.
  TrackConstraint below(1.0, 0.5, 0);
  accept({1});
  EXPECT_EQ(offer(below, 2), std::make_pair(true, false));
  EXPECT_TRUE(offer(below, 1).first);  // share is taken as 1.0, above 0.5
  TrackConstraint full(1.0, 1.0, 0);
  EXPECT_FALSE(offer(full, 1).first);
  EXPECT_TRUE(offer(full, 2).first);
  // One test for each of the two offers: when all songs must match, the share is known without
  // looking at the playlist.
  EXPECT_EQ(full.tests, 2);  // the accepted entries are never tested
}

TEST_F(ConstraintTest, SoftBoundsCountTheSharePerEntryOnce) {
  // The share is that of the songs already accepted, without the offered one. With one match in
  // two it is 0.5, not above the maximum, so another match may enter although it brings the share
  // to 2/3. Only the next match is refused, and it is held back because the share can fall again.
  TrackConstraint c(0.25, 0.5, 0);
  EXPECT_FALSE(offer(c, 1).first);  // empty playlist
  accept({1, 2});
  EXPECT_FALSE(offer(c, 1).first);  // share 0.5
  accept({1});
  EXPECT_EQ(offer(c, 1), std::make_pair(true, true));  // share 2/3
  EXPECT_FALSE(offer(c, 2).first);
  // The counts cover accepted entries only and carry over from offer to offer, so each new offer
  // examines just the entries added since. The first offer met an empty playlist and needed no
  // test, which is why four offers add three tests.
  EXPECT_EQ(c.examined, 3);
  EXPECT_EQ(c.matches, 2);
  // Three entries each tested once, plus one test per offered song.
  EXPECT_EQ(c.tests, 3 + 3);
  accept({2, 2, 2, 2, 2});  // share 2/8 = 0.25, still at the minimum
  EXPECT_FALSE(offer(c, 2).first);
  // Nine entries with two matches give about 0.22, below 0.25, so a song that does not match is
  // now held back.
  accept({2});  // 2/9 is below the minimum
  EXPECT_EQ(offer(c, 2), std::make_pair(true, true));
}

// The limit is compared before the count goes up, so a limit of 5 allows six refusals and the
// remaining four offers pass. A limit of 0 does not end the refusals.
TEST_F(ConstraintTest, StopsRefusingAfterMaxRejections) {
  TrackConstraint c(0.0, 0.0, 5);
  int refused = 0;
  for (int i = 0; i < 10; ++i) refused += offer(c, 1).first ? 1 : 0;
  EXPECT_EQ(refused, 6);
}

TEST_F(ConstraintTest, ExemptSongsAndInactiveConstraintsPass) {
  TrackConstraint c(0.0, 0.0, 0);
  Song* exempt = song(1);
  // The song has track 1 and would be refused by this constraint; being listed as exempt is what
  // lets it pass.
  limit.exemptSongs.push_back(exempt);
  bool holdBack = true;
  EXPECT_FALSE(c.rejectSong(limit, exempt, context, holdBack));
  c.active = false;
  EXPECT_FALSE(offer(c, 1).first);
}

TEST_F(ConstraintTest, ProfileItemsFollowTheSameRules) {
  TrackConstraint c(0.0, 0.5, 0);
  ProfileCollector collector(10);
  bool holdBack = true;
  EXPECT_FALSE(c.rejectProfile(collector, song(1), context, holdBack));  // empty
  // One matching entry makes the share 1.0, above 0.5. A further match is held back, while an item
  // that does not match would lower the share and is let in.
  collector.accepted.push_back(song(1));
  EXPECT_TRUE(c.rejectProfile(collector, song(1), context, holdBack));
  EXPECT_TRUE(holdBack);
  EXPECT_FALSE(c.rejectProfile(collector, song(2), context, holdBack));
}

// Only the pairs 0 and 0 or 1 and 1 judge a song without regard to the others. A limit of 10
// refusals could end the rule early, so it is not absolute, whereas 50, 0 and negative limits are
// accepted.
TEST(ConstraintAbsolute, DependsOnBoundsAndRejectionLimit) {
  struct Case {
    double minShare, maxShare;
    int maxRejections;
    bool absolute;
  } cases[] = {
      {0, 0, 50, true}, {0, 0, 10, false},  {0, 0, 0, true},       {0, 0, -3, true},
      {1, 1, 50, true}, {0.5, 1, 0, false}, {0.99, 0.5, 0, false},
  };
  for (const Case& c : cases) {
    TrackConstraint t(c.minShare, c.maxShare, c.maxRejections);
    EXPECT_EQ(t.isAbsolute(), c.absolute)
        << c.minShare << " " << c.maxShare << " " << c.maxRejections;
  }
}

ExpressionNode parse(const char* text) {
  // Only EXPECT can be used here, because the ASSERT macros need a function that returns void. A
  // failed parse therefore still returns null to the caller.
  ExpressionNode node = parseExpression(text, 0);
  EXPECT_NE(node, nullptr) << text;
  return node;
}

TEST(ExpressionConstraint, ResetAppliesConditionAndBoundExpressions) {
  EvaluationContext context(nullptr, nullptr);
  // The condition evaluates to 0, so reset switches the constraint off.
  ExpressionConstraint off(parse("1"), 0, 0, 50, nullptr, nullptr, 100, parse("0"));
  off.reset(context);
  EXPECT_FALSE(off.active);
  EXPECT_EQ(off.toString(),
            "[Cond: " + off.condition->toString() + ", Constraint: " + off.test->toString() + "]");

  // Both shares start at 0 and are replaced on reset by the expressions divided by the scale: 20 /
  // 100 = 0.2 and 60 / 100 = 0.6.
  ExpressionConstraint bounded(parse("1"), 0, 0, 50, parse("20"), parse("60"), 100, nullptr);
  // Set by hand to show that reset also clears the count from an earlier run.
  bounded.rejections = 3;
  bounded.reset(context);
  EXPECT_TRUE(bounded.active);
  EXPECT_EQ(bounded.rejections, 0);
  EXPECT_DOUBLE_EQ(bounded.minShare, 0.2);
  EXPECT_DOUBLE_EQ(bounded.maxShare, 0.6);
  EXPECT_FALSE(bounded.isAbsolute());
  EXPECT_EQ(bounded.toString(), "[Constraint: " + bounded.test->toString() + "]");

  ExpressionConstraint plain(parse("1"), 0, 0, 50, nullptr, nullptr, 100, nullptr);
  EXPECT_TRUE(plain.isAbsolute());
  // A NaN counts as a match.
  ExpressionConstraint nan(std::make_unique<NumberExpression>(std::nan("")), 0, 0, 0, nullptr,
                           nullptr, 1, nullptr);
  EXPECT_TRUE(nan.testSong(context, nullptr));
}

TEST(ExpressionRecipeFilter, ConditionDecidesWhetherAPreFilterIsMade) {
  MixEngine mix;
  mix.context = std::make_unique<EvaluationContext>(nullptr, nullptr);
  GenreFilter start;
  std::vector<std::unique_ptr<GenreFilter>> owned;
  // The filters below receive plain pointers to these expressions, so the test has to keep both
  // alive as long as the filters are used.
  auto off = parse("0");
  auto test = parse("0");
  ExpressionRecipeFilter skipped(off.get(), test.get(), false);
  // With a condition of 0 the incoming filter is returned itself and nothing is added to owned.
  EXPECT_EQ(skipped.modifySongFilter(&start, &mix, nullptr, 1, {}, owned), &start);
  EXPECT_TRUE(owned.empty());

  Song song;
  ExpressionRecipeFilter refusing(nullptr, test.get(), false);
  // The new filter is stored in owned and returned as a raw pointer, so it lives only as long as
  // that vector keeps it.
  GenreFilter* made = refusing.modifySongFilter(&start, &mix, nullptr, 1, {}, owned);
  ASSERT_EQ(owned.size(), 1u);
  EXPECT_EQ(made, owned[0].get());
  EXPECT_FALSE(made->acceptSong(&song));

  // Negated, the zero test lets the song through to the inner filter,
  // whose own test (hidden songs aside) accepts it.
  ExpressionRecipeFilter negated(nullptr, test.get(), true);
  GenreFilter* passing = negated.modifySongFilter(nullptr, &mix, nullptr, 1, {}, owned);
  EXPECT_TRUE(passing->acceptSong(&song));
  // Only songs are pre-filtered this way: the profile side hands back the filter it was given.
  EXPECT_EQ(negated.modifyProfileFilter(&start, nullptr, nullptr, 1, {}, owned), &start);
}

TEST(ExpressionConstraint, AbsoluteConstraintMakesANegatedFilterForMaxShareZero) {
  MixEngine mix;
  mix.context = std::make_unique<EvaluationContext>(nullptr, nullptr);
  Song song;
  std::vector<std::unique_ptr<GenreFilter>> owned;
  // The expression 1 matches every song. With a maximum of 0 the filter must turn the test round
  // and refuse matches, while shares of 1 and 1 below use it as it stands.
  ExpressionConstraint none(parse("1"), 0, 0, 50, nullptr, nullptr, 100, nullptr);
  auto noneFilter = none.makeFilter();
  EXPECT_FALSE(
      noneFilter->modifySongFilter(nullptr, &mix, nullptr, 1, {}, owned)->acceptSong(&song));
  ExpressionConstraint all(parse("1"), 1, 1, 50, nullptr, nullptr, 100, nullptr);
  auto allFilter = all.makeFilter();
  EXPECT_TRUE(allFilter->modifySongFilter(nullptr, &mix, nullptr, 1, {}, owned)->acceptSong(&song));
}

TEST_F(ConstraintTest, RejectorAsksConstraintsInOrderUntilOneRefuses) {
  // Allocated with new because the rejector takes ownership through the true argument below;
  // deleting it here as well would free it twice.
  auto* first = new TrackConstraint(0.0, 0.0, 0);  // refuses track 1
  TrackConstraint second(1.0, 1.0, 0);             // refuses all but track 1
  first->rejections = 7;
  auto rejector = makeConstraintRejector(&context, first, true);
  EXPECT_EQ(first->rejections, 0);  // reset by the rejector
  // This one is only borrowed. It is declared before the rejector and so outlives it.
  rejector->constraints.push_back(&second);
  bool holdBack = true;
  EXPECT_TRUE(rejector->reject(limit, song(1), holdBack));
  // The first constraint has already refused, so the second is not asked. Track 2 passes the first
  // and reaches it.
  EXPECT_EQ(second.tests, 0);
  EXPECT_TRUE(rejector->reject(limit, song(2), holdBack));
  EXPECT_EQ(second.tests, 1);
  EXPECT_EQ(rejector->getName(), L"ConstraintRejector");

  // Without a context no constraint can be evaluated, so a song that second would refuse gets
  // through.
  ConstraintRejector noContext(nullptr, {&second});
  EXPECT_FALSE(noContext.reject(limit, song(2), holdBack));
}

TEST_F(ConstraintTest, RejectorsOverOneConstraintCountTheirOwnRefusals) {
  // Refuses track 1 until it has refused three times; the two rejectors
  // are asked in turn and each gives up after its own three refusals.
  TrackConstraint c(0.0, 0.0, 2);
  // Both rejectors point to the same constraint but keep separate counts. With a limit of 2 each
  // refuses three times in five rounds; a shared count would allow three refusals in total.
  ConstraintRejector first(&context, {&c});
  ConstraintRejector second(&context, {&c});
  int refusedFirst = 0, refusedSecond = 0;
  for (int i = 0; i < 5; ++i) {
    bool holdBack = true;
    refusedFirst += first.reject(limit, song(1), holdBack) ? 1 : 0;
    refusedSecond += second.reject(limit, song(1), holdBack) ? 1 : 0;
  }
  EXPECT_EQ(refusedFirst, 3);
  EXPECT_EQ(refusedSecond, 3);
}

}  // namespace
}  // namespace Corvanta
