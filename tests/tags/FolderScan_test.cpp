// Adding paths, walking folders, M3U import and refresh over real files
// (small MP3 files built here) with the tag layer registered.

#include "library/FolderScan.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <algorithm>
#include <map>
#include <set>

#include "base/TempFolder.h"
#include "base/WideString.h"
#include "library/Album.h"
#include "library/Artist.h"
#include "library/Engine.h"
#include "library/Song.h"
#include "support/AudioFixtures.h"
#include "support/LibraryDoubles.h"
#include "support/WavFixtures.h"
#include "tags/FormatEntries.h"

namespace Corvanta {
namespace {

using doubles::RecordingListener;

// The title is the tag's one frame, so it alone tells one version of a file from the next. Writing
// over an existing path also moves the file time to now.
void writeMp3(const std::string& path, const std::string& title) {
  using namespace audiofix;
  const Bytes tag = wavfix::id3Tag(3, {wavfix::id3Frame(3, "TIT2", wavfix::latin1Text(title))}, 64);
  wavfix::writeBytes(path, wavfix::concat({tag, mpegFrames(MpegSpec{}, 10)}));
}

void setMtime(const std::string& path, time_t when) {
  struct utimbuf times {
    when, when
  };
  ::utime(path.c_str(), &times);
}

// What the stand-in playlists were told beyond their fields.
struct PlaylistLog {
  std::vector<std::wstring> files;
  bool extended = false;
  // An int rather than a bool, so that a call with false, stored as 0, stays distinct from no
  // call.
  int relative = -1;  // -1 never set
};
// Keyed by address: a playlist of a later test can get the address of an earlier one, so SetUp
// empties the map. operator[] makes a default entry for a playlist that was never logged.
std::map<UserPlaylist*, PlaylistLog> playlistLog;

void installPlaylistServices() {
  doubles::installFakeFilterServices();
  FilterServices s;
  // The derived name is what follows the last slash, extension included: /d/Mix.M3U gives Mix.M3U.
  // Without a slash rfind returns npos, npos + 1 wraps to 0, and the whole path becomes the name.
  s.setPlaylistPath = [](UserPlaylist* p, const std::wstring& path, bool deriveName) {
    auto* fields = userPlaylistFields(p);
    fields->path = path;
    if (deriveName) fields->name = path.substr(path.rfind(L'/') + 1);
  };
  // Empties the file list only; the extended and relative settings survive a new import until they
  // are set again.
  s.clearPlaylistFiles = [](UserPlaylist* p) { playlistLog[p].files.clear(); };
  s.addPlaylistFile = [](UserPlaylist* p, const std::wstring& file) {
    playlistLog[p].files.push_back(file);
  };
  s.setExtendedM3U = [](UserPlaylist* p, bool on, bool) { playlistLog[p].extended = on; };
  s.setRelativePaths = [](UserPlaylist* p, bool on, bool) { playlistLog[p].relative = on; };
  // Dereferences the playlist's own path, so setPlaylistPath must have run for p before. A line
  // that does not start with a slash is joined to the playlist's folder: rel/a.mp3 in /d/Mix.M3U
  // becomes /d/rel/a.mp3. An empty line counts as relative and gives the folder itself.
  s.resolvePlaylistPath = [](std::wstring& out, UserPlaylist* p, const std::wstring& line,
                             bool* relative) {
    *relative = line.empty() || line[0] != L'/';
    const std::wstring& path = *userPlaylistFields(p)->path;
    out = *relative ? path.substr(0, path.rfind(L'/') + 1) + line : line;
  };
  // A match means that the file is left out. The search covers the full path, so a folder name
  // containing skip matches as well.
  s.songFilterMatchesFile = [](SongFilter*, const std::wstring& path, int, int64_t) {
    return path.find(L"skip") != std::wstring::npos;
  };
  registerFilterServices(s);
}

// Gives each test one library and two folders: dir holds the files being scanned, and tmp is the
// temp folder handed to the tag layer, kept apart so that a walk over dir does not run into it.
class FolderScanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setTempFolder(toWideString(tmp.path()));
    // Registration takes effect once per process, so in later tests this call leaves the formats
    // as the first one set them.
    registerToolFormats(toWideString(tmp.path()));
    installPlaylistServices();
    playlistLog.clear();
    lib.listener = &listener;
  }
  std::wstring at(const std::string& name) const { return toWideString(dir.file(name)); }
  std::vector<std::wstring> names() const {
    std::vector<std::wstring> out;
    for (const auto& s : lib.songs) out.push_back(s->getPathString());
    std::sort(out.begin(), out.end());
    return out;
  }
  // Returns true when the add brought in something new, song or playlist; a known, missing or
  // unsupported file gives false. A song the library already had is still reported in seen.
  bool add(const std::string& name, std::vector<Song*>* seen = nullptr) {
    return lib.addPath(at(name), seen, nullptr, nullptr, nullptr, 0);
  }

  wavfix::TempDir dir;
  wavfix::TempDir tmp;
  // Declared before lib and so destroyed after it, because lib keeps a pointer to this listener.
  RecordingListener listener;
  Engine lib;
};

TEST_F(FolderScanTest, WalksFoldersSkippingHiddenEntries) {
  ::mkdir(dir.file("sub").c_str(), 0755);
  ::mkdir(dir.file(".Trash").c_str(), 0755);
  writeMp3(dir.file("a.mp3"), "A");
  writeMp3(dir.file(".hidden.mp3"), "H");
  writeMp3(dir.file("sub/b.mp3"), "B");
  writeMp3(dir.file(".Trash/c.mp3"), "C");
  wavfix::writeBytes(dir.file("notes.txt"), {1, 2});
  wavfix::writeBytes(dir.file("list.m3u"), {'a', '\n'});
  std::vector<Song*> seen;
  EXPECT_TRUE(add("", &seen));  // the folder itself, with its trailing '/'
  EXPECT_EQ(names(), (std::vector<std::wstring>{at("a.mp3"), at("sub/b.mp3")}));
  EXPECT_EQ(seen.size(), 2u);
  EXPECT_TRUE(lib.playlists.empty()) << "playlists in folders are not imported by default";
  const Song* a = lib.findSongByPath(at("a.mp3"));
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->title, L"A");
  EXPECT_TRUE(a->flags & Song::kSeenInScan);
  EXPECT_TRUE(lib.dirty);
  // a.mp3, b.mp3 inside sub, and the sub entry itself.
  EXPECT_EQ(std::count(listener.events.begin(), listener.events.end(), L"progress 1"), 3);

  // A second add finds both again without making new songs.
  for (auto& s : lib.songs) s->flags &= ~Song::kSeenInScan;
  // With the flags cleared above and the vector emptied here, what is checked next can come only
  // from the second add.
  seen.clear();
  EXPECT_FALSE(add("a.mp3", &seen));
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_TRUE(seen[0]->flags & Song::kSeenInScan);
  EXPECT_EQ(lib.songs.size(), 2u);
  EXPECT_FALSE(add("missing.mp3"));
  EXPECT_FALSE(add("notes.txt"));
}

TEST_F(FolderScanTest, LinkCyclesEndAndAStoppedWalkEnds) {
  ::mkdir(dir.file("music").c_str(), 0755);
  ::mkdir(dir.file("music/sub").c_str(), 0755);
  ::mkdir(dir.file("other").c_str(), 0755);
  writeMp3(dir.file("music/sub/a.mp3"), "A");
  writeMp3(dir.file("other/b.mp3"), "B");
  // A relative target is resolved from the link's own folder, so up leads from music/sub to music,
  // which is already being walked; again reaches the same folder by an absolute path.
  ASSERT_EQ(::symlink("..", dir.file("music/sub/up").c_str()), 0);
  ASSERT_EQ(::symlink(dir.file("music").c_str(), dir.file("music/sub/again").c_str()), 0);
  ASSERT_EQ(::symlink(dir.file("other").c_str(), dir.file("music/sub/link").c_str()), 0);
  // b.mp3 is expected under the link's path, not under other: a song keeps the path by which the
  // walk reached it.
  EXPECT_TRUE(add("music"));
  // The links back up are not followed; the one to a folder outside is.
  EXPECT_EQ(names(),
            (std::vector<std::wstring>{at("music/sub/a.mp3"), at("music/sub/link/b.mp3")}));

  // A separate engine, so its count starts at zero. The stop takes effect after the first song,
  // and since either b.mp3 or c.mp3 can come first, only the number is checked.
  Engine stopped(&listener);
  listener.keepGoing = false;
  writeMp3(dir.file("other/c.mp3"), "C");
  stopped.addPath(at("other"), nullptr, nullptr, nullptr, nullptr, 0);
  EXPECT_EQ(stopped.songs.size(), 1u);
}

TEST_F(FolderScanTest, FilterLeavesFilesOut) {
  writeMp3(dir.file("keep.mp3"), "K");
  writeMp3(dir.file("skip.mp3"), "S");
  SongFilter* filter = doubles::newFakeSongFilter(nullptr, 1);
  lib.addPath(toWideString(dir.path()), nullptr, nullptr, filter, nullptr, 0);
  // addPath only borrows the filter; the caller deletes it.
  deleteSongFilter(filter);
  EXPECT_EQ(names(), (std::vector<std::wstring>{at("keep.mp3")}));
}

TEST_F(FolderScanTest, AddedVectorLeavesTheSongsToTheCaller) {
  writeMp3(dir.file("a.mp3"), "A");
  std::vector<Song*> added;
  EXPECT_TRUE(lib.addPath(at("a.mp3"), nullptr, &added, nullptr, nullptr, 0));
  ASSERT_EQ(added.size(), 1u);
  EXPECT_TRUE(lib.songs.empty());
  lib.addSongs(added);
  EXPECT_EQ(lib.songs.size(), 1u);
}

TEST_F(FolderScanTest, M3UFilesBecomePlaylists) {
  // Mixes CRLF and LF line ends, a line of blanks and trailing blanks after a path. Two entries
  // must come out, with comment and blank lines dropped and the paths trimmed.
  const std::string list =
      "#EXTM3U\r\n#EXTINF:1,x\nrel/a.mp3\r\n   \n" + dir.file("abs.mp3") + "  \n";
  wavfix::writeBytes(dir.file("Mix.M3U"), wavfix::Bytes(list.begin(), list.end()));
  EXPECT_TRUE(add("Mix.M3U"));
  ASSERT_EQ(lib.playlists.size(), 1u);
  UserPlaylist* playlist = lib.playlists[0];
  const PlaylistLog& log = playlistLog[playlist];
  EXPECT_EQ(log.files, (std::vector<std::wstring>{at("rel/a.mp3"), at("abs.mp3")}));
  EXPECT_TRUE(log.extended);
  EXPECT_EQ(log.relative, -1) << "a mixed list leaves the option alone";
  EXPECT_EQ(userPlaylistFields(playlist)->name, L"Mix.M3U");
  EXPECT_NE(std::find(listener.events.begin(), listener.events.end(), L"playlistAdded Mix.M3U"),
            listener.events.end());

  // Cleared by hand to show that adding a known playlist again sets it back to 1 instead of making
  // a second one.
  userPlaylistFields(playlist)->present = 0;
  EXPECT_FALSE(add("Mix.M3U"));
  EXPECT_EQ(lib.playlists.size(), 1u);
  EXPECT_EQ(userPlaylistFields(playlist)->present, 1);

  // With no entry there is nothing to judge relative or absolute by, so that option stays at -1,
  // while the header line alone is enough for the extended flag.
  const std::string comments = "#EXTM3U\n# only comments\n";
  wavfix::writeBytes(dir.file("empty.m3u"), wavfix::Bytes(comments.begin(), comments.end()));
  EXPECT_TRUE(add("empty.m3u"));
  ASSERT_EQ(lib.playlists.size(), 2u);
  EXPECT_TRUE(playlistLog[lib.playlists[1]].files.empty());
  EXPECT_TRUE(playlistLog[lib.playlists[1]].extended);
  EXPECT_EQ(playlistLog[lib.playlists[1]].relative, -1);

  const std::string relative = "a.mp3\nb/c.mp3\n";
  wavfix::writeBytes(dir.file("rel.m3u"), wavfix::Bytes(relative.begin(), relative.end()));
  EXPECT_TRUE(add("rel.m3u"));
  EXPECT_EQ(playlistLog[lib.playlists.back()].relative, 1);

  // A line of 1,100 bytes is one entry, not a path and a piece of one.
  const std::string longName = std::string(1092, 'n') + ".mp3\n";
  wavfix::writeBytes(dir.file("long.m3u"), wavfix::Bytes(longName.begin(), longName.end()));
  EXPECT_TRUE(add("long.m3u"));
  EXPECT_EQ(playlistLog[lib.playlists.back()].files,
            (std::vector<std::wstring>{at(std::string(1092, 'n') + ".mp3")}));

  // XSPF files are not playlists unless the switch says so.
  wavfix::writeBytes(dir.file("x.xspf"), {'<'});
  EXPECT_FALSE(add("x.xspf"));
  EXPECT_EQ(lib.playlists.size(), 4u);
}

TEST_F(FolderScanTest, RefreshRereadsChangedFilesAndDropsVanishedOnes) {
  const std::string a = dir.file("a.mp3");
  const std::string b = dir.file("b.mp3");
  writeMp3(a, "Old");
  writeMp3(b, "B");
  setMtime(a, 1000000);
  ASSERT_TRUE(add(""));

  // New tags under the old file time: left alone unless forced.
  writeMp3(a, "New");
  setMtime(a, 1000000);
  EXPECT_FALSE(lib.refresh(false, 0));
  EXPECT_EQ(lib.findSongByPath(toWideString(a))->title, L"Old");
  lib.refresh(true, 0);
  EXPECT_EQ(lib.findSongByPath(toWideString(a))->title, L"New");

  // A vanished file goes after the loop over the songs.
  ::unlink(b.c_str());
  listener.events.clear();
  EXPECT_TRUE(lib.refresh(false, 0));
  EXPECT_EQ(lib.songs.size(), 1u);
  std::vector<std::wstring> order;
  for (const auto& e : listener.events)
    if (e.rfind(L"progress", 0) == 0 || e.rfind(L"songRemoved", 0) == 0) order.push_back(e);
  EXPECT_EQ(order, (std::vector<std::wstring>{L"progress 1", L"progress 1", L"songRemoved b.mp3"}));

  // A moved file that the listener locates keeps its song.
  ::mkdir(dir.file("moved").c_str(), 0755);
  ASSERT_EQ(::rename(a.c_str(), dir.file("moved/a.mp3").c_str()), 0);
  // The listener's answer when a song's file is gone; the song then takes this path instead of
  // being removed.
  listener.movedPath = at("moved/a.mp3");
  lib.refresh(false, 0);
  ASSERT_EQ(lib.songs.size(), 1u);
  EXPECT_EQ(lib.songs[0]->getPathString(), at("moved/a.mp3"));
  EXPECT_EQ(lib.songs[0]->album->songs.size(), 1u);
}

TEST_F(FolderScanTest, RefreshReimportsChangedPlaylistsAndDropsVanishedOnes) {
  const std::string path = dir.file("list.m3u");
  const std::string one = "/x/a.mp3\n";
  wavfix::writeBytes(path, wavfix::Bytes(one.begin(), one.end()));
  setMtime(path, 1000000);
  ASSERT_TRUE(add("list.m3u"));
  UserPlaylist* playlist = lib.playlists.at(0);
  const std::string two = "/x/a.mp3\n/x/b.mp3\n";
  wavfix::writeBytes(path, wavfix::Bytes(two.begin(), two.end()));
  setMtime(path, 1000000);
  lib.refresh(false, 0);
  EXPECT_EQ(playlistLog[playlist].files.size(), 1u) << "same file time: not read again";
  setMtime(path, 2000000);
  lib.refresh(false, 0);
  // Two, not three: the old entry is cleared before the list is read again.
  EXPECT_EQ(playlistLog[playlist].files.size(), 2u);
  EXPECT_EQ(userPlaylistFields(playlist)->fileTime, 2000000);
  ::unlink(path.c_str());
  EXPECT_TRUE(lib.refresh(false, 0));
  EXPECT_TRUE(lib.playlists.empty());
}

// Slash and backslash both count as separators, and an empty path comes back unchanged.
TEST(StripTrailingSeparator, CutsOne) {
  EXPECT_EQ(stripTrailingSeparator(L"/a/"), L"/a");
  EXPECT_EQ(stripTrailingSeparator(L"a\\"), L"a");
  EXPECT_EQ(stripTrailingSeparator(L"a//"), L"a/");
  EXPECT_EQ(stripTrailingSeparator(L""), L"");
}

}  // namespace
}  // namespace Corvanta
