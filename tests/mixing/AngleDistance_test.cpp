// Angles between acoustic vectors and the angle ranking.
#include "mixing/AngleDistance.h"

#include <gtest/gtest.h>

#include "base/Numeric.h"
#include "library/Album.h"
#include "library/MixServices.h"
#include "library/Profile.h"
#include "mixing/AcousticSpiceFixtures.h"
#include "mixing/recipes/AngleSpice.h"

namespace Corvanta {
namespace {

using rulefixtures::RuleTest;

class AngleDistanceTest : public RuleTest {
 protected:
  // Gives the album of a new song a fresh profile and fills it from entry 0 on. Later entries keep
  // their initial value, so short lists such as {2, 1} can be read as plane vectors.
  Album* albumWith(const std::wstring& name, std::initializer_list<double> values) {
    Song* s = song(name, 0);
    s->album->profile = std::make_unique<Profile>();
    int i = 0;
    for (double v : values) s->album->profile->values[i++] = v;
    return s->album;
  }
};

// A missing profile or one of length zero has no direction, so the angle falls back to exactly
// kHalfPi. Computed angles are compared with a tolerance instead. The vectors 3 on the first axis
// and 2 on the second have dot product 0, hence a right angle whatever their lengths.
TEST_F(AngleDistanceTest, ProfileAngles) {
  Profile x, y, zero;
  x.values[0] = 3;
  y.values[1] = 2;
  EXPECT_EQ(computeProfileAngle(nullptr, &x), kHalfPi);
  EXPECT_EQ(computeProfileAngle(&x, nullptr), kHalfPi);
  EXPECT_EQ(computeProfileAngle(&x, &zero), kHalfPi);
  EXPECT_NEAR(computeProfileAngle(&x, &x), 0.0, 1e-9);
  EXPECT_NEAR(computeProfileAngle(&x, &y), 1.5707963267948966, 1e-9);

  // The library reaches it through its service.
  MixServices services;
  registerAngleServices(services);
  EXPECT_EQ(services.profileAngle, computeProfileAngle);
}

TEST_F(AngleDistanceTest, SongAnglesNeedBothAnalysed) {
  Song* seed = song(L"seed", 5);
  Song* same = song(L"same", 5);
  Song* unanalysed = song(L"none", 5);
  // The values stay equal to the seed's, so only the cleared flag can cause the right angles
  // below.
  unanalysed->flags &= ~Song::kAnalysed;
  SongAngleDistance distance(seed);
  EXPECT_NEAR(distance.distance(same), 0.0, 1e-9);
  EXPECT_EQ(distance.distance(unanalysed), kHalfPi);
  EXPECT_EQ(SongAngleDistance(unanalysed).distance(same), kHalfPi);
  EXPECT_EQ(MultiSongAngleDistance({}).distance(same), kHalfPi);
  // The smallest angle over the seeds counts: the unanalysed seed gives a right angle, the other
  // one 0.
  EXPECT_NEAR(MultiSongAngleDistance({unanalysed, seed}).distance(same), 0.0, 1e-9);
}

// Seen as plane vectors, item (2, 1) lies about 26.6 degrees from seedA and 63.4 from seedB, so
// the nearer seedA decides. avoidNear (2, 1.1) is only about 2.2 degrees from item, closer than
// either seed, which pushes the result to kHalfPi.
TEST_F(AngleDistanceTest, MultiProfileAngleAvoidsCloserProviders) {
  Album* seedA = albumWith(L"a", {1, 0});
  Album* seedB = albumWith(L"b", {0, 1});
  Album* item = albumWith(L"item", {2, 1});
  Album* avoidNear = albumWith(L"avoid", {2, 1.1});
  Album* avoidEqual = albumWith(L"equal", {1, 0});
  const double toA = computeProfileAngle(seedA->profile.get(), item->profile.get());

  // Without seeds there is nothing to be near to, and the result is again kHalfPi.
  EXPECT_EQ(makeMultiProfileAngleDistance({}, {})->distance(item), kHalfPi);
  EXPECT_DOUBLE_EQ(makeMultiProfileAngleDistance({seedA, seedB}, {})->distance(item), toA);
  EXPECT_EQ(makeMultiProfileAngleDistance({seedA, seedB}, {avoidNear})->distance(item), kHalfPi);
  // An equal angle does not push.
  EXPECT_DOUBLE_EQ(makeMultiProfileAngleDistance({seedA}, {avoidEqual})->distance(item), toA);
  EXPECT_DOUBLE_EQ(makeProfileAngleDistance(seedA)->distance(item), toA);
}

TEST_F(AngleDistanceTest, AngleRuleIsARanking) {
  // Both rules are rankings. The first one stays in place and the second is only reported, so the
  // cast below must find the angle rule.
  ASSERT_NE(load(R"(<angle/><acoustic/>)"), nullptr);
  EXPECT_EQ(errors(), std::vector<std::wstring>{L"[R] Multiple rankings not allowed."});
  auto* angle = dynamic_cast<AngleSpice*>(recipe->ranking);
  ASSERT_NE(angle, nullptr);
  EXPECT_EQ(angle->getJar(), getAngleJar());
  EXPECT_EQ(getAngleJar()->name(), "angle");
  Song* seed = song(L"seed", 5);
  Song* same = song(L"same", 5);
  auto distance = distanceFor({seed});
  EXPECT_STREQ(distance->getName(), "SongAngleDistance");
  EXPECT_NEAR(distance->distance(same), 0.0, 1e-9);
}

}  // namespace
}  // namespace Corvanta
