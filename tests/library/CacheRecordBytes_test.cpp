// Whole cache files and old song records built byte by byte from the record
// layouts, independently of the library's own writers.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/DataInput.h"
#include "base/DataOutput.h"
#include "base/StringTable.h"
#include "library/Album.h"
#include "library/Artist.h"
#include "library/Engine.h"
#include "library/Genre.h"
#include "library/Song.h"
#include "support/LibraryDoubles.h"

namespace Corvanta {
namespace {

using Bytes = std::vector<unsigned char>;

// Builds expected bytes one field at a time, with the high byte first. The methods return the
// object itself, so a chain of calls reads in the order in which the bytes lie in the file.
struct Golden {
  Bytes b;
  Golden& byte(int v) {
    b.push_back(static_cast<unsigned char>(v));
    return *this;
  }
  // Higher bits are cut off by the cast in byte(): 320 gives 01 40, and -1 gives FF FF.
  Golden& shortv(int v) { return byte(v >> 8).byte(v); }
  // Takes 64 bits so that longv can pass a low half as large as 0xFFFFFFFF, which an int could not
  // hold.
  Golden& intv(int64_t v) {
    return byte(int(v >> 24)).byte(int(v >> 16)).byte(int(v >> 8)).byte(int(v));
  }
  Golden& longv(int64_t v) { return intv(v >> 32).intv(v & 0xFFFFFFFF); }
  // The length in front counts bytes. For ASCII that equals the number of characters, so other
  // text must not be passed here.
  Golden& utf(const char* ascii) {
    shortv(static_cast<int>(std::strlen(ascii)));
    for (const char* p = ascii; *p; ++p) byte(*p);
    return *this;
  }
};

// The sixteen values all differ, so a shifted or reversed copy could not match the expected bytes.
const uint8_t kZynt[16] = {0xF0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 0x0F};
const uint8_t kDigest[20] = {20, 19, 18, 17, 16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1};

// Two songs, two artists, two albums and two genres; the first song carries
// every optional part that needs no other record kind.
void fillLibrary(Engine& library) {
  // Zed and Two are placed first but end up at index 1 in their tables, behind Abe and One. Genres
  // keep the order of arrival, so Rock is 0 and Pop is 1.
  Song* a = doubles::placeSong(library, {.folder = L"/m",
                                         .file = L"a.mp3",
                                         .artist = L"Zed",
                                         .album = L"Two",
                                         .genre = L"Rock",
                                         .track = 1,
                                         .seconds = 200});
  doubles::placeSong(library, {.folder = L"/m",
                               .file = L"b.mp3",
                               .artist = L"Abe",
                               .album = L"One",
                               .genre = L"Pop",
                               .track = 1,
                               .seconds = 200});
  a->title = L"A";
  a->channels = 2;
  a->serviceTime = 0x01020304;
  // The next four values share one int in the record, the first in the lowest byte: 0x11, 0x22,
  // 0x33 and 0x44 become 0x44332211. The core genres follow as an int of their own.
  a->localReach = 0x11;
  a->relativeReach = 0x22;
  a->reach = 0x33;
  a->beginYear = 0x44;
  a->coreGenres = 0x55;
  a->setZYNT(kZynt);
  a->songId = 9;
  a->dateAdded = 16;
  a->year = 1999;
  a->bitrate = 320;
  a->bytes = 70000;
  a->modified = 3;
  // Stored together as 0x08000003, the value expected both in the bytes and after reading.
  a->flags |= Song::kProcessed | Song::kAnalysed | Song::kHidden;
  for (int i = 0; i < 35; ++i) a->analysis[i] = static_cast<int16_t>(i - 1);
  // A pointer in memory but an index in the file: the record holds field id 1 followed by artist
  // index 1, which is Zed.
  a->setCustomPointer(Song::kComposerField, library.findArtist(L"Zed", 0));
  a->setCustomField(Song::kRatingField, 7);
  a->setText(Song::kPublisherField, L"P");
  a->setText(Song::kCommentsField, L"c");
  a->setFileDigest(kDigest);
  a->setGain(Song::kTrackGainField, 1.5);
  // Set as b, then a, yet the record lists a first, because named fields are written in key order
  // and not in the order of setting.
  a->setNamedField(Song::kNamedFieldsField, L"b", L"2");
  a->setNamedField(Song::kNamedFieldsField, L"a", L"1");
  // This is the eighth custom field set on the song, but the record counts seven: this one is not
  // saved.
  a->setCustomField(Song::kTransientField, 4);

  library.serviceArtists.push_back(std::make_unique<Artist>(L"Svc"));
  library.serviceDataVersion = 3;
  library.setNamedField(200, L"k", L"v");
  library.updateTime = 1234;
  library.albumsByFolder = false;
  // The library writes its flag B before flag A, while the folder entry below writes A before B.
  // With the values chosen here both pairs come out as 0, 1.
  library.folderFlagA = true;
  library.folderFlagB = false;
  auto folder = std::make_unique<LibraryFolderEntry>();
  folder->path = L"/m";
  folder->flagA = false;
  folder->flagB = true;
  library.folders.push_back(std::move(folder));
  library.exactNames = 1;
  Genre* pop = library.getGenre(L"Pop", 0);
  pop->serviceTime = 5;
  pop->serviceId = 6;
  pop->coreGenres = 7;
}

// An artist with nothing but a name. The version decides which zero fields follow it: 34 and later
// have both leading ints, 33 has just the second, and 32 has neither.
void plainArtist(Golden& g, const char* name, int v) {
  g.utf(name);
  if (v >= 34) g.intv(0);              // sub-artists
  if (v >= 33) g.intv(0);              // packed popularity
  g.intv(0).byte(0).intv(0).longv(0);  // core genres, fields, flags, service time
}

// The file that the library above must give at one written version.
Bytes expectedFile(int v) {
  // The version byte comes first and decides the layout of what follows. No branch here looks for
  // 36, so a file of version 36 differs from one of version 35 in this byte alone.
  Golden g;
  g.byte(v);
  if (v >= 33) g.byte(1).intv(0);  // download queue
  g.intv(0);                       // feeds
  g.intv(1);
  plainArtist(g, "Svc", v);
  g.intv(3);                                              // service data version
  // One custom field with id 200; its value is a format version byte, an int count and then the
  // key and value texts.
  g.byte(1).byte(200).byte(1).intv(1).utf("k").utf("v");  // library named fields
  g.longv(1234).byte(0).byte(0).longv(0);                 // update, by folder, device, reserved
  g.byte(0).byte(1);                                      // folder flags B, A
  g.intv(1).utf("/m").byte(0).byte(1);                    // one folder
  g.intv(0).intv(0).intv(1);                              // playlists, filters, exact names
  // Genres are stored as service time, service id, core genres and name. The position in this list
  // is the index that the songs use.
  g.intv(2).longv(0).intv(0).intv(0).utf("Rock");
  g.longv(5).intv(6).intv(7).utf("Pop");
  g.intv(2);
  plainArtist(g, "Abe", v);
  plainArtist(g, "Zed", v);
  // The ids 11 and 12 are the ones the test gives the albums just before writing.
  g.intv(2).byte(0).intv(11).utf("One").byte(0).intv(12).utf("Two");

  g.intv(2);
  // a.mp3
  if (v >= 35) g.byte(2);  // ZYNT, no fingerprint
  if (v >= 33) g.byte(2).longv(0x01020304).intv(0x44332211).intv(0x55);
  for (uint8_t x : kZynt) g.byte(x);
  g.intv(9);
  // Seven custom fields follow in the order in which they were set, with an id byte before each
  // value. The id tells the reader what kind of value comes next.
  g.byte(7);
  g.byte(1).intv(1);  // composer: artist 1
  g.byte(5).intv(7);
  g.byte(10).utf("P");
  g.byte(101).utf("c");
  g.byte(201);
  for (uint8_t x : kDigest) g.byte(x);
  // The gain is written as the eight bytes of a double: 1.5 has the exponent bits 3FF and the top
  // fraction bit set, which gives 3FF80000 00000000.
  g.byte(203).intv(0x3FF80000).intv(0);  // 1.5
  g.byte(200).byte(1).intv(2).utf("a").utf("1").utf("b").utf("2");
  g.longv(16).utf("A");
  g.shortv(0).intv(1);                       // genre Rock, artist Zed
  // A string is written in full the first time, behind its new index, and later by index alone.
  // a.mp3 becomes 1 and /m becomes 2, so the second song adds b.mp3 as 3 and repeats just the 2.
  g.intv(1).utf("a.mp3").intv(2).utf("/m");  // file, folder
  g.intv(1);                                 // album Two
  g.shortv(1999).shortv(1).shortv(200).shortv(320);
  g.longv(70000).longv(3);
  g.intv(0x08000003);
  for (int i = 0; i < 35; ++i) g.shortv(i - 1);
  // b.mp3
  if (v >= 35) g.byte(0);
  if (v >= 33) g.byte(0).longv(0);
  // Before version 35 a song without a ZYNT still takes up its 16 bytes, as zeros. From 35 on the
  // leading 0 byte stands in for them.
  if (v < 35)
    for (int i = 0; i < 16; ++i) g.byte(0);
  // No title was given to this song, and the file name appears in the title's place.
  g.intv(0).byte(0).longv(0).utf("b.mp3");
  g.shortv(1).intv(0);             // genre Pop, artist Abe
  g.intv(3).utf("b.mp3").intv(2);  // the folder once more: its index only
  g.intv(0);                       // album One
  g.shortv(0).shortv(1).shortv(200).shortv(0).longv(0).longv(0).intv(0);
  // From version 35 on the 70 bytes of analysis values are left out for this song, whose flags are
  // 0. The first song keeps its values at every version.
  if (v < 35)
    for (int i = 0; i < 35; ++i) g.shortv(0);

  g.byte(0);  // no lyric index
  return g.b;
}

class CacheRecordBytesTest : public ::testing::Test {
 protected:
  void SetUp() override { doubles::installFakeFilterServices(); }
};

TEST_F(CacheRecordBytesTest, WholeFileAtEveryWrittenVersion) {
  for (int v : {32, 33, 34, 35, 36}) {
    SCOPED_TRACE(v);
    Engine library;
    fillLibrary(library);
    // expectedFile has the table positions written in as plain numbers, so the order is checked
    // first. Otherwise a change of sorting would show up as an unexplained byte difference.
    ASSERT_EQ(library.artists[0]->name, L"Abe");
    ASSERT_EQ(library.albums[0]->name, L"One");
    ASSERT_EQ(library.genres[0]->name, L"Rock");
    ASSERT_STREQ(library.songs[0]->fileName, L"a.mp3");
    library.albums[0]->id = 11;
    library.albums[1]->id = 12;

    BufferDataOutput out;
    ASSERT_TRUE(library.write(out, v));
    const Bytes expected = expectedFile(v);
    ASSERT_EQ(out.bytes(), expected);

    // Reads the hand-built bytes and not the writer's output. The position check then proves that
    // the reader used up the whole file.
    BufferDataInput in("cache", expected);
    auto back = Engine::read(in, nullptr, false, false, nullptr, 0);
    ASSERT_TRUE(back);
    EXPECT_EQ(in.position(), expected.size());
    EXPECT_EQ(back->updateTime, 1234);
    EXPECT_EQ(back->getNamedField(200, L"k"), L"v");
    ASSERT_EQ(back->folders.size(), 1u);
    EXPECT_TRUE(back->folders[0]->flagB);
    EXPECT_EQ(back->genres[1]->serviceId, 6);
    const Song& a = *back->songs[0];
    // Version 32 has no place for the popularity values, so they come back as 0.
    EXPECT_EQ(a.packedPopularity(), v >= 33 ? 0x44332211 : 0);
    EXPECT_EQ(a.getRoleArtist(Song::kComposerField)->name, L"Zed");
    EXPECT_EQ(a.album->name, L"Two");
    EXPECT_EQ(a.flags, 0x08000003u);
    EXPECT_EQ(back->songs[1]->genre->name, L"Pop");

    // Writing what was read must give the same bytes again, so reading may not change the order of
    // tables, fields or strings.
    BufferDataOutput again;
    ASSERT_TRUE(back->write(again, v));
    EXPECT_EQ(again.bytes(), expected);
  }
}

// Song records older than version 17 hold the flags in a short, which
// is sign-extended, and lose the variable-bit-rate bit; the fingerprint bit
// never stays set.
TEST_F(CacheRecordBytesTest, OldShortFlagsAreSignExtended) {
  // For 16, the short 0x8803 widens to 0xFFFF8803, and clearing 0x0800 leaves 0xFFFF8003. Version
  // 17 already stores an int but still loses 0x0800, so 0x0803 becomes 3; version 18 keeps it.
  struct Case {
    int version;
    int stored;
    uint32_t flags;
  } cases[] = {
      {16, 0x8803, 0xFFFF8003u},
      {16, 0x0002, 0x00000002u},
      {17, 0x0803, 0x00000003u},
      {18, 0x0803, 0x00000803u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    Golden g;
    if (c.version >= 17) g.intv(0).byte(0);  // song id, no custom fields
    g.longv(0).utf("T");
    if (c.version <= 16) g.byte(0);
    // Genre 0 and artist 0, two strings seen for the first time as 1 and 2, then album 0.
    g.shortv(0).intv(0).intv(1).utf("x.mp3").intv(2).utf("/m").intv(0);
    g.shortv(2001).byte(4);  // year, track as a byte
    // Version 17 stores the length and the bit rate as shorts, and -128 is read back as 128.
    // Version 16 has the length as an int and no bit rate, which therefore stays 0.
    if (c.version >= 17)
      g.shortv(60).shortv(-128);
    else
      g.intv(60);
    g.longv(10).longv(20);
    if (c.version >= 17)
      g.intv(c.stored);
    else
      g.shortv(c.stored);
    for (int i = 0; i < 35; ++i) g.shortv(-i);

    Engine library;
    library.loading = true;
    // The song record refers to its genre, artist and album by index 0, so these tables need their
    // first entry before the song is read.
    auto genre = std::make_unique<Genre>(library.nextGenreId++);
    genre->name = L"Rock";
    library.genres.push_back(std::move(genre));
    library.artists.push_back(std::make_unique<Artist>(L"X"));
    library.albums.push_back(std::make_unique<Album>(L"Y"));
    StringTable strings;
    BufferDataInput in("song", g.b);
    bool error = false;
    auto* song = new Song();
    library.songs.emplace_back(song);
    song->read(in, c.version, &library, strings, 0, &error);
    ASSERT_FALSE(error);
    EXPECT_EQ(in.position(), g.b.size());
    EXPECT_EQ(song->flags, c.flags);
    EXPECT_EQ(song->track, 4);
    EXPECT_EQ(song->seconds, 60);
    EXPECT_EQ(song->bitrate, c.version >= 17 ? 128 : 0);
    EXPECT_EQ(song->analysis[34], -34);
    EXPECT_EQ(song->album->name, L"Y");
  }
}

}  // namespace
}  // namespace Corvanta
