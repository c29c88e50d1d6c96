// The genre rule's filter in a profile mix: artists as seeds, for the
// weighted-list and the core-genre tests.
#include <gtest/gtest.h>

#include "mixing/AcousticSpiceFixtures.h"
#include "mixing/ArtistRuleFixtures.h"
#include "mixing/recipes/GenreSpice.h"

namespace Corvanta {
namespace {

using artistfixtures::setList;
using artistfixtures::songBy;
using artistfixtures::weightedList;

// The rules are built directly instead of loaded from XML, so no rule kinds need registering here.
class GenreProfileFilterTest : public rulefixtures::RuleTest {};

TEST_F(GenreProfileFilterTest, ArtistSeedsFilterByListOrCoreMask) {
  Artist* seed = songBy(library, L"seed", L"Seed")->artist;
  Artist* close = songBy(library, L"close", L"Close")->artist;
  Artist* far = songBy(library, L"far", L"Far")->artist;
  Artist* bare = songBy(library, L"bare", L"Bare")->artist;
  // Seed and close share code 5, while far has only code 12. The masks are laid out the same way:
  // 0x2 & 0x6 is not zero, 0x2 & 0x4 is. Bare gets neither list nor mask.
  setList(seed, Artist::kGenreWeightsField, weightedList({{5, 10}, {9, 2}}));
  setList(close, Artist::kGenreWeightsField, weightedList({{5, 8}}));
  setList(far, Artist::kGenreWeightsField, weightedList({{12, 8}}));
  seed->coreGenres = 0x2;
  close->coreGenres = 0x6;
  far->coreGenres = 0x4;
  const std::vector<ProfileProvider*> seeds{seed};
  // Keeps the filters alive for the whole test; byList is used again after the first call and
  // would dangle if its owner went away.
  std::vector<std::unique_ptr<GenreFilter>> owned;

  GenreSpice narrow;
  GenreFilter* byList =
      narrow.modifyProfileFilter(nullptr, nullptr, &library, kNewMix, seeds, owned);
  ASSERT_NE(byList, nullptr);
  EXPECT_TRUE(byList->acceptArtist(close));
  EXPECT_FALSE(byList->acceptArtist(far));
  // Nothing to compare with: the filter passed in comes back.
  EXPECT_EQ(narrow.modifyProfileFilter(byList, nullptr, &library, kNewMix, {bare}, owned), byList);

  GenreSpice common;
  common.association = GenreSpice::kCommon;
  GenreFilter* byMask =
      common.modifyProfileFilter(nullptr, nullptr, &library, kNewMix, seeds, owned);
  ASSERT_NE(byMask, nullptr);
  EXPECT_TRUE(byMask->acceptArtist(close));
  EXPECT_FALSE(byMask->acceptArtist(far));
  // One filter for each association: the call with the bare artist returned its input and added
  // nothing.
  EXPECT_EQ(owned.size(), 2u);
}

}  // namespace
}  // namespace Corvanta
