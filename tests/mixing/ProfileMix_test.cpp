// Profile mixes: the collector never takes a provider twice, whether the
// seed passes or several libraries offer it again.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/Random.h"
#include "library/Album.h"
#include "library/Engine.h"
#include "library/Profile.h"
#include "mixing/ProfileMixEngine.h"
#include "mixing/Rejector.h"
#include "support/LibraryDoubles.h"

namespace Corvanta {
namespace {

// Refuses (and postpones) the listed providers.
class ListedProfileRejector : public ProfileRejector {
 public:
  bool reject(ProfileCollector&, ProfileProvider* item, bool&) override {
    return std::find(refused.begin(), refused.end(), item) != refused.end();
  }
  std::wstring getName() const override { return L"ListedProfileRejector"; }
  void onHook() override {}
  // Public so that a test can change the refusals between two offers to the same collector.
  std::vector<ProfileProvider*> refused;
};

class ProfileMixTest : public ::testing::Test {
 protected:
  void SetUp() override { doubles::installFakeFilterServices(); }
  // Albums "<prefix>0", "<prefix>1", ... whose profiles sit at 0, 1, 2, ...
  static std::vector<Album*> albumLine(Engine& library, const std::wstring& prefix, int count,
                                       int first = 0) {
    std::vector<Album*> albums;
    for (int i = 0; i < count; ++i) {
      Album* album = library.getAlbum(prefix + std::to_wstring(i), nullptr, 0);
      album->profile = std::make_unique<Profile>();
      // A profile holds one number throughout, so distance between albums follows their place on
      // the line. With first = 2 and five albums the line runs from 2 to 6 and overlaps one that
      // runs from 0 to 4.
      album->profile->values.fill(first + i);
      albums.push_back(album);
    }
    return albums;
  }
  static bool hasRepeats(const std::vector<ProfileProvider*>& list) {
    // A set drops repeats, so {a, b, a} shrinks from 3 to 2 and the sizes differ.
    return std::set<ProfileProvider*>(list.begin(), list.end()).size() != list.size();
  }
};

TEST_F(ProfileMixTest, SeveralSeedsNeverRepeatAnItem) {
  Engine library;
  std::vector<Album*> albums = albumLine(library, L"MAlbum", 8);
  // Neighbouring seeds: their passes share most of their nearest albums.
  for (unsigned seed = 1; seed <= 20; ++seed) {
    seedRandom(seed);
    // A new mixer for each seed starts with an empty collector, so nothing accepted earlier can
    // hide or cause a repeat.
    ProfileMixEngine mixer;
    mixer.addEngine(&library);
    mixer.addKind(ProfileMixEngine::kAlbums);
    mixer.mix({albums[2], albums[3], albums[4]}, 0, 4, true);
    const std::vector<ProfileProvider*>& accepted = mixer.collector.accepted;
    // The size matters as much as the repeats: an album that is skipped because it was already
    // taken must be replaced by another one.
    EXPECT_EQ(accepted.size(), 4u) << "seed " << seed;
    EXPECT_FALSE(hasRepeats(accepted)) << "seed " << seed;
  }
}

TEST_F(ProfileMixTest, TwoLibrariesNeverRepeatAnItem) {
  Engine first, second;
  std::vector<Album*> near = albumLine(first, L"A", 5);
  std::vector<Album*> far = albumLine(second, L"B", 5, 2);
  for (unsigned seed = 1; seed <= 20; ++seed) {
    seedRandom(seed);
    ProfileMixEngine mixer;
    mixer.addEngine(&first);
    mixer.addEngine(&second);
    mixer.addKind(ProfileMixEngine::kAlbums);
    // Each library has only five albums, so a list of six without repeats has to draw on both.
    mixer.mix({near[1], far[1]}, 0, 6, false);
    const std::vector<ProfileProvider*>& accepted = mixer.collector.accepted;
    EXPECT_EQ(accepted.size(), 6u) << "seed " << seed;
    EXPECT_FALSE(hasRepeats(accepted)) << "seed " << seed;
  }
  // The same library added twice offers each album twice.
  ProfileMixEngine twice;
  twice.addEngine(&first);
  twice.addEngine(&first);
  twice.addKind(ProfileMixEngine::kAlbums);
  twice.mix({near[0]}, 0, 4, false);
  // Taking both offers of each album would fill the four places with near[0] and near[1] twice
  // over.
  EXPECT_EQ(twice.collector.accepted,
            (std::vector<ProfileProvider*>{near[0], near[1], near[2], near[3]}));
}

TEST_F(ProfileMixTest, CollectorTakesAProviderOnce) {
  Engine library;
  std::vector<Album*> albums = albumLine(library, L"C", 3);
  ProfileCollector collector(3);
  auto owned = std::make_unique<ListedProfileRejector>();
  // The collector takes ownership on the next line, so this plain pointer is the way to change the
  // refusals later. It is valid only while the collector holds the rejector.
  ListedProfileRejector* rejector = owned.get();
  collector.addRejector(std::move(owned));

  // Offered again once accepted: not taken, and not a failure.
  EXPECT_TRUE(collector.tryAdd(albums[0]));
  EXPECT_TRUE(collector.tryAdd(albums[0]));
  EXPECT_EQ(collector.accepted, std::vector<ProfileProvider*>{albums[0]});
  // Three places less one accepted album: the second offer used up no place.
  EXPECT_EQ(collector.remaining, 2);
  EXPECT_EQ(collector.failures, 0);

  // Held back, then accepted when it comes again: the held copy stays out.
  rejector->refused = {albums[1]};
  // Refused, so the album goes to the held-back list instead of the accepted one. The next offer,
  // with the refusals cleared, is accepted and has to remove that held copy, or the album could
  // come in a second time.
  collector.tryAdd(albums[1]);
  rejector->refused.clear();
  collector.tryAdd(albums[1]);
  rejector->refused = {albums[2]};
  collector.tryAdd(albums[2]);
  EXPECT_EQ(collector.accepted, (std::vector<ProfileProvider*>{albums[0], albums[1]}));
  // Only albums[2], still refused when it was offered, remains held back.
  EXPECT_EQ(collector.heldBack, std::vector<ProfileProvider*>{albums[2]});
}

}  // namespace
}  // namespace Corvanta
