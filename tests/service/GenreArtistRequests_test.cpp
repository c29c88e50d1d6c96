// Genre and artist exchanges against hand-made replies.

#include "service/GenreArtistRequests.h"

#include <gtest/gtest.h>

#include "ReplyPeer.h"
#include "library/Artist.h"
#include "library/Engine.h"
#include "library/Genre.h"
#include "service/IdentificationRequests.h"

using namespace Corvanta;
using Bytes = std::vector<unsigned char>;
using servicetest::ReplyPeer;

namespace {

// The count is a parameter of its own, not taken from values, so a test can announce more entries
// than it sends. Values are pairs of id and core genres.
Bytes genreResponse(int version, int hint, int dataVersion, int count,
                    const std::vector<int>& values) {
  BufferDataOutput out;
  writeMessageName(out, "GenreResponse");
  out.writeByte(static_cast<unsigned char>(version));
  out.writeInt(hint);
  out.writeInt(dataVersion);
  out.writeInt(count);
  for (int v : values) out.writeInt(v);
  return std::move(out.bytes());
}

// A version-3 artist record: ids, no average, no related, core genres,
// two names, no id bytes.
void artistRecord(DataOutput& out, int version, int id, const wchar_t* name) {
  // Builds a record for any version from 1 to 7. Versions 1 and 2 end after the average flag;
  // version 3 adds the related count, core genres and names, version 4 the id-bytes flag, and
  // version 6 a final integer.
  out.writeInt(id);
  out.writeInt(2);
  out.writeBool(false);
  if (version >= 3) out.writeInt(0);
  // Versions 3 and 4 carry the core genres as a plain integer here. From version 5 on they move to
  // the flagged block after the names.
  if (version >= 3 && version <= 4) out.writeInt(0x11);
  if (version >= 3) {
    out.writeUTF(name);
    out.writeUTF(L"other");
  }
  if (version >= 4) out.writeBool(false);
  if (version >= 5) {
    out.writeBool(true);
    out.writeByte(1);
    out.writeInt(0x22);
    out.writeInt(0);
  }
  if (version >= 6) out.writeInt(0);
}

class GenreArtistTest : public ::testing::Test {
 protected:
  void SetUp() override {
    peer.connectClient();
    library.serviceDataVersion = 3;
    for (const wchar_t* name : {L"Rock", L"Jazz", L"Folk"})
      genres.push_back(library.getGenre(name, 0));
    for (const wchar_t* name : {L"Ann", L"Bob"}) artists.push_back(library.getArtist(name, 0));
    // Cleared last, so that a dirty flag seen in a test comes from the exchange and not from the
    // setup above.
    library.dirty = false;
  }
  void TearDown() override { closeServiceConnection(); }

  ReplyPeer peer;
  Engine library;
  std::vector<Genre*> genres;
  std::vector<Artist*> artists;
};

TEST_F(GenreArtistTest, GenreRequestAndReply) {
  // The reply covers two of the three genres asked, so Folk must stay without a service time.
  peer.queue(genreResponse(1, 40, 3, 2, {101, 0x8, 102, 0x10}));
  const int before = genreBatchSize;
  talkToServerGenres(&library, genres, 0);
  EXPECT_EQ(genreBatchSize, 40);
  // The hint of 40 went into a process-wide batch size, so it is put back for later tests.
  genreBatchSize = before;
  BufferDataOutput expected;
  writeRequestStart(expected, "GenreRequest");
  writeDefaultRequestHeader(expected, getClientWord(), 2);
  expected.writeInt(3);
  for (const wchar_t* name : {L"Rock", L"Jazz", L"Folk"}) expected.writeUTF(name);
  EXPECT_EQ(peer.requests().back(), expected.bytes());
  EXPECT_EQ(genres[0]->serviceId, 101);
  EXPECT_EQ(genres[1]->coreGenres, 0x10);
  EXPECT_GT(genres[1]->serviceTime, 0);
  EXPECT_EQ(genres[2]->serviceTime, 0);
  EXPECT_TRUE(library.dirty);
}

TEST_F(GenreArtistTest, GenreReplyEdgeCases) {
  // Count 0: nothing changes, nothing is marked, the data version holds.
  peer.queue(genreResponse(1, 0, 3, 0, {}));
  talkToServerGenres(&library, genres, 0);
  EXPECT_FALSE(library.dirty);
  // Even without entries, the reply's new data version is taken over.
  peer.queue(genreResponse(1, 0, 4, 0, {}));
  talkToServerGenres(&library, genres, 0);
  EXPECT_EQ(library.serviceDataVersion, 4);
  // Cut short: the failed value is stored as 0 and its time stays unset.
  genres[1]->serviceId = 55;
  peer.queue(genreResponse(1, 0, 4, 3, {101, 0x8, 102}));
  talkToServerGenres(&library, genres, 0);
  EXPECT_EQ(genres[0]->serviceId, 101);
  EXPECT_EQ(genres[1]->serviceId, 102);
  EXPECT_EQ(genres[1]->coreGenres, 0);
  EXPECT_EQ(genres[1]->serviceTime, 0);
  // More values than genres: the extra ones are not applied anywhere.
  peer.queue(genreResponse(1, 0, 4, 5, {1, 1, 2, 2, 3, 3, 4, 4, 5, 5}));
  talkToServerGenres(&library, genres, 0);
  EXPECT_EQ(genres[2]->serviceId, 3);
  // Another version: nothing is touched.
  peer.queue(genreResponse(2, 0, 4, 1, {77, 77}));
  talkToServerGenres(&library, genres, 0);
  // The id is still 1 from the reply before, not 77.
  EXPECT_EQ(genres[0]->serviceId, 1);
}

TEST_F(GenreArtistTest, ArtistRequestAndRepliesOfEachHeaderForm) {
  struct Case {
    int version;
    bool dataVersion, hint;
  };
  // The header grows with the version: version 1 has the count alone, version 2 puts two integers
  // before it, the first being the batch hint, and from version 3 the data version comes ahead of
  // those. Version 7 is the highest accepted.
  const Case cases[] = {{1, false, false}, {2, false, true}, {3, true, true}, {7, true, true}};
  for (const Case& c : cases) {
    // Cleared each round, so that ids left by the previous version can't satisfy the checks.
    artists[0]->serviceId = artists[1]->serviceId = 0;
    BufferDataOutput reply;
    writeMessageName(reply, "ArtistResponse");
    reply.writeByte(static_cast<unsigned char>(c.version));
    if (c.dataVersion) reply.writeInt(9);
    if (c.hint) {
      reply.writeInt(15);
      reply.writeInt(0);
    }
    reply.writeInt(2);
    artistRecord(reply, c.version, 201, L"Ann");
    artistRecord(reply, c.version, 202, L"Bob");
    peer.queue(reply.bytes());
    const int before = artistBatchSize;
    talkToServerArtists(&library, artists, 0);
    EXPECT_EQ(artists[0]->serviceId, 201) << c.version;
    EXPECT_EQ(artists[1]->serviceId, 202) << c.version;
    EXPECT_GT(artists[1]->serviceTime, 0);
    EXPECT_EQ(artistBatchSize, c.hint ? 15 : before);
    artistBatchSize = before;
    // Versions without the field leave the library at 3, the value from SetUp, which is restored
    // below for the next round.
    EXPECT_EQ(library.serviceDataVersion, c.dataVersion ? 9 : 3) << c.version;
    library.serviceDataVersion = 3;
  }
  BufferDataOutput expected;
  writeRequestStart(expected, "ArtistRequest");
  expected.writeInt(15);
  expected.writeInt(1);
  expected.writeBool(false);
  expected.writeBool(false);
  writeDefaultRequestHeader(expected, getClientWord(), 2);
  expected.writeInt(2);
  expected.writeUTF(L"Ann");
  expected.writeUTF(L"Bob");
  // Compares the last request, from the version 7 round, byte for byte.
  EXPECT_EQ(peer.requests().back(), expected.bytes());
  // A version outside 1-7 changes nothing.
  BufferDataOutput bad;
  writeMessageName(bad, "ArtistResponse");
  bad.writeByte(8);
  bad.writeInt(0);
  peer.queue(bad.bytes());
  artists[0]->serviceId = 0;
  talkToServerArtists(&library, artists, 0);
  EXPECT_EQ(artists[0]->serviceId, 0);
}

TEST_F(GenreArtistTest, NameByIdTakesTheLastEntrysFirstName) {
  // Version 2 records hold no names, so the lookup gives an empty string; version 5 records have
  // them.
  for (int version : {2, 5}) {
    BufferDataOutput reply;
    writeMessageName(reply, "ArtistResponse");
    reply.writeByte(static_cast<unsigned char>(version));
    if (version >= 3) reply.writeInt(3);
    reply.writeInt(0);
    reply.writeInt(0);
    reply.writeInt(2);
    artistRecord(reply, version, 1, L"First");
    artistRecord(reply, version, 2, L"Second");
    peer.queue(reply.bytes());
    const std::wstring name = getNameFromServer(&library, 2, 0);
    // "Second" is the first name of the last record. Each record also holds "other" as its second
    // name, which must not be returned.
    EXPECT_EQ(name, version >= 3 ? L"Second" : L"") << version;
  }
  BufferDataOutput expected;
  writeRequestStart(expected, "ArtistIDRequest");
  expected.writeBool(true);
  writeDefaultRequestHeader(expected, getClientWord(), 2);
  // The list of ids asked for: a count of one, then the id 2.
  expected.writeInt(1);
  expected.writeInt(2);
  EXPECT_EQ(peer.requests().back(), expected.bytes());
  // Nothing stored on the library's artists.
  EXPECT_EQ(artists[0]->serviceId, 0);
  // No reply: empty.
  EXPECT_EQ(getNameFromServer(&library, 2, 0), L"");
}

}  // namespace
