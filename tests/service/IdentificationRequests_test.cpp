// The identification exchanges against a peer that answers with hand-made
// replies: the request bytes, what each reply entry does to its song, the
// batch hints, and replies that are damaged or of another kind.

#include "service/IdentificationRequests.h"

#include <gtest/gtest.h>

#include "ReplyPeer.h"
#include "base/Log.h"
#include "library/Artist.h"
#include "library/Engine.h"
#include "service/ReplyRecords.h"
#include "service/SongBody.h"
#include "service/SongResponse.h"
#include "support/LibraryDoubles.h"

using namespace Corvanta;
using Bytes = std::vector<unsigned char>;
using servicetest::ReplyPeer;

namespace {

// Builds a complete reply: message name, header, then the records. The count normally matches the
// records, but a caller can pass another one to make the header announce more entries than follow.
// oneSong picks the header form, which matters for version 1.
Bytes songResponse(int version, bool oneSong, const std::vector<SongResponseRecord>& records,
                   int hint = 0, std::optional<int> count = std::nullopt) {
  BufferDataOutput out;
  writeMessageName(out, "SongResponse");
  SongResponseHeader header;
  header.version = version;
  header.batchHint = hint;
  header.count = count.value_or(static_cast<int>(records.size()));
  writeSongResponseHeader(out, header, oneSong);
  for (const SongResponseRecord& r : records) r.write(out);
  // Moves the bytes out of the local buffer; returning the expression without the move would copy
  // them.
  return std::move(out.bytes());
}

// The request as the client must send it.
Bytes lookupRequest(const char* name, const std::vector<Song*>& songs, bool omitFingerprint,
                    bool omitAnalysis) {
  // Song bodies come from the service code's own writeSongBody, so this function fixes the order
  // of the fields and the two omit choices, not the layout inside a body. It reads the songs as
  // they are now: call it only while they are still in the state in which they were sent.
  BufferDataOutput out;
  writeRequestStart(out, name);
  out.writeInt(5);
  writeDefaultRequestHeader(out, getClientWord(), 2);
  out.writeLong(0);
  out.writeInt(static_cast<int>(songs.size()));
  for (const Song* song : songs) writeSongBody(out, song, omitFingerprint, omitAnalysis);
  return std::move(out.bytes());
}

// An entry that identifies a song and carries service data. Its flags announce the optional parts,
// so a part that is filled without its flag would not count as present.
SongResponseRecord known(int songId, uint8_t zyntByte) {
  SongResponseRecord r;
  r.songId = songId;
  r.zynt.fill(zyntByte);
  r.flags = SongResponseRecord::kHasZynt | SongResponseRecord::kHasServiceData;
  r.coreGenres = 0x30;
  // Four different bytes, so a mix-up shows: the lowest, 1, is expected in localReach and the
  // highest, 4, in beginYear.
  r.reach = 0x04030201;
  // Compared with the service id of the song's artist: an equal id removes the song's
  // specific-artist field, a different one is stored there.
  r.artistId = 66;
  return r;
}

// Takes the record by value and returns it, so calls can be wrapped around known(). The final flag
// decides whether the values may replace an analysis the song already has.
SongResponseRecord withAnalysis(SongResponseRecord r, int16_t value, bool final) {
  r.analysis.fill(value);
  r.flags |= SongResponseRecord::kHasAnalysis | (final ? SongResponseRecord::kFinal : 0);
  return r;
}

// Every test talks through a freshly connected client, and TearDown closes that connection while
// peer and library still exist. The songs are held as plain pointers that the tests never delete.
class IdentificationTest : public ::testing::Test {
 protected:
  void SetUp() override { peer.connectClient(); }
  void TearDown() override { closeServiceConnection(); }

  // The default of 200 seconds lies well above the 10 seconds that a submission requires.
  Song* song(const std::wstring& file, const std::wstring& artist = L"Artist", int seconds = 200) {
    doubles::SongSpec spec;
    spec.file = file;
    spec.artist = artist;
    spec.seconds = seconds;
    return doubles::placeSong(library, spec);
  }
  static void giveDigest(Song* s, uint8_t value) {
    uint8_t digest[20];
    std::fill(digest, digest + 20, value);
    s->setFileDigest(digest);
    s->setAudioDigest(digest);
  }

  ReplyPeer peer;
  Engine library;
};

// The song's state decides in a fixed order: a processed song submits its analysis even with print
// and digest at hand, then comes the fingerprint, then the digest, and the name is the last
// resort. Rows 1 and 2 mark the length limit: 9 seconds sends nothing, 10 seconds does.
TEST_F(IdentificationTest, TalkToServerChoosesTheRequest) {
  servicetest::WorkingFolder folder;
  setLogFilePath(L"log.txt");
  struct Case {
    bool processed;
    int seconds;
    bool print, digest;
    const char* request;  // null: nothing is sent
  };
  const Case cases[] = {
      {true, 9, true, true, nullptr},
      {true, 10, true, true, "SubmitAnalysisRequest"},
      {false, 200, true, true, "FPLookupRequest"},
      {false, 200, false, true, "SHALookupRequest"},
      {false, 200, false, false, "NameLookupRequest"},
  };
  // peer.requests() keeps growing through the test, so each row is checked against this running
  // total.
  size_t sent = 0;
  for (const Case& c : cases) {
    Song* s = song(L"song" + std::to_wstring(sent) + L".mp3", L"Artist", c.seconds);
    if (c.processed) s->flags |= Song::kProcessed | Song::kAnalysed;
    if (c.print) s->fingerprint = std::make_unique<Fingerprint>();
    if (c.digest) giveDigest(s, 9);
    // The reply has no entries, so the song stays as it was sent and the expected request can be
    // built afterwards. The replies are all alike, so one left over from the row that sends
    // nothing fits the next row.
    peer.queue(songResponse(6, true, {}));
    talkToServer(&library, s, 0);
    const std::vector<Bytes> requests = peer.requests();
    if (c.request == nullptr) {
      EXPECT_EQ(requests.size(), sent);
      continue;
    }
    // The increment inside the assertion is evaluated once and carries the new total into the next
    // row.
    ASSERT_EQ(requests.size(), ++sent) << c.request;
    EXPECT_EQ(requests.back(), lookupRequest(c.request, {s}, false, false)) << c.request;
  }
  setLogFilePath(nullptr);
  // The whole file is compared, so the 9-second song must log its line once and the other rows
  // nothing.
  EXPECT_EQ(folder.read("log.txt"), "Unexpected song less than 10 seconds in SubmitAnalysis\n");
}

TEST_F(IdentificationTest, SubmissionReplyIdentifiesTheSong) {
  Song* s = song(L"a.mp3");
  // Processed and analysed leads to a submission. The two other flags are set so that their
  // removal by the reply can be seen.
  s->flags |= Song::kProcessed | Song::kAnalysed | Song::kSubmitPending | Song::kAnalysisWanted;
  s->fingerprint = std::make_unique<Fingerprint>();
  giveDigest(s, 1);
  s->artist->serviceId = 66;  // the entry's artist id is the song's own artist
  // An old value that has to go, because the reply's artist is the song's own.
  s->setCustomField(Song::kSpecificArtistField, 12);
  peer.queue(songResponse(6, true, {known(4711, 0xAB)}));
  talkToServer(&library, s, 0);
  EXPECT_EQ(s->songId, 4711);
  EXPECT_TRUE(s->hasZYNT());
  EXPECT_EQ(s->zynt[0], 0xAB);
  EXPECT_TRUE(s->flags & Song::kIdentified);
  // Both digests are dropped once the song has its id and ZYNT.
  EXPECT_EQ(s->getFileDigest(), nullptr);
  EXPECT_EQ(s->getAudioDigest(), nullptr);
  EXPECT_FALSE(s->flags & Song::kSubmitPending);
  EXPECT_FALSE(s->flags & Song::kAnalysisWanted);
  EXPECT_EQ(s->coreGenres, 0x30);
  EXPECT_EQ(s->localReach, 1);
  EXPECT_EQ(s->beginYear, 4);
  EXPECT_GT(s->serviceTime, 0);
  EXPECT_EQ(s->getCustomField(Song::kSpecificArtistField), 0);  // removed
  EXPECT_TRUE(library.dirty);
}

TEST_F(IdentificationTest, VersionOneReplyHasTheLongOnlyInBatches) {
  // The one-song reply of version 1 has no long: the entry follows the count.
  Song* a = song(L"a.mp3");
  a->fingerprint = std::make_unique<Fingerprint>();
  // An entry begins directly after the count. A reader that expected a long here would swallow the
  // first 8 bytes of the entry and miss the id.
  peer.queue(songResponse(1, true, {known(5, 1)}));
  talkToServer(&library, a, 0);
  EXPECT_EQ(a->songId, 5);
  // The same version in a batch carries one.
  Song* b = song(L"b.mp3");
  b->fingerprint = std::make_unique<Fingerprint>();
  peer.queue(songResponse(1, false, {known(6, 1)}));
  EXPECT_TRUE(doMultipleLookups(&library, {b}, kFingerprintLookup, 0));
  EXPECT_EQ(b->songId, 6);
}

// The kind passed by the caller decides, not the song's state: these songs are processed and have
// print and digest, yet they go out as whichever lookup is asked for. All three batch kinds leave
// out the analysis, while only the fingerprint lookup sends the prints.
TEST_F(IdentificationTest, BatchRequestsOmitWhatTheirKindDoesNotSend) {
  Song* a = song(L"a.mp3");
  Song* b = song(L"b.flac");
  for (Song* s : {a, b}) {
    s->fingerprint = std::make_unique<Fingerprint>();
    s->flags |= Song::kProcessed;
    giveDigest(s, 3);
  }
  struct Case {
    int kind;
    const char* request;
    bool omitFingerprint;
  };
  const Case cases[] = {{kFingerprintLookup, "FPLookupRequest", false},
                        {kDigestLookup, "SHALookupRequest", true},
                        {kNameLookup, "NameLookupRequest", true}};
  for (const Case& c : cases) {
    peer.queue(songResponse(6, false, {}));
    EXPECT_TRUE(doMultipleLookups(&library, {a, b}, c.kind, 0));
    EXPECT_EQ(peer.requests().back(), lookupRequest(c.request, {a, b}, c.omitFingerprint, true))
        << c.request;
  }
  const size_t sent = peer.requests().size();
  // A kind with no request behind it is refused before anything is sent, as the unchanged total
  // shows.
  EXPECT_FALSE(doMultipleLookups(&library, {a}, 4, 0));
  EXPECT_EQ(peer.requests().size(), sent);
}

// Three songs in three states get one reply, whose entries belong to them by position. Whether
// values are taken depends on the song's flags and the entry's final flag together.
TEST_F(IdentificationTest, AnalysisEntriesFollowTheSongsState) {
  // Not analysed: any values; analysed, not processed: final values only.
  Song* fresh = song(L"fresh.mp3");
  Song* local = song(L"local.mp3");
  Song* overwritten = song(L"over.mp3");
  for (Song* s : {local, overwritten}) {
    s->flags |= Song::kAnalysed;
    // The value 1 marks a local analysis, to tell it from the 20, 30 and 40 of the reply.
    s->analysis.fill(1);
  }
  for (Song* s : {fresh, local, overwritten}) s->fingerprint = std::make_unique<Fingerprint>();
  peer.queue(
      songResponse(6, false,
                   {withAnalysis(known(1, 1), 20, false), withAnalysis(known(2, 2), 30, false),
                    withAnalysis(known(3, 3), 40, true)}));
  ASSERT_TRUE(doMultipleLookups(&library, {fresh, local, overwritten}, kFingerprintLookup, 0));
  // Taken although not final. kProcessed stays off, which leaves the song open to final values
  // later, as the overwritten song shows.
  EXPECT_EQ(fresh->analysis[0], 20);
  EXPECT_TRUE(fresh->isAnalysed());
  EXPECT_FALSE(fresh->flags & Song::kProcessed);
  EXPECT_TRUE(fresh->flags & Song::kArchivePending);
  // The 30 is ignored: values that are not final do not replace an analysis made locally.
  EXPECT_EQ(local->analysis[0], 1);
  EXPECT_FALSE(local->flags & Song::kProcessed);
  // Final values win over the local 1, and with them the song counts as processed.
  EXPECT_EQ(overwritten->analysis[0], 40);
  EXPECT_TRUE(overwritten->flags & Song::kProcessed);
  EXPECT_TRUE(overwritten->flags & Song::kArchivePending);
  EXPECT_GT(library.updateTime, 0);
}

TEST_F(IdentificationTest, DigestLookupGivesTheServicesFingerprint) {
  Song* s = song(L"a.mp3");
  s->flags |= Song::kAnalysisWanted;
  giveDigest(s, 7);
  SongResponseRecord r = withAnalysis(known(9, 9), 5, true);
  // The record announces the fingerprint by flag, so the flag has to be set along with the values.
  // One odd value at [2][3] checks that both indexes survive the trip.
  r.flags |= SongResponseRecord::kHasFingerprint;
  r.fingerprint.values[2][3] = 1234;
  peer.queue(songResponse(6, false, {r}));
  ASSERT_TRUE(doMultipleLookups(&library, {s}, kDigestLookup, 0));
  // The song had no fingerprint before, so this one must have been created from the reply.
  ASSERT_NE(s->fingerprint, nullptr);
  EXPECT_EQ(s->fingerprint->values[2][3], 1234);
  EXPECT_TRUE(s->flags & Song::kProcessed);
  EXPECT_FALSE(s->flags & Song::kAnalysisWanted);
  EXPECT_EQ(s->getFileDigest(), nullptr);
}

// The entry offers id 9 and a ZYNT, and both are passed over; analysis, processed flag and service
// data are taken as in the other lookups.
TEST_F(IdentificationTest, NameLookupLeavesIdentityAlone) {
  Song* s = song(L"a.mp3");
  peer.queue(songResponse(6, false, {withAnalysis(known(9, 9), 5, true)}));
  ASSERT_TRUE(doMultipleLookups(&library, {s}, kNameLookup, 0));
  EXPECT_EQ(s->songId, 0);
  EXPECT_FALSE(s->hasZYNT());
  EXPECT_TRUE(s->flags & Song::kProcessed);
  EXPECT_EQ(s->coreGenres, 0x30);
}

TEST_F(IdentificationTest, RefreshTouchesServiceDataOnly) {
  Song* a = song(L"a.mp3");
  Song* b = song(L"b.mp3");
  // The reply below carries ids 99 and 98 instead, which shows that entries are matched by
  // position and that a refresh keeps the song's id.
  a->songId = 11;
  b->songId = 12;
  a->flags |= Song::kAnalysisWanted | Song::kCoreGenresEstimated;
  peer.queue(songResponse(6, false, {withAnalysis(known(99, 9), 5, true), known(98, 8)}));
  // Cleared after the songs are set up, so the check at the end speaks of the refresh alone.
  library.dirty = false;
  ASSERT_TRUE(doMultipleLookups(&library, {a, b}, kRefreshLookup, 0));
  // A refresh sends bare ids, without the long and the song bodies that the other batch requests
  // have.
  BufferDataOutput expected;
  writeRequestStart(expected, "SongIDRequest");
  expected.writeInt(5);
  writeDefaultRequestHeader(expected, getClientWord(), 2);
  expected.writeInt(2);
  expected.writeInt(11);
  expected.writeInt(12);
  EXPECT_EQ(peer.requests().back(), expected.bytes());
  EXPECT_EQ(a->songId, 11);
  EXPECT_FALSE(a->hasZYNT());
  EXPECT_FALSE(a->isAnalysed());
  EXPECT_EQ(a->coreGenres, 0x30);
  // The genres now come from the service, so they no longer count as an estimate.
  EXPECT_FALSE(a->flags & Song::kCoreGenresEstimated);
  EXPECT_EQ(a->getCustomField(Song::kSpecificArtistField), 66);
  EXPECT_TRUE(a->flags & Song::kAnalysisWanted);
  EXPECT_FALSE(library.dirty);
}

// The three sizes are global, so each is put back after its round; otherwise the 77 would stay for
// later tests. A hint of 0 or below leaves the size alone, a positive one replaces it, here in a
// version 4 reply as well.
TEST_F(IdentificationTest, BatchHintsReplaceTheirKindsSize) {
  struct Case {
    int kind;
    int* size;
  };
  const Case cases[] = {{kNameLookup, &nameLookupBatchSize},
                        {kRefreshLookup, &refreshBatchSize},
                        {kFingerprintLookup, &fingerprintLookupBatchSize}};
  Song* s = song(L"a.mp3");
  for (const Case& c : cases) {
    const int before = *c.size;
    peer.queue(songResponse(6, false, {}, 0));
    ASSERT_TRUE(doMultipleLookups(&library, {s}, c.kind, 0));
    EXPECT_EQ(*c.size, before);
    peer.queue(songResponse(6, false, {}, -3));
    ASSERT_TRUE(doMultipleLookups(&library, {s}, c.kind, 0));
    EXPECT_EQ(*c.size, before);
    peer.queue(songResponse(4, false, {}, 77));
    ASSERT_TRUE(doMultipleLookups(&library, {s}, c.kind, 0));
    EXPECT_EQ(*c.size, 77);
    *c.size = before;
  }
  // A digest lookup takes no hint.
  const int before = refreshBatchSize;
  peer.queue(songResponse(6, false, {}, 33));
  ASSERT_TRUE(doMultipleLookups(&library, {s}, kDigestLookup, 0));
  EXPECT_EQ(refreshBatchSize, before);
}

// The return value tells whether the reply could be read to its end, not whether songs changed: a
// reply cut short still leaves its readable entries in the songs. Callers cannot take false to
// mean that nothing happened.
TEST_F(IdentificationTest, DamagedOrForeignRepliesAreRefused) {
  Song* a = song(L"a.mp3");
  Song* b = song(L"b.mp3");
  // More entries than songs: the extra one is not read, nothing past it.
  peer.queue(songResponse(6, false, {known(1, 1), known(2, 2), known(3, 3)}));
  EXPECT_TRUE(doMultipleLookups(&library, {a, b}, kDigestLookup, 0));
  EXPECT_EQ(a->songId, 1);
  EXPECT_EQ(b->songId, 2);
  // A count beyond the bytes: the entries there are applied, the call fails.
  a->songId = b->songId = 0;
  peer.queue(songResponse(6, false, {known(1, 1)}, 0, 2));
  EXPECT_FALSE(doMultipleLookups(&library, {a, b}, kDigestLookup, 0));
  EXPECT_EQ(a->songId, 1);
  EXPECT_EQ(b->songId, 0);
  // A huge count with nothing behind it.
  peer.queue(songResponse(6, false, {}, 0, 0x7FFFFFFF));
  EXPECT_FALSE(doMultipleLookups(&library, {a, b}, kDigestLookup, 0));

  // Back to 0, so that an entry applied from one of the refused replies would show.
  a->songId = 0;
  std::vector<Bytes> replies;
  BufferDataOutput error;
  writeErrorResponse(error, 1, L"No");
  replies.push_back(error.bytes());
  BufferDataOutput ok;
  writeMessageName(ok, "OKResponse");
  ok.writeByte(1);
  ok.writeLong(0);
  replies.push_back(ok.bytes());
  replies.push_back(songResponse(7, false, {known(1, 1)}));  // unsupported version
  // The header announces one entry and a single byte follows, so the entry's version is all there
  // is to read.
  Bytes badEntry = songResponse(6, false, {}, 0, 1);
  badEntry.push_back(9);  // an entry of an unknown record version
  replies.push_back(badEntry);
  // The length prefix says 3 and two letters follow.
  replies.push_back(Bytes{0x00, 0x03, 'a', 'b'});  // a class name cut short
  for (Bytes& reply : replies) {
    peer.queue(std::move(reply));
    EXPECT_FALSE(doMultipleLookups(&library, {a}, kDigestLookup, 0));
    EXPECT_EQ(a->songId, 0);
  }
  // No reply at all (the peer closes).
  EXPECT_FALSE(doMultipleLookups(&library, {a}, kDigestLookup, 0));
}

// Neighbouring songs of one artist share a group, but the list is not sorted: A, A, B, A makes
// three groups, with A appearing twice. This keeps the sent order equal to the song order, so the
// fourth entry of the reply still belongs to a3.
TEST_F(IdentificationTest, RapidNameLookupsGroupAdjacentArtists) {
  Song* a1 = song(L"a1.mp3", L"A", 100);
  Song* a2 = song(L"a2", L"A", 101);
  Song* b1 = song(L"b1.ogg", L"B", 102);
  Song* a3 = song(L"a3.flac", L"A", 103);
  const std::vector<Song*> songs{a1, a2, b1, a3};
  std::vector<SongResponseRecord> records{withAnalysis(known(1, 1), 8, true), known(2, 2),
                                          known(3, 3), known(4, 4)};
  peer.queue(songResponse(6, false, records, 12));
  const int before = nameLookupBatchSize;
  ASSERT_TRUE(doRapidNameLookups(&library, songs, 0));
  // The hint goes to the size used by ordinary name lookups, so the saved value is put back at
  // once.
  EXPECT_EQ(nameLookupBatchSize, 12);
  nameLookupBatchSize = before;

  BufferDataOutput expected;
  writeRequestStart(expected, "RapidNameLookupRequest");
  expected.writeInt(5);
  writeDefaultRequestHeader(expected, getClientWord(), 2);
  expected.writeLong(0);
  // Counts the groups, not the four songs.
  expected.writeInt(3);
  auto group = [&](const wchar_t* artist, const std::vector<Song*>& members) {
    expected.writeUTF(artist);
    expected.writeInt(static_cast<int>(members.size()));
    for (Song* s : members) {
      expected.writeUTF(s->title);
      expected.writeInt(s->seconds);
      // a2 has no extension and sends an empty string, so the field is present for every song.
      expected.writeUTF(fileExtension(*s).value_or(L""));
    }
  };
  group(L"A", {a1, a2});
  group(L"B", {b1});
  group(L"A", {a3});
  EXPECT_EQ(peer.requests().back(), expected.bytes());

  EXPECT_EQ(a1->analysis[0], 8);
  EXPECT_TRUE(a1->isAnalysed());
  EXPECT_FALSE(a1->flags & Song::kProcessed);  // the processed flag is not touched
  EXPECT_EQ(a1->songId, 0);
  EXPECT_FALSE(a1->hasZYNT());
  EXPECT_EQ(a3->coreGenres, 0x30);
  // An empty list asks nothing.
  const size_t sent = peer.requests().size();
  // Nothing to ask counts as success, and the unchanged total shows that no empty request goes
  // out.
  EXPECT_TRUE(doRapidNameLookups(&library, {}, 0));
  EXPECT_EQ(peer.requests().size(), sent);
}

TEST_F(IdentificationTest, ZyntLookupsStayParallelToTheRequest) {
  std::vector<std::array<uint8_t, 16>> zynts(3);
  for (size_t i = 0; i < zynts.size(); ++i) zynts[i].fill(static_cast<uint8_t>(i + 1));
  peer.queue(songResponse(6, false, {withAnalysis(known(1, 1), 3, true), known(2, 2)}));
  std::vector<std::optional<AnalysisValues>> out;
  ASSERT_TRUE(doZYNTLookups(zynts, out, 0));
  // The result has the length of the request, not of the reply: three were asked and two entries
  // came. The second entry has no analysis and the third is missing, and both leave an empty
  // optional, so index i still means zynts[i].
  ASSERT_EQ(out.size(), 3u);
  ASSERT_TRUE(out[0]);
  EXPECT_EQ((*out[0])[34], 3);
  EXPECT_FALSE(out[1]);
  EXPECT_FALSE(out[2]);
  BufferDataOutput expected;
  writeRequestStart(expected, "ZYNTLookupRequest");
  writeDefaultRequestHeader(expected, getClientWord(), 2);
  expected.writeInt(3);
  // The ZYNTs follow the count as plain 16-byte blocks without a length of their own.
  for (const auto& z : zynts) expected.writeBytes(z.data(), z.size());
  EXPECT_EQ(peer.requests().back(), expected.bytes());
}

}  // namespace
