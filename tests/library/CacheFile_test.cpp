/*
 * Pins down the library's cache file: its bytes, the input it refuses, the repairs made after
 * loading and the way it is replaced on disk. Most tests fill an Engine through placeSong, write
 * it to memory with writeLibrary, sometimes patch bytes at fixed offsets, and load the result with
 * readLibrary, which gives null for refused input. Those offsets hold only while the leading
 * sections are empty, and they move whenever the layout does. The disk tests work in a temporary
 * folder and set file times by hand, since a save compares the file on disk with what the library
 * last knew of it.
 */
#include "library/CacheFile.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "base/DataInput.h"
#include "base/DataOutput.h"
#include "base/Exception.h"
#include "base/SaveIo.h"
#include "base/WideString.h"
#include "library/Album.h"
#include "library/Artist.h"
#include "library/ColumnLayout.h"
#include "library/DeviceThunk.h"
#include "library/Engine.h"
#include "library/FilterServices.h"
#include "library/Fingerprint.h"
#include "library/Genre.h"
#include "library/Song.h"
#include "support/LibraryDoubles.h"

namespace Corvanta {
namespace {

using Bytes = std::vector<unsigned char>;
using doubles::placeSong;
using doubles::RecordingListener;
using doubles::SongSpec;

// Big-endian bytes built by hand.
struct Golden {
  Bytes b;
  Golden& byte(int v) {
    // Keeps the low eight bits only, so the callers can shift without masking: shortv(200) adds 0
    // and then 200.
    b.push_back(static_cast<unsigned char>(v));
    return *this;
  }
  Golden& shortv(int v) { return byte(v >> 8).byte(v); }
  Golden& intv(int32_t v) { return byte(v >> 24).byte(v >> 16).byte(v >> 8).byte(v); }
  Golden& longv(int64_t v) {
    // High half first, then the low half cut down to 32 bits.
    return intv(static_cast<int32_t>(v >> 32)).intv(static_cast<int32_t>(v));
  }
  Golden& utf(const std::string& ascii) {
    // The length counts bytes, which equals the number of characters only for ASCII: Rock becomes
    // 0, 4 and its four letters.
    shortv(static_cast<int>(ascii.size()));
    b.insert(b.end(), ascii.begin(), ascii.end());
    return *this;
  }
};

struct TempFolder {
  std::filesystem::path path;
  TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "cachefile-XXXXXX").string();
    // mkdtemp creates the folder and writes its final name over the X's, so it needs a writable
    // string.
    path = mkdtemp(pattern.data());
  }
  ~TempFolder() {
    std::error_code ignored;
    // A test that ends early can leave the folder read-only, and its entries could then not be
    // removed. Errors go into a variable because a destructor must not throw.
    std::filesystem::permissions(path, std::filesystem::perms::owner_all, ignored);
    std::filesystem::remove_all(path, ignored);
  }
  std::wstring file(const std::string& name) const { return toWideString((path / name).string()); }
};

// A file that cannot be opened gives no bytes, the same as an empty file.
Bytes readFile(const std::wstring& path) {
  std::ifstream in(toUTF8String(path), std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

void writeFile(const std::wstring& path, const Bytes& bytes) {
  std::ofstream out(toUTF8String(path), std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

void setFileTime(const std::wstring& path, time_t when) {
  // utimes takes the access time first and the modification time second; both get the same value.
  // A failing ASSERT below leaves only this helper, not the test that called it.
  struct timeval times[2] = {{when, 0}, {when, 0}};
  ASSERT_EQ(utimes(toUTF8String(path).c_str(), times), 0);
}

Bytes writeLibrary(Engine& library, int version = Engine::kCacheVersion) {
  BufferDataOutput out;
  // EXPECT and not ASSERT, because ASSERT can only be used in a function that returns nothing.
  EXPECT_TRUE(library.write(out, version));
  return out.bytes();
}

std::unique_ptr<Engine> readLibrary(const Bytes& bytes, bool isArchive = false,
                                    bool isDevice = false, EngineListener* listener = nullptr) {
  BufferDataInput in("cache", bytes);
  return Engine::read(in, nullptr, isArchive, isDevice, listener, 0);
}

class CacheFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Registering the fakes before each test also replaces the services that
    // installRecordFilterServices puts in place, so those do not reach later tests.
    doubles::installFakeFilterServices();
    artistViewMode = kRoleMain;
  }
  void TearDown() override { artistViewMode = kRoleMain; }
};

// A library with one item of each kind, written as the newest version.
TEST_F(CacheFileTest, NewestVersionGoldenBytes) {
  Engine library;
  placeSong(library, {.folder = L"/m",
                      .file = L"one.mp3",
                      .artist = L"Abba",
                      .album = L"Arrival",
                      .genre = L"Rock",
                      .track = 1,
                      .seconds = 200});
  Golden g;
  g.byte(36).byte(1).intv(0);  // version, download queue
  g.intv(0).intv(0).intv(0);   // feeds, service artists, service data version
  g.byte(0).longv(0);          // library custom fields, update time
  g.byte(1).byte(0).longv(0);  // albums by folder, no device, reserved
  g.byte(1).byte(1).intv(0);   // folder flags B and A, folders
  g.intv(0).intv(0).intv(0);   // playlists, filters, exact names
  // Genres, artists and albums stand before the songs, because a song refers to them by their
  // index in these lists.
  g.intv(1).longv(0).intv(0).intv(0).utf("Rock");
  g.intv(1).utf("Abba").intv(0).intv(0).intv(0).byte(0).intv(0).longv(0);
  g.intv(1).byte(0).intv(0).utf("Arrival");
  g.intv(1).byte(0).byte(0).longv(0).intv(0).byte(0).longv(0).utf("one.mp3");
  // The ints 1 and 2 number new strings in the string table, each followed by its text: the file
  // name, then the folder. The closing 0 is a null reference.
  g.shortv(0).intv(0).intv(1).utf("one.mp3").intv(2).utf("/m").intv(0);
  // The shorts 1 and 200 are the track and the seconds given to placeSong.
  g.shortv(0).shortv(1).shortv(200).shortv(0).longv(0).longv(0).intv(0);
  g.byte(0);  // no lyric index
  EXPECT_EQ(writeLibrary(library), g.b);

  // Reads the bytes built by hand, not the ones just written, so a mistake shared by writer and
  // reader cannot hide.
  auto back = readLibrary(g.b);
  ASSERT_TRUE(back);
  ASSERT_EQ(back->songs.size(), 1u);
  const Song& song = *back->songs[0];
  EXPECT_STREQ(song.folder, L"/m");
  EXPECT_STREQ(song.fileName, L"one.mp3");
  EXPECT_EQ(song.artist->name, L"Abba");
  EXPECT_EQ(song.album->name, L"Arrival");
  EXPECT_EQ(song.genre->name, L"Rock");
  EXPECT_EQ(song.seconds, 200);
  EXPECT_FALSE(back->dirty);
  // The loaded names are the library's interned ones.
  EXPECT_EQ(back->internString(L"/m"), song.folder);
}

TEST_F(CacheFileTest, Version32LeavesOutOnlyTheDownloadQueue) {
  Engine library;
  Bytes v36 = writeLibrary(library, 36);
  Bytes v32 = writeLibrary(library, 32);
  // The five bytes are the queue's version byte and its int count, at offsets 1 to 5. Everything
  // from offset 6 on must therefore equal version 32 from offset 1 on.
  ASSERT_EQ(v36.size(), v32.size() + 5);
  EXPECT_EQ(v32[0], 32);
  EXPECT_TRUE(std::equal(v32.begin() + 1, v32.end(), v36.begin() + 6));

  BufferDataOutput refused;
  // 31 and 37 lie just outside the versions written above, and both are turned down before a
  // single byte goes out.
  EXPECT_FALSE(library.write(refused, 31));
  EXPECT_FALSE(library.write(refused, 37));
  EXPECT_EQ(refused.size(), 0u);
}

// Everything the file carries comes back, and a second write gives the
// same bytes.
TEST_F(CacheFileTest, RichLibraryRoundTripsByteForByte) {
  RecordingListener listener;
  Engine library(&listener);
  // Set before the songs are placed: Hot Rats lies in /music/x and in /music/y and has to become
  // one album.
  library.albumsByFolder = false;
  Song* a = placeSong(library, {.folder = L"/music/x",
                                .file = L"a.flac",
                                .artist = L"Zappa",
                                .album = L"Hot Rats",
                                .genre = L"Jazz",
                                .track = 2});
  Song* b = placeSong(library, {.folder = L"/music/x",
                                .file = L"b.flac",
                                .artist = L"Abba",
                                .album = L"Arrival",
                                .genre = L"Pop",
                                .track = 1});
  placeSong(library, {.folder = L"/music/y",
                      .file = L"c.mp3",
                      .artist = L"Zappa",
                      .album = L"Hot Rats",
                      .genre = L"Jazz",
                      .track = 1});
  // Points to another song's artist, so the link has to survive separately from the main artist.
  a->setCustomPointer(Song::kComposerField, b->artist);
  a->flags |= Song::kAnalysed | Song::kProcessed;
  // Runs from -1700 through 0 at index 17 to 1700, so a lost sign would show.
  for (int i = 0; i < 35; ++i) a->analysis[i] = static_cast<int16_t>(i * 100 - 1700);
  a->fingerprint = std::make_unique<Fingerprint>();
  a->fingerprint->values[3][7] = -12;
  const uint8_t zynt[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  a->setZYNT(zynt);
  const uint8_t digest[20] = {9, 9, 9};
  b->setFileDigest(digest);
  b->serviceTime = 1234;
  b->coreGenres = 6;
  library.genres[0]->serviceId = 77;
  library.serviceArtists.push_back(std::make_unique<Artist>(L"From the service"));
  library.serviceDataVersion = 4;
  library.setNamedField(Engine::kNamedFieldsField, L"key", L"value");
  auto* layout = new ColumnLayout();
  layout->sortColumn = 3;
  library.setColumnLayout(layout);
  library.updateTime = 1700000000;
  library.folderFlagA = false;
  library.folders.push_back(
      std::make_unique<LibraryFolderEntry>(LibraryFolderEntry{L"/music", false, true}));
  library.exactNames = 1;

  const Bytes first = writeLibrary(library);
  EXPECT_EQ(listener.events.back(), L"willSave");
  auto back = readLibrary(first);
  ASSERT_TRUE(back);
  ASSERT_EQ(back->songs.size(), 3u);
  // Shows up whatever loading loses or changes. A field left out by both writing and reading would
  // still pass here; the single checks below catch that.
  EXPECT_EQ(writeLibrary(*back), first);

  const Song& ra = *back->songs[0];
  EXPECT_STREQ(ra.fileName, L"a.flac");
  EXPECT_EQ(ra.artist->name, L"Zappa");
  EXPECT_EQ(ra.getRoleArtist(Song::kComposerField)->name, L"Abba");
  ASSERT_TRUE(ra.fingerprint);
  EXPECT_EQ(ra.fingerprint->values[3][7], -12);
  EXPECT_TRUE(ra.hasZYNT());
  EXPECT_EQ(ra.analysis[34], 34 * 100 - 1700);
  EXPECT_EQ((*back->songs[1]->getFileDigest())[2], 9);
  EXPECT_EQ(back->songs[1]->coreGenres, 6);
  EXPECT_EQ(back->serviceArtists.at(0)->name, L"From the service");
  EXPECT_EQ(back->serviceDataVersion, 4);
  EXPECT_EQ(back->getNamedField(Engine::kNamedFieldsField, L"key"), L"value");
  ASSERT_TRUE(back->getColumnLayout());
  EXPECT_EQ(back->getColumnLayout()->sortColumn, 3);
  EXPECT_EQ(back->updateTime, 1700000000);
  EXPECT_FALSE(back->albumsByFolder);
  EXPECT_FALSE(back->folderFlagA);
  ASSERT_EQ(back->folders.size(), 1u);
  EXPECT_EQ(back->folders[0]->path, L"/music");
  EXPECT_FALSE(back->folders[0]->flagA);
  EXPECT_TRUE(back->folders[0]->flagB);
  EXPECT_EQ(back->exactNames, 1);
  EXPECT_EQ(back->genres.size(), 2u);
  // Jazz was entry 0 when its service id was set above, and the id has to come back with that
  // genre and not with Pop.
  EXPECT_EQ(back->findGenre(L"Jazz")->serviceId, 77);
  // Albums of one name stay one album when albums are not kept by folder.
  EXPECT_EQ(back->albums.size(), 2u);
  EXPECT_EQ(back->songs[2]->album, back->songs[0]->album);
  EXPECT_FALSE(back->dirty);
}

// Playlist and filter records come from the filter layer: here a stand-in
// that writes the version it was asked for and the name.
std::vector<std::wstring> resolved;

// The writers store the version they are given, which makes it visible in the file. The resolve
// callbacks note their order and whether the library was still loading; resolved has file scope so
// that they can reach it without a capture.
void installRecordFilterServices() {
  FilterServices services;
  services.writeUserPlaylist = [](UserPlaylist* playlist, DataOutput& out, int version, Engine*) {
    out.writeByte(static_cast<unsigned char>(version));
    out.writeUTF(doubles::fakeOf(playlist)->fields.name);
  };
  services.readUserPlaylist = [](UserPlaylist* playlist, DataInput& in, bool* error) {
    // The version byte has to be consumed, or the name would be read one byte too early.
    in.readByte(error);
    doubles::fakeOf(playlist)->fields.name = in.readUTF(error).value_or(L"");
  };
  services.writeSongFilter = [](SongFilter* filter, DataOutput& out, int version) {
    out.writeByte(static_cast<unsigned char>(version));
    out.writeUTF(doubles::fakeOf(filter)->fields.name);
  };
  services.readSongFilter = [](SongFilter* filter, DataInput& in, bool* error) {
    in.readByte(error);
    doubles::fakeOf(filter)->fields.name = in.readUTF(error).value_or(L"");
  };
  services.resolveUserPlaylist = [](UserPlaylist* playlist, Engine* library) {
    resolved.push_back(L"playlist " + doubles::fakeOf(playlist)->fields.name +
                       (library->loading ? L" loading" : L""));
  };
  services.resolveSongFilterLinks = [](SongFilter* filter, Engine* library) {
    resolved.push_back(L"filter " + doubles::fakeOf(filter)->fields.name +
                       (library->loading ? L" loading" : L""));
  };
  registerFilterServices(services);
}

TEST_F(CacheFileTest, PlaylistsAndFiltersKeepTheirPlaceInTheFile) {
  installRecordFilterServices();
  resolved.clear();
  Engine library;
  library.playlists.push_back(doubles::newFakePlaylist(0, L"P"));
  // Playlists of this kind are skipped when writing, so the file counts two playlists and goes
  // from P straight to Q.
  library.playlists.push_back(doubles::newFakePlaylist(3, L"not saved"));
  library.playlists.push_back(doubles::newFakePlaylist(5, L"Q"));
  library.songFilters.push_back(doubles::newFakeSongFilter(nullptr, 1, L"F"));
  const Bytes bytes = writeLibrary(library);
  Golden g;
  g.intv(0);  // no folders
  g.intv(2).byte(7).utf("P").byte(7).utf("Q");
  g.intv(1).byte(5).utf("F");
  g.intv(0);  // exact names
  ASSERT_GT(bytes.size(), 39 + g.b.size());
  // The folder count starts at 39 when the sections before it are empty: version 1, queue 5, three
  // ints 12, custom fields 1, update time 8, album and device bytes 2, reserved 8, folder flags 2.
  EXPECT_TRUE(std::equal(g.b.begin(), g.b.end(), bytes.begin() + 39));

  auto back = readLibrary(bytes);
  ASSERT_TRUE(back);
  ASSERT_EQ(back->playlists.size(), 2u);
  EXPECT_EQ(doubles::fakeOf(back->playlists[1])->fields.name, L"Q");
  ASSERT_EQ(back->songFilters.size(), 1u);
  EXPECT_EQ(doubles::fakeOf(back->songFilters[0])->fields.name, L"F");
  // Filters are resolved before playlists although their records come later in the file, and both
  // while the loading flag is still set.
  EXPECT_EQ(resolved, (std::vector<std::wstring>{L"filter F loading", L"playlist P loading",
                                                 L"playlist Q loading"}));
}

TEST_F(CacheFileTest, VersionBytesOutsideTheKnownRangeGiveNoLibrary) {
  Engine library;
  Bytes bytes = writeLibrary(library);
  for (int version : {0, 37, 255}) {
    bytes[0] = static_cast<unsigned char>(version);
    EXPECT_FALSE(readLibrary(bytes)) << version;
  }
  // Empty input lacks even the version byte.
  EXPECT_FALSE(readLibrary({}));

  Engine target;
  BufferDataInput in("cache", bytes);
  // readBody takes the version as an argument, so the byte in the buffer plays no part here. It
  // throws and leaves the reason in the input, where readLibrary just gives null.
  EXPECT_THROW(target.readBody(in, 37, false, 0), Exception);
  EXPECT_EQ(in.error(), "Bad version");
}

TEST_F(CacheFileTest, RefusedSectionsEndTheLoad) {
  Engine library;
  const Bytes good = writeLibrary(library);
  struct Case {
    const char* what;
    size_t at;
    Bytes value;
  };
  const Case cases[] = {
      {"download queue version", 1, {2}},
      {"download queue entries", 2, {0, 0, 0, 1}},
      {"feed version", 6, {0, 0, 0, 1, 3}},
      {"device without a registered kind", 28, {1, 1, 0, 0, 0, 9}},
  };
  for (const Case& c : cases) {
    Bytes bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(c.at));
    bytes.insert(bytes.end(), c.value.begin(), c.value.end());
    // Drops one good byte however long the value is. For the queue entries this turns the count
    // into 1 and leaves the old count's other three zero bytes behind it, where the entry would
    // start.
    bytes.insert(bytes.end(), good.begin() + static_cast<std::ptrdiff_t>(c.at + 1), good.end());
    EXPECT_FALSE(readLibrary(bytes)) << c.what;
  }
}

TEST_F(CacheFileTest, LyricIndexNeedsTheMixingLayer) {
  Engine library;
  Bytes bytes = writeLibrary(library);
  // The last byte says whether a lyric index follows. It is switched on and given a byte 1 and an
  // int 0 as content, and the load is still refused.
  bytes.back() = 1;
  bytes.push_back(1);
  bytes.insert(bytes.end(), {0, 0, 0, 0});
  EXPECT_FALSE(readLibrary(bytes));
}

// Adds a fingerprint, a folder and a named field so that the loops below also pass through
// optional parts. It stays small because those loops load it once or more for every byte.
Bytes smallLibraryBytes() {
  Engine library;
  Song* s = placeSong(library, {.folder = L"/m", .file = L"one.mp3", .artist = L"Abba"});
  s->flags |= Song::kAnalysed;
  s->fingerprint = std::make_unique<Fingerprint>();
  placeSong(library, {.folder = L"/m", .file = L"two.mp3", .artist = L"Zappa", .album = L"Z"});
  library.folders.push_back(std::make_unique<LibraryFolderEntry>());
  library.setNamedField(Engine::kNamedFieldsField, L"k", L"v");
  return writeLibrary(library);
}

TEST_F(CacheFileTest, TruncatedAtAnyByteGivesNoLibrary) {
  const Bytes bytes = smallLibraryBytes();
  // The whole file has to load, or the failures in the loop would prove nothing.
  ASSERT_TRUE(readLibrary(bytes));
  // Covers every length from empty to one byte short, so even losing only the final lyric byte
  // must be refused.
  for (size_t n = 0; n < bytes.size(); ++n) {
    Bytes cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
    EXPECT_FALSE(readLibrary(cut)) << n;
  }
}

// Every byte set to values that make counts and lengths huge or negative:
// the load either succeeds or fails, quickly and without a crash.
TEST_F(CacheFileTest, CorruptedBytesNeverCrash) {
  const Bytes bytes = smallLibraryBytes();
  // Starts after the version byte, which has a test of its own.
  for (size_t i = 1; i < bytes.size(); ++i) {
    // As the top byte of a count, 0x7F gives more than two thousand million entries, while 0x80
    // and 0xFF give a negative number.
    for (unsigned char value : {0x00, 0x7F, 0x80, 0xFF}) {
      Bytes bad = bytes;
      bad[i] = value;
      // The result is dropped at once, so freeing whatever was loaded is exercised too.
      readLibrary(bad);
    }
  }
}

TEST_F(CacheFileTest, LooseNamesMergeArtistsAfterLoading) {
  Engine library;
  library.exactNames = 1;  // keeps the three apart while writing
  for (auto [file, artist] : {std::pair{L"1.mp3", L"The Beatles"},
                              {L"2.mp3", L"beatles"},
                              {L"3.mp3", L"Beätles"},
                              {L"4.mp3", L"Kinks"}})
    placeSong(library, {.file = file, .artist = artist, .album = file});
  ASSERT_EQ(library.artists.size(), 4u);
  Bytes bytes = writeLibrary(library);

  auto exact = readLibrary(bytes);
  ASSERT_TRUE(exact);
  EXPECT_EQ(exact->artists.size(), 4u);
  EXPECT_FALSE(exact->dirty);

  // The exact-names int sits just before the genre count.
  const size_t at = 51;
  // Makes sure the patch hits the exact-names value; if the layout moves, the test stops here
  // instead of changing some other field.
  ASSERT_EQ(bytes[at + 3], 1);
  bytes[at + 3] = 0;
  auto loose = readLibrary(bytes);
  ASSERT_TRUE(loose);
  // The article, the case and the accent are all ignored, so three spellings become one artist and
  // Kinks stays the second.
  ASSERT_EQ(loose->artists.size(), 2u);
  Artist* beatles = loose->songs[0]->artist;
  for (int i = 0; i < 3; ++i) EXPECT_EQ(loose->songs[i]->artist, beatles);
  EXPECT_EQ(beatles->albums.size(), 3u);
  EXPECT_EQ(loose->songs[3]->artist->name, L"Kinks");
  // The merged library no longer equals its file, so it has to be saved again.
  EXPECT_TRUE(loose->dirty);
  EXPECT_FALSE(readLibrary(bytes, true)->dirty);  // an archive stays clean
}

// A song without artist or album reads back with "Various Artists" and
// "Miscellaneous" without moving the items that later songs refer to.
TEST_F(CacheFileTest, FallbackLinksKeepLaterIndexes) {
  for (int exactNames : {0, 1}) {
    Engine library;
    library.exactNames = exactNames;
    Song* lost = placeSong(library, {.file = L"a.mp3", .artist = L"Abba", .album = L"A"});
    placeSong(library, {.file = L"b.mp3", .artist = L"Zappa", .album = L"Z"});
    placeSong(library, {.file = L"c.mp3", .artist = L"Abba", .album = L"A"});
    placeSong(library, {.file = L"d.mp3", .artist = L"Zappa", .album = L"Z"});
    Album* oldAlbum = lost->album;
    lost->artist = nullptr;
    lost->album = nullptr;
    // The album's own song list has to let go of the song as well, or the two sides of the link
    // would disagree.
    std::erase(oldAlbum->songs, lost);

    auto back = readLibrary(writeLibrary(library));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->songs[0]->artist->name, L"Various Artists");
    EXPECT_EQ(back->songs[0]->album->name, L"Miscellaneous");
    // In the file Abba is artist 0 and Zappa artist 1. Various Artists sorts between them, so
    // putting it there while songs are still being read would make index 1 mean the wrong artist.
    // Miscellaneous does the same between albums A and Z.
    EXPECT_EQ(back->songs[1]->artist->name, L"Zappa");
    EXPECT_EQ(back->songs[1]->album->name, L"Z");
    EXPECT_EQ(back->songs[2]->artist->name, L"Abba");
    EXPECT_EQ(back->songs[3]->album->name, L"Z");
    ASSERT_EQ(back->artists.size(), 3u);
    // Still in artist order, so look-ups by name find them.
    for (const wchar_t* name : {L"Abba", L"Various Artists", L"Zappa"})
      EXPECT_NE(back->findArtist(name, 0), nullptr) << exactNames;
  }
}

// With exact names and an artist list out of order, a song without artist
// still ends with the file's own "Various Artists": one of them, holding
// every such song.
TEST_F(CacheFileTest, FallbackArtistJoinsTheFilesOwnWithExactNames) {
  Engine library;
  library.exactNames = 1;
  placeSong(library, {.file = L"a.mp3", .artist = L"Abe", .album = L"A"});
  placeSong(library, {.file = L"b.mp3", .artist = L"Various Artists", .album = L"V"});
  placeSong(library, {.file = L"c.mp3", .artist = L"Zed", .album = L"Z"});
  for (const wchar_t* file : {L"d.mp3", L"e.mp3"}) {
    Song* lost = placeSong(library, {.file = file, .artist = L"Zed", .album = L"Z"});
    // Only the artist link is removed; the song stays on album Z.
    lost->artist = nullptr;
  }
  // Zed, Various Artists, Abe: a binary search for "Various Artists" in
  // file order misses it.
  std::reverse(library.artists.begin(), library.artists.end());

  auto back = readLibrary(writeLibrary(library));
  ASSERT_TRUE(back);
  int various = 0;
  for (const auto& artist : back->artists) various += artist->name == L"Various Artists" ? 1 : 0;
  EXPECT_EQ(various, 1);
  EXPECT_EQ(back->artists.size(), 3u);
  Artist* file = back->findArtist(L"Various Artists", 0);
  ASSERT_NE(file, nullptr);
  // Songs 1, 3 and 4 are b.mp3, which named the artist itself, and the two that lost theirs.
  for (size_t i : {1, 3, 4}) EXPECT_EQ(back->songs[i]->artist, file) << i;
  // Album V from b.mp3, and album Z through d.mp3 and e.mp3, although Zed has songs on Z too.
  EXPECT_EQ(file->albums.size(), 2u);
}

// A negative count reads as no entries, the rest of the file as written.
TEST_F(CacheFileTest, NegativeSectionCountsReadAsZero) {
  Engine library;
  placeSong(library, {.file = L"a.mp3", .artist = L"Abba"});
  const Bytes good = writeLibrary(library);
  for (size_t at : {size_t{6}, size_t{10}}) {  // the feed and service-artist counts
    Bytes bytes = good;
    ASSERT_EQ(bytes[at + 3], 0);
    // Four bytes of 0xFF make the count -1.
    for (size_t k = 0; k < 4; ++k) bytes[at + k] = 0xFF;
    auto back = readLibrary(bytes);
    ASSERT_TRUE(back) << at;
    ASSERT_EQ(back->songs.size(), 1u);
    EXPECT_EQ(back->songs[0]->artist->name, L"Abba");
  }
}

TEST_F(CacheFileTest, ArtistsWithoutSongsAreDropped) {
  RecordingListener listener;
  Engine library;
  placeSong(library, {.file = L"a.mp3", .artist = L"Abba"});
  // Asking for an artist by name creates the entry, here without any song.
  library.getArtist(L"Nobody", 0);
  auto back = readLibrary(writeLibrary(library), false, false, &listener);
  ASSERT_TRUE(back);
  ASSERT_EQ(back->artists.size(), 1u);
  EXPECT_EQ(back->artists[0]->name, L"Abba");
  // The listener hears about the removal, so loading does not drop the artist silently.
  EXPECT_NE(std::find(listener.events.begin(), listener.events.end(), L"artistRemoved Nobody"),
            listener.events.end());
}

TEST_F(CacheFileTest, DeviceLibrariesMarkTheirArtistsAndSongs) {
  Engine library;
  placeSong(library, {.file = L"a.mp3"});
  auto back = readLibrary(writeLibrary(library), false, true);
  ASSERT_TRUE(back);
  EXPECT_TRUE(back->isDevice);
  // Songs and artists of a device library point back to the library that holds them.
  EXPECT_EQ(back->songs[0]->getCustomPointer<Engine>(Song::kOwnerLibraryField), back.get());
  EXPECT_EQ(back->artists[0]->getCustomPointer<Engine>(Artist::kOwnerField), back.get());
}

TEST_F(CacheFileTest, DeviceLibrariesMarkTheirServiceArtists) {
  Engine library;
  placeSong(library, {.file = L"a.mp3"});
  auto known = std::make_unique<Artist>();
  known->name = L"Known";
  library.serviceArtists.push_back(std::move(known));
  const Bytes bytes = writeLibrary(library);
  // The same bytes are loaded both ways: the mark comes from the isDevice argument and not from
  // the file.
  for (bool isDevice : {false, true}) {
    auto back = readLibrary(bytes, false, isDevice);
    ASSERT_TRUE(back);
    ASSERT_EQ(back->serviceArtists.size(), 1u);
    EXPECT_EQ(back->serviceArtists[0]->name, L"Known");
    EXPECT_EQ(back->serviceArtists[0]->getCustomPointer<Engine>(Artist::kOwnerField),
              isDevice ? back.get() : nullptr);
  }
}

// ---- Files: load, safe save, archive -------------------------------------------

class CacheFileOnDiskTest : public CacheFileTest {
 protected:
  // Has to stay declared before path, whose initializer calls it; members are initialized in the
  // order of declaration.
  TempFolder folder;
  std::wstring path = folder.file("library.q5lib");

  // A saved library of one song; the file's time is set back a minute.
  std::unique_ptr<Engine> savedLibrary(RecordingListener* listener = nullptr) {
    auto library = std::make_unique<Engine>(listener);
    placeSong(*library, {.file = L"a.mp3"});
    library->setCachePath(path);
    // A non-zero update time keeps a later load clean; with zero the load fills it in and marks
    // the library dirty.
    library->updateTime = 1000;
    library->dirty = true;
    EXPECT_TRUE(library->flush(false, 0));
    setFileTime(path, time(nullptr) - 60);
    // Keeps the library's idea of the file time in step with the time just set, or the next save
    // would take the file for changed.
    library->cacheFileTime = static_cast<int>(time(nullptr) - 60);
    return library;
  }
};

TEST_F(CacheFileOnDiskTest, LoadTakesTheFileTimeAndMissingFilesGiveNothing) {
  // Nothing has been saved yet, so there is no file at this path.
  EXPECT_FALSE(Engine::load(path, false, false, nullptr, 0));
  savedLibrary();
  setFileTime(path, 1500000000);
  auto loaded = Engine::load(path, false, false, nullptr, 0);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->cachePath, path);
  EXPECT_EQ(loaded->cacheFileTime, 1500000000);
  EXPECT_EQ(loaded->modificationTime, 1500000000);
  EXPECT_FALSE(loaded->dirty);
  EXPECT_EQ(loaded->songs.size(), 1u);
}

TEST_F(CacheFileOnDiskTest, LoadWithoutUpdateTimeTakesTheFileTimeAndIsDirty) {
  Engine library;
  library.setCachePath(path);
  // updateTime stays at zero here, which is what makes the load fall back to the file's time.
  library.dirty = true;
  ASSERT_TRUE(library.flush(false, 0));
  setFileTime(path, 1500000000);
  auto loaded = Engine::load(path, false, false, nullptr, 0);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->updateTime, 1500000000);
  EXPECT_GT(loaded->modificationTime, 1500000000);
  EXPECT_TRUE(loaded->dirty);
}

TEST_F(CacheFileOnDiskTest, SavingAnUnchangedLibraryWritesNothing) {
  auto library = savedLibrary();
  // With the file gone, any write would show up as a new file. The flush still reports success, as
  // there was nothing to save.
  std::filesystem::remove(toUTF8String(path));
  library->dirty = false;
  EXPECT_TRUE(library->flush(false, 0));
  EXPECT_FALSE(std::filesystem::exists(toUTF8String(path)));

  // Dirty but without a cache path: this also counts as success.
  Engine unnamed;
  unnamed.dirty = true;
  EXPECT_TRUE(unnamed.flush(false, 0));
}

TEST_F(CacheFileOnDiskTest, ChangedOnDiskRefusesSavesUntilForced) {
  auto library = savedLibrary();
  EXPECT_FALSE(library->cacheChangedOnDisk());
  const Bytes other = {36, 1, 2, 3};
  writeFile(path, other);
  // Five seconds ago differs from the minute-old time the library remembers, and that marks the
  // file as changed by someone else.
  setFileTime(path, time(nullptr) - 5);
  EXPECT_TRUE(library->cacheChangedOnDisk());

  library->dirty = true;
  // The refusal leaves the other file alone and the library dirty, so its changes can still be
  // saved by the forced call below.
  EXPECT_FALSE(library->flush(false, 0));
  EXPECT_EQ(readFile(path), other);
  EXPECT_TRUE(library->cacheChanged);
  EXPECT_TRUE(library->dirty);

  EXPECT_TRUE(library->flush(true, 0));
  EXPECT_FALSE(library->cacheChanged);
  EXPECT_FALSE(library->dirty);
  // The forced save also takes over the new file's time; otherwise the library would mistake its
  // own file for a foreign one.
  EXPECT_FALSE(library->cacheChangedOnDisk());
  auto loaded = Engine::load(path, false, false, nullptr, 0);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->songs.size(), 1u);
  // The new content goes through a file with this suffix, and none may be left behind after a
  // successful save.
  EXPECT_FALSE(std::filesystem::exists(toUTF8String(path + L"-saving")));
}

// A save that cannot complete leaves the previous file whole and the
// library dirty, and tells the listener.
TEST_F(CacheFileOnDiskTest, FailedSavesKeepThePreviousCache) {
  RecordingListener listener;
  auto library = savedLibrary(&listener);
  const Bytes before = readFile(path);
  placeSong(*library, {.file = L"b.mp3"});
  library->dirty = true;
  // Each case forces the save, so the failure cannot come from the check for a changed file. The
  // events are cleared at the end so that the next case has to report its own error.
  auto expectKept = [&](const char* how) {
    EXPECT_FALSE(library->flush(true, 7)) << how;
    EXPECT_EQ(readFile(path), before) << how;
    EXPECT_TRUE(library->dirty) << how;
    EXPECT_EQ(listener.events.back(), L"showError Error creating updated cache.") << how;
    listener.events.clear();
  };

  // The file system fails the first write into the new file.
  saveio::Plan plan;
  plan.failAt = 2;
  saveio::setPlan(plan);
  expectKept("a write fails");
  // An empty plan lets writes through again; without it the later cases would fail for the wrong
  // reason.
  saveio::setPlan({});
  const std::string saving = toUTF8String(path + L"-saving");

  // Writes that fail part way (the file size limit).
  struct rlimit old {};
  getrlimit(RLIMIT_FSIZE, &old);
  // Writing past the size limit raises SIGXFSZ, which ends the process by default. Ignored, it
  // lets the write return an error instead.
  auto* oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old;
  // Only the soft limit is lowered, so it can be raised again afterwards without special rights.
  small.rlim_cur = 100;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  expectKept("write fails");
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldHandler);
  EXPECT_FALSE(std::filesystem::exists(saving));

  // A folder that cannot be written (root may write anywhere).
  if (geteuid() != 0) {
    // Reading and entering the folder stay allowed, so the old file can still be compared, but no
    // new file can be created in it.
    std::filesystem::permissions(
        folder.path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    expectKept("read-only folder");
    std::filesystem::permissions(folder.path, std::filesystem::perms::owner_all);
  }

  // With every obstacle gone, the library that stayed dirty is saved, including the song added
  // before the failures.
  EXPECT_TRUE(library->flush(true, 7));
  EXPECT_EQ(Engine::load(path, false, false, nullptr, 0)->songs.size(), 2u);
}

TEST_F(CacheFileOnDiskTest, ArchiveOpensOnceBesideTheCache) {
  auto library = savedLibrary();
  // No archive exists yet. The attempt turns archiveMayOpen off, so later calls do not look again.
  library->openArchive(0);
  EXPECT_FALSE(library->archive);
  EXPECT_FALSE(library->archiveMayOpen);

  {
    Engine archive;
    placeSong(archive, {.file = L"old.mp3"});
    // An archive is an ordinary library file, found by this name in the folder of the cache.
    archive.setCachePath(folder.file("archive.q5lib"));
    archive.dirty = true;
    ASSERT_TRUE(archive.flush(false, 0));
  }
  library->openArchive(0);
  EXPECT_FALSE(library->archive);  // tried once already
  // Closing allows another attempt, and this one finds the file.
  library->closeArchive();
  library->openArchive(0);
  ASSERT_TRUE(library->archive);
  EXPECT_TRUE(library->archive->isArchive);
  EXPECT_EQ(library->archive->songs.size(), 1u);
  // An archive does not open an archive of its own, though the file it would look for lies in its
  // folder.
  library->archive->openArchive(0);
  EXPECT_FALSE(library->archive->archive);

  // One path has no slash and the other only a leading one, so neither names a folder to look in.
  for (const wchar_t* noFolder : {L"library.q5lib", L"/library.q5lib"}) {
    Engine other;
    other.setCachePath(noFolder);
    other.openArchive(0);
    EXPECT_FALSE(other.archive);
    EXPECT_FALSE(other.archiveMayOpen);
  }
}

// A device kind for the device section of the cache.
class TestDevice : public DeviceThunk {
 public:
  using DeviceThunk::DeviceThunk;
  // Writes just the device's own value, the one createThunk reads back; the name is handed to
  // createThunk separately.
  void writeData(DataOutput& out) override { out.writeInt(data); }
  int data = 0;
};

class TestManager : public DeviceManager {
 public:
  // The number ties the record in the file to this manager: a load finds no device unless a
  // manager of that kind is registered.
  int32_t getKind() override { return 42; }
  DeviceThunk* createThunk(const std::wstring& name, DataInput& in) override {
    auto* device = new TestDevice(this, name);
    bool error = false;
    device->data = in.readInt(&error);
    return device;
  }
  void scanDevices(std::vector<DeviceThunk*>&, int, int) override {}
  void shutDown() override {}
};

TEST_F(CacheFileTest, DeviceRecordRoundTripsThroughTheCache) {
  TestManager manager;
  // The manager lives on the stack and is registered by address, so it has to leave the list
  // before the test ends; closeAllDevices does that below.
  registerDeviceManager(&manager);
  TestDevice device(&manager, L"internal");
  device.data = 1234;
  Engine library;
  library.device = &device;
  const Bytes bytes = writeLibrary(library);
  library.device = nullptr;

  auto back = readLibrary(bytes);
  ASSERT_TRUE(back);
  ASSERT_TRUE(back->device);
  EXPECT_TRUE(back->device->inLibraryCache);
  EXPECT_EQ(back->device->name, L"internal");
  EXPECT_EQ(static_cast<TestDevice*>(back->device)->data, 1234);
  // The device made during the load also joins the list of connected devices.
  EXPECT_EQ(connectedDevices().back(), back->device);
  closeAllDevices(0);
  EXPECT_TRUE(deviceManagers().empty());
  // The same bytes loaded a moment ago; without a manager for the kind, the whole library is
  // refused and not just its device.
  EXPECT_FALSE(readLibrary(bytes));  // no kind registered any more
}

}  // namespace
}  // namespace Corvanta
