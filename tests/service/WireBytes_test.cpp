// Whole messages and reply records against bytes written out by hand, so a
// writer and its reader cannot agree on a wrong layout between themselves.

#include <gtest/gtest.h>

#include <cstdio>
#include <utility>

#include "ReplyPeer.h"
#include "base/DataInput.h"
#include "base/DataOutput.h"
#include "base/Exception.h"
#include "library/Artist.h"
#include "library/CustomFieldContainer.h"
#include "library/Engine.h"
#include "service/IdentificationRequests.h"
#include "service/ReplyRecords.h"
#include "service/RequestHeader.h"
#include "service/ServiceMessage.h"
#include "service/SongResponse.h"
#include "support/HexText.h"
#include "support/LibraryDoubles.h"

using namespace Corvanta;
using Bytes = std::vector<unsigned char>;

namespace {

using testtext::hex;

// Checks the service's wire format against hex text put together by hand. Requests are caught
// whole by a ReplyPeer and compared from the class name to the last byte; replies are turned into
// bytes by unhex and given to the record readers. Most reader checks also require that no input is
// left over, so a skipped or doubled field fails even when the values look right. The fixture is
// needed only where a connection, client name and key take part; the other tests work on memory
// buffers.
Bytes unhex(const std::string& text) {
  Bytes bytes;
  // Takes two digits at a time, so "dead" gives de and ad. A single digit left at the end would be
  // dropped.
  for (size_t i = 0; i + 1 < text.size(); i += 2)
    bytes.push_back(static_cast<unsigned char>(std::stoi(text.substr(i, 2), nullptr, 16)));
  return bytes;
}

std::string times(int n, const std::string& item) {
  std::string text;
  for (int i = 0; i < n; ++i) text += item;
  return text;
}

// 02, flags 06, client word, "kestrune", key present 1, then the key
// "0123456789abcdef0123456789ABCDEF" with each pair's first digit low.
const std::string kHeader =
    "0206"
    "00171003"
    "00086b65737472756e65"
    "01" +
    times(2, "1032547698badcfe");

// 001d is 29, the length of "music.cpp.server.SongResponse". Version 01 and a count of zero
// follow, with no long between them because this answers a one-song exchange. The count fills the
// last 8 digits, which the other replies cut off and replace.
const std::string kEmptyOneSongReply =
    "001d" + hex(Bytes{'m', 'u', 's', 'i', 'c', '.', 'c', 'p', 'p', '.', 's', 'e', 'r', 'v', 'e',
                       'r', '.', 'S', 'o', 'n', 'g', 'R', 'e', 's', 'p', 'o', 'n', 's', 'e'}) +
    "01"
    "00000000";

// Four digits of byte length, then the bytes: "T" gives 000154. The buffer has room for just those
// four digits and the terminator, so texts must stay below 65536 bytes.
std::string utf(const std::string& text) {
  char length[5];
  std::snprintf(length, sizeof length, "%04zx", text.size());
  return length + hex(Bytes(text.begin(), text.end()));
}

class WireBytesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    peer.connectClient();  // resets the transport, the client and the key
    // The names and the key must be set after connectClient, which would otherwise wipe them
    // again.
    clientName = L"kestrune";
    clientKindName = L"kestrune";
    // The two halves differ only in letter case, and kHeader expects the same eight bytes for
    // both, so case must not matter when the key is packed.
    ASSERT_TRUE(setServiceKey(L"0123456789abcdef0123456789ABCDEF", 1));
  }
  void TearDown() override {
    closeServiceConnection();
    // The key and the client names outlive the fixture, so they are cleared here to keep them out
    // of later tests.
    setServiceKey(nullptr, 0);
    clientName.reset();
    clientKindName.reset();
  }
  servicetest::ReplyPeer peer;
  Engine library;
};

TEST_F(WireBytesTest, RequestsFromClassNameToLastBodyByte) {
  doubles::SongSpec spec;
  spec.file = L"noext";
  spec.artist = L"A";
  spec.album = L"";
  spec.genre = L"";
  spec.track = 0;
  spec.seconds = 200;
  Song* song = doubles::placeSong(library, spec);
  song->title = L"T";
  song->year = 0;

  // One name lookup: mask 5 before the header, long 0, one song body.
  peer.queue(unhex(kEmptyOneSongReply));
  // Each reply is queued before its call, since the call waits for an answer. An empty reply is
  // enough because only the outgoing bytes matter here.
  talkToServer(&library, song, 0);
  // A refresh: mask, header, the ids, no long.
  song->songId = 0x102;
  // The count is cut off and written again behind a zero long. In a version 1 reply that long is
  // present for an exchange of several songs and absent for a single one, even if, as here, only
  // one song was asked about.
  peer.queue(unhex(kEmptyOneSongReply.substr(0, kEmptyOneSongReply.size() - 8) + "0000000000000000"
                                                                                 "00000000"));
  EXPECT_TRUE(doMultipleLookups(&library, {song}, kRefreshLookup, 0));
  // A ZYNT lookup: no lead-in.
  std::vector<std::array<uint8_t, 16>> zynts(1);
  // Sixteen equal bytes appear in the request as "ab" sixteen times, straight after the count of
  // 1.
  zynts[0].fill(0xab);
  std::vector<std::optional<AnalysisValues>> out;
  peer.queue(unhex(kEmptyOneSongReply.substr(0, kEmptyOneSongReply.size() - 8) + "0000000000000000"
                                                                                 "00000000"));
  EXPECT_TRUE(doZYNTLookups(zynts, out, 0));

  // Taken once after all three calls, so the indexes follow the order of the calls: name lookup,
  // refresh, ZYNT lookup.
  const std::vector<Bytes> requests = peer.requests();
  ASSERT_EQ(requests.size(), 3u);
  // In the song body 000154 and 000141 are the title "T" and artist "A" with their lengths, and
  // 000000c8 is the 200 seconds. Empty texts still take their two length bytes, so the fields
  // after them keep their places.
  EXPECT_EQ(hex(requests[0]), utf("music.cpp.server.NameLookupRequest") + "0b" + "00000005" +
                                  kHeader + "0000000000000000" + "00000001" +
                                  "04"
                                  "0000"
                                  "00"
                                  "0000"
                                  "000154"
                                  "000141"
                                  "0000"
                                  "0000"
                                  "000000c8"
                                  "00"
                                  "00");
  // The id 0x102 goes out as a four-byte integer after a count of 1. The header follows the mask
  // directly and the count follows the header, without the zero long that the name lookup has
  // there.
  EXPECT_EQ(hex(requests[1]), utf("music.cpp.server.SongIDRequest") + "01" + "00000005" + kHeader +
                                  "00000001" + "00000102");
  EXPECT_EQ(hex(requests[2]), utf("music.cpp.server.ZYNTLookupRequest") + "01" + kHeader +
                                  "00000001" + times(16, "ab"));
}

TEST(WireBytes, SongResponseHeaderItemsByVersionAndExchange) {
  struct Case {
    const char* bytes;
    bool oneSong;
    int reserved, hint, unused;
    int64_t value;
  };
  // Version 1 has the long only when the exchange is not for one song; from version 2 on it is
  // there either way. Version 4 puts two integers before it, read as batchHint 9 and unused 10,
  // and version 5 puts reserved before those. Fields that a version lacks must read as zero.
  const Case cases[] = {
      {"01"
       "00000002",
       true, 0, 0, 0, 0},
      {"01"
       "0000000000000007"
       "00000002",
       false, 0, 0, 0, 7},
      {"02"
       "0000000000000007"
       "00000002",
       true, 0, 0, 0, 7},
      {"03"
       "0000000000000007"
       "00000002",
       false, 0, 0, 0, 7},
      {"04"
       "00000009"
       "0000000a"
       "0000000000000007"
       "00000002",
       true, 0, 9, 10, 7},
      {"05"
       "0000000b"
       "00000009"
       "0000000a"
       "0000000000000007"
       "00000002",
       false, 11, 9, 10, 7},
      {"06"
       "0000000b"
       "00000009"
       "0000000a"
       "0000000000000007"
       "00000002",
       true, 11, 9, 10, 7},
  };
  for (const Case& c : cases) {
    const Bytes bytes = unhex(c.bytes);
    BufferDataInput in("test", bytes);
    bool error = false;
    const SongResponseHeader header = readSongResponseHeader(in, c.oneSong, &error);
    EXPECT_FALSE(error) << c.bytes;
    // A reader that took the wrong layout for a version could still return plausible numbers; the
    // leftover bytes would give it away.
    EXPECT_EQ(in.remainingBytes(), 0u) << c.bytes;
    EXPECT_EQ(header.reserved, c.reserved) << c.bytes;
    EXPECT_EQ(header.batchHint, c.hint) << c.bytes;
    EXPECT_EQ(header.unused, c.unused) << c.bytes;
    EXPECT_EQ(header.value, c.value) << c.bytes;
    EXPECT_EQ(header.count, 2) << c.bytes;
  }
  // These lie just outside the accepted range of 1 to 6. An unknown version must throw and not
  // merely set the error flag, as its layout cannot be known.
  for (const char* version : {"00", "07"}) {
    const Bytes bytes = unhex(std::string(version) + "0000000000000000");
    BufferDataInput in("test", bytes);
    bool error = false;
    EXPECT_THROW(readSongResponseHeader(in, false, &error), Exception) << version;
  }
}

TEST(WireBytes, SongResponseRecordOfVersionThreeWithEveryItem) {
  std::string analysis;
  // The values run from -3 to 31, so the first ones test that the sign survives. The cast to
  // unsigned short keeps -3 at four digits, fffd; as a plain int it would print eight and overflow
  // the item.
  for (int i = 0; i < 35; ++i) {
    char item[5];
    std::snprintf(item, sizeof item, "%04x", static_cast<unsigned short>(i - 3));
    analysis += item;
  }
  // After the version, id and flags come 35 analysis values, 16 ZYNT bytes and 280 fingerprint
  // values with 4 category bytes. The artist fields close the record.
  const Bytes bytes = unhex(
      "03"
      "00000102"
      "0000001f" +
      analysis + times(16, "5a") + times(280, "0001") + "05090107" +
      "02"
      "00000042"
      "00000030"
      "04030201"
      "00000063");
  BufferDataInput in("test", bytes);
  std::unique_ptr<SongResponseRecord> r = readSongResponseRecord(in);
  ASSERT_TRUE(r);
  EXPECT_EQ(in.remainingBytes(), 0u);
  EXPECT_EQ(r->songId, 0x102);
  EXPECT_EQ(r->flags, 0x1f);
  EXPECT_EQ(r->analysis[0], -3);
  EXPECT_EQ(r->analysis[34], 31);
  EXPECT_EQ(r->zynt[15], 0x5a);
  // The last cell of the table is checked because a reader that stopped early or lost its place
  // would most likely miss it.
  EXPECT_EQ(r->fingerprint.values[Fingerprint::kRows - 1][Fingerprint::kColumns - 1], 1);
  // The category bytes arrive as 05 09 01 07, but the largest is expected first and the smallest
  // last. The reader therefore does not keep them in wire order.
  EXPECT_EQ(r->fingerprint.categories[0], 9);
  EXPECT_EQ(r->fingerprint.categories[3], 1);
  EXPECT_EQ(r->artistId, 0x42);
  EXPECT_EQ(r->coreGenres, 0x30);
  EXPECT_EQ(r->reach, 0x04030201);
  EXPECT_EQ(r->textId, 0x63);
}

TEST(WireBytes, ArtistRecordOfVersionSix) {
  const Bytes bytes = unhex(
      "00000007"
      "00000003"
      "01" +
      times(35, "3ff0000000000000") + "0000000c" +
      "00000002"
      "00000065"
      "00000066" +
      utf("X") + utf("Y") + "01" + times(16, "11") +
      "01"
      "01"
      "00000040"
      "04030201"
      "0000000e"
      "00000001"
      "02"
      "00000005"
      "00000006"
      "00000002"
      "00000009"
      "00009c40"
      "00000002"
      "00000003"
      "00000000");
  BufferDataInput in("test", bytes);
  bool error = false;
  Artist artist;
  // Set before the read so that the later check shows the flag being cleared once the record
  // brings core genres of its own.
  artist.flags |= Artist::kCoreGenresEstimated;
  std::wstring first;
  readServiceArtist(in, 6, artist, &error, &first);
  ASSERT_FALSE(error);
  EXPECT_EQ(in.remainingBytes(), 0u);
  EXPECT_EQ(artist.serviceId, 7);
  EXPECT_EQ(artist.serviceInfo, 3);
  ASSERT_TRUE(artist.average);
  // 3ff0000000000000 is the double 1.0, sent 35 times. The integer 0000000c behind them is stored
  // as a 36th element, 12.0.
  EXPECT_EQ((*artist.average)[34], 1.0);
  EXPECT_EQ((*artist.average)[35], 12.0);
  const auto* related = artist.getCustomPointer<std::vector<int32_t>>(Artist::kRelatedIdsField);
  ASSERT_TRUE(related);
  EXPECT_EQ(*related, (std::vector<int32_t>{101, 102}));
  EXPECT_EQ(first, L"X");
  EXPECT_EQ(artist.id[0], 0x11);
  EXPECT_EQ(artist.coreGenres, 0x40);
  EXPECT_FALSE(artist.flags & Artist::kCoreGenresEstimated);
  // Four fields share the integer 04030201, lowest byte first: catalog 1, reach 2, endYear 3 and
  // beginYear 4.
  EXPECT_EQ(artist.catalog, 1);
  EXPECT_EQ(artist.reach, 2);
  EXPECT_EQ(artist.endYear, 3);
  EXPECT_EQ(artist.beginYear, 4);
  const auto* links = artist.getCustomPointer<int32_t>(Artist::kSocialLinksField);
  ASSERT_TRUE(links);
  // The array starts with its number of pairs, 1, and the pair 5 and 6 follows.
  EXPECT_EQ(links[0], 1);
  EXPECT_EQ(links[1], 5);
  EXPECT_EQ(links[2], 6);
  const auto* weights = artist.getCustomPointer<int16_t>(Artist::kGenreWeightsField);
  ASSERT_TRUE(weights);
  // The first element is the count. The wire has 9, 40000, 2, 3, while the stored entries read 2,
  // 3, 9, 32767: their order changes, and 40000 does not fit in 16 bits, so it is held at the
  // largest value that does.
  EXPECT_EQ(std::vector<int16_t>(weights, weights + 5), (std::vector<int16_t>{2, 2, 3, 9, 32767}));
  // The record's closing count is zero, which leaves the field unset instead of holding an empty
  // array.
  EXPECT_EQ(artist.getCustomPointer<int16_t>(Artist::kCountryWeightsField), nullptr);
}

TEST(WireBytes, ArtistRecordWithNoSubArtistsReadsOn) {
  // A sub-artist count below 1 holds no records; the relation pairs follow.
  for (const char* count : {"00000000", "ffffffff"}) {
    // ffffffff is -1 as a signed count. Treated as unsigned it would ask for billions of records;
    // here it must act like zero.
    const Bytes bytes = unhex(std::string("00000001"
                                          "00000000"
                                          "00"
                                          "00000000"
                                          "0000"
                                          "0000"
                                          "00"
                                          "00"
                                          "00000003") +
                              count + "00000000");
    BufferDataInput in("test", bytes);
    bool error = false;
    Artist artist;
    // The artist starts with a links array so that the null found afterwards proves that a pair
    // count of zero removes old data. Calling release() hands over the raw pointer, so the
    // temporary does not free it.
    artist.setCustomPointer(Artist::kSocialLinksField, makeIntPairs(0).release());
    readServiceArtist(in, 6, artist, &error);
    EXPECT_FALSE(error) << count;
    EXPECT_EQ(in.remainingBytes(), 0u) << count;
    EXPECT_TRUE(artist.subArtists.empty()) << count;
    EXPECT_EQ(artist.getCustomPointer<int32_t>(Artist::kSocialLinksField), nullptr) << count;
  }
}

TEST(WireBytes, MetaDataSongOfVersionFiveAndAlbumEntries) {
  MetaDataSong song;
  song.extra = Bytes{0xde, 0xad};
  song.year = 2001;
  song.composer = L"C";
  // The digest and the ZYNT are optional and have to be given a value before they can be filled.
  // Their different fill bytes, 01 and 02, would reveal an exchange of the two.
  song.fileDigest.emplace();
  song.fileDigest->fill(1);
  song.zynt.emplace();
  song.zynt->fill(2);
  song.extension = L"mp3";
  song.track = 4;
  song.title = L"T";
  song.artist = L"A";
  song.genre = L"G";
  song.seconds = 100;
  BufferDataOutput out;
  song.write(out, 5);
  // 07d1 is the year 2001 and 00000064 the 100 seconds. The field order is the writer's own, with
  // the file digest and the extension ahead of the ZYNT. The unset text between artist and genre
  // still writes its zero length.
  EXPECT_EQ(hex(out.bytes()),
            "05"
            "00000002"
            "dead"
            "07d1"
            "d1" +
                utf("C") + times(20, "01") + utf("mp3") + times(16, "02") + "0004" + utf("T") +
                utf("A") + utf("") + utf("G") +
                "00000064"
                "00"
                "00");

  struct Case {
    std::string bytes;
    std::wstring textA, textB, name;
    int rank, track, year;
  };
  // Version 3 starts with a presence byte for each of two texts: 01 and "x", then 00 for a missing
  // one, which reads as empty. Version 2 starts at the rank, and version 1 has no rank either, so
  // it reads as 0. The year 07c6 is 1990.
  const Case cases[] = {
      {"03"
       "01" +
           utf("x") + "00" + "00000005" + utf("NN") + "0007" + "07c6",
       L"x", L"", L"NN", 5, 7, 1990},
      {"02"
       "00000005" +
           utf("NN") + "0007" + "07c6",
       L"", L"", L"NN", 5, 7, 1990},
      {"01" + utf("N") + "0001" + "0002", L"", L"", L"N", 0, 1, 2},
  };
  for (const Case& c : cases) {
    const Bytes bytes = unhex(c.bytes);
    BufferDataInput in("test", bytes);
    bool error = false;
    std::unique_ptr<AlbumEntry> entry = readAlbumEntry(in, &error);
    EXPECT_FALSE(error) << c.bytes;
    EXPECT_EQ(in.remainingBytes(), 0u) << c.bytes;
    EXPECT_EQ(entry->textA, c.textA) << c.bytes;
    EXPECT_EQ(entry->textB, c.textB) << c.bytes;
    EXPECT_EQ(entry->name, c.name) << c.bytes;
    EXPECT_EQ(entry->rank, c.rank) << c.bytes;
    EXPECT_EQ(entry->track, c.track) << c.bytes;
    EXPECT_EQ(entry->year, c.year) << c.bytes;
  }
}

TEST(WireBytes, EveryRequestClassNameAndVersionByte) {
  // The version bytes are in hex, so 0b is 11. A changed number here means a changed request
  // layout, and the tests of that request's body must change with it.
  const std::pair<const char*, const char*> cases[] = {
      {"SubmitAnalysisRequest", "0b"}, {"FPLookupRequest", "0b"},
      {"SHALookupRequest", "0b"},      {"NameLookupRequest", "0b"},
      {"SongIDRequest", "01"},         {"RapidNameLookupRequest", "01"},
      {"ZYNTLookupRequest", "01"},     {"GenreRequest", "01"},
      {"ArtistRequest", "08"},         {"ArtistIDRequest", "04"},
      {"FeedbackRequest", "01"},       {"TagFeedbackRequest", "01"},
      {"UpdateRequest", "04"},         {"MusicSourceRequest", "07"},
      {"MetaDataRequest", "04"},
  };
  // The length in front covers the package prefix too: ArtistIDRequest has 15 letters and the
  // prefix 17, so its name starts with 0020.
  for (const auto& [name, version] : cases) {
    BufferDataOutput out;
    writeRequestStart(out, name);
    EXPECT_EQ(hex(out.bytes()), utf(std::string("music.cpp.server.") + name) + version) << name;
  }
}

TEST(WireBytes, OKResponseBodiesOfBothVersions) {
  struct Case {
    const char* bytes;
    int number;
  };
  // The long is -3 in both. Version 2 puts an integer before it, 4d or 77; version 1 has none, so
  // number must come out as 0.
  for (const Case& c : {Case{"01"
                             "fffffffffffffffd",
                             0},
                        Case{"02"
                             "0000004d"
                             "fffffffffffffffd",
                             77}}) {
    const Bytes bytes = unhex(c.bytes);
    BufferDataInput in("test", bytes);
    bool error = false;
    const OKResponse ok = readOKResponse(in, &error);
    EXPECT_FALSE(error) << c.bytes;
    EXPECT_EQ(in.remainingBytes(), 0u) << c.bytes;
    EXPECT_EQ(ok.number, c.number) << c.bytes;
    EXPECT_EQ(ok.value, -3) << c.bytes;
  }
}

}  // namespace
