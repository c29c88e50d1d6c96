// Metadata lookup for tag correction against hand-made replies.

#include "service/MetadataLookup.h"

#include <gtest/gtest.h>

#include <memory>

#include "ReplyPeer.h"
#include "library/AutoTagEdits.h"
#include "library/SongFieldCodes.h"
#include "service/IdentificationRequests.h"
#include "service/ReplyRecords.h"
#include "service/SongBody.h"
#include "support/LibraryDoubles.h"

using namespace Corvanta;
using Bytes = std::vector<unsigned char>;
using doubles::placeSong;
using servicetest::ReplyPeer;

namespace {

// One album of a version 2 entry. The members are ordered for short initialisers such as {L"A",
// 1999, 3}, not in the order in which they are written to the reply.
struct Album {
  const wchar_t* name;
  int year;
  int track = 0;
  int rank = 0;
};

struct Entry {
  bool present = true;
  std::vector<Album> albums{};
  MetaDataSong record{};
};

// Builds a complete reply. A negative count means the true number of entries; another value lets
// the header promise more than follows. Albums are written for version 2 only, so setting them on
// a version 1 entry has no effect.
Bytes metaDataResponse(int version, const std::vector<Entry>& entries, int count = -1) {
  BufferDataOutput out;
  writeMessageName(out, "MetaDataResponse");
  out.writeByte(static_cast<unsigned char>(version));
  out.writeLong(0x1122334455667788);
  out.writeInt(count < 0 ? static_cast<int>(entries.size()) : count);
  for (const Entry& e : entries) {
    out.writeBool(e.present);
    // An absent entry is a single false byte, but it keeps its place, so the entries after it
    // still line up with their songs.
    if (!e.present) continue;
    if (version == 2) {
      out.writeByte(static_cast<unsigned char>(e.albums.size()));
      for (const Album& a : e.albums) {
        out.writeByte(2);
        out.writeInt(a.rank);
        out.writeUTF(a.name);
        out.writeShort(static_cast<unsigned short>(a.track));
        out.writeShort(static_cast<unsigned short>(a.year));
      }
    }
    writeMetaDataSong(out, e.record);
    out.writeInt(1);
    out.writeInt(2);
  }
  return std::move(out.bytes());
}

MetaDataSong record(const wchar_t* title, const wchar_t* artist, const wchar_t* genre = L"",
                    int year = 0) {
  MetaDataSong r;
  r.title = title;
  r.artist = artist;
  r.genre = genre;
  r.year = year;
  return r;
}

// The lookups fill out with edits that the test owns, so clearOut deletes them between steps and
// at the end. The listener is declared before the library that holds its address and therefore
// outlives it.
class MetadataLookupTest : public ::testing::Test {
 protected:
  void SetUp() override { peer.connectClient(); }
  void TearDown() override {
    clearOut();
    closeServiceConnection();
  }
  Song* song(const wchar_t* file, int id, const wchar_t* artist = L"Ann",
             const wchar_t* album = L"Blue", int year = 0, int track = 1) {
    Song* s = placeSong(library, {.file = file, .artist = artist, .album = album, .track = track});
    s->songId = id;
    // The title equals the file name, so an edit such as "3:One>One " can be read straight from
    // the song's set-up.
    s->title = file;
    s->year = static_cast<int16_t>(year);
    return s;
  }
  void clearOut() {
    for (AutoTagEdits* e : out) delete e;
    out.clear();
  }
  // "code:current>proposed" of every edit.
  std::vector<std::wstring> edits() const {
    std::vector<std::wstring> texts;
    for (const AutoTagEdits* e : out) {
      texts.push_back(std::to_wstring(e->getFieldCode()) + L":" + e->getCurrentValue() + L">" +
                      e->getProposedValue());
    }
    return texts;
  }

  ReplyPeer peer;
  doubles::RecordingListener listener;
  Engine library{&listener};
  std::vector<AutoTagEdits*> out;
};

using Texts = std::vector<std::wstring>;

// Compares the request byte by byte and then checks how the options turn into request bits. The
// call fails for want of a reply, but the peer has recorded the request by then.
TEST_F(MetadataLookupTest, RequestBytes) {
  Song* a = song(L"a.mp3", 11);
  Song* b = song(L"b.mp3", 12);
  AutoTagOptions options{.flags = 0x1 | AutoTagOptions::kYears | AutoTagOptions::kServiceBit,
                         .yearSource = 0};
  EXPECT_FALSE(talkToServer(&library, {a, b}, out, &options, true, true, 0));  // no reply queued
  BufferDataOutput expected;
  // The message name is spelled out in full, so this test also pins the prefix that
  // writeRequestStart hides elsewhere.
  expected.writeUTF("music.cpp.server.MetaDataRequest");
  expected.writeByte(4);
  writeDefaultRequestHeader(expected, getClientWord(), 2);
  expected.writeInt(0x1 | 0x10 | 0x400);
  expected.writeInt(2);
  expected.writeInt(11);
  // Each song's id comes before its body, and the bodies go without fingerprint and analysis.
  writeSongBody(expected, a, true, true);
  expected.writeInt(12);
  writeSongBody(expected, b, true, true);
  ASSERT_EQ(peer.requests().size(), 1u);
  EXPECT_EQ(peer.requests()[0], expected.bytes());

  struct Bits {
    int32_t flags, yearSource, bits;
  };
  // Flags are translated, not copied: 0x10 stays 0x10 with year source 0 but becomes 0x8 with
  // source 1, 0x400 becomes 0x8, 0x800 becomes 0x400, and 0x3000 is dropped.
  for (const Bits& c : {Bits{0x10, 0, 0x10}, Bits{0x10, 1, 0x8}, Bits{0x400, 0, 0x8},
                        Bits{0x800, 0, 0x400}, Bits{0x8 | 0x4 | 0x2, 0, 0xe}, Bits{0x3000, 0, 0}}) {
    EXPECT_EQ(metadataRequestBits({.flags = c.flags, .yearSource = c.yearSource}), c.bits)
        << c.flags;
  }
}

// The same records are compared twice, first exactly and then ignoring case and blanks. Some
// differences give no edit even in the exact run: the artist "various artists", "fens" against
// "The Fens", and the conductor "carl" against "Carl".
TEST_F(MetadataLookupTest, RecordComparisons) {
  Song* s1 = song(L"One", 1);
  Song* s2 = song(L"Two", 2);
  Song* s3 = song(L"Three", 3);
  Song* s4 = song(L"Four", 4, L"The Fens");
  s3->setCustomPointer(Song::kConductorField, library.getArtist(L"Carl", 0));
  MetaDataSong r1 = record(L"One ", L"various artists", L"Rock/Blues", 1999);
  r1.composer = L"Bach";
  MetaDataSong r3 = record(L"", L"", L"", 0);
  r3.conductor = L"carl";  // loosely the same
  r3.orchestra = L"LSO";
  Entry absent;
  // The second song has no entry, so the expected edits pass from One to those of Three and Four.
  absent.present = false;
  peer.queue(metaDataResponse(
      1, {{.record = r1}, absent, {.record = r3}, {.record = record(L"four", L"fens", L"rock")}}));
  AutoTagOptions options{.flags = AutoTagOptions::kYears, .genreMode = 1};
  ASSERT_TRUE(talkToServer(&library, {s1, s2, s3, s4}, out, &options, false, false, 0));
  // Exact comparison: "One " and "four" differ from the titles; the genre
  // Rock/Blues prepared in mode 1 equals the song's Rock, "rock" does not.
  EXPECT_EQ(edits(), (Texts{L"3:One>One ", L"14:>Bach", L"5:>1999", L"16:>LSO", L"3:Four>four",
                            L"8:Rock>rock"}));
  const auto& row = *static_cast<AutoTagsTableRow*>(out[0]);
  EXPECT_EQ(row.path, L"/music/One");
  EXPECT_EQ(row.fileName, L"One");
  EXPECT_EQ(row.songId, 1);
  EXPECT_FALSE(row.isAccepted());
  clearOut();
  // Ignoring case and blanks, and without the year bit: only Bach remains.
  peer.queue(metaDataResponse(
      1, {{.record = r1}, absent, {.record = r3}, {.record = record(L"four", L"fens", L"rock")}}));
  options.flags = 0;
  ASSERT_TRUE(talkToServer(&library, {s1, s2, s3, s4}, out, &options, true, true, 0));
  // Two edits remain because these songs have no composer and no orchestra at all, so there is
  // nothing that could be loosely equal.
  EXPECT_EQ(edits(), (Texts{L"14:>Bach", L"16:>LSO"}));
  clearOut();
  // A suppressed edit is not returned.
  AutoTagsTableRow suppressed;
  // The stored edit is " " to "BACH" while the reply leads to "" to "Bach"; the two still match,
  // so blanks and case do not count when suppressed edits are looked up.
  suppressed.fieldCode = kFieldComposer;
  suppressed.currentValue = L" ";
  suppressed.proposedValue = L"BACH";
  s1->addSuppressedEdit(suppressed);
  peer.queue(metaDataResponse(1, {{.record = r1}}));
  ASSERT_TRUE(talkToServer(&library, {s1}, out, &options, true, true, 0));
  EXPECT_TRUE(out.empty());
}

TEST(PrepareGenre, Modes) {
  struct Case {
    const wchar_t* genre;
    int mode;
    const wchar_t* prepared;
  };
  // Mode 1 keeps what stands before the first slash, mode 2 puts the two sides of that slash in
  // order. "b/a/c" splits into "b" and "a/c", and as "a/c" sorts first the result is "a/c/b". A
  // leading slash leaves the text alone, and so does mode 0.
  for (const Case& c : {Case{L"Rock/Blues", 1, L"Rock"}, Case{L"Rock/Blues", 2, L"Blues/Rock"},
                        Case{L"Blues/Rock", 2, L"Blues/Rock"}, Case{L"/Rock", 1, L"/Rock"},
                        Case{L"/Rock", 2, L"/Rock"}, Case{L"Rock/Blues", 0, L"Rock/Blues"},
                        Case{L"b/a/c", 2, L"a/c/b"}, Case{L"Rock", 2, L"Rock"}}) {
    EXPECT_EQ(prepareGenre(c.genre, c.mode), c.prepared) << c.genre << c.mode;
  }
}

TEST_F(MetadataLookupTest, AlbumEntriesChooseTheBest) {
  const AutoTagOptions options{
      .flags = AutoTagOptions::kAlbums | AutoTagOptions::kYears | AutoTagOptions::kTracks,
      .yearSource = 1};
  // Alone: the earlier year wins.
  Song* alone = song(L"x", 1, L"Ann", L"Old", 2000, 3);
  peer.queue(metaDataResponse(2, {{.albums = {{L"A", 1999, 3}, {L"B", 1997, 5}}}}));
  ASSERT_TRUE(talkToServer(&library, {alone}, out, &options, true, true, 0));
  // Album, year and track all come from the chosen album B; they are not picked field by field.
  EXPECT_EQ(edits(), (Texts{L"0:Old>B", L"5:2000>1997", L"4:3>5"}));
  clearOut();
  // Three songs on A of 1999; the fourth lists B first, then A: A has the
  // greater count. Listed the other way round, B wins by its earlier year.
  for (bool bFirst : {true, false}) {
    std::vector<Song*> songs;
    std::vector<Entry> entries;
    for (int i = 0; i < 4; ++i) {
      // The suffix keeps the songs of the two rounds apart within the one library.
      songs.push_back(song((L"s" + std::to_wstring(i) + (bFirst ? L"b" : L"a")).c_str(), 10 + i,
                           L"Ann", L"A", 1999, 1));
      entries.push_back({.albums = {{L"A", 1999, 1}}});
    }
    // Candidates are weighed in the order listed, and a later one can win by its count or by its
    // earlier year. With B first, A takes over by its count; with A first, B takes over by 1997
    // against 1999. The order of a reply's albums therefore changes the result.
    entries[3].albums = bFirst ? std::vector<Album>{{L"B", 1997, 1}, {L"A", 1999, 1}}
                               : std::vector<Album>{{L"A", 1999, 1}, {L"B", 1997, 1}};
    peer.queue(metaDataResponse(2, entries));
    ASSERT_TRUE(talkToServer(&library, songs, out, &options, true, true, 0));
    // When A wins it equals the tags and nothing is proposed. Otherwise just the fourth song gets
    // edits, and none for the track, which is 1 on both albums.
    EXPECT_EQ(edits(), bFirst ? Texts{} : (Texts{L"0:A>B", L"5:1999>1997"})) << bFirst;
    clearOut();
  }
  // Album entries count only when the client asked for them.
  peer.queue(metaDataResponse(2, {{.albums = {{L"B", 1997, 5}}}}));
  // The record itself is empty, so a year edit could come only from album B.
  const AutoTagOptions noAlbums{.flags = AutoTagOptions::kYears, .yearSource = 0};
  ASSERT_TRUE(talkToServer(&library, {alone}, out, &noAlbums, true, true, 0));
  EXPECT_TRUE(out.empty());
  // A reply cut inside the last entry: record edits before it stay, no
  // album edits are made and the exchange failed.
  Song* other = song(L"y", 2, L"Ann", L"Old", 2000, 3);
  Bytes cut = metaDataResponse(2, {{.albums = {{L"B", 1997, 5}}, .record = record(L"New", L"")},
                                   {.albums = {{L"C", 1990}}}});
  // An entry ends with two ints, so this leaves one byte of the last one: both records are
  // readable, yet the reply is incomplete.
  cut.resize(cut.size() - 3);
  peer.queue(cut);
  EXPECT_FALSE(talkToServer(&library, {alone, other}, out, &options, true, true, 0));
  // The title edit is in out although the call returned false, so a caller must still delete what
  // it finds there. B's album edit is missing because albums are settled after the whole reply has
  // been read.
  EXPECT_EQ(edits(), Texts{L"3:x>New"});
}

TEST_F(MetadataLookupTest, FailedReplies) {
  Song* s = song(L"a", 1);
  BufferDataOutput error;
  writeErrorResponse(error, 4, L"no");
  BufferDataOutput ok;
  writeOKResponse(ok, 1, 0, 0);
  Bytes badVersion = metaDataResponse(3, {});
  // A count far beyond the entries ends with the stream.
  Bytes hugeCount = metaDataResponse(1, {{.record = record(L"b", L"")}}, 0x7fffffff);
  for (const Bytes& reply : {error.bytes(), ok.bytes(), badVersion, hugeCount}) {
    peer.queue(reply);
    // Null is accepted in place of the options. out is not emptied between the rounds, so the
    // check below covers all four replies.
    EXPECT_FALSE(talkToServer(&library, {s}, out, nullptr, true, true, 0));
  }
  // The one edit comes from the reply with the huge count, whose first entry was whole; the error,
  // the OK reply and the unknown version add nothing.
  EXPECT_EQ(edits(), Texts{L"3:a>b"});
}

TEST_F(MetadataLookupTest, BatchesAndProgress) {
  struct Case {
    int songs;
    std::vector<int> batches;
    std::vector<std::wstring> progress;
  };
  // A batch holds at most 50 songs, and the percentage is cut to a whole number: 50 of 120 is 41,
  // 100 of 120 is 83. The song without an id is not part of the total; with 121 the second step
  // would read 82.
  const std::vector<Case> cases = {
      {49, {49}, {L"progressPercent 100"}},
      {50, {50}, {L"progressPercent 100"}},
      {120, {50, 50, 20}, {L"progressPercent 41", L"progressPercent 83", L"progressPercent 100"}},
  };
  // Moves on by 1000 per case, so names and ids do not repeat within the library.
  int base = 1000;
  for (const Case& c : cases) {
    std::vector<Song*> songs;
    songs.reserve(static_cast<size_t>(c.songs) + 1);
    for (int i = 0; i < c.songs; ++i)
      songs.push_back(song((L"f" + std::to_wstring(base + i)).c_str(), base + i));
    base += 1000;
    Song* unknown = song((L"u" + std::to_wstring(base)).c_str(), 0);  // no id, no fingerprint
    songs.push_back(unknown);
    const size_t before = peer.requests().size();
    for (size_t i = 0; i < c.batches.size(); ++i) peer.queue(metaDataResponse(1, {}));
    // Drops what came in while the songs were being placed, so that just the progress of this run
    // is compared.
    listener.events.clear();
    EXPECT_TRUE(autoTagSongs(&library, songs, out, nullptr, true, true, 5)) << c.songs;
    const std::vector<Bytes> requests = peer.requests();
    ASSERT_EQ(requests.size() - before, c.batches.size()) << c.songs;
    for (size_t i = 0; i < c.batches.size(); ++i) {
      // The song count follows the header and the request bits.
      BufferDataOutput head;
      writeRequestStart(head, "MetaDataRequest");
      writeDefaultRequestHeader(head, getClientWord(), 2);
      const Bytes& r = requests[before + i];
      // Skips the fixed start, the header and the 4 bytes of request bits. The song count follows
      // as four bytes, highest first, so 0, 0, 0, 50 reads as 50.
      const size_t at = head.size() + 4;
      const int n = r[at] << 24 | r[at + 1] << 16 | r[at + 2] << 8 | r[at + 3];
      EXPECT_EQ(n, c.batches[i]) << c.songs;
    }
    EXPECT_EQ(listener.events, c.progress) << c.songs;
  }
  // No song with an id: nothing is sent, and the run succeeded.
  const size_t before = peer.requests().size();
  EXPECT_TRUE(autoTagSongs(&library, {song(L"none", 0)}, out, nullptr, true, true, 0));
  EXPECT_EQ(peer.requests().size(), before);
  // A cancelled run returns false and sends nothing.
  listener.cancelled = true;
  EXPECT_FALSE(autoTagSongs(&library, {song(L"c", 7)}, out, nullptr, true, true, 0));
  EXPECT_EQ(peer.requests().size(), before);
  listener.cancelled = false;
  // A failed batch ends the run.
  std::vector<Song*> many;
  many.reserve(120);
  for (int i = 0; i < 120; ++i) many.push_back(song((L"m" + std::to_wstring(i)).c_str(), 1 + i));
  // Version 3 is refused. The 120 songs would need three batches, but one more request is all that
  // the peer sees, so the run stops at the first failure.
  peer.queue(metaDataResponse(3, {}));
  EXPECT_FALSE(autoTagSongs(&library, many, out, nullptr, true, true, 0));
  EXPECT_EQ(peer.requests().size(), before + 1);
}

}  // namespace
