// The related-artist walks, cluster playlists, the lookup list and the
// ArtistIDRequest exchange against hand-made replies.

#include "service/RelatedArtists.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "ReplyPeer.h"
#include "base/Locks.h"
#include "base/Log.h"
#include "service/IdentificationRequests.h"
#include "support/LibraryDoubles.h"

using namespace Corvanta;
using Bytes = std::vector<unsigned char>;
using doubles::placeSong;
using servicetest::ReplyPeer;

namespace {

// Songs handed to each playlist by makeClusterPlaylists. The keys are bare pointers into a test's
// library, so a test that fills the map empties it before that library goes.
std::map<UserPlaylist*, std::vector<Song*>> playlistSongs;

// Must run before makeClusterPlaylists. Names end up in the fake playlist's own fields, song lists
// in playlistSongs, and the tests read both back from there.
void installPlaylists() {
  doubles::installFakeFilterServices();
  FilterServices more;
  more.setPlaylistName = [](UserPlaylist* p, const std::wstring& name) {
    doubles::fakeOf(p)->fields.name = name;
  };
  more.setPlaylistSongs = [](UserPlaylist* p, const std::vector<Song*>& songs) {
    playlistSongs[p] = songs;
  };
  registerFilterServices(more);
}

void relate(Artist* artist, std::vector<int32_t> ids) {
  artist->setCustomPointer(Artist::kRelatedIdsField, new std::vector<int32_t>(std::move(ids)));
}

// Gives null when the artist has no related list, which tests use to tell a missing list from an
// empty one.
const std::vector<int32_t>* related(const Artist* artist) {
  return artist->getCustomPointer<std::vector<int32_t>>(Artist::kRelatedIdsField);
}

// Builds a small graph of artists linked by service id, holding every kind of link the walks must
// handle: a cycle, a shared id, an id nobody has, and a path that leads through a service artist.
class RelatedArtistsTest : public ::testing::Test {
 protected:
  // Library: Ann 10 -> {20, 30, 99}; Bob 20 -> {10}; Cat 30; Dan 40 (alone);
  // Eve 10 (Ann's namesake); Va 3799 -> {10}. Service artist Sam 50 -> {40},
  // reached from Cat 30 -> {50}.
  RelatedArtistsTest() : library(&listener) {
    for (auto [name, id] : std::initializer_list<std::pair<const wchar_t*, int>>{
             {L"Ann", 10}, {L"Bob", 20}, {L"Cat", 30}, {L"Dan", 40}, {L"Eve", 10}, {L"Va", 3799}}) {
      Artist* artist = library.getArtist(name, 0);
      artist->serviceId = id;
      by[name] = artist;
    }
    relate(by[L"Ann"], {20, 30, 99});
    relate(by[L"Bob"], {10});
    relate(by[L"Cat"], {50});
    relate(by[L"Va"], {10});
    auto sam = std::make_unique<Artist>(L"Sam");
    sam->serviceId = 50;
    // Marks Sam as an artist that came from the service, as the artists read from replies are
    // marked.
    sam->flags |= Artist::kNetworkMark;
    relate(sam.get(), {40});
    by[L"Sam"] = sam.get();
    // The raw pointer was stored in by before this move. It stays valid, since moving a unique_ptr
    // changes the owner and not the object's address.
    library.serviceArtists.push_back(std::move(sam));
  }

  std::vector<std::wstring> names(const std::vector<Artist*>& artists) {
    std::vector<std::wstring> out;
    out.reserve(artists.size());
    for (const Artist* a : artists) out.push_back(a->name);
    return out;
  }
  // The name must be one that the constructor registered; by[name] would insert a null artist for
  // another.
  std::vector<std::wstring> gather(const wchar_t* name, int depth) {
    std::vector<Artist*> out;
    gatherRelatedArtists(&library, by[name], depth, out);
    return names(out);
  }

  // Must stay declared before library, which receives its address on construction.
  doubles::RecordingListener listener;
  Engine library;
  std::map<std::wstring, Artist*> by;
};

using Names = std::vector<std::wstring>;

TEST_F(RelatedArtistsTest, Walks) {
  // Ann and Eve both have id 10; the lookup returns the earlier one.
  EXPECT_EQ(findArtistById(&library, 10), by[L"Ann"]);
  EXPECT_EQ(findArtistById(&library, 50), by[L"Sam"]);
  EXPECT_EQ(findArtistById(&library, 99), nullptr);
  // Depth 0: the namesakes only; each namesake has the other.
  EXPECT_EQ(gather(L"Ann", 0), Names{L"Eve"});
  EXPECT_EQ(gather(L"Eve", 0), Names{L"Ann"});
  // Ann -> Bob, Cat (99 is nobody); Bob leads back to 10, whose namesakes
  // are collected again (depth first), Eve included.
  EXPECT_EQ(gather(L"Ann", 1), (Names{L"Eve", L"Bob", L"Cat"}));
  EXPECT_EQ(gather(L"Ann", 2), (Names{L"Eve", L"Bob", L"Eve", L"Cat"}));
  // Through the service artist Sam to Dan; Sam himself is not returned.
  EXPECT_EQ(gather(L"Cat", 1), Names{});
  // Two hops, 30 to 50 and 50 to 40. The service artist uses up a hop although he is left out of
  // the result.
  EXPECT_EQ(gather(L"Cat", 2), Names{L"Dan"});
  // Various artists and unknown artists lead nowhere.
  EXPECT_EQ(gather(L"Va", 5), Names{});
  // Has no service id, so the walk has nothing to start from.
  Artist nobody(L"Nobody");
  std::vector<Artist*> out;
  gatherRelatedArtists(&library, &nobody, 5, out);
  EXPECT_TRUE(out.empty());
  std::vector<int32_t> ids;
  collectRelatedIds(&library, by[L"Va"], 5, ids);
  EXPECT_TRUE(ids.empty());
  collectRelatedIds(&library, &nobody, 5, ids);
  EXPECT_TRUE(ids.empty());
  // Ids: the start first, each id once, only depth hops deep.
  collectRelatedIds(&library, by[L"Ann"], 1, ids);
  // Id 99 is kept although no artist has it; the artist walk has to skip it. This is how ids still
  // to be looked up are found.
  EXPECT_EQ(ids, (std::vector<int32_t>{10, 20, 30, 99}));
  ids.clear();
  collectRelatedIds(&library, by[L"Ann"], 3, ids);
  // Hop 1 gives 20, 30 and 99, hop 2 gives 50 through Cat, hop 3 gives 40 through Sam. Bob's link
  // back to 10 adds nothing. 99 stands before 50, so the nearer ids come first, unlike in the
  // depth-first artist walk.
  EXPECT_EQ(ids, (std::vector<int32_t>{10, 20, 30, 99, 50, 40}));
}

TEST_F(RelatedArtistsTest, ClusterPlaylists) {
  installPlaylists();
  Song* bob = placeSong(library, {.file = L"b.mp3", .artist = L"Bob"});
  Song* cat = placeSong(library, {.file = L"c.mp3", .artist = L"Cat"});
  Song* dan = placeSong(library, {.file = L"d.mp3", .artist = L"Dan"});
  // Ann starts the first cluster, so this song must be missing from it; no pointer to it is
  // needed.
  placeSong(library, {.file = L"a.mp3", .artist = L"Ann"});
  Song* gus = placeSong(library, {.file = L"g.mp3", .artist = L"Gus"});
  // Fay and Gus name each other and have no link to Ann's group. Fay has no songs, so a playlist
  // holding Gus's song shows that the cluster began with her: begun with Gus, it would have left
  // his own song out.
  library.getArtist(L"Fay", 0)->serviceId = 80;
  relate(library.getArtist(L"Fay", 0), {81});
  gus->artist->serviceId = 81;
  relate(gus->artist, {80});
  makeClusterPlaylists(&library, 7);
  // Artists in list order: Ann gathers Eve, Bob, Cat, Dan (100 hops), who
  // start no cluster of their own; Fay gathers Gus; Gus is placed; Va has
  // none. The starting artist's own songs are not in its cluster.
  ASSERT_EQ(library.playlists.size(), 2u);
  EXPECT_EQ(playlistSongs[library.playlists[1]], std::vector<Song*>{gus});
  UserPlaylist* first = library.playlists[0];
  EXPECT_EQ(doubles::fakeOf(first)->fields.name, L"Cluster");
  EXPECT_EQ(doubles::fakeOf(first)->fields.explicitList, 1);
  EXPECT_GT(doubles::fakeOf(first)->fields.creationTime, 0);
  // Dan is linked to the others only through Sam, so his song shows that clusters reach across
  // service artists.
  EXPECT_EQ(playlistSongs[first], (std::vector<Song*>{bob, cat, dan}));
  EXPECT_EQ(listener.events.back(), L"playlistAdded Cluster");
  // The 7 given to makeClusterPlaylists arrives unchanged as the context of the listener's event.
  EXPECT_EQ(listener.contexts.back(), 7);
  // The playlists die with the library, and their addresses could come up again as keys in a later
  // test.
  playlistSongs.clear();
}

TEST_F(RelatedArtistsTest, LookupListUnderLockThree) {
  // A duplicate of a library artist and of an earlier service artist go.
  for (int id : {20, 60, 60}) {
    auto extra = std::make_unique<Artist>(L"dup");
    // 20 is already Bob's id in the library, and the second 60 repeats the first.
    extra->serviceId = id;
    library.serviceArtists.push_back(std::move(extra));
  }
  // 10 is known and 99 is already on Ann's list, so 70 is the one new id.
  relate(by[L"Bob"], {10, 99, 70});
  // An array and not a pointer to a literal, because mkdtemp writes the final name over the X's.
  char pattern[] = "/tmp/kestrune-lock-XXXXXX";
  const std::filesystem::path folder = mkdtemp(pattern);
  setLogFilePath((folder / "log.txt").wstring());
  // Switched on after the log path is set and off again before the path is cleared, so the lock
  // lines of this one call go to the temporary file. The switch is global and would otherwise
  // affect later tests.
  lockLogging = true;
  EXPECT_TRUE(getLookupList(&library));
  lockLogging = false;
  setLogFilePath(nullptr);
  std::ifstream log(folder / "log.txt");
  std::stringstream text;
  text << log.rdbuf();
  EXPECT_NE(text.str().find("[Lock  3 - acquired]"), std::string::npos) << text.str();
  EXPECT_NE(text.str().find("[Lock  3 - released]"), std::string::npos);
  // Comes before the ASSERT below, which leaves the test on failure and would leave the folder
  // behind.
  std::filesystem::remove_all(folder);
  // Sam and the first 60 remain.
  ASSERT_EQ(library.serviceArtists.size(), 2u);
  EXPECT_EQ(library.serviceArtists[1]->serviceId, 60);
  // 99 once, though Ann and Bob both name it.
  EXPECT_EQ(relatedArtistLookupList, (std::vector<int32_t>{99, 70}));
  // Only library artists lose their lists. Sam still names 40, but that is Dan, who is known, so
  // nothing is left to look up.
  for (const auto& artist : library.artists) artist->removeCustomField(Artist::kRelatedIdsField);
  EXPECT_FALSE(getLookupList(&library));
}

// An ArtistResponse: head items of the version, then the entries as given.
Bytes artistResponse(int version, int hint, int count,
                     const std::function<void(DataOutput&)>& entries) {
  BufferDataOutput out;
  writeMessageName(out, "ArtistResponse");
  out.writeByte(static_cast<unsigned char>(version));
  // The same number that SetUp gives the library as serviceDataVersion, which is expected to be
  // still 6 after a reply.
  if (version >= 3) out.writeInt(6);
  if (version >= 2) {
    // A positive hint becomes the client's artistBatchSize; the batch test relies on 0 leaving the
    // size as it was.
    out.writeInt(hint);
    out.writeInt(0);
  }
  // Independent of what entries writes, so a reply can claim more entries than it holds.
  out.writeInt(count);
  entries(out);
  return std::move(out.bytes());
}

// The defaults describe an entry with no optional parts. Tests name just the fields they need, and
// designated initialisers must follow the order of declaration here.
struct EntrySpec {
  int id = 0;
  const wchar_t* name = L"";
  bool average = false;
  std::vector<int32_t> related{};
  bool idBytes = false;
  int socialVersion = 0;  // 0: none
};

// Writes one artist in the layout of the given version. Versions 1 and 2 stop after the optional
// average; 3 adds the related ids and names, 4 the id bytes, 5 the social data. The reader has no
// lengths to go by, so one field too many or too few shifts all that follows.
void entry(DataOutput& out, int version, const EntrySpec& e) {
  out.writeInt(e.id);
  out.writeInt(77);
  out.writeBool(e.average);
  if (e.average) {
    // Value i is i + 0.5, and the integer 12 lands behind them as element 35 of the artist's
    // average.
    for (int i = 0; i < 35; ++i) out.writeDouble(i + 0.5);
    out.writeInt(12);
  }
  if (version >= 3) {
    out.writeInt(static_cast<int>(e.related.size()));
    for (int32_t id : e.related) out.writeInt(id);
  }
  // Present in versions 3 and 4 only; version 5 goes straight from the related ids to the name.
  if (version >= 3 && version <= 4) out.writeInt(0x44);
  if (version >= 3) {
    out.writeUTF(e.name);
    out.writeUTF(L"second");
  }
  if (version >= 4) {
    out.writeBool(e.idBytes);
    // The flag is part of the loop condition, so nothing is written without it. The bytes count
    // from 1 to 16, which makes id[15] equal 16.
    for (int i = 0; e.idBytes && i < 16; ++i) out.writeByte(static_cast<unsigned char>(i + 1));
  }
  if (version >= 5) {
    out.writeBool(e.socialVersion != 0);
    if (e.socialVersion) {
      out.writeByte(static_cast<unsigned char>(e.socialVersion));
      out.writeInt(0x55);
      // Holds four one-byte values: the lowest byte, 1, is read into catalog and the highest, 4,
      // into beginYear.
      out.writeInt(0x04030201);
    }
  }
}

class ArtistLookupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    peer.connectClient();
    library.serviceDataVersion = 6;
    // The batch size is a global that replies can change, so TearDown puts it back for the tests
    // that follow.
    savedBatch = artistBatchSize;
  }
  void TearDown() override {
    artistBatchSize = savedBatch;
    // Also global: ids left by a failed test would be requested by the next one.
    relatedArtistLookupList.clear();
    closeServiceConnection();
  }
  ReplyPeer peer;
  Engine library;
  int savedBatch = 20;
};

TEST_F(ArtistLookupTest, RequestBytesAndAVersionFiveReply) {
  peer.queue(artistResponse(5, 7, 3, [](DataOutput& out) {
    entry(out, 5,
          {.id = 301,
           .name = L"Ann",
           .average = true,
           .related = {5, 6},
           .idBytes = true,
           .socialVersion = 1});
    entry(out, 5, {.id = 0, .name = L"Unknown"});  // not known to the service
    entry(out, 5, {.id = 303, .name = L""});       // no name: discarded
  }));
  getArtistsFromServer(&library, {301, 302, 303}, 0);
  BufferDataOutput expected;
  // The layout is name, version 4, a true flag, the common header, the count, then the ids in the
  // order given. The comparison covers every byte, so a change to any of these shows here.
  expected.writeUTF("music.cpp.server.ArtistIDRequest");
  expected.writeByte(4);
  expected.writeBool(true);
  writeDefaultRequestHeader(expected, getClientWord(), 2);
  expected.writeInt(3);
  for (int id : {301, 302, 303}) expected.writeInt(id);
  ASSERT_EQ(peer.requests().size(), 1u);
  EXPECT_EQ(peer.requests()[0], expected.bytes());

  ASSERT_EQ(library.serviceArtists.size(), 1u);
  const Artist& ann = *library.serviceArtists[0];
  EXPECT_EQ(ann.name, L"Ann");
  EXPECT_EQ(ann.serviceId, 301);
  EXPECT_EQ(ann.serviceInfo, 77);
  EXPECT_TRUE(ann.flags & Artist::kNetworkMark);
  EXPECT_GT(ann.serviceTime, 0);
  ASSERT_TRUE(ann.average);
  EXPECT_EQ((*ann.average)[34], 34.5);
  // The integer written after the 35 doubles, not one of them.
  EXPECT_EQ((*ann.average)[35], 12);
  ASSERT_TRUE(related(&ann));
  EXPECT_EQ(*related(&ann), (std::vector<int32_t>{5, 6}));
  EXPECT_TRUE(ann.flags & Artist::kIdValid);
  EXPECT_EQ(ann.id[15], 16);
  EXPECT_EQ(ann.coreGenres, 0x55);
  EXPECT_EQ(ann.catalog, 1);
  EXPECT_EQ(ann.beginYear, 4);
  // Taken from the reply's hint, in place of the size in use before.
  EXPECT_EQ(artistBatchSize, 7);
  EXPECT_EQ(library.serviceDataVersion, 6);
  EXPECT_TRUE(library.dirty);
}

// Each case asks for ids 1 and 2 and lists the names that must be left afterwards. Reading stops
// at different points, so kept shows how much of a damaged reply is still used.
TEST_F(ArtistLookupTest, RepliesOfEachVersionAndDamage) {
  struct Case {
    const char* what;
    Bytes reply;
    std::vector<std::wstring> kept;
  };
  const std::vector<Case> cases = {
      // Version 2 and lower carry no names: everything is discarded.
      {"v1", artistResponse(1, 0, 1, [](DataOutput& o) { entry(o, 1, {.id = 1}); }), {}},
      {"v2", artistResponse(2, 0, 1, [](DataOutput& o) { entry(o, 2, {.id = 1}); }), {}},
      {"v3",
       artistResponse(3, 0, 2,
                      [](DataOutput& o) {
                        entry(o, 3, {.id = 1, .name = L"A"});
                        entry(o, 3, {.id = 2, .name = L"B"});
                      }),
       {L"A", L"B"}},
      {"v4",
       artistResponse(4, 0, 1, [](DataOutput& o) { entry(o, 4, {.id = 1, .name = L"A"}); }),
       {L"A"}},
      // An id other than the requested one ends the reading.
      {"mismatch",
       artistResponse(3, 0, 2,
                      [](DataOutput& o) {
                        entry(o, 3, {.id = 1, .name = L"A"});
                        // The second id asked for was 2. The entry is well formed, yet it is
                        // dropped and the one before it stays.
                        entry(o, 3, {.id = 9, .name = L"B"});
                      }),
       {L"A"}},
      // More entries than ids: the extra ones are not read.
      {"extra",
       artistResponse(3, 0, 5,
                      [](DataOutput& o) {
                        entry(o, 3, {.id = 1, .name = L"A"});
                        // Matches the last requested id. The count says 5, but the reader must
                        // stop here and not run past its own list of ids.
                        entry(o, 3, {.id = 2, .name = L"B"});
                      }),
       {L"A", L"B"}},
      // A social-data version other than 1 ends the exchange; earlier
      // artists stay.
      {"social",
       artistResponse(5, 0, 2,
                      [](DataOutput& o) {
                        entry(o, 5, {.id = 1, .name = L"A"});
                        // Differs from the first entry by its social version; the name is already
                        // read by then, but the artist is still dropped.
                        entry(o, 5, {.id = 2, .name = L"B", .socialVersion = 2});
                      }),
       {L"A"}},
      {"version 6",
       artistResponse(6, 0, 1, [](DataOutput& o) { entry(o, 5, {.id = 1, .name = L"A"}); }),
       {}},
      // A related count beyond the reply fails the entry without allocating.
      {"huge related",
       artistResponse(3, 0, 1,
                      [](DataOutput& o) {
                        o.writeInt(1);
                        o.writeInt(0);
                        o.writeBool(false);
                        // The entry stops here: a count of 2147483647 with no ids behind it. Taken
                        // at its word, it would ask for about 8 GB at four bytes an id.
                        o.writeInt(0x7fffffff);
                      }),
       {}},
  };
  for (const Case& c : cases) {
    // Artists are added to the list, so the previous case's would otherwise appear in kept.
    library.serviceArtists.clear();
    peer.queue(c.reply);
    getArtistsFromServer(&library, {1, 2}, 0);
    std::vector<std::wstring> kept;
    for (const auto& a : library.serviceArtists) kept.push_back(a->name);
    EXPECT_EQ(kept, c.kept) << c.what;
  }
  // A cut entry keeps its name but not the related list it was reading.
  Bytes cut = artistResponse(4, 0, 1, [](DataOutput& o) {
    entry(o, 4, {.id = 1, .name = L"A", .related = {8}, .idBytes = true});
  });
  // The entry ends with the 16 id bytes, so 12 of them are left and that read fails. The related
  // id 8 lies whole before the cut, but the list is expected to be dropped as well.
  cut.resize(cut.size() - 4);
  library.serviceArtists.clear();
  peer.queue(cut);
  getArtistsFromServer(&library, {1}, 0);
  ASSERT_EQ(library.serviceArtists.size(), 1u);
  EXPECT_EQ(related(library.serviceArtists[0].get()), nullptr);
  EXPECT_FALSE(library.serviceArtists[0]->flags & Artist::kIdValid);
  // An error reply and no reply add nothing.
  library.serviceArtists.clear();
  BufferDataOutput error;
  writeErrorResponse(error, 4, L"nope");
  peer.queue(error.bytes());
  getArtistsFromServer(&library, {1}, 0);
  // The queue is empty now, so this call gets no reply, whereas the one before it received the
  // error.
  getArtistsFromServer(&library, {1}, 0);
  EXPECT_TRUE(library.serviceArtists.empty());
}

// Checks how 45 ids are split into requests. Each call takes up to 20 from the back, last id
// first: 45 down to 26, 25 down to 6, 5 down to 1. It returns whether ids remain, hence true,
// true, false.
TEST_F(ArtistLookupTest, BatchesTakenFromTheEnd) {
  artistBatchSize = 20;
  for (int id = 1; id <= 45; ++id) relatedArtistLookupList.push_back(id);
  // Each exchange gets a version-3 reply naming only its first id.
  for (int32_t first : {45, 25, 5}) {
    // The entry must carry the first id of its batch, or the reader would reject it as a mismatch.
    // The other ids of the batch stay unanswered and are not asked for again.
    peer.queue(artistResponse(
        3, 0, 1, [first](DataOutput& o) { entry(o, 3, {.id = first, .name = L"X"}); }));
  }
  EXPECT_TRUE(doArtistLookups(&library, 0));
  EXPECT_TRUE(doArtistLookups(&library, 0));
  EXPECT_FALSE(doArtistLookups(&library, 0));
  // The list is empty, so this call sends nothing and the request count stays at three.
  EXPECT_FALSE(doArtistLookups(&library, 0));
  const std::vector<Bytes> requests = peer.requests();
  ASSERT_EQ(requests.size(), 3u);
  const std::vector<size_t> sizes{20, 20, 5};
  for (size_t i = 0; i < 3; ++i) {
    BufferDataInput in("test", requests[i]);
    // A request ends with the count and its ids, four bytes each. For 20 ids the count therefore
    // starts 4 * 21 = 84 bytes before the end, whatever the length of the header.
    const size_t countAt = requests[i].size() - 4 * (sizes[i] + 1);
    bool error = false;
    std::vector<unsigned char> skip(countAt);
    in.readBytes(skip.data(), countAt, &error);
    EXPECT_EQ(in.readInt(&error), static_cast<int>(sizes[i]));
    // The first id in each request is the last one that was on the list at that time.
    EXPECT_EQ(in.readInt(&error), i == 0 ? 45 : i == 1 ? 25 : 5);
  }
  ASSERT_EQ(library.serviceArtists.size(), 3u);
  EXPECT_EQ(library.serviceArtists[2]->serviceId, 5);
}

}  // namespace
