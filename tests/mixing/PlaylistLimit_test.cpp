// The playlist limit, the candidate collector and the rejectors.
#include "mixing/PlaylistLimit.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "base/Random.h"
#include "library/Album.h"
#include "library/Artist.h"
#include "library/Engine.h"
#include "library/Song.h"
#include "mixing/ProfileCollector.h"
#include "mixing/Rejectors.h"
#include "support/LibraryDoubles.h"

namespace Corvanta {
namespace {

// Refuses the listed songs, postponing or dropping them.
class ListRejector : public SongRejector {
 public:
  ListRejector(std::vector<Song*> songs, bool postpone)
      : songs(std::move(songs)), postpone(postpone) {}
  // holdBack is changed only to false, for a refusal that drops the song. A postponing refusal
  // leaves it as it came, so the caller sets it to true beforehand.
  bool reject(PlaylistLimit&, Song* song, bool& holdBack) override {
    for (Song* s : songs)
      if (s == song) {
        if (!postpone) holdBack = false;
        return true;
      }
    return false;
  }
  std::wstring getName() const override { return L"ListRejector"; }
  void onHook() override {}
  // Public so that a test can change the refused songs after the limit has taken ownership of the
  // rejector.
  std::vector<Song*> songs;
  bool postpone;
};

class ProviderRejector : public ProfileRejector {
 public:
  // Follows the same holdBack rule as ListRejector, for the items of a ProfileCollector.
  bool reject(ProfileCollector&, ProfileProvider* item, bool& holdBack) override {
    for (ProfileProvider* p : refused)
      if (p == item) {
        if (!postpone) holdBack = false;
        return true;
      }
    return false;
  }
  std::wstring getName() const override { return L"ProviderRejector"; }
  void onHook() override {}
  std::vector<ProfileProvider*> refused;
  bool postpone = true;
};

class LimitTest : public ::testing::Test {
 protected:
  void SetUp() override { doubles::installFakeFilterServices(); }
  Song* song(int seconds = 200, const std::wstring& artist = L"Artist") {
    // The counter gives every song its own file name, so two calls with equal arguments still make
    // different songs.
    return doubles::placeSong(
        library, {.file = L"s" + std::to_wstring(count++), .artist = artist, .seconds = seconds});
  }
  Engine library;
  int count = 0;
};

TEST_F(LimitTest, SongsMinutesAndMegabytes) {
  PlaylistLimit three(3, PlaylistLimit::kSongs);
  EXPECT_TRUE(three.tryAdd({0, song()}));
  EXPECT_TRUE(three.tryAdd({0, song()}));
  // The result says whether the fill can go on, not whether the song went in: this third song is
  // accepted and returns false because the limit is now full.
  EXPECT_FALSE(three.tryAdd({0, song()}));
  EXPECT_EQ(three.remaining, 0);
  // One more place raises remaining from 0 to 1; the next song takes it, which makes four
  // accepted.
  three.extend(1);
  EXPECT_FALSE(three.tryAdd({0, song()}));
  EXPECT_EQ(three.accepted.size(), 4u);

  PlaylistLimit tenMinutes(10, PlaylistLimit::kMinutes);
  EXPECT_EQ(tenMinutes.total, 600);
  Song* tooLong = song(700);
  // 700 seconds do not fit into 600. Such a song counts as a failure and the fill goes on, until
  // the tenth failure ends it.
  for (int i = 1; i <= 9; ++i) EXPECT_TRUE(tenMinutes.tryAdd({0, tooLong}));
  EXPECT_FALSE(tenMinutes.tryAdd({0, tooLong}));    // the tenth failure
  EXPECT_FALSE(tenMinutes.tryAdd({0, song(600)}));  // fits, nothing remains
  EXPECT_EQ(tenMinutes.accepted.size(), 1u);

  struct Estimate {
    int amount, unit;
    int64_t total;
    int capacity, candidates, withRejector;
  };
  // 5 megabytes are 5 * 1048576 bytes and 60 minutes are 3600 seconds. Their capacity is twice the
  // amount (10 and 120) and the candidates a fifth of that (2 and 24); a song count is used as it
  // is. One rejector doubles the candidates.
  const Estimate cases[] = {
      {5, PlaylistLimit::kMegabytes, 5242880, 10, 2, 4},
      {60, PlaylistLimit::kMinutes, 3600, 120, 24, 48},
      {25, PlaylistLimit::kSongs, 25, 25, 25, 50},
  };
  for (const Estimate& c : cases) {
    PlaylistLimit limit(c.amount, c.unit);
    EXPECT_EQ(limit.total, c.total);
    EXPECT_EQ(limit.estimateCapacity(), c.capacity);
    EXPECT_EQ(limit.estimateCandidates(), c.candidates);
    DuplicateSongRejector::addTo(limit);
    EXPECT_EQ(limit.estimateCandidates(), c.withRejector);
  }
}

// A damaged record's negative duration or size is skipped without ending
// the fill or counting as a song that did not fit; an unknown unit ends it.
TEST_F(LimitTest, NegativeSizesAreSkipped) {
  PlaylistLimit tenMinutes(10, PlaylistLimit::kMinutes);
  Song* negative = song(-30);
  // True without an accepted song: the fill goes on, and both remaining and failures stay
  // untouched.
  EXPECT_TRUE(tenMinutes.tryAdd({0, negative}));
  EXPECT_TRUE(tenMinutes.accepted.empty());
  EXPECT_EQ(tenMinutes.remaining, 600);
  EXPECT_EQ(tenMinutes.failures, 0);
  EXPECT_TRUE(tenMinutes.tryAdd({0, song(300)}));
  EXPECT_EQ(tenMinutes.accepted.size(), 1u);

  PlaylistLimit oneMegabyte(1, PlaylistLimit::kMegabytes);
  Song* huge = song();
  // Negative bytes matter for a megabyte limit, whatever the song's duration is.
  huge->bytes = -5;
  EXPECT_TRUE(oneMegabyte.tryAdd({0, huge}));
  EXPECT_TRUE(oneMegabyte.accepted.empty());
  Song* small = song();
  small->bytes = 1000;
  EXPECT_TRUE(oneMegabyte.tryAdd({0, small}));
  EXPECT_EQ(oneMegabyte.accepted.size(), 1u);

  // A song count has no sizes: a negative duration does not matter there.
  PlaylistLimit two(2, PlaylistLimit::kSongs);
  EXPECT_TRUE(two.tryAdd({0, negative}));
  EXPECT_EQ(two.accepted.size(), 1u);

  PlaylistLimit unknown(3, PlaylistLimit::kSongs);
  // Set after construction, so that the constructor works with a known unit and just tryAdd()
  // meets the unknown one.
  unknown.unit = 7;
  EXPECT_FALSE(unknown.tryAdd({0, song()}));
}

TEST_F(LimitTest, HeldBackSongsComeInWhenTheyPass) {
  Song* held = song();
  Song* later = song();
  PlaylistLimit limit(5, PlaylistLimit::kSongs);
  auto rejector = std::make_unique<ListRejector>(std::vector<Song*>{held}, true);
  // Kept because the unique_ptr moves into the limit; it stays valid as long as the limit owns the
  // rejector.
  ListRejector* list = rejector.get();
  limit.addRejector(std::move(rejector));

  EXPECT_TRUE(limit.tryAdd({1.0, held}));
  EXPECT_TRUE(limit.accepted.empty());
  ASSERT_EQ(limit.heldBack.size(), 1u);

  // Now the held song passes and the later one is postponed in its place.
  list->songs = {later};
  // Held songs are tried again when another song is offered. This call postpones later and lets
  // held in, although held was offered one call earlier.
  EXPECT_TRUE(limit.tryAdd({2.0, later}));
  ASSERT_EQ(limit.accepted.size(), 1u);
  EXPECT_EQ(limit.accepted[0].song, held);
  ASSERT_EQ(limit.heldBack.size(), 1u);
  EXPECT_EQ(limit.heldBack[0].song, later);

  // A dropping refusal is not held back; a full held-back list drops more.
  PlaylistLimit dropping(5, PlaylistLimit::kSongs);
  dropping.addRejector(std::make_unique<ListRejector>(std::vector<Song*>{held}, false));
  dropping.tryAdd({0, held});
  EXPECT_TRUE(dropping.heldBack.empty());

  PlaylistLimit full(5, PlaylistLimit::kSongs);
  full.addRejector(std::make_unique<ListRejector>(std::vector<Song*>{held}, true));
  // The same song is held again on every offer, so 101 offers reach the cap of 100 and the last is
  // dropped.
  for (int i = 0; i < 101; ++i) full.tryAdd({0, held});
  EXPECT_EQ(full.heldBack.size(), 100u);
}

TEST_F(LimitTest, ContainsAndAddIgnoreRejectors) {
  Song* a = song();
  PlaylistLimit limit(1, PlaylistLimit::kSongs);
  limit.addRejector(std::make_unique<ListRejector>(std::vector<Song*>{a}, false));
  // add() bypasses the rejector that would drop this song, and it leaves remaining at 1.
  // contains() reports the song once it is in exemptSongs.
  EXPECT_TRUE(limit.add(0, a));
  EXPECT_FALSE(limit.add(0, a));  // capacity 1
  EXPECT_EQ(limit.remaining, 1);
  EXPECT_FALSE(limit.contains(a));
  limit.exemptSongs.push_back(a);
  EXPECT_TRUE(limit.contains(a));
}

TEST_F(LimitTest, RandomRejectorSparesExemptSongs) {
  seedRandom(7);
  Song* a = song();
  PlaylistLimit limit(1, PlaylistLimit::kSongs);
  // Zero and negative strengths add no rejector. Above zero, 1 gives the probability 1 / 2 and 3
  // gives 3 / 4.
  addRandomRejector(limit, 0);
  addRandomRejector(limit, -2);
  EXPECT_TRUE(limit.rejectors.empty());
  addRandomRejector(limit, 1);
  addRandomRejector(limit, 3);
  ASSERT_EQ(limit.rejectors.size(), 2u);
  EXPECT_DOUBLE_EQ(static_cast<RandomRejector&>(*limit.rejectors[0]).probability, 0.5);
  EXPECT_DOUBLE_EQ(static_cast<RandomRejector&>(*limit.rejectors[1]).probability, 0.75);

  RandomRejector always(1.0);
  bool holdBack = true;
  EXPECT_TRUE(always.reject(limit, a, holdBack));
  EXPECT_FALSE(holdBack);
  limit.exemptSongs.push_back(a);
  // A probability of 1 would refuse every time, so twenty passes show that exemption wins over
  // chance.
  for (int i = 0; i < 20; ++i) EXPECT_FALSE(always.reject(limit, a, holdBack));
}

TEST_F(LimitTest, DuplicateArtistWindows) {
  Song* x1 = song(200, L"X");
  Song* y = song(200, L"Y");
  Song* z = song(200, L"Z");
  Song* w = song(200, L"W");
  Song* x2 = song(200, L"X");
  DuplicateArtistRejector window(3, PlaylistLimit::kSongs);
  PlaylistLimit limit(10, PlaylistLimit::kSongs);
  bool holdBack = true;
  limit.accepted = {{0, x1}, {0, y}, {0, z}};
  // The window covers the last three accepted songs. x1 is the third from the end and blocks x2;
  // once w is added, x1 is the fourth and no longer counts.
  EXPECT_TRUE(window.reject(limit, x2, holdBack));
  EXPECT_TRUE(holdBack);  // postponed, not dropped
  limit.accepted.push_back({0, w});
  EXPECT_FALSE(window.reject(limit, x2, holdBack));

  // Minutes: the candidate's own length sets how many entries are compared.
  DuplicateArtistRejector minutes(10, PlaylistLimit::kMinutes);
  limit.accepted = {{0, x1}, {0, y}, {0, z}};
  // 10 minutes are 600 seconds. A 300-second candidate compares 600 / 300 = 2 entries, while one
  // of 240 seconds gives 2.5 and compares 3, which reaches x1.
  EXPECT_FALSE(minutes.reject(limit, song(300, L"X"), holdBack));  // compares z, y
  EXPECT_TRUE(minutes.reject(limit, song(240, L"X"), holdBack));   // z, y, x1

  // Different artist objects: the same service id counts, various artists
  // do not.
  Artist* a = library.getArtist(L"A1", 0);
  Artist* b = library.getArtist(L"A2", 0);
  Song* sa = song(200, L"A1");
  Song* sb = song(200, L"A2");
  a->serviceId = b->serviceId = 55;
  EXPECT_TRUE(window.isSame(sa, sb));
  // Unrelated performers share this id, so it must not make two artists the same.
  a->serviceId = b->serviceId = Artist::kVariousArtistsServiceId;
  EXPECT_FALSE(window.isSame(sa, sb));
}

TEST_F(LimitTest, DuplicateAndSpecificSongs) {
  Song* a = song(200, L"X");
  // A different file in another folder, but with the title and artist of a, which is enough for
  // both rejectors to match it.
  Song* sameTitle =
      doubles::placeSong(library, {.folder = L"/other", .file = a->title, .artist = L"X"});
  Song* other = song(200, L"X");
  PlaylistLimit limit(10, PlaylistLimit::kSongs);
  limit.accepted = {{0, a}};
  DuplicateSongRejector duplicates;
  bool holdBack = true;
  EXPECT_TRUE(duplicates.reject(limit, a, holdBack));
  // A duplicate is dropped rather than postponed, unlike a repeated artist.
  EXPECT_FALSE(holdBack);
  EXPECT_TRUE(duplicates.reject(limit, sameTitle, holdBack));
  EXPECT_FALSE(duplicates.reject(limit, other, holdBack));

  SpecificSongRejector specific({a});
  // Just a is listed, yet its other copy is refused as well.
  EXPECT_TRUE(specific.reject(limit, sameTitle, holdBack));
  EXPECT_FALSE(specific.reject(limit, other, holdBack));
}

TEST_F(LimitTest, CollectorCountsHoldsAndPicksSeeds) {
  Album* album = library.getAlbum(L"Al", nullptr, 0);
  Artist* artist = library.getArtist(L"Ar", 0);
  Song* s = song();
  std::vector<ProfileProvider*> providers = {artist, album, s};

  ProfileCollector two(2);
  EXPECT_TRUE(two.tryAdd(artist));
  // As with PlaylistLimit, the album is accepted and false means that the collector is now full.
  EXPECT_FALSE(two.tryAdd(album));

  ProfileCollector none;
  // With no room at all, nine offers count as failures and the tenth ends the fill, with nothing
  // accepted.
  none.reset(0);
  for (int i = 1; i < 10; ++i) EXPECT_TRUE(none.tryAdd(artist));
  EXPECT_FALSE(none.tryAdd(artist));
  EXPECT_TRUE(none.accepted.empty());

  ProfileCollector held(3);
  auto rejector = std::make_unique<ProviderRejector>();
  ProviderRejector* r = rejector.get();
  r->refused = {artist};
  held.addRejector(std::move(rejector));
  held.tryAdd(artist);
  ASSERT_EQ(held.heldBack.size(), 1u);
  r->refused = {album};
  // Offering the album retries the held artist, which now passes, so the two change places.
  held.tryAdd(album);
  EXPECT_EQ(held.accepted, std::vector<ProfileProvider*>{artist});
  EXPECT_EQ(held.heldBack, std::vector<ProfileProvider*>{album});
  for (int i = 0; i < 120; ++i) held.tryAdd(album);
  EXPECT_EQ(held.heldBack.size(), 100u);
  // A dropped candidate is not held; a held album passes in its place.
  r->postpone = false;
  r->refused = {s};
  // The dropped song still triggers the retry. One held album moves in, which takes the held list
  // from 100 to 99.
  held.tryAdd(s);
  EXPECT_EQ(held.heldBack.size(), 99u);
  EXPECT_EQ(held.accepted.back(), album);

  std::vector<Artist*> artists;
  std::vector<Album*> albums;
  std::vector<UserPlaylist*> playlists;
  // Each helper picks its own type out of the mixed providers and passes over the rest, so the
  // playlist result stays empty.
  artistsOfSeeds(providers, artists);
  albumsOfSeeds(providers, albums);
  playlistsOfSeeds(providers, playlists);
  EXPECT_EQ(artists, std::vector<Artist*>{artist});
  EXPECT_EQ(albums, std::vector<Album*>{album});
  EXPECT_TRUE(playlists.empty());
}

TEST_F(LimitTest, DuplicateArtistProfileRejector) {
  Artist* a = library.getArtist(L"Same", 0);
  Artist* b = library.getArtist(L"Other", 0);
  Artist* c = library.getArtist(L"Third", 0);
  Album* album = library.getAlbum(L"Al", nullptr, 0);
  ProfileCollector collector(10);
  // The walk goes back from the end: b is compared first, then the album stops it, so a is never
  // reached although it was accepted.
  collector.accepted = {a, album, b};
  DuplicateArtistProfileRejector rejector;
  bool holdBack = true;
  EXPECT_TRUE(rejector.reject(collector, b, holdBack));
  EXPECT_FALSE(rejector.reject(collector, a, holdBack));  // the album ends the walk
  // A shared service id makes c and b the same artist despite their different names and objects.
  c->serviceId = b->serviceId = 12;
  EXPECT_TRUE(rejector.reject(collector, c, holdBack));
  // A candidate that is not an artist is not refused by this rejector, even when it is already
  // accepted.
  EXPECT_FALSE(rejector.reject(collector, album, holdBack));
}

}  // namespace
}  // namespace Corvanta
