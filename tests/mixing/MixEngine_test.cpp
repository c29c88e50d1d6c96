// The mix engine: scoring and offering candidates, the legacy and entry-point
// mixes, regeneration of stored lists and the profile mix.
#include "mixing/MixEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

#include "base/Random.h"
#include "library/Album.h"
#include "library/GenreFilter.h"
#include "library/Profile.h"
#include "library/SongDistance.h"
#include "mixing/ListGenerator.h"
#include "mixing/MixEntryPoints.h"
#include "mixing/MixFixtures.h"
#include "mixing/PlaylistOrder.h"
#include "mixing/ProfileMixEngine.h"
#include "mixing/Rejectors.h"
#include "mixing/VirtualData.h"

namespace Corvanta {
namespace {

using mixfixtures::analysedSong;
using mixfixtures::valueLadder;

// A distance from a table; songs not in it are far.
class TableDistance : public SongDistance {
 public:
  double distance(Song* song) override {
    auto it = table.find(song);
    // Larger than the 1.6e10 that the first test expects never to be offered, so a song missing
    // from the table is left out of the mix, not ranked last.
    return it == table.end() ? 2e10 : it->second;
  }
  const char* getName() const override { return "TableDistance"; }
  std::map<Song*, double> table;
};

// Drops the listed songs for good.
class DropRejector : public SongRejector {
 public:
  explicit DropRejector(std::vector<Song*> songs) : songs(std::move(songs)) {}
  bool reject(PlaylistLimit&, Song* song, bool& holdBack) override {
    if (std::find(songs.begin(), songs.end(), song) == songs.end()) return false;
    // Written only on refusal. Clearing it marks the refusal as final, so the song is not kept
    // aside for a later offer.
    holdBack = false;
    return true;
  }
  std::wstring getName() const override { return L"DropRejector"; }
  void onHook() override {}
  std::vector<Song*> songs;
};

class MixEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    doubles::installFakeFilterServices();
    // A fixed seed makes the random choices the same on every run.
    seedRandom(11);
  }
  Engine library;
};

// Songs 16 to 28, at distances 14 down to 2, are refused. The first accepted song is therefore
// songs[15] at 15, and the tenth is songs[6] at 24. Reaching it takes more than 20 offers, so the
// engine has to go on to a further window without losing the order.
TEST_F(MixEngineTest, OffersNearestFirstAcrossWindowsAndDropsFarSongs) {
  std::vector<Song*> songs = valueLadder(library, 30);
  TableDistance distance;
  // Keys in reverse of library order, so that sorting matters.
  for (int i = 0; i < 30; ++i) distance.table[songs[i]] = 30.0 - i;
  distance.table[songs[29]] = 1.6e10;  // never offered

  MixEngine mixer;
  mixer.addEngine(&library);
  PlaylistLimit limit(10, PlaylistLimit::kSongs);
  // The 12 nearest are refused: offers run past the first window of 20.
  std::vector<Song*> refused(songs.begin() + 16, songs.begin() + 29);
  limit.addRejector(std::make_unique<DropRejector>(refused));
  mixer.fillByDistance(nullptr, &distance, limit);

  ASSERT_EQ(limit.accepted.size(), 10u);
  for (size_t i = 0; i < 10; ++i) EXPECT_EQ(limit.accepted[i].song, songs[15 - i]);
  for (size_t i = 1; i < 10; ++i) EXPECT_LT(limit.accepted[i - 1].key, limit.accepted[i].key);
}

TEST_F(MixEngineTest, FilterUnanalysedAndCancellation) {
  std::vector<Song*> songs = valueLadder(library, 5);
  songs[1]->flags &= ~Song::kAnalysed;
  TableDistance distance;
  for (int i = 0; i < 5; ++i) distance.table[songs[i]] = i;

  // The values are 0, 10, 20, 30 and 40, so this filter passes songs 0, 2 and 4. The list then
  // ends below the limit of ten and is not padded with refused songs.
  class OnlyEven : public GenreFilter {
   public:
    bool acceptSong(Song* song) override { return song->analysis[0] % 20 == 0; }
  } even;
  MixEngine mixer;
  mixer.addEngine(&library);
  PlaylistLimit limit(10, PlaylistLimit::kSongs);
  mixer.fillByDistance(&even, &distance, limit);
  EXPECT_EQ(limit.acceptedSongs(), (std::vector<Song*>{songs[0], songs[2], songs[4]}));

  doubles::RecordingListener listener;
  listener.cancelled = true;
  // The listener is handed over when the library is built, hence a second library here. The
  // listener is declared first so that it outlives the library pointing to it.
  Engine listened(&listener);
  valueLadder(listened, 3);
  MixEngine cancelled;
  cancelled.addEngine(&listened);
  PlaylistLimit empty(10, PlaylistLimit::kSongs);
  // The distance is measured from a song of this library, so there is a perfect match on offer,
  // and the empty result comes from the cancellation.
  BasicSongDistance plain(listened.songs[0].get());
  cancelled.fillByDistance(nullptr, &plain, empty);
  EXPECT_TRUE(empty.accepted.empty());
}

TEST_F(MixEngineTest, SingleSeedComesFirstAndOrderModes) {
  std::vector<Song*> songs = valueLadder(library, 8);
  std::vector<MusicData*> seeds{songs[3]};
  std::vector<Song*> kept;
  mixSongs(&library, seeds, kept, nullptr, 0, 0, 5, PlaylistLimit::kSongs, true, nullptr, nullptr,
           0, 0, false, 4);
  ASSERT_EQ(kept.size(), 5u);
  EXPECT_EQ(kept[0], songs[3]);  // distance 0, acceptance order kept

  // The random sequence moves on from run to run, so five runs make it unlikely that the seed
  // comes first by chance.
  for (int i = 0; i < 5; ++i) {
    std::vector<Song*> chained;
    std::vector<MusicData*> again{songs[3]};
    mixSongs(&library, again, chained, nullptr, 0, 0, 5, PlaylistLimit::kSongs, true, nullptr,
             nullptr, 0, 0, false, kOrderNearestChain);
    ASSERT_EQ(chained.size(), 5u);
    EXPECT_EQ(chained[0], songs[3]);  // mode 2 became mode 6: the seed stays first
  }
}

TEST_F(MixEngineTest, SixSeedsUseFourAndReorderTheList) {
  std::vector<Song*> songs;
  for (int i = 0; i < 6; ++i)
    songs.push_back(analysedSong(library, L"s" + std::to_wstring(i), i * 5000));
  // A copy, because mix rearranges the seed vector it is given; songs keeps the original order for
  // the comparison below.
  std::vector<MusicData*> seeds(songs.begin(), songs.end());
  MixEngine mixer(40, PlaylistLimit::kSongs);
  mixer.addEngine(&library);
  mixer.mix(seeds, nullptr, 0, 0, 40, PlaylistLimit::kSongs, true, 0, 0, false);

  // Both lists are sorted by pointer to compare them as sets: the seeds may change places, but
  // none may be lost or doubled.
  std::vector<MusicData*> sorted = seeds;
  std::sort(sorted.begin(), sorted.end());
  std::vector<MusicData*> original(songs.begin(), songs.end());
  std::sort(original.begin(), original.end());
  EXPECT_EQ(sorted, original);
  std::vector<Song*> accepted = mixer.limit.acceptedSongs();
  // After the call the first four entries of seeds are the ones used, and each of them has to be
  // in the accepted list.
  for (int i = 0; i < 4; ++i)
    EXPECT_NE(std::find(accepted.begin(), accepted.end(), static_cast<Song*>(seeds[i])),
              accepted.end());
}

TEST_F(MixEngineTest, CatalogueSeedRanksByItsValues) {
  std::vector<Song*> songs = valueLadder(library, 6, 100);
  // This seed is not a song of the library, so only its values count. At 410 it is 10 away from
  // songs[4] (400), 90 from songs[5] (500) and 110 from songs[3] (300), which fixes the two
  // results and their order.
  VirtualData seed(0);
  seed.analysis.fill(410);
  std::vector<MusicData*> seeds{&seed};
  std::vector<Song*> result;
  mixSongs(&library, seeds, result, nullptr, 50, 0, 2, PlaylistLimit::kSongs, false, nullptr,
           nullptr, 0, 0, false, 4);
  EXPECT_EQ(result, (std::vector<Song*>{songs[4], songs[5]}));
}

TEST_F(MixEngineTest, CallbackGetsAMixedList) {
  std::vector<Song*> songs = valueLadder(library, 4);
  std::vector<MusicData*> seeds{songs[0]};
  std::vector<Song*> result;
  std::unique_ptr<BySongs> reported;
  // The callback takes ownership of the list. The lambda captures nothing, so the place to store
  // the list travels through the context pointer, which must stay valid until the callback has
  // run.
  auto callback = [](std::unique_ptr<BySongs> list, void* context) {
    *static_cast<std::unique_ptr<BySongs>*>(context) = std::move(list);
  };
  mixSongs(&library, seeds, result, nullptr, 7, 0, 3, PlaylistLimit::kSongs, false, callback,
           &reported, 0, 0, false, 4);
  ASSERT_NE(reported, nullptr);
  EXPECT_EQ(reported->songs, result);
  EXPECT_EQ(reported->seeds, seeds);
  // The 7 passed to mixSongs comes back as the style of the reported list.
  EXPECT_EQ(reported->style, 7);
  EXPECT_TRUE(reported->referenceName.empty());
}

TEST_F(MixEngineTest, PoolOfThreeSeedsItself) {
  std::vector<Song*> songs = valueLadder(library, 10);
  std::vector<Song*> pool{songs[0], songs[5], songs[9]};
  std::vector<Song*> result;
  mixFromPool(&library, pool, result, nullptr, 0, 0, 10, PlaylistLimit::kSongs, 0, 0, false, 4);
  // A pool of three keeps all its songs, even though they also serve as seeds.
  EXPECT_EQ(pool.size(), 3u);
  EXPECT_FALSE(result.empty());

  std::vector<Song*> big(songs.begin(), songs.end());
  std::vector<Song*> result2;
  mixFromPool(&library, big, result2, nullptr, 0, 0, 5, PlaylistLimit::kSongs, 0, 0, false, 4);
  // The larger pool is changed in place: ten songs minus four seeds leave six. A caller that still
  // needs the full pool must pass a copy.
  EXPECT_EQ(big.size(), 6u);  // four seeds were taken out
}

TEST_F(MixEngineTest, RegenerationKeepsCurrentSongsFirst) {
  std::vector<Song*> songs = valueLadder(library, 12);
  BySongs list;
  list.seeds = {songs[0], songs[11]};
  // Deliberately not in value order, so a regeneration that sorted the old songs again would be
  // noticed. The limit of 6 leaves room for three new ones behind them.
  list.songs = {songs[10], songs[1], songs[9]};
  regenerateBySongs(&library, list, nullptr, 0, 6, PlaylistLimit::kSongs, 0, 0, false);
  // Guards the begin() + 3 below, which would run past the end of a shorter list.
  ASSERT_GE(list.songs.size(), 3u);
  EXPECT_EQ(list.songs.size(), 6u);
  EXPECT_EQ(std::vector<Song*>(list.songs.begin(), list.songs.begin() + 3),
            (std::vector<Song*>{songs[10], songs[1], songs[9]}));
}

TEST_F(MixEngineTest, ProfileMixNearestFirstAndMerged) {
  std::vector<Album*> albums;
  for (int i = 0; i < 5; ++i) {
    Album* album = library.getAlbum(L"P" + std::to_wstring(i), nullptr, 0);
    album->profile = std::make_unique<Profile>();
    // Album i has i in all its profile values, so albums 0 and 2 are equally far from album 1.
    album->profile->values.fill(i);
    albums.push_back(album);
  }
  // Has no profile to compare, so the walk must pass over it without taking it.
  library.getAlbum(L"No profile", nullptr, 0);
  ProfileMixEngine mixer;
  mixer.addEngine(&library);
  mixer.addKind(ProfileMixEngine::kAlbums);
  mixer.mix({albums[1]}, 0, 3, false);
  EXPECT_EQ(mixer.collector.accepted.size(), 3u);
  EXPECT_EQ(mixer.collector.accepted[0], albums[1]);
  // The two neighbours tie, so their order is not fixed; sorting both sides by pointer keeps the
  // check independent of it.
  std::vector<ProfileProvider*> nextTwo(mixer.collector.accepted.begin() + 1,
                                        mixer.collector.accepted.end());
  std::sort(nextTwo.begin(), nextTwo.end());
  std::vector<ProfileProvider*> expected{albums[0], albums[2]};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(nextTwo, expected);

  ProfileMixEngine merged;
  merged.addEngine(&library);
  merged.addKind(ProfileMixEngine::kAlbums);
  merged.addKind(99);  // an unknown kind does not stall the walk
  // Two seeds from opposite ends of the range. Only the size is checked, which shows that the walk
  // still fills the list after meeting kind 99.
  merged.mix({albums[0], albums[4]}, 0, 2, false);
  EXPECT_EQ(merged.collector.accepted.size(), 2u);
}

}  // namespace
}  // namespace Corvanta
