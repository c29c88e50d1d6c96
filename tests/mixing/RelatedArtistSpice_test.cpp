// The related-artist and association rankings and the distance tweaks.
#include "mixing/recipes/RelatedArtistSpice.h"

#include <gtest/gtest.h>

#include "library/Artist.h"
#include "mixing/AcousticSpiceFixtures.h"
#include "mixing/recipes/AssociationSpice.h"
#include "mixing/recipes/FixedSpice.h"
#include "mixing/recipes/RelatedArtistServices.h"
#include "mixing/recipes/RelatedArtistTweaks.h"

namespace Corvanta {
namespace {

using rulefixtures::RuleTest;

// Checks the distances and load errors of the related-artist and association rules, some loaded
// from XML and some built by hand. Related artists come from a gatherer function installed through
// setRelatedArtistGatherer, which lives outside the fixture, so TearDown puts it back to null and
// no test inherits another's relations. The tweak classes are also tried directly over a fixed
// inner distance, where each result is a simple quotient.
class RelatedArtistSpiceTest : public RuleTest {
 protected:
  void TearDown() override { setRelatedArtistGatherer(nullptr); }
};

// Every artist of the library but the seed's own is related.
void relateEveryOther(Engine* library, Artist* artist, int, std::vector<Artist*>& out) {
  for (const auto& other : library->artists) {
    if (other.get() != artist) out.push_back(other.get());
  }
}

TEST_F(RelatedArtistSpiceTest, RelatedElementNeverHasACore) {
  // A rule that cannot initialize does not fail the load: the recipe still comes back, only
  // without that rule. The messages run from the cause to the dropped element.
  ASSERT_NE(load(R"(<related weight="2"><acoustic/></related>)"), nullptr);
  EXPECT_EQ(errors(), (std::vector<std::wstring>{L"[R] Related spice contains no core distance.",
                                                 L"[R] Spice was unable to initialize: related"}));
  EXPECT_TRUE(recipe->rules.empty());
}

TEST_F(RelatedArtistSpiceTest, RelatedArtistsHaveTheirDistanceDivided) {
  setRelatedArtistGatherer(relateEveryOther);
  Song* seed = song(L"seed", 100);
  Song* other = song(L"other", 100);
  RelatedArtistDistance related;
  // The core is set by hand because the XML element never ends up with one.
  related.core = std::make_unique<FixedSpice>();
  auto distance = related.makeSongDistance(nullptr, &library, seed, nullptr);
  EXPECT_STREQ(distance->getName(), "ArtistDistanceTweaks");
  EXPECT_DOUBLE_EQ(distance->distance(other), 1000.0 / 1.2);
  // The gatherer leaves out the seed's own artist, so the seed keeps the full 1000 while the other
  // song gets 1000 / 1.2, about 833.3.
  EXPECT_DOUBLE_EQ(distance->distance(seed), 1000.0);
  // Without the service's network nothing is related.
  setRelatedArtistGatherer(nullptr);
  distance = related.makeSongDistance(nullptr, &library, seed, nullptr);
  EXPECT_DOUBLE_EQ(distance->distance(other), 1000.0);
}

TEST_F(RelatedArtistSpiceTest, TweaksDivideByTheStoredFactor) {
  Song* a = song(L"a", 0);
  Song* b = song(L"b", 0);
  Song* c = song(L"c", 0);
  // The stored 0 for b's artist counts as an entry, not as a missing one: falling back to the
  // default 2 would give 6 instead of 12.
  ArtistDistanceTweaks artists(std::make_unique<FixedDistance>(12.0),
                               {{a->artist, 3.0}, {b->artist, 0.0}}, 2.0);
  EXPECT_DOUBLE_EQ(artists.distance(a), 4.0);
  EXPECT_DOUBLE_EQ(artists.distance(b), 12.0);  // a factor of 0 leaves it
  EXPECT_DOUBLE_EQ(artists.distance(c), 6.0);   // the default factor
  AlbumDistanceTweaks albums(std::make_unique<FixedDistance>(12.0), {{a->album, 4.0}});
  EXPECT_DOUBLE_EQ(albums.distance(a), 3.0);
  EXPECT_DOUBLE_EQ(albums.distance(b), 12.0);
  SongDistanceTweaks songs(std::make_unique<FixedDistance>(12.0), {{c, 6.0}});
  EXPECT_DOUBLE_EQ(songs.distance(c), 2.0);
  EXPECT_STREQ(songs.getName(), "SongDistanceTweaks");
}

TEST_F(RelatedArtistSpiceTest, AssociationRanksByItsFirstCore) {
  Song* seed = song(L"seed", 100);
  Song* near = song(L"near", 110);
  // The second ranking is reported and ignored; the acoustic one stays the core, which the
  // comparison with songDistance confirms.
  ASSERT_NE(load(R"(<associations><acoustic style="0"/><fingerprint/></associations>)"), nullptr);
  EXPECT_EQ(errors(),
            std::vector<std::wstring>{L"[R] Association rule may not contain multiple rankings."});
  auto distance = distanceFor({seed});
  EXPECT_STREQ(distance->getName(), "MultiSongDistance");
  EXPECT_DOUBLE_EQ(distance->distance(near), songDistance(seed, near));
  EXPECT_TRUE(rule<AssociationSpice>()->supportsAggregate());

  // A failure inside climbs outwards: related has no core and is dropped, which leaves the
  // association without a core, so it is dropped too.
  ASSERT_NE(load(R"(<associations><related/></associations>)"), nullptr);
  EXPECT_EQ(errors(),
            (std::vector<std::wstring>{L"[R] Related spice contains no core distance.",
                                       L"[R] Spice was unable to initialize: related",
                                       L"[R] Invalid ranking inside association (1).",
                                       L"[R] Association spice contains no core distance.",
                                       L"[R] Spice was unable to initialize: associations"}));
}

}  // namespace
}  // namespace Corvanta
