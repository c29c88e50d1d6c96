/*
 * Checks reading and writing of playlist files against a small library of two songs. Each test
 * writes or exports real files in a temporary folder of its own and compares bytes, entries or the
 * songs found. The covered paths are loading and saving a user playlist, the M3U, property list
 * and ASX exports, and the lookup of a playlist by a name or path the user typed. The title
 * pattern, its expander and the library's listener are shared state that must be put back after
 * use.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/WideString.h"
#include "filters/FilterRegistration.h"
#include "filters/PlaylistExport.h"
#include "filters/PlaylistImport.h"
#include "filters/UserPlaylist.h"
#include "library/Engine.h"
#include "library/Song.h"
#include "support/LibraryDoubles.h"

namespace Corvanta {
namespace {

namespace fs = std::filesystem;

class PlaylistFilesTest : public ::testing::Test {
 protected:
  // Only the lists folder is created here; the music folder is just a path given to the library
  // songs. Song a has a title full of characters that XML must escape, and b is given none, so
  // that the file name fallback shows.
  void SetUp() override {
    registerFilterLanguage();
    // Process id and test name together keep tests that run at the same time out of each other's
    // folders.
    root = fs::temp_directory_path() /
           ("playlist-files-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(root / "lists");
    music = (root / "music").wstring();
    a = doubles::placeSong(library, {.folder = music, .file = L"a.mp3", .artist = L"Abba"});
    b = doubles::placeSong(library, {.folder = music, .file = L"b.mp3", .seconds = 61});
    a->title = L"Dancing <Queen> & \"Co\"";
    // Cleared last, so that a dirty library seen later in a test comes from what the test did and
    // not from placing the songs.
    library.dirty = false;
  }
  // The title pattern and the expander are global and would otherwise carry over into the next
  // test of the same process.
  void TearDown() override {
    m3uTitlePattern.clear();
    setPlaylistTitleExpander(nullptr);
    fs::remove_all(root);
  }

  std::wstring file(const std::string& name) const { return (root / "lists" / name).wstring(); }
  // Binary mode keeps "\r\n" and "\n" exactly as given. The temporary stream closes at the end of
  // the statement, so the file is complete when put returns.
  void put(const std::string& name, const std::string& text) const {
    std::ofstream(root / "lists" / name, std::ios::binary) << text;
  }
  // Reads the raw bytes, so comparisons cover line ends too. A file that cannot be opened gives an
  // empty string.
  std::string get(const std::string& name) const {
    std::ifstream in(root / "lists" / name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::string path(const Song* song) const { return toUTF8(song->getPathString()); }
  // The playlist is registered with the library but not loaded, so a test can write its file
  // before or after this call.
  UserPlaylist* addPlaylist(const std::string& name) {
    auto* p = new UserPlaylist();
    p->setPath(file(name), true);
    library.playlists.push_back(p);  // deleted with the library
    return p;
  }

  fs::path root;
  std::wstring music;
  Engine library;
  Song* a = nullptr;
  Song* b = nullptr;
};

TEST_F(PlaylistFilesTest, LoadFindsLibrarySongsAndSetsFlags) {
  // One file with many irregular forms: a lower-case header, mixed line ends, blanks and a tab
  // after a path, an empty line, a path to an unknown song and a last line without a newline.
  put("p.m3u",
      "#extm3u\r\n#EXTINF:1,x\r\n../music/a.mp3  \t\r\n\r\n../music/gone.mp3\n../music/b.mp3");
  UserPlaylist* p = addPlaylist("p.m3u");
  ASSERT_TRUE(p->loadM3U(&library));
  EXPECT_TRUE(p->extendedM3U());
  EXPECT_TRUE(p->relativePaths());
  EXPECT_TRUE(p->loaded());
  EXPECT_TRUE(p->modified());  // the missing file was dropped
  EXPECT_TRUE(library.dirty);
  EXPECT_NE(p->fields.fileTime, 0);
  ASSERT_EQ(p->entries().size(), 2u);
  EXPECT_EQ(p->entries()[0].song, a);
  EXPECT_EQ(p->entries()[1].song, b);
  EXPECT_TRUE(p->containsSong(b));

  // Absolute and relative lines together leave the flag as it was.
  put("p.m3u", path(a) + "\n../music/b.mp3\n");
  // Loading replaces the entries instead of adding to them, as the single entry after the next
  // load shows.
  ASSERT_TRUE(p->loadM3U(&library));
  EXPECT_TRUE(p->relativePaths());
  put("p.m3u", path(a) + "\n");
  ASSERT_TRUE(p->loadM3U(&library));
  // With absolute lines only, the flag is cleared; with relative lines only, as in the first file,
  // it is set.
  EXPECT_FALSE(p->relativePaths());
  ASSERT_EQ(p->entries().size(), 1u);

  // A playlist without a file, or with one that cannot be read, keeps its
  // entries.
  UserPlaylist none;
  // This playlist has no path at all, while the next case has a path to a file that does not
  // exist. Both report failure.
  EXPECT_FALSE(none.loadM3U(&library));
  p->setPath(file("absent.m3u"), false);
  EXPECT_FALSE(p->loadM3U(&library));
  EXPECT_EQ(p->entries().size(), 1u);
}

// A line names one entry however long it is; a long line whose tail starts
// with '#' is no comment.
TEST_F(PlaylistFilesTest, LongLinesAreOneEntry) {
  // 1100 characters exceed what common file systems allow for one folder name, so the song must be
  // found by its library path and not by a file on disk.
  const std::wstring deepFolder = music + L"/" + std::wstring(1100, L'd');
  Song* deep = doubles::placeSong(library, {.folder = deepFolder, .file = L"c.mp3"});
  const std::string deepPath = path(deep);
  // The '#' is character 1024. A reader working in pieces of 1023 characters would meet "#y" at
  // the start of a piece and drop it as a comment.
  const std::string hashed = std::string(1023, 'x') + "#y";
  put("long.m3u", deepPath + "\n" + hashed + "\n" + path(a) + "\n");
  UserPlaylist* p = addPlaylist("long.m3u");
  ASSERT_TRUE(p->loadM3U(&library));
  // The three lines give two entries, because the long made-up name belongs to no library song.
  ASSERT_EQ(p->entries().size(), 2u);
  EXPECT_EQ(p->entries()[0].song, deep);

  std::vector<std::wstring> paths;
  // This reader does not consult the library, so it returns the unknown name as well, made
  // absolute with the folder of the list file.
  ASSERT_TRUE(readPlaylistPaths(file("long.m3u"), paths));
  const std::vector<std::wstring> expected{toWideString(deepPath),
                                           (root / "lists").wstring() + L"/" + toWideString(hashed),
                                           toWideString(path(a))};
  EXPECT_EQ(paths, expected);
}

// Also covers the relative form and a round trip through the file.
TEST_F(PlaylistFilesTest, SaveWritesExtInfOnlyForLibrarySongs) {
  UserPlaylist* p = addPlaylist("out.m3u");
  p->addSong(a);
  // Added by path and not as a library song, so it has no title or length to put in an EXTINF
  // line.
  p->addFile(music + L"/elsewhere.mp3");
  p->addSong(b);
  p->setExtendedM3U(true, false);
  ASSERT_TRUE(p->saveM3U(&library));
  // The last five characters of a's path are "a.mp3"; cutting them leaves the music folder with
  // its separator, to which the other file name is added.
  EXPECT_EQ(get("out.m3u"), "#EXTM3U\n#EXTINF:200,Dancing <Queen> & \"Co\"\n" + path(a) + "\n" +
                                path(a).substr(0, path(a).size() - 5) + "elsewhere.mp3\n" +
                                "#EXTINF:61,b.mp3\n" + path(b) + "\n");
  EXPECT_NE(p->fields.fileTime, 0);
  EXPECT_TRUE(library.dirty);

  p->setExtendedM3U(false, false);
  // Relative paths start from the folder of the playlist file, so from lists the songs are reached
  // through "../music".
  p->setRelativePaths(true, false);
  ASSERT_TRUE(p->saveM3U(&library));
  EXPECT_EQ(get("out.m3u"), "../music/a.mp3\n../music/elsewhere.mp3\n../music/b.mp3\n");

  // Read back, the relative file gives the same songs.
  ASSERT_TRUE(p->loadM3U(&library));
  std::vector<Song*> songs;
  p->collectSongs(songs, &library);
  // The entry for elsewhere.mp3 contributes no song, as the library does not know it.
  EXPECT_EQ(songs, (std::vector<Song*>{a, b}));

  p->setPath((root / "no-such-folder" / "x.m3u").wstring(), false);
  // Saving does not create missing folders; it reports failure.
  EXPECT_FALSE(p->saveM3U(&library));
}

TEST_F(PlaylistFilesTest, TitlePattern) {
  m3uTitlePattern = "%artist - %title";
  // A pattern alone has no effect: until an expander is installed, the line falls back to the
  // song's own title.
  EXPECT_EQ(m3uTitleLine(&library, a), toUTF8(a->title));  // no expander installed
  setPlaylistTitleExpander([](const std::string&, Engine*, Song* song, bool* ok) {
    // Clearing ok tells the caller to discard the returned text. For b, which has no title, the
    // fallback then ends at the file name.
    if (song->fileName == std::wstring(L"b.mp3")) *ok = false;
    return std::string("expanded");
  });
  EXPECT_EQ(m3uTitleLine(&library, a), "expanded");
  EXPECT_EQ(m3uTitleLine(&library, b), "b.mp3");  // a field could not be filled
}

TEST_F(PlaylistFilesTest, ExportM3UWithStoreSongs) {
  RecommendableSong store, unnamed;
  store.title = L"Shop";
  store.seconds = 30;
  store.storeId = L"store:item/7";
  unnamed.title = L"Nothing";

  // With library songs only, the automatic form writes bare paths. A list that also holds songs
  // from outside the library is written with EXTINF lines, as below.
  ASSERT_TRUE(exportM3UAuto(file("auto.m3u"), &library, {a, b}));
  EXPECT_EQ(get("auto.m3u"), path(a) + "\n" + path(b) + "\n");

  // The song without a store id has no location to write, so it is left out entirely, its EXTINF
  // line included.
  ASSERT_TRUE(exportM3UAuto(file("store.m3u"), &library, {a, &unnamed, &store}));
  EXPECT_EQ(get("store.m3u"), "#EXTM3U\n#EXTINF:200,Dancing <Queen> & \"Co\"\n" + path(a) +
                                  "\n#EXTINF:30,Shop\nstore:item/7\n");
  EXPECT_EQ(getStoreLocation(&store), L"store:item/7");
  EXPECT_EQ(getStoreLocation(a), L"");

  // Each item is a title, a location and a length in seconds. Locations are written as they are,
  // and a length of 0 is still printed.
  ASSERT_TRUE(exportM3UItems(file("items.m3u"), {{L"One", L"http://x/1", 12}, {L"Two", L"/t", 0}}));
  EXPECT_EQ(get("items.m3u"), "#EXTM3U\n#EXTINF:12,One\nhttp://x/1\n#EXTINF:0,Two\n/t\n");

  EXPECT_FALSE(exportM3U((root / "none" / "x.m3u").wstring(), &library, {a}, true));
  // The failed export must leave nothing behind, not even the folder.
  EXPECT_FALSE(fs::exists(root / "none"));
}

// The whole document is compared byte for byte, so a change of spacing or key order in the writer
// shows up here.
TEST_F(PlaylistFilesTest, PropertyListExport) {
  ASSERT_TRUE(exportPlist(file("one.xml"), {a}));
  // The path is absolute and begins with its own slash, so the location contains "localhost//".
  // The check after the comparison pins this down.
  const std::string location = "file://localhost/" + path(a);
  EXPECT_EQ(get("one.xml"),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<!DOCTYPE plist PUBLIC \"-//Apple Computer//DTD PLIST 1.0//EN\" "
            "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
            "<plist version=\"1.0\">\n"
            "<dict>\n"
            "  <key>Major Version</key><integer>1</integer>\n"
            "  <key>Minor Version</key><integer>1</integer>\n"
            "  <key>Application Version</key><integer>4.0</integer>\n"
            "  <key>Tracks</key>\n"
            "  <dict>\n"
            "    <key>50000</key>\n"
            "    <dict>\n"
            "      <key>Track ID</key><integer>50000</integer>\n"
            "      <key>Name</key><string>Dancing &lt;Queen&gt; &amp; &quot;Co&quot;</string>\n"
            "      <key>Artist</key><string>Abba</string>\n"
            "      <key>Kind</key><string>MPEG audio strean</string>\n"
            "      <key>Genre</key><string>Rock</string>\n"
            "      <key>Album</key><string>Album</string>\n"
            "      <key>Location</key><string>" +
                location +
                "</string>\n"
                "    </dict>\n"
                "  </dict>\n"
                "  <key>Playlists</key>\n"
                "  <array>\n"
                "    <dict>\n"
                "      <key>Name</key><string>Test Playlist</string>\n"
                "      <key>All Items</key><true/>\n"
                "      <key>Playlist Items</key>\n"
                "      <array>\n"
                "        <dict>\n"
                "          <key>TrackID</key><integer>50000</integer>\n"
                "        </dict>\n"
                "      </array>\n"
                "    </dict>\n"
                "  </array>\n"
                "</dict>\n"
                "</plist>\n");
  EXPECT_NE(location.find("localhost//"), std::string::npos);

  // Ids are given by position and not by song: a comes first and third and gets both 50000 and
  // 50002.
  ASSERT_TRUE(exportPlist(file("three.xml"), {a, b, a}));
  const std::string text = get("three.xml");
  for (const char* n : {"50000", "50001", "50002"}) {
    EXPECT_NE(text.find(std::string("<key>") + n + "</key>"), std::string::npos) << n;
    // The id must appear in the playlist's item list as well as in the track dictionary, or the
    // entry would refer to nothing.
    EXPECT_NE(text.find(std::string("<key>TrackID</key><integer>") + n), std::string::npos) << n;
  }
  EXPECT_EQ(text.find("50003"), std::string::npos);
}

TEST_F(PlaylistFilesTest, AsxExport) {
  RecommendableSong unnamed;
  unnamed.title = L"Store";
  // Unlike the M3U export, a song without a location keeps its entry here; only the REF line is
  // missing, and its unknown fields are written as empty values.
  ASSERT_TRUE(exportASX(file("p.asx"), {a, &unnamed}));
  EXPECT_EQ(get("p.asx"),
            "<ASX VERSION=\"3.0\">\n"
            "<Param Name=\"Name\" Value=\"Corvanta Mixer\"/>\n"
            "<Param Name=\"AllowShuffle\" Value=\"Yes\"/>\n"
            "<Entry><Title>Dancing &lt;Queen&gt; &amp; &quot;Co&quot;</Title>\n"
            "<Param Name=\"Name\" Value=\"Dancing &lt;Queen&gt; &amp; &quot;Co&quot;\" />\n"
            "<Param Name=\"Genre\" Value=\"Rock\" />\n"
            "<Param Name=\"Artist\" Value=\"Abba\" />\n"
            "<Author>Abba</Author>\n"
            "<Param Name=\"Album\" Value=\"Album\" />\n"
            "<Param Name=\"MediaType\" Value=\"audio\" />\n"
            "<REF HREF=\"" +
                path(a) +
                "\" />\n"
                "</Entry><Entry><Title>Store</Title>\n"
                "<Param Name=\"Name\" Value=\"Store\" />\n"
                "<Param Name=\"Genre\" Value=\"\" />\n"
                "<Param Name=\"Artist\" Value=\"\" />\n"
                "<Author></Author>\n"
                "<Param Name=\"Album\" Value=\"\" />\n"
                "<Param Name=\"MediaType\" Value=\"audio\" />\n"
                "</Entry></ASX>");
}

TEST_F(PlaylistFilesTest, PlaylistsNamedByTheUser) {
  put("named.m3u", "../music/b.mp3\n../music/a.mp3\n");
  UserPlaylist* p = addPlaylist("named.m3u");
  // Starts with one song to show that the lookup appends to the list. The returned number counts
  // only the songs added, 2, although the list then holds 3.
  std::vector<Song*> out{a};
  EXPECT_EQ(getPlaylistSongs(&library, L"named", out), 2);  // loads the file
  EXPECT_EQ(out, (std::vector<Song*>{a, b, a}));
  out.clear();
  // A full path finds the same library playlist and, like the bare name, is matched without regard
  // to case.
  EXPECT_EQ(getPlaylistSongs(&library, (root / "lists" / "NAMED.M3U").wstring(), out), 2);
  EXPECT_TRUE(p->loaded());

  // A plain list file that is no library playlist.
  put("plain.txt", "# comment\n" + path(a) + "\n/nowhere.mp3\n");
  out.clear();
  // The comment line is skipped and the unknown path adds no song, which leaves one.
  EXPECT_EQ(getPlaylistSongs(&library, file("plain.txt"), out), 1);
  EXPECT_EQ(out, std::vector<Song*>{a});

  // A missing file: only the client can offer a replacement.
  out.clear();
  EXPECT_EQ(getPlaylistSongs(&library, file("moved.txt"), out), 0);
  doubles::FakeClient client;
  doubles::RecordingListener listener;
  listener.client = &client;
  library.listener = &listener;
  // The client answers with the path of another list file, which is then read in place of the
  // missing one. If that file is missing too, the result is again 0.
  client.replacements[file("moved.txt")] = file("plain.txt");
  EXPECT_EQ(getPlaylistSongs(&library, file("moved.txt"), out), 1);
  client.replacements[file("moved.txt")] = file("also-missing.txt");
  EXPECT_EQ(getPlaylistSongs(&library, file("moved.txt"), out), 0);
  // The listener and the client are locals of this test, while the library is a fixture member
  // that lives longer, so the pointer must not stay behind.
  library.listener = nullptr;

  std::vector<std::wstring> paths{L"stale"};
  EXPECT_FALSE(readPlaylistPaths(file("absent.txt"), paths));
  // The output is emptied even when the file cannot be read, so a caller does not mistake old
  // paths for new ones.
  EXPECT_TRUE(paths.empty());
}

}  // namespace
}  // namespace Corvanta
