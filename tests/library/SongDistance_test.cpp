#include "library/SongDistance.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "base/Log.h"
#include "library/Fingerprint.h"
#include "library/ModifierDistance.h"
#include "library/Profile.h"
#include "library/Song.h"

namespace Corvanta {
namespace {

// A library song whose album/artist profile is chosen by the test.
class TestSong : public Song {
 public:
  explicit TestSong(int16_t value0 = 0, Profile* p = nullptr) : profile(p) {
    analysis[0] = value0;
    flags |= kAnalysed;
  }
  Profile* getProfile() override { return profile; }
  Profile* profile;
};

class TestProvider : public ProfileProvider {
 public:
  explicit TestProvider(Profile* p) : profile(p) {}
  Profile* getProfile() override { return profile; }
  void* getObject() override { return this; }
  int getType() override { return kAlbumType; }
  int32_t getCoreGenres() override { return 0; }
  Profile* profile;
};

Profile uniformProfile(double value) {
  Profile p;
  p.values.fill(value);
  return p;
}

TEST(SongDistance, WeightedAnalysisDistance) {
  TestSong a, b;
  EXPECT_EQ(songDistance(&a, &b), 0.0);
  b.analysis[33] = 1000;
  b.analysis[34] = -1000;  // values 33 and 34 do not enter
  EXPECT_EQ(songDistance(&a, &b), 0.0);

  b.analysis[0] = 30000;
  EXPECT_DOUBLE_EQ(songDistance(&a, &b), (30000 * 0.6155) * (30000 * 0.6155));
  BasicSongDistance basic(&a);
  EXPECT_EQ(basic.distance(&b), songDistance(&a, &b));
  EXPECT_STREQ(basic.getName(), "BasicSongDistance");

  // 65535 apart everywhere: the sum first passes 1.6e10 after value 13.
  TestSong lo, hi;
  lo.analysis.fill(-32768);
  hi.analysis.fill(32767);
  const double w[] = {0.6155, 0.5708, 0.4791, 0.3225, 0.3674, 0.3134, 0.3801,
                      0.3614, 0.5196, 0.6381, 0.5665, 0.683,  0.7226, 0.6776};
  double partial = 0.0;
  for (double weight : w) partial += (65535 * weight) * (65535 * weight);
  EXPECT_DOUBLE_EQ(songDistance(&lo, &hi), partial);
  EXPECT_GT(partial, kFarDistance);
}

TEST(SongDistance, DistanceWithProfileTerms) {
  Profile weights = uniformProfile(1.0);
  TestSong seed;
  TestSong song(100);  // weighted sum 100^2
  {
    DistanceWithProfile d(&weights, 14, false, &seed);
    EXPECT_DOUBLE_EQ(d.factor, 652.0 * 652.0);
    EXPECT_DOUBLE_EQ(d.distance(&song), 196.0 * d.factor + 10000.0);
  }
  {
    DistanceWithProfile d(&weights, 14, true, &seed);  // no mixing layer: right angle
    EXPECT_DOUBLE_EQ(d.distance(&song), 1.5707963268 * 13.5 * d.factor + 10000.0);
  }
  {
    DistanceWithProfile d(&weights, 0, false, &seed);
    EXPECT_EQ(d.factor, 0.0);
    EXPECT_DOUBLE_EQ(d.distance(&song), 10000.0);
  }
  {
    Profile own = uniformProfile(3.0);
    TestSong withProfile(100, &own);
    DistanceWithProfile d(&weights, 7, false, &seed);
    EXPECT_DOUBLE_EQ(d.factor, 326.0 * 326.0);
    EXPECT_DOUBLE_EQ(d.distance(&withProfile), 35 * 4.0 * d.factor + 10000.0);
  }
  {
    // The profile's values weight the analysis differences.
    Profile doubled = uniformProfile(2.0);
    DistanceWithProfile d(&doubled, 0, false, &seed);
    EXPECT_DOUBLE_EQ(d.distance(&song), 40000.0);
    DistanceWithProfile none(nullptr, 1, false, &seed);
    EXPECT_EQ(none.distance(&song), kRejectedDistance);
  }
}

TEST(SongDistance, MultiSongDistanceSeedsAvoidAndExcluded) {
  TestSong s1(0), s2(1000), avoid(150), candidate(100);
  MultiSongDistance d(3);
  EXPECT_EQ(d.distance(&candidate), kRejectedDistance);  // no seed yet
  d.seeds = {&s1, &s2};
  EXPECT_DOUBLE_EQ(d.distance(&candidate), songDistance(&candidate, &s1));
  d.avoid = {&avoid};  // 50 away from the avoided song, 100 from the nearest seed
  EXPECT_EQ(d.distance(&candidate), kRejectedDistance);
  d.avoid.clear();
  d.excluded.insert(&s1);
  EXPECT_EQ(d.distance(&s1), kRejectedDistance);  // excluded although a seed
  EXPECT_LT(d.distance(&candidate), kFarDistance);
}

TEST(SongDistance, MultiSongDistanceWithProfileAimsAtEachSeed) {
  Profile first = uniformProfile(1.0), second = uniformProfile(2.0);
  TestSong s1(0, &first), s2(1000, nullptr), candidate(900);
  MultiSongDistanceWithProfile d(0, false, nullptr);
  EXPECT_FALSE(d.fixedProfile);
  d.seeds = {&s1, &s2};
  // s2 has no profile and borrows the first seed's: (100 x 1)^2.
  EXPECT_DOUBLE_EQ(d.distance(&candidate), 10000.0);
  s2.profile = &second;  // now its own: (100 x 2)^2, still nearer than s1
  EXPECT_DOUBLE_EQ(d.distance(&candidate), 40000.0);
  EXPECT_EQ(d.seed, &s2);  // left as the last evaluation set it

  MultiSongDistanceWithProfile fixed(0, false, &first);
  EXPECT_TRUE(fixed.fixedProfile);
  fixed.seeds = {&s2};
  EXPECT_DOUBLE_EQ(fixed.distance(&candidate), 10000.0);
  TestSong avoid(950);
  fixed.avoid = {&avoid};
  EXPECT_EQ(fixed.distance(&candidate), kRejectedDistance);
  fixed.avoid.clear();
  fixed.excluded.insert(&candidate);
  EXPECT_EQ(fixed.distance(&candidate), kRejectedDistance);
}

// Two songs whose values 0-9 lie 40000 apart and value 10 one apart: the
// squared differences reach exactly the far bound after value 9.
void exactlyFarApart(TestSong& a, TestSong& b, int lastDifference) {
  for (int i = 0; i < 10; ++i) {
    a.analysis[size_t(i)] = -20000;
    b.analysis[size_t(i)] = 20000;
  }
  b.analysis[10] = int16_t(lastDifference);
}

TEST(SongDistance, TheFarBoundIsPassedOnlyAboveIt) {
  Profile ones = uniformProfile(1.0);
  TestSong seed, song;
  exactlyFarApart(seed, song, 1);
  ASSERT_EQ(10 * 40000.0 * 40000.0, kFarDistance);
  // At the bound the sum goes on: value 10 still counts.
  DistanceWithProfile plain(&ones, 0, false, &seed);
  EXPECT_EQ(plain.distance(&song), kFarDistance + 1.0);
  // Above the bound the profile term is left out; at it, it is added.
  DistanceWithProfile weighted(&ones, 14, false, &seed);
  EXPECT_EQ(weighted.distance(&song), kFarDistance + 1.0);
  TestSong atBound;
  exactlyFarApart(seed, atBound, 0);
  EXPECT_EQ(weighted.distance(&atBound), 196.0 * weighted.factor + kFarDistance);
  // Far apart everywhere: the partial sum alone.
  TestSong lo, hi;
  lo.analysis.fill(-32768);
  hi.analysis.fill(32767);
  DistanceWithProfile far(&ones, 14, false, &lo);
  const double partial = 4 * 65535.0 * 65535.0;  // passes 1.6e10 after value 3
  EXPECT_EQ(far.distance(&hi), partial);
}

TEST(SongDistance, AnAvoidedSongAsNearAsTheNearestSeedDoesNotReject) {
  // Candidate at 100: the seed at 0 and the avoided song at 200 are equally
  // far; only a nearer avoided song rejects.
  TestSong seed(0), far(5000), equal(200), nearer(199), candidate(100);
  MultiSongDistance d(0);
  d.seeds = {&far, &seed};  // the nearest seed is not the first
  const double nearest = songDistance(&candidate, &seed);
  EXPECT_EQ(d.distance(&candidate), nearest);
  d.avoid = {&equal};
  EXPECT_EQ(d.distance(&candidate), nearest);
  d.avoid = {&equal, &nearer};
  EXPECT_EQ(d.distance(&candidate), kRejectedDistance);

  Profile ones = uniformProfile(1.0);
  seed.profile = &ones;
  far.profile = &ones;
  MultiSongDistanceWithProfile withProfile(0, false, nullptr);
  withProfile.seeds = {&far, &seed};
  EXPECT_EQ(withProfile.distance(&candidate), 10000.0);
  withProfile.avoid = {&equal};  // no profile of its own: the first seed's
  EXPECT_EQ(withProfile.distance(&candidate), 10000.0);
  withProfile.avoid = {&equal, &nearer};
  EXPECT_EQ(withProfile.distance(&candidate), kRejectedDistance);

  Profile p = uniformProfile(1.0), atZero = uniformProfile(0.0), atTwo = uniformProfile(2.0),
          closer = uniformProfile(1.9);
  TestProvider provider(&p);
  MultiProfileDistance profiles;
  profiles.seeds = {&atTwo, &atZero};
  EXPECT_EQ(profiles.distance(&provider), 35.0);
  profiles.avoid = {&atTwo};  // as near as the nearest seed
  EXPECT_EQ(profiles.distance(&provider), 35.0);
  profiles.avoid = {&atTwo, &closer};
  EXPECT_EQ(profiles.distance(&provider), -1.0);
}

TEST(SongDistance, SeedsWithoutProfileBorrowTheFirstSeedsNotThePrevious) {
  Profile first = uniformProfile(1.0), second = uniformProfile(3.0);
  TestSong s1(0, &first), s2(5000, &second), s3(1000, nullptr), candidate(900);
  MultiSongDistanceWithProfile d(0, false, nullptr);
  d.seeds = {&s1, &s2, &s3};
  // s3 is nearest, weighted by the first seed's profile: (100 x 1)^2.
  EXPECT_EQ(d.distance(&candidate), 10000.0);
  EXPECT_EQ(d.profile, &first);
}

TEST(SongDistance, FingerprintDistance) {
  TestSong song;
  FPDistance d;
  Fingerprint near, far;
  far.values[0][0] = 32767;
  d.fingerprints = {&far, &near};
  EXPECT_EQ(d.distance(&song), kNoFingerprintDistance);  // song without fingerprint
  song.fingerprint = std::make_unique<Fingerprint>();
  song.fingerprint->values[0][0] = 10;
  EXPECT_DOUBLE_EQ(d.distance(&song), Fingerprint::distance(*song.fingerprint, near));
  d.fingerprints.clear();
  EXPECT_EQ(d.distance(&song), kNoFingerprintDistance);
}

TEST(ProfileDistance, BasicAndMulti) {
  const auto logPath = std::filesystem::temp_directory_path() /
                       ("kestrune-distance-" + std::to_string(getpid()) + ".txt");
  setLogFilePath(logPath.wstring());
  Profile seed = uniformProfile(1.0), other = uniformProfile(2.0), avoided = uniformProfile(2.5);
  TestProvider withProfile(&other), without(nullptr);
  BasicProfileDistance basic(&seed);
  EXPECT_DOUBLE_EQ(basic.distance(&withProfile), 35.0);
  EXPECT_EQ(basic.distance(&without), kMissingProfileDistance);
  setLogFilePath(nullptr);
  std::ifstream log(logPath);
  std::stringstream text;
  text << log.rdbuf();
  std::filesystem::remove(logPath);
  EXPECT_NE(text.str().find("Missing profile in BasicProfileDistance."), std::string::npos);

  MultiProfileDistance multi;
  EXPECT_EQ(multi.distance(&withProfile), -1.0);  // no seeds
  multi.seeds = {&seed, &avoided};
  EXPECT_DOUBLE_EQ(multi.distance(&withProfile), 35 * 0.25);
  EXPECT_EQ(multi.distance(&without), -1.0);
  Profile closer = uniformProfile(2.1);
  multi.seeds = {&seed};
  multi.avoid = {&closer};
  EXPECT_EQ(multi.distance(&withProfile), -1.0);
}

TEST(ModifierDistance, OwnsAndReplacesInnerDistances) {
  struct Counted : SongDistance {
    explicit Counted(int* deaths) : deaths(deaths) {}
    ~Counted() override { ++*deaths; }
    double distance(Song*) override { return 1.0; }
    const char* getName() const override { return "Counted"; }
    int* deaths;
  };
  struct Tweak : ModifierDistance {
    using ModifierDistance::ModifierDistance;
    double distance(Song* song) override { return 2.0 * innerSongDistance->distance(song); }
    double distance(ProfileProvider*) override { return 0.0; }
    const char* getName() const override { return "Tweak"; }
  };
  int deaths = 0;
  {
    Tweak tweak(std::unique_ptr<SongDistance>(std::make_unique<Counted>(&deaths)));
    EXPECT_FALSE(tweak.innerProfileDistance);
    TestSong song;
    EXPECT_EQ(tweak.distance(&song), 2.0);
    tweak.setSongDistance(std::make_unique<Counted>(&deaths));
    EXPECT_EQ(deaths, 1);
  }
  EXPECT_EQ(deaths, 2);
}

}  // namespace
}  // namespace Corvanta
