// Cache files of every version 1 to 36, written by a test-only writer that
// follows the old layouts, read back by the library.

#include <gtest/gtest.h>

#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "base/DataInput.h"
#include "base/DataOutput.h"
#include "base/WideString.h"
#include "library/Album.h"
#include "library/Artist.h"
#include "library/CacheFile.h"
#include "library/Engine.h"
#include "library/Genre.h"
#include "library/Song.h"
#include "support/LibraryDoubles.h"

namespace Corvanta {
namespace {

// genre, artist and album are positions in the arrays below, which is also the order in which the
// writer stores those entries.
struct OldSong {
  const wchar_t* folder;
  const wchar_t* file;
  const wchar_t* title;
  int genre, artist, album;
  int track;
};

const wchar_t* const kGenres[] = {L"Rock", L"Jazz"};
const wchar_t* const kArtists[] = {L"Zappa", L"Björk"};  // not in artist order
const wchar_t* const kAlbums[] = {L"Hot Rats", L"Post"};
// Differ from the positions 0 and 1, so a reader that mixes up keys and positions cannot find the
// right album.
const int kAlbumKeys[] = {101, 102};
// The second and third songs share an album, but their track order is the reverse of their
// location order, so the two sortings can be told apart.
const OldSong kSongs[] = {
    {L"/m/a", L"one.mp3", L"Ünö", 0, 0, 0, 3},
    {L"/m/a", L"two.mp3", L"Two", 1, 1, 1, 1},
    {L"/m/b", L"three.mp3", L"Three", 1, 1, 1, 2},
};
constexpr uint32_t kSongFlags =
    Song::kProcessed | Song::kAnalysed | Song::kVariableBitrate | Song::kZyntValid;

// Writes the small library above in the layout of one old version.
class OldWriter {
 public:
  // One writer makes one file: library() appends to out and table, which are not cleared, so a
  // second call would not give a valid file.
  explicit OldWriter(int version) : v(version) {}

  // Files of version 9 and older hold the UTF-8 bytes of each text as 8-bit
  // characters.
  void text(const std::wstring& s) {
    // In the old form "ö" becomes two characters, which writeUTF then encodes one by one, so
    // "Björk" is stored as six characters.
    if (v <= 9)
      out.writeUTF(toUTF8String(s));
    else
      out.writeUTF(s);
  }
  // Writes a text in full only at its first use and by its 1-based number afterwards. For the
  // songs above, "one.mp3" is 1, "/m/a" 2 and "two.mp3" 3, each followed by its text; the second
  // "/m/a" is just the number 2.
  void ref(const std::wstring& s) {
    for (size_t i = 0; i < table.size(); ++i) {
      if (table[i] == s) {
        out.writeInt(static_cast<int>(i + 1));
        return;
      }
    }
    table.push_back(s);
    out.writeInt(static_cast<int>(table.size()));
    text(s);
  }

  // The blocks stand in file order, and each condition names the versions that have the field.
  // Moving a block or changing a bound shifts everything behind it.
  void header() {
    out.writeByte(static_cast<unsigned char>(v));
    if (v >= 33) {
      out.writeByte(1);
      out.writeInt(0);
    }
    // Takes 76 bytes: 4 for the count, 49 for the first feed and 23 for the second.
    // ManySmallestEntriesFitTheirCounts cuts out exactly these bytes, so a change here must be
    // made there too.
    if (v >= 30) {  // one feed of each version, dropped by the reader
      out.writeInt(2);
      out.writeByte(2);
      out.writeInt(1);
      text(L"x");
      out.writeInt(0);
      out.writeLong(0);
      out.writeInt(0);
      for (int i = 0; i < 3; ++i) text(L"f");
      out.writeLong(1);
      out.writeLong(2);
      out.writeByte(1);
      for (int i = 0; i < 3; ++i) text(L"");
      out.writeLong(3);
      out.writeLong(4);
    }
    // A list of one artist in the same layout as the main artist list, followed by the number
    // expected back as serviceDataVersion.
    if (v >= 27) {
      out.writeInt(1);
      artist(L"Service");
      out.writeInt(5);
    }
    if (v >= 24) out.writeByte(0);
    if (v >= 23) out.writeLong(777);
    if (v >= 22) out.writeBool(false);
    if (v >= 21) out.writeBool(false);
    if (v >= 19) out.writeLong(0);
    if (v >= 15) out.writeBool(false);
    // In version 14 only the version byte and one flag come before the folder count, so the count
    // starts at offset 2. The test that replaces the folders relies on that.
    if (v >= 14) {
      out.writeBool(false);
      out.writeInt(1);
      text(L"/m");
      if (v >= 16) {
        out.writeBool(true);
        out.writeBool(false);
      }
    }
    if (v >= 12) {
      out.writeInt(0);
      out.writeInt(0);
    }
    if (v >= 11 && v <= 18) out.writeInt(99);
    if (v >= 9) out.writeInt(0);
    // Versions 4 to 7 each write one true flag here, and they are the ones for which the read test
    // expects processingPending. Versions 1 and 8 write nothing in this place.
    if (v == 6 || v == 7) {
      out.writeBool(false);
      out.writeLong(0);
      out.writeBool(true);
      out.writeLong(0);
    } else if (v == 4 || v == 5) {
      out.writeBool(true);
      out.writeLong(0);
      out.writeLong(0);
    } else if (v == 3) {
      out.writeLong(0);
      out.writeLong(0);
    } else if (v == 2) {
      out.writeLong(0);
    }
  }

  void genre(const std::wstring& name, int serviceId) {
    if (v >= 25) {
      out.writeLong(1000);
      out.writeInt(serviceId);
      out.writeInt(4);
    }
    text(name);
  }

  void artist(const std::wstring& name) {
    text(name);
    if (v >= 34) out.writeInt(0);
    if (v >= 33) out.writeInt(0x01020304);
    if (v >= 27) out.writeInt(8);
    if (v >= 26) out.writeByte(0);
    if (v >= 25) out.writeInt(Artist::kIdValid);
    if (v >= 13) {
      out.writeLong(500);
      out.writeInt(321);
      out.writeInt(1);
      out.writeBool(false);
    }
    // Sixteen bytes counting up from 0xA0, so that the first one already shows whether reading
    // began at the right place.
    if (v >= 30)
      for (int i = 0; i < 16; ++i) out.writeByte(static_cast<unsigned char>(0xA0 + i));
  }

  void album(int i) {
    if (v >= 26) out.writeByte(0);
    out.writeInt(i + 1);
    // Songs of these versions name their album by this key instead of by its position, so song()
    // has to use the same bound.
    if (v <= 4) out.writeInt(kAlbumKeys[i]);
    text(kAlbums[i]);
  }

  void song(const OldSong& s) {
    if (v >= 35) out.writeByte(2);
    if (v >= 33) {
      out.writeByte(2);
      out.writeLong(0);
    }
    if (v >= 29)
      for (int i = 0; i < 16; ++i) out.writeByte(static_cast<unsigned char>(i + 1));
    if (v >= 17) {
      // Written from version 17 on, but the read test expects it back as songId only from version
      // 29; before that, songId must be 0.
      out.writeInt(55);
      out.writeByte(1);  // custom field 5, the rating
      out.writeByte(Song::kRatingField);
      out.writeInt(4);
    }
    if (v >= 7) out.writeLong(1600000000);
    text(s.title);
    if (v <= 16) out.writeBool(true);
    out.writeShort(static_cast<unsigned short>(s.genre));
    out.writeInt(s.artist);
    ref(s.file);
    ref(s.folder);
    out.writeInt(v <= 4 ? kAlbumKeys[s.album] : s.album);
    out.writeShort(1999);
    // The track number grew from one byte to two with version 28.
    if (v >= 28)
      out.writeShort(static_cast<unsigned short>(s.track));
    else
      out.writeByte(static_cast<unsigned char>(s.track));
    if (v >= 17) {
      out.writeShort(240);
      // Stored as a negative number and expected back as 192, so the sign must not end up in the
      // bitrate. Older versions store only the length, as a full int, and their bitrate reads as
      // 0.
      out.writeShort(static_cast<unsigned short>(-192));
    } else {
      out.writeInt(240);
    }
    out.writeLong(4000000);
    out.writeLong(1500000000);
    // Up to version 16 only the lower 16 flag bits are stored; the read test cuts its expected
    // flags the same way.
    if (v >= 17)
      out.writeInt(static_cast<int>(kSongFlags));
    else
      out.writeShort(static_cast<unsigned short>(kSongFlags & 0xFFFF));
    // Runs from -17 to 17, so negative values are covered and the last element, 17, shows that all
    // 35 were read in step.
    for (int i = 0; i < 35; ++i) out.writeShort(static_cast<unsigned short>(i - 17));
  }

  // Genres, artists and albums come before the songs that refer to them, each list led by its
  // count.
  std::vector<unsigned char> library() {
    header();
    out.writeInt(2);
    genre(kGenres[0], 7);
    genre(kGenres[1], 8);
    out.writeInt(2);
    for (const wchar_t* name : kArtists) artist(name);
    out.writeInt(2);
    album(0);
    album(1);
    out.writeInt(3);
    for (const OldSong& s : kSongs) song(s);
    if (v >= 20) out.writeBool(false);
    return out.bytes();
  }

  int v;
  BufferDataOutput out;
  std::vector<std::wstring> table;
};

class OldCacheVersionsTest : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override { doubles::installFakeFilterServices(); }
  // The digest option is global, so it is cleared after each test.
  void TearDown() override { setFileDigestOptionHandler(nullptr); }
};

TEST_P(OldCacheVersionsTest, EveryVersionReadsWithItsGates) {
  const int v = GetParam();
  const std::vector<unsigned char> bytes = OldWriter(v).library();
  // Versions before 7 store no date added, and the song then gets the time of reading. Taken
  // before the read, this is a lower bound for it.
  const int before = static_cast<int>(std::time(nullptr));
  BufferDataInput in("cache", bytes);
  auto library = Engine::read(in, nullptr, false, false, nullptr, 0);
  ASSERT_TRUE(library) << in.error();
  EXPECT_FALSE(in.failed());
  // The mode for the old 8-bit texts must be off again once reading is over, whatever the version.
  EXPECT_FALSE(in.legacyStrings());
  // All bytes must be used up: a field skipped at the end would otherwise go unnoticed.
  EXPECT_EQ(in.position(), bytes.size());

  ASSERT_EQ(library->genres.size(), 2u);
  EXPECT_EQ(library->genres[1]->name, L"Jazz");
  EXPECT_EQ(library->genres[1]->serviceId, v >= 25 ? 8 : 0);
  ASSERT_EQ(library->artists.size(), 2u);
  // Björk is second in the file but first here. The songs' artist numbers are file positions, so
  // the links checked below must not follow the sorted order.
  EXPECT_EQ(library->artists[0]->name, L"Björk");  // sorted after loading
  EXPECT_EQ(library->artists[1]->serviceId, v >= 13 ? 321 : 0);
  EXPECT_EQ(library->artists[1]->coreGenres, v >= 27 ? 8 : 0);
  EXPECT_EQ(library->artists[1]->id[0], v >= 30 ? 0xA0 : 0);
  ASSERT_EQ(library->albums.size(), 2u);

  // Songs in location order: one, three, two.
  ASSERT_EQ(library->songs.size(), 3u);
  const Song& one = *library->songs[0];
  const Song& three = *library->songs[1];
  EXPECT_STREQ(one.fileName, L"one.mp3");
  EXPECT_STREQ(three.fileName, L"three.mp3");
  EXPECT_STREQ(three.folder, L"/m/b");
  EXPECT_EQ(one.title, L"Ünö");
  EXPECT_EQ(one.artist->name, L"Zappa");
  EXPECT_EQ(one.album->name, L"Hot Rats");
  EXPECT_EQ(one.genre->name, L"Rock");
  EXPECT_EQ(three.artist->name, L"Björk");
  EXPECT_EQ(three.album->name, L"Post");
  EXPECT_EQ(three.album->songs.size(), 2u);
  // Songs of an album are ordered by track: two.mp3 with track 1 comes first, although three.mp3
  // precedes it by location.
  EXPECT_EQ(three.album->songs[0]->track, 1);
  EXPECT_EQ(one.track, 3);
  EXPECT_EQ(one.year, 1999);
  EXPECT_EQ(one.seconds, 240);
  EXPECT_EQ(one.bitrate, v >= 17 ? 192 : 0);
  EXPECT_EQ(one.bytes, 4000000);
  EXPECT_EQ(one.modified, 1500000000);
  uint32_t flags = v >= 17 ? kSongFlags : kSongFlags & 0xFFFF;
  // Version 17 already stores the wide flags, yet this bit is still expected to be dropped, so its
  // bound is one version later than the one above.
  if (v <= 17) flags &= ~Song::kVariableBitrate;
  EXPECT_EQ(one.flags, flags);
  EXPECT_EQ(one.analysis[34], 17);
  EXPECT_EQ(one.getCustomField(Song::kRatingField), v >= 17 ? 4 : 0);
  EXPECT_EQ(one.songId, v >= 29 ? 55 : 0);
  EXPECT_EQ(one.zynt[15], v >= 29 ? 16 : 0);
  EXPECT_EQ(one.channels, v >= 33 ? 2 : 0);
  if (v >= 7) {
    EXPECT_EQ(one.dateAdded, 1600000000);
  } else {
    EXPECT_GE(one.dateAdded, before);
  }

  EXPECT_EQ(library->updateTime, v >= 23 ? 777 : 0);
  // A version without this field gets true; the writer stores false from 22 on, so the two cases
  // differ. The folder flags below follow the same pattern.
  EXPECT_EQ(library->albumsByFolder, v < 22);
  EXPECT_EQ(library->serviceArtists.size(), v >= 27 ? 1u : 0u);
  EXPECT_EQ(library->serviceDataVersion, v >= 27 ? 5 : 0);
  EXPECT_EQ(library->folderFlagA, v < 14);
  EXPECT_EQ(library->folderFlagB, v < 15);
  if (v >= 14) {
    ASSERT_EQ(library->folders.size(), 1u);
    EXPECT_EQ(library->folders[0]->path, L"/m");
    EXPECT_EQ(library->folders[0]->flagA, v >= 16);
    // Before version 16 a folder has no flags of its own, and the expected ones match those of the
    // library: in version 14 folderFlagA is false and folderFlagB true, in version 15 both are
    // false.
    EXPECT_EQ(library->folders[0]->flagB, v == 14);
  } else {
    EXPECT_TRUE(library->folders.empty());
  }
  EXPECT_EQ(library->processingPending, v >= 4 && v <= 7);
  // True for exactly the versions without a stored date added.
  EXPECT_EQ(library->dirty, v <= 6);
}

TEST_P(OldCacheVersionsTest, EveryVersionFailsWhenTruncated) {
  const std::vector<unsigned char> bytes = OldWriter(GetParam()).library();
  // Tries the lengths 1, 8, 15 and so on below the full size. Each must give no library, and the
  // old text mode must be off after a failure as well.
  for (size_t n = 1; n < bytes.size(); n += 7) {
    BufferDataInput in("cache", bytes.data(), n);
    EXPECT_FALSE(Engine::read(in, nullptr, false, false, nullptr, 0)) << n;
    EXPECT_FALSE(in.legacyStrings());
  }
}

// A section of many entries of the smallest size still fits its count.
TEST(OldCacheCountsTest, ManySmallestEntriesFitTheirCounts) {
  doubles::installFakeFilterServices();
  // An empty text takes 2 bytes, so 3000 of them fill only 6000. A check of counts against the
  // remaining bytes that assumed larger entries could refuse such a file.
  constexpr int kMany = 3000;
  // Version 30: the feeds section (76 bytes from offset 1) is replaced.
  const auto withFeeds = [](const std::vector<unsigned char>& feeds) {
    std::vector<unsigned char> bytes = OldWriter(30).library();
    bytes.erase(bytes.begin() + 1, bytes.begin() + 77);
    bytes.insert(bytes.begin() + 1, feeds.begin(), feeds.end());
    return bytes;
  };
  struct Case {
    const char* name;
    std::vector<unsigned char> bytes;
  };
  std::vector<Case> cases;
  {
    // One version-2 feed whose list holds empty (absent) strings only.
    BufferDataOutput out;
    out.writeInt(1);
    out.writeByte(2);
    out.writeInt(kMany);
    for (int i = 0; i < kMany; ++i) out.writeUTF(L"");
    out.writeInt(0);
    out.writeLong(0);
    out.writeInt(0);
    for (int i = 0; i < 3; ++i) out.writeUTF(L"");
    out.writeLong(0);
    out.writeLong(0);
    cases.push_back({"a long string list", withFeeds(out.bytes())});
  }
  {
    // Version-1 feeds of 23 bytes each.
    BufferDataOutput out;
    out.writeInt(kMany);
    for (int i = 0; i < kMany; ++i) {
      out.writeByte(1);
      for (int j = 0; j < 3; ++j) out.writeUTF(L"");
      out.writeLong(0);
      out.writeLong(0);
    }
    cases.push_back({"many feeds", withFeeds(out.bytes())});
  }
  {
    // Version 14: folder entries are a path alone; the one folder (bytes 2-9,
    // count and path) becomes many with empty paths.
    BufferDataOutput out;
    out.writeInt(kMany);
    for (int i = 0; i < kMany; ++i) out.writeUTF(L"");
    std::vector<unsigned char> bytes = OldWriter(14).library();
    bytes.erase(bytes.begin() + 2, bytes.begin() + 10);
    // Both iterators must come from the same vector, so this relies on bytes() returning a
    // reference and not a copy.
    bytes.insert(bytes.begin() + 2, out.bytes().begin(), out.bytes().end());
    cases.push_back({"many folders", bytes});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BufferDataInput in("cache", c.bytes);
    auto library = Engine::read(in, nullptr, false, false, nullptr, 0);
    ASSERT_TRUE(library) << in.error();
    EXPECT_EQ(in.position(), c.bytes.size());
    EXPECT_EQ(library->songs.size(), 3u);
    // The two version 30 files keep the single folder from the header; only the version 14 file
    // had its folders replaced.
    EXPECT_EQ(library->folders.size(), std::string(c.name) == "many folders" ? size_t(kMany) : 1u);
  }
}

// The end of the range is excluded, so the versions run from 1 to 36.
INSTANTIATE_TEST_SUITE_P(Versions, OldCacheVersionsTest, ::testing::Range(1, 37));

// Files of version 28 and older need processing again when the front end
// computes file digests.
TEST(OldCacheDigestsTest, Version28NeedsProcessingWithTheDigestOption) {
  doubles::installFakeFilterServices();
  for (bool option : {false, true}) {
    // The two sides of the bound: the writer stores the 16 bytes per song from version 29 on.
    for (int v : {28, 29}) {
      // The plus turns the lambda into a function pointer; without it, the lambda and nullptr have
      // no common type and the expression does not compile.
      setFileDigestOptionHandler(option ? +[] { return true; } : nullptr);
      const std::vector<unsigned char> bytes = OldWriter(v).library();
      BufferDataInput in("cache", bytes);
      auto library = Engine::read(in, nullptr, true, false, nullptr, 0);
      ASSERT_TRUE(library);
      EXPECT_EQ(library->processingPending, option && v == 28) << v;
    }
  }
  setFileDigestOptionHandler(nullptr);
}

}  // namespace
}  // namespace Corvanta
