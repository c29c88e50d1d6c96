/*
 * Checks playlists as lists of entries, as a history of list generators, as saved records and as
 * views of a file on disk. Generators are replaced by small fakes: the playlist handles them
 * through registered callbacks, and the tests look inside them through fake. An entry has a path
 * and may have a song; records keep only the path, so the song has to be looked up again after
 * reading. The fixture supplies a library with eight songs and a write helper whose engine
 * argument decides whether a generator is saved.
 */
#include "filters/UserPlaylist.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "base/DataInput.h"
#include "base/DataOutput.h"
#include "base/Exception.h"
#include "base/Log.h"
#include "filters/ExpressionParser.h"
#include "filters/FilterRegistration.h"
#include "library/Engine.h"
#include "support/LibraryDoubles.h"

namespace Corvanta {
namespace {

using Bytes = std::vector<unsigned char>;

// A list generator standing in for the mixing layer's: a kind, a song list
// and a record of one int (its tag).
struct FakeGenerator {
  int kind = kBySongsGeneratorKind;
  std::vector<Song*> songs;
  // Serves both as the description shown for the list and as the name that dropReference compares
  // with.
  std::wstring text;
  int tag = 0;
  std::vector<Song*> removed;
  int resolved = 0;
};
// The playlist treats a ListGenerator as an opaque pointer, so the cast holds only for pointers
// made by makeGenerator or by readBySongs below.
FakeGenerator* fake(const ListGenerator* g) {
  return reinterpret_cast<FakeGenerator*>(const_cast<ListGenerator*>(g));
}
// Raised wherever a fake is created and lowered in deleteGenerator. It is shared by the whole
// process and not reset between tests, so a fake left behind by an earlier test would upset the
// check for 0 in HistoryKeepsTenLists.
int liveGenerators = 0;

void installFakeGenerators() {
  PlaylistGeneratorServices s;
  s.deleteGenerator = [](ListGenerator* g) {
    --liveGenerators;
    delete fake(g);
  };
  s.generatorKind = [](const ListGenerator* g) { return fake(g)->kind; };
  s.describe = [](const ListGenerator* g) { return fake(g)->text; };
  s.generatorSongs = [](const ListGenerator* g) -> const std::vector<Song*>* {
    return &fake(g)->songs;
  };
  s.songRemoved = [](ListGenerator* g, Song* song) { fake(g)->removed.push_back(song); };
  s.resolve = [](ListGenerator* g, Engine*) { ++fake(g)->resolved; };
  // Only reports whether the name fits; the fake changes nothing.
  s.dropReference = [](ListGenerator* g, const std::wstring& name) {
    return fake(g)->text == name;
  };
  s.writeBySongs = [](const ListGenerator* g, DataOutput& out, const Engine*) {
    out.writeInt(fake(g)->tag);
  };
  s.readBySongs = [](DataInput& in, bool* error) -> ListGenerator* {
    // The tag is read before the null case is decided, so the stream stands behind the generator's
    // four bytes either way.
    const int tag = in.readInt(error);
    if (tag == 0) return nullptr;  // a record that resolves to nothing
    ++liveGenerators;
    auto* g = new FakeGenerator();
    g->tag = tag;
    return reinterpret_cast<ListGenerator*>(g);
  };
  registerPlaylistGenerators(s);
}

ListGeneratorPtr makeGenerator(std::vector<Song*> songs, int tag,
                               int kind = kBySongsGeneratorKind) {
  // Counted by hand here because destroying the returned pointer lowers the count through
  // deleteGenerator, which must therefore be registered beforehand.
  ++liveGenerators;
  auto* g = new FakeGenerator();
  g->songs = std::move(songs);
  g->tag = tag;
  g->kind = kind;
  g->text = L"list " + std::to_wstring(tag);
  return ListGeneratorPtr(reinterpret_cast<ListGenerator*>(g));
}

// Builds text as records store it, a two-byte length with the high byte first and then the bytes:
// utf("Mix") is 0, 3, 'M', 'i', 'x'.
Bytes utf(const std::string& s) {
  Bytes b(2 + s.size());
  b[0] = static_cast<unsigned char>(s.size() >> 8);
  b[1] = static_cast<unsigned char>(s.size());
  std::copy(s.begin(), s.end(), b.begin() + 2);
  return b;
}
Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

class UserPlaylistTest : public ::testing::Test {
 protected:
  void SetUp() override {
    registerFilterLanguage();
    installFakeGenerators();
    for (int i = 0; i < 8; ++i)
      songs.push_back(doubles::placeSong(
          library, {.file = L"s" + std::to_wstring(i) + L".mp3", .artist = L"A", .album = L"X"}));
  }

  // Passing a null engine leaves the generator out of the record; passing the library includes it.
  Bytes write(const UserPlaylist& p, Engine* engine) {
    BufferDataOutput out;
    p.write(out, 7, engine);
    return out.bytes();
  }

  Engine library;
  std::vector<Song*> songs;
};

TEST_F(UserPlaylistTest, RecordGoldenBytesAndRoundTrip) {
  UserPlaylist p;
  p.setName(L"Mix");
  // With false the name stays "Mix"; with true it would be taken from the file name, as
  // NamesFieldsAndDisplay shows.
  p.setPath(L"/m/a.m3u", false);
  p.fields.fileTime = 0x01020304;
  p.fields.creationTime = 5;
  p.setLoaded(true);
  p.setExtendedM3U(true, false);
  p.addFile(L"/m/x.mp3");
  // After the version come the generator flag, the creation time in eight bytes, and five single
  // bytes, of which the last is the number of custom fields. Name, path and an eight-byte file
  // time follow, then a four-byte entry count and one path for each entry.
  const Bytes expected = cat({{7, 0, 0, 0, 0, 0, 0, 0, 0, 5, 0, 1, 1, 0, 0},
                              utf("Mix"),
                              utf("/m/a.m3u"),
                              {0, 0, 0, 0, 1, 2, 3, 4, 0, 0, 0, 1},
                              utf("/m/x.mp3")});
  EXPECT_EQ(write(p, nullptr), expected);

  UserPlaylist back;
  bool error = false;
  BufferDataInput in("playlist", expected);
  back.read(in, &error);
  ASSERT_FALSE(error);
  EXPECT_EQ(back.name(), L"Mix");
  EXPECT_EQ(back.path(), std::optional<std::wstring>(L"/m/a.m3u"));
  EXPECT_EQ(back.fields.fileTime, 0x01020304);
  EXPECT_EQ(back.fields.creationTime, 5);
  EXPECT_TRUE(back.loaded());
  EXPECT_TRUE(back.extendedM3U());
  EXPECT_FALSE(back.relativePaths());
  ASSERT_EQ(back.entries().size(), 1u);
  EXPECT_EQ(back.entries()[0].path, L"/m/x.mp3");
  // The record holds no songs, so an entry has only its path after reading. Writing it again still
  // gives the same bytes.
  EXPECT_EQ(back.entries()[0].song, nullptr);
  EXPECT_EQ(write(back, nullptr), expected);

  // Version 6 can be read, as ReadsEveryOlderVersion shows, but not written.
  EXPECT_THROW(p.write(*std::make_unique<BufferDataOutput>(), 6, nullptr), Exception);
}

TEST_F(UserPlaylistTest, GeneratorIsSavedOnlyWithALibrary) {
  UserPlaylist p;
  p.pushGenerator(makeGenerator({songs[0]}, 0x41));
  Bytes withLibrary = write(p, &library);
  Bytes without = write(p, nullptr);
  EXPECT_EQ(without[1], 0);
  // The flag byte is there in both records; the four extra bytes are the fake's tag, written as
  // one int.
  ASSERT_EQ(withLibrary.size(), without.size() + 4);
  EXPECT_EQ(Bytes(withLibrary.begin() + 1, withLibrary.begin() + 6), (Bytes{1, 0, 0, 0, 0x41}));

  // Read back: the generator becomes the only and current one.
  UserPlaylist back;
  bool error = false;
  BufferDataInput in("playlist", withLibrary);
  back.read(in, &error);
  ASSERT_FALSE(error);
  ASSERT_EQ(back.generators().size(), 1u);
  EXPECT_EQ(back.currentIndex(), 0);
  EXPECT_TRUE(back.currentIsBySongs());
  back.resolve(&library);
  EXPECT_EQ(fake(back.currentGenerator())->resolved, 1);

  // A generator that reads back as null is dropped.
  withLibrary[5] = 0;
  UserPlaylist dropped;
  BufferDataInput in2("playlist", withLibrary);
  dropped.read(in2, &error);
  EXPECT_FALSE(error);
  EXPECT_TRUE(dropped.generators().empty());
  EXPECT_EQ(dropped.currentIndex(), -1);

  // Another kind of generator is not saved.
  UserPlaylist other;
  other.pushGenerator(makeGenerator({}, 2, 2));
  // Even with a library the flag stays 0, because the kind given to makeGenerator is 2 and not the
  // by-songs kind.
  EXPECT_EQ(write(other, &library)[1], 0);
}

TEST_F(UserPlaylistTest, ReadsEveryOlderVersion) {
  // Fields after the version byte, oldest last, as each version has them.
  const Bytes tail = cat({utf("Old"), utf(""), {0, 0, 0, 0, 0, 0, 0, 9, 0, 0, 0, 1}, utf("/a")});
  struct Case {
    int version;
    Bytes head;
    bool loaded, extended, relative;
    int32_t changeTime;
  };
  // Version 2 has only the custom field count in front of the name, and version 1 nothing. Version
  // 3 adds the extended and relative flags, 6 the creation time in eight bytes and 7 the generator
  // flag. Before version 6 the creation time falls back to the file time, so those rows expect 9
  // instead of 3.
  const Case cases[] = {
      {7, {0, 0, 0, 0, 0, 0, 0, 0, 3, 1, 1, 1, 1, 0}, true, true, true, 3},
      {6, {0, 0, 0, 0, 0, 0, 0, 3, 1, 1, 0, 1, 0}, true, false, true, 3},
      {5, {1, 1, 1, 0, 0}, true, true, false, 9},
      {4, {0, 0, 1, 0}, false, false, true, 9},
      {3, {1, 0, 0}, false, true, false, 9},
      {2, {0}, false, false, false, 9},
      {1, {}, false, false, false, 9},
  };
  for (const Case& c : cases) {
    Bytes record = cat({{static_cast<unsigned char>(c.version)}, c.head, tail});
    UserPlaylist p;
    bool error = false;
    BufferDataInput in("playlist", record);
    p.read(in, &error);
    ASSERT_FALSE(error) << c.version;
    // No byte may remain, or whatever follows the playlist in a cache would be read from the wrong
    // place.
    EXPECT_EQ(in.remainingBytes(), 0u) << c.version;
    EXPECT_EQ(p.name(), L"Old") << c.version;
    EXPECT_FALSE(p.path().has_value()) << c.version;
    EXPECT_EQ(p.fields.fileTime, 9) << c.version;
    EXPECT_EQ(p.fields.creationTime, c.changeTime) << c.version;
    EXPECT_EQ(p.loaded(), c.loaded) << c.version;
    EXPECT_EQ(p.extendedM3U(), c.extended) << c.version;
    EXPECT_EQ(p.relativePaths(), c.relative) << c.version;
    EXPECT_EQ(p.fields.kind, 0);
    ASSERT_EQ(p.entries().size(), 1u);
  }
}

TEST_F(UserPlaylistTest, DamagedRecords) {
  // These are the nearest versions outside the accepted range of 1 to 7.
  for (unsigned char version : {0, 8}) {
    UserPlaylist p;
    bool error = false;
    Bytes record{version};
    BufferDataInput in("playlist", record);
    try {
      p.read(in, &error);
      ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
      EXPECT_STREQ(e.what(), "Unsupported version (UserPlaylist)");
    }
  }
  // A huge entry count fails the stream without allocating.
  const Bytes base = cat({{2, 0}, utf("N"), utf("/p.m3u"), {0, 0, 0, 0, 0, 0, 0, 0}});
  {
    // The count claims 0x7fffffff entries, but no bytes follow it.
    Bytes record = cat({base, {0x7f, 0xff, 0xff, 0xff}});
    UserPlaylist p;
    bool error = false;
    BufferDataInput in("playlist", record);
    p.read(in, &error);
    EXPECT_TRUE(error);
    EXPECT_TRUE(p.entries().empty());
  }
  // An empty entry path is skipped and logged with the playlist's path.
  {
    // The process id in the folder name keeps test runs at the same time from sharing a log file.
    const auto folder =
        std::filesystem::temp_directory_path() / ("playlist-log-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::wstring log = (folder / "log.txt").wstring();
    setLogFilePath(log);
    // The count includes the empty path, so three entries are read and two kept, which moves "/b"
    // to index 1. The playlist's own path comes earlier in the record and is known by the time the
    // message is written.
    Bytes record = cat({base, {0, 0, 0, 3}, utf("/a"), utf(""), utf("/b")});
    UserPlaylist p;
    bool error = false;
    BufferDataInput in("playlist", record);
    p.read(in, &error);
    // The log path is global. Resetting it before the checks keeps a failed ASSERT, which leaves
    // the test at once, from sending later messages to this file.
    setLogFilePath(nullptr);
    EXPECT_FALSE(error);
    ASSERT_EQ(p.entries().size(), 2u);
    EXPECT_EQ(p.entries()[1].path, L"/b");
    std::FILE* f = std::fopen((folder / "log.txt").c_str(), "r");
    ASSERT_NE(f, nullptr);
    char text[256] = {};
    // fread returns the number of characters read, so the terminating zero lands right behind
    // them; asking for one less than the array's size leaves room for it.
    text[std::fread(text, 1, sizeof text - 1, f)] = 0;
    std::fclose(f);
    EXPECT_STREQ(text, "Missing file inside playlist.\n/p.m3u\n");
    std::filesystem::remove_all(folder);
  }
}

TEST_F(UserPlaylistTest, CustomFields) {
  UserPlaylist p;
  p.setNamedField(UserPlaylist::kNamedFieldsField, L"k", L"v");
  auto* layout = new ColumnLayout();
  layout->addColumn(3, 120);
  p.setColumnLayout(layout);
  Bytes record = write(p, nullptr);
  UserPlaylist back;
  bool error = false;
  BufferDataInput in("playlist", record);
  back.read(in, &error);
  ASSERT_FALSE(error);
  EXPECT_EQ(back.getNamedField(UserPlaylist::kNamedFieldsField, L"k"), L"v");
  ASSERT_NE(back.getColumnLayout(), nullptr);
  EXPECT_EQ(back.getColumnLayout()->ids, std::vector<int32_t>{3});

  // Catalogue results can be neither written nor read.
  static int released = 0;
  setCatalogueResultsReleaser([](CustomFieldValue) { ++released; });
  p.setCustomField(UserPlaylist::kCatalogueResultsField, 1);
  try {
    write(p, nullptr);
    ADD_FAILURE() << "no exception";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "UserPlaylist::writeCustomField");
  }
  // Removing the field is what runs the releaser, and it must run exactly once.
  p.removeCustomField(UserPlaylist::kCatalogueResultsField);
  EXPECT_EQ(released, 1);
  setCatalogueResultsReleaser(nullptr);
  // Version 2 with one custom field of id 202. The record ends right after the id, and still it is
  // the exception that reports it, not the error flag.
  Bytes bad{2, 1, 202};
  BufferDataInput in2("playlist", bad);
  try {
    back.read(in2, &error);
    ADD_FAILURE() << "no exception";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "UserPlaylist::readCustomField");
  }
}

TEST_F(UserPlaylistTest, HistoryKeepsTenLists) {
  {
    UserPlaylist p;
    // The tags run from 1 to 11 and list i holds songs[i % 8], so list 2 holds songs[2]. The
    // eleventh push drops list 1 and leaves the newest list at index 9.
    for (int i = 1; i <= 11; ++i) p.pushGenerator(makeGenerator({songs[i % 8]}, i));
    ASSERT_EQ(p.generators().size(), 10u);
    EXPECT_EQ(fake(p.generators().front().get())->tag, 2);  // the first one went
    EXPECT_EQ(p.currentIndex(), 9);
    EXPECT_TRUE(p.modified());
    // Ten lists allow nine steps back. At the oldest one undo answers false and stays where it is.
    int undos = 0;
    while (p.undo()) ++undos;
    EXPECT_EQ(undos, 9);
    EXPECT_EQ(fake(p.currentGenerator())->tag, 2);
    ASSERT_EQ(p.entries().size(), 1u);
    EXPECT_EQ(p.entries()[0].song, songs[2]);
    EXPECT_EQ(p.redo(), 0);
    EXPECT_EQ(fake(p.currentGenerator())->tag, 3);
    EXPECT_EQ(p.entries()[0].song, songs[3]);
  }
  // Checked after the block ends and the playlist is gone, so it covers the list pushed out of the
  // history as well as the ten that were kept.
  EXPECT_EQ(liveGenerators, 0);
}

TEST_F(UserPlaylistTest, PushAfterUndoDropsTheRedoTail) {
  UserPlaylist p;
  p.pushGenerator(makeGenerator({songs[0]}, 1));
  p.pushGenerator(makeGenerator({songs[1]}, 2));
  p.pushGenerator(makeGenerator({songs[2]}, 3));
  EXPECT_TRUE(p.undo());
  EXPECT_TRUE(p.undo());
  // Two undos lead back to list 1. Pushing now discards lists 2 and 3, leaving lists 1 and 4.
  p.pushGenerator(makeGenerator({songs[4], songs[5]}, 4));
  ASSERT_EQ(p.generators().size(), 2u);
  // redo answers 0 here, with nothing ahead, just as it does in HistoryKeepsTenLists after a real
  // step, so the tag has to show whether it moved.
  EXPECT_EQ(p.redo(), 0);
  EXPECT_EQ(fake(p.currentGenerator())->tag, 4);
  ASSERT_EQ(p.entries().size(), 2u);
  EXPECT_EQ(p.getDisplayName(), L"list 4");
  // List 1 is not the current one, so the whole history is asked and not just the list on show.
  EXPECT_TRUE(p.dropReferences(L"list 1"));
  EXPECT_FALSE(p.dropReferences(L"nothing"));

  // Setting songs forgets the history.
  p.setSongs({songs[7]});
  EXPECT_TRUE(p.generators().empty());
  EXPECT_EQ(p.currentIndex(), -1);
  EXPECT_FALSE(p.undo());
}

TEST_F(UserPlaylistTest, NamesFieldsAndDisplay) {
  UserPlaylist p;
  // Only the last extension is cut: "Best Of.rev2.m3u" gives "Best Of.rev2", and a file name
  // without a dot is kept whole.
  p.setPath(L"/music/Best Of.rev2.m3u", true);
  EXPECT_EQ(p.name(), L"Best Of.rev2");
  p.setPath(L"/music/plain", true);
  EXPECT_EQ(p.name(), L"plain");
  bool found = false;
  // Field names ignore case, and "n" is accepted for "name". An unknown field gives an empty text
  // and sets found to false.
  EXPECT_EQ(p.getField(&library, "NAME", &found), L"plain");
  EXPECT_TRUE(found);
  EXPECT_EQ(p.getField(&library, "n", &found), L"plain");
  EXPECT_EQ(p.getField(&library, "title", &found), L"");
  EXPECT_FALSE(found);
  EXPECT_EQ(p.getType(), ProfileProvider::kPlaylistType);
  EXPECT_EQ(p.getProviderKind(), FieldProvider::kPlaylistProvider);

  EXPECT_EQ(p.getDisplayName(), L"");  // the tool has no localized format
  {
    // The format is in place only until this block ends.
    doubles::ScopedTextSource texts({{UserPlaylist::kDisplayNameText, L"[%ls]"}});
    EXPECT_EQ(p.getDisplayName(), L"[plain]");
  }
  // With this kind the plain name is shown, without the localized format.
  p.fields.kind = 5;
  EXPECT_EQ(p.getDisplayName(), L"plain");
}

TEST_F(UserPlaylistTest, EntriesAndSongs) {
  UserPlaylist p;
  p.addFile(songs[0]->getPathString());
  p.addFile(L"/elsewhere/missing.mp3");
  p.addSong(songs[1]);
  std::vector<Song*> found;
  p.collectSongs(found, &library);
  // The missing file is passed over, and the songs keep the order of their entries.
  EXPECT_EQ(found, (std::vector<Song*>{songs[0], songs[1]}));
  // The missing file keeps its place in the record.
  UserPlaylist back;
  bool error = false;
  const Bytes record = write(p, nullptr);
  BufferDataInput in("playlist", record);
  back.read(in, &error);
  ASSERT_EQ(back.entries().size(), 3u);
  EXPECT_EQ(back.entries()[1].path, L"/elsewhere/missing.mp3");

  EXPECT_TRUE(p.containsSong(songs[0]));
  EXPECT_FALSE(p.containsSong(songs[2]));
  p.forgetSong(songs[0]);
  EXPECT_FALSE(p.containsSong(songs[0]));

  // removeSong touches entries only when loaded; generators hear of it.
  p.pushGenerator(makeGenerator({songs[1], songs[2]}, 9));
  // Pushing the generator replaced the entries with its two songs and marked the playlist as
  // modified. The mark is cleared so that the next check shows what removeSong does.
  p.setModified(false);
  p.removeSong(songs[1]);
  EXPECT_EQ(p.entries().size(), 2u);
  EXPECT_FALSE(p.modified());
  EXPECT_EQ(fake(p.currentGenerator())->removed, std::vector<Song*>{songs[1]});
  p.setLoaded(true);
  p.removeSong(songs[1]);
  EXPECT_EQ(p.entries().size(), 1u);
  EXPECT_TRUE(p.modified());

  // Entries of a device library.
  Engine device;
  // songs[2] is the one entry left, so giving it this owner makes removeSongsOfLibrary empty the
  // list.
  songs[2]->setCustomPointer(Song::kOwnerLibraryField, &device);
  p.setModified(false);
  p.removeSongsOfLibrary(&device);
  EXPECT_TRUE(p.entries().empty());
  EXPECT_TRUE(p.modified());
  // device ends with this test before the fixture's library does, so the song must not keep a
  // pointer to it.
  songs[2]->removeCustomField(Song::kOwnerLibraryField);

  // copyFrom copies paths without songs.
  UserPlaylist other;
  other.addSong(songs[3]);
  p.copyFrom(other);
  ASSERT_EQ(p.entries().size(), 1u);
  EXPECT_EQ(p.entries()[0].song, nullptr);
  EXPECT_EQ(p.entries()[0].path, songs[3]->getPathString());
}

TEST_F(UserPlaylistTest, ProfileNeedsSixSongs) {
  // All eight songs count as analysed, which leaves the number of songs in the playlist as the
  // only difference between the two updates below.
  for (int i = 0; i < 8; ++i) {
    songs[i]->flags |= Song::kAnalysed;
    songs[i]->analysis.fill(static_cast<int16_t>(100 * (i + 1)));
  }
  library.mean.fill(0);
  library.deviation.fill(1);
  UserPlaylist p;
  // Five songs are one short, so no profile results; adding the sixth and updating again produces
  // one.
  p.setSongs({songs.begin(), songs.begin() + 5});
  p.updateProfile(&library);
  EXPECT_EQ(p.getProfile(), nullptr);
  p.addSong(songs[5]);
  p.updateProfile(&library);
  ASSERT_NE(p.getProfile(), nullptr);
}

TEST_F(UserPlaylistTest, FlagsAndFileCurrency) {
  const auto folder =
      std::filesystem::temp_directory_path() / ("playlist-current-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const auto file = folder / "p.m3u";
  std::fclose(std::fopen(file.c_str(), "w"));
  // The struct keyword is required because stat also names the function called below.
  struct stat record {};
  ::stat(file.c_str(), &record);

  UserPlaylist p;
  p.setPath(file.wstring(), true);
  EXPECT_FALSE(p.isFileCurrent(false));
  // Not loaded: no change marks.
  p.setExtendedM3U(true, true);
  EXPECT_FALSE(p.modified());
  p.setLoaded(true);
  p.setRelativePaths(true, true);
  EXPECT_TRUE(p.modified());
  p.setModified(false);
  p.setRelativePaths(true, true);  // unchanged
  EXPECT_FALSE(p.modified());

  // With true the stored time is compared with the file's: equal is current, ten seconds off is
  // not. With false the difference plays no part once the playlist is loaded.
  p.fields.fileTime = static_cast<int32_t>(record.st_mtime);
  EXPECT_TRUE(p.isFileCurrent(true));
  p.fields.fileTime -= 10;
  EXPECT_FALSE(p.isFileCurrent(true));
  EXPECT_TRUE(p.isFileCurrent(false));
  // A modified playlist counts as current even though its stored time is still ten seconds off.
  p.setModified(true);
  EXPECT_TRUE(p.isFileCurrent(true));
  std::filesystem::remove_all(folder);
  // With the mark cleared and the times still different, only the missing file can explain the
  // answer.
  p.setModified(false);
  EXPECT_TRUE(p.isFileCurrent(true));  // a file that cannot be examined
}

TEST_F(UserPlaylistTest, LibraryReachesPlaylistsThroughItsSeam) {
  UserPlaylist* p = newUserPlaylist();
  ASSERT_NE(p, nullptr);
  setPlaylistPath(p, L"/x/Road Trip.m3u", true);
  UserPlaylistFields* fields = userPlaylistFields(p);
  ASSERT_NE(fields, nullptr);
  EXPECT_EQ(fields->name, L"Road Trip");
  addPlaylistFile(p, L"/x/a.mp3");
  std::wstring resolved;
  bool relative = false;
  // A relative path is taken from the playlist's folder: "../b.mp3" seen from "/x" gives "/b.mp3",
  // and the flag reports that the path was relative.
  resolvePlaylistPath(resolved, p, L"../b.mp3", &relative);
  EXPECT_EQ(resolved, L"/b.mp3");
  EXPECT_TRUE(relative);
  BufferDataOutput out;
  writeUserPlaylist(p, out, 7, &library);
  EXPECT_EQ(out.bytes()[0], 7);
  library.playlists.push_back(p);  // deleted with the library
}

// A playlist read from a cache names its songs by path only: the expression
// "playlist" finds them before its first match.
TEST_F(UserPlaylistTest, PlaylistExpressionMatchesEntriesReadFromACache) {
  UserPlaylist written;
  written.setName(L"Road");
  written.setLoaded(true);
  for (Song* song : {songs[1], songs[3]}) written.addSong(song);
  const Bytes record = write(written, nullptr);
  UserPlaylist* read = newUserPlaylist();
  library.playlists.push_back(read);  // deleted with the library
  bool error = false;
  BufferDataInput in("playlist", record);
  readUserPlaylist(read, in, &error);
  ASSERT_FALSE(error);
  ASSERT_EQ(read->entries().size(), 2u);
  ASSERT_EQ(read->entries()[0].song, nullptr);

  ExpressionNode member = parseExpression("playlist \"Road\"", 0);
  ASSERT_TRUE(member);
  std::vector<Song*> matched;
  // The songs are asked in order, each with its own context. s0 is no member, and s1 must already
  // match, so the entries have to be matched to songs during these first evaluations.
  for (Song* song : songs) {
    EvaluationContextPtr context(newEvaluationContext(&library, song, nullptr));
    if (evaluateExpression(*context, member.get()) != 0.0) matched.push_back(song);
  }
  EXPECT_EQ(matched, (std::vector<Song*>{songs[1], songs[3]}));
}

}  // namespace
}  // namespace Corvanta
