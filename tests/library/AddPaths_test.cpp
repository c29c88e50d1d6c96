// Runs of additions over real folders with a stand-in tag layer (a song's
// title is the first bytes of its file): changed and vanished files, the
// kinds of file that become songs, folders reached through several links,
// what is named when left out, and batches that keep the song order.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <utime.h>

#include <algorithm>
#include <climits>
#include <string>
#include <utility>
#include <vector>

#include "base/WideString.h"
#include "library/Album.h"
#include "library/Artist.h"
#include "library/Engine.h"
#include "library/FolderScan.h"
#include "library/Song.h"
#include "library/TagServices.h"
#include "support/LibraryDoubles.h"
#include "support/WavFixtures.h"

namespace Corvanta {
namespace {

// Both lists are globals because the functions that fill them are handed to the library as hooks
// and have no parameter for a test's own record. SetUp empties them, and tests empty them again
// between runs to see one run alone.
std::vector<std::wstring> tagReads;
std::vector<std::pair<std::wstring, std::wstring>> skipped;

void recordSkipped(const std::wstring& path, const std::wstring& reason) {
  skipped.emplace_back(path, reason);
}

// The size is compared first, since the subtraction would wrap around for a text shorter than the
// ending.
bool endsWith(std::wstring_view text, std::wstring_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// Reads without blocking, so that a FIFO that got through shows as a song
// instead of holding the test.
bool readStandInTags(Engine* library, const std::wstring& path, Song* song, TagDecoder*, int ctx,
                     bool) {
  // Noted before the open, so a path counts as read even when its file can't be opened.
  tagReads.push_back(path);
  std::string title;
  const int fd = ::open(toUTF8(path).c_str(), O_RDONLY | O_NONBLOCK);
  if (fd >= 0) {
    char buffer[32];
    // At most 32 bytes become the title, so a file whose "@" or "#" mark matters must keep the
    // whole mark within them. A failed or empty read leaves the title empty.
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) title.assign(buffer, static_cast<size_t>(n));
    ::close(fd);
  }
  song->title = toWideString(title);
  // Artist and genre are filled only when missing, while title and album are worked out afresh on
  // every read. That is how a changed file can move its song to another album.
  if (!song->artist) song->artist = library->getArtist(L"Ann", ctx);
  // The album is the folder's name, or the name after an "@".
  const std::wstring folder = song->folder;
  std::wstring albumName = folder.substr(folder.rfind(L'/') + 1);
  const size_t named = title.find('@');
  // The name runs from the "@" to the next "#" or the end. In "Big/6.mp3@Other#-2" the marks are
  // at 9 and 15, so 15 - 9 - 1 = 5 characters are taken: "Other". Without a "#" the count becomes
  // huge and substr stops at the end of the text.
  if (named != std::string::npos)
    albumName = toWideString(title.substr(named + 1, title.find('#', named) - named - 1));
  Album* album = library->getAlbum(albumName, song, ctx);
  if (song->album != album) song->setAlbum(album);
  song->artist->addAlbum(album);
  if (!song->genre) song->genre = library->getGenre(L"Rock", ctx);
  // "#N" at the end is the track: the song takes it after joining its album,
  // as the tag reader does.
  const size_t mark = title.rfind('#');
  // What follows the last "#" has to start with a number, which may be negative, because std::stoi
  // throws otherwise. Without a mark the track keeps the value it had, and the song isn't placed
  // again.
  if (mark != std::string::npos) {
    song->track = static_cast<int16_t>(std::stoi(title.substr(mark + 1)));
    // When this returns false the song is placed here. It must come out of the list before the
    // search, because its new track may break the sorted order that upper_bound relies on;
    // upper_bound then puts it behind songs that compare equal. The song has to be in the album's
    // list already, as erasing end() is undefined.
    if (!album->placeAfterEqualTracks(song)) {
      auto& list = album->songs;
      list.erase(std::find(list.begin(), list.end(), song));
      list.insert(std::upper_bound(list.begin(), list.end(), song, lessByTrack), song);
    }
  }
  return true;
}

// Sets access and modification time alike, in whole seconds, so that a test decides whether a file
// looks changed instead of depending on how fast it runs.
void setMtime(const std::string& path, time_t when) {
  struct utimbuf times {
    when, when
  };
  ::utime(path.c_str(), &times);
}

void writeText(const std::string& path, const std::string& text) {
  wavfix::writeBytes(path, wavfix::Bytes(text.begin(), text.end()));
}

class AddPathsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TagServices services;
    // Goes by the name alone and only within the given length. The match is case-sensitive, and a
    // FIFO or socket with an audio ending passes here, so its refusal has to come from the scan.
    services.isAudioFile = [](const wchar_t* path, int32_t length) {
      const std::wstring_view name(path, static_cast<size_t>(length));
      return endsWith(name, L".mp3") || endsWith(name, L".wav");
    };
    services.readSongTags = readStandInTags;
    registerTagServices(services);
    doubles::installFakeFilterServices();
    tagReads.clear();
    skipped.clear();
    skippedEntryReporter = recordSkipped;
    lib.listener = &listener;
  }
  void TearDown() override { skippedEntryReporter = nullptr; }

  std::wstring at(const std::string& name) const { return toWideString(dir.file(name)); }
  // A failed assertion here returns from this helper only; the test that called it goes on,
  // already marked as failed.
  void mkdir(const std::string& name) const { ASSERT_EQ(::mkdir(dir.file(name).c_str(), 0755), 0); }
  // Called outside beginAdding and finishAdding, so each call is a run of its own. The tests below
  // rely on the answer being about new songs: it is true when one joined and false when files were
  // only read again or refused.
  bool add(const std::string& name, std::vector<Song*>* seen = nullptr) {
    return lib.addPath(at(name), seen, nullptr, nullptr, nullptr, 0);
  }
  // Sorted, so that expectations depend neither on the library's own order nor on the order in
  // which a folder lists its entries.
  std::vector<std::wstring> paths() const {
    std::vector<std::wstring> out;
    for (const auto& s : lib.songs) out.push_back(s->getPathString());
    std::sort(out.begin(), out.end());
    return out;
  }

  // Members are destroyed in reverse order: the library goes first, while the listener it points
  // to and the folder of its files still exist. Keep lib last.
  wavfix::TempDir dir;
  doubles::RecordingListener listener;
  Engine lib;
};

TEST_F(AddPathsTest, AChangedFileIsReadAgainAndFoundAgain) {
  mkdir("m");
  writeText(dir.file("m/same.mp3"), "same");
  writeText(dir.file("m/grown.mp3"), "old");
  writeText(dir.file("m/touched.mp3"), "tick");
  // All three start from one known time, so that below only the rewritten files differ in size or
  // time.
  for (const char* name : {"m/same.mp3", "m/grown.mp3", "m/touched.mp3"})
    setMtime(dir.file(name), 1000000);
  ASSERT_TRUE(add("m"));
  const uint8_t zynt[16] = {1, 2, 3};
  const uint8_t digest[20] = {9};
  // Gives every song the data that belongs to one particular recording, and clears
  // kAnalysisWanted. The checks after the second run can then tell a reset from a value that was
  // never set.
  for (const auto& song : lib.songs) {
    song->setZYNT(zynt);
    song->songId = 77;
    song->setFileDigest(digest);
    song->setAudioDigest(digest);
    song->fingerprint = std::make_unique<Fingerprint>();
    song->analysis.fill(5);
    song->flags = (song->flags | Song::kProcessed | Song::kAnalysed | Song::kIdentified) &
                  ~Song::kAnalysisWanted;
    song->serviceTime = 1234;
  }
  // Cleared so that the check after the next run shows that reading files again marks the library
  // as changed, even though no song is added.
  lib.dirty = false;

  // Another recording under the old name: new size and time; the same size
  // under a new time counts as changed too.
  writeText(dir.file("m/grown.mp3"), "a new recording");
  setMtime(dir.file("m/grown.mp3"), 2000000);
  // "tick" and "tock" are both 4 bytes and the time moves by one second, so the time alone has to
  // give the change away.
  writeText(dir.file("m/touched.mp3"), "tock");
  setMtime(dir.file("m/touched.mp3"), 1000001);
  tagReads.clear();
  std::vector<Song*> seen;
  // False, as no song is new, yet seen still gets all three songs, the unchanged one included.
  ASSERT_FALSE(add("m", &seen));
  EXPECT_EQ(seen.size(), 3u);
  std::sort(tagReads.begin(), tagReads.end());
  EXPECT_EQ(tagReads, (std::vector<std::wstring>{at("m/grown.mp3"), at("m/touched.mp3")}))
      << "an unchanged file is not read";
  EXPECT_TRUE(lib.dirty);

  const Song* same = lib.findSongByPath(at("m/same.mp3"));
  ASSERT_NE(same, nullptr);
  EXPECT_TRUE(same->hasZYNT());
  EXPECT_TRUE(same->fingerprint);
  EXPECT_EQ(same->songId, 77);
  // Everything derived from the old audio has to go: ids, digests, fingerprint, analysis and
  // service time. kAnalysisWanted comes back, so the new recording is due for analysis. Keeping
  // any of it would tie the old recording's data to the new one.
  for (const char* name : {"m/grown.mp3", "m/touched.mp3"}) {
    const Song* song = lib.findSongByPath(at(name));
    ASSERT_NE(song, nullptr) << name;
    EXPECT_FALSE(song->hasZYNT()) << name;
    EXPECT_EQ(song->songId, 0) << name;
    EXPECT_FALSE(song->fingerprint) << name;
    EXPECT_EQ(song->getFileDigest(), nullptr) << name;
    EXPECT_EQ(song->getAudioDigest(), nullptr) << name;
    EXPECT_FALSE(song->isAnalysed()) << name;
    EXPECT_EQ(song->analysis[0], 0) << name;
    EXPECT_FALSE(song->flags & (Song::kProcessed | Song::kIdentified)) << name;
    EXPECT_TRUE(song->flags & Song::kAnalysisWanted) << name;
    EXPECT_EQ(song->serviceTime, 0) << name;
  }
  const Song* grown = lib.findSongByPath(at("m/grown.mp3"));
  EXPECT_EQ(grown->title, L"a new recording");
  EXPECT_EQ(grown->bytes, 15);
  EXPECT_EQ(grown->modified, 2000000);
  EXPECT_EQ(lib.findSongByPath(at("m/touched.mp3"))->title, L"tock");

  // A file named directly is looked at the same way.
  writeText(dir.file("m/same.mp3"), "other");
  // "other" has 5 bytes where "same" had 4, so the size shows the change here. The zynt that
  // survived the folder run is now dropped.
  tagReads.clear();
  EXPECT_FALSE(add("m/same.mp3"));
  EXPECT_EQ(tagReads, (std::vector<std::wstring>{at("m/same.mp3")}));
  EXPECT_FALSE(lib.findSongByPath(at("m/same.mp3"))->hasZYNT());
}

TEST_F(AddPathsTest, GoneFilesLeaveTheFoldersThatWereWalked) {
  for (const char* name : {"m", "m/sub", "m/old", "away"}) mkdir(name);
  for (const char* name : {"m/a.mp3", "m/b.mp3", "m/sub/c.mp3", "m/old/d.mp3", "away/e.mp3",
                           "away/f.mp3", "m/.hidden.mp3"})
    writeText(dir.file(name), name);
  ASSERT_TRUE(add("m"));
  ASSERT_TRUE(add("away"));
  // Four songs from m, two from away and this one make 7.
  ASSERT_TRUE(add("m/.hidden.mp3"));  // named, so kept though the walk passes it by
  ASSERT_EQ(lib.songs.size(), 7u);

  ::unlink(dir.file("m/b.mp3").c_str());
  ::unlink(dir.file("m/old/d.mp3").c_str());
  ::rmdir(dir.file("m/old").c_str());
  ::unlink(dir.file("away/f.mp3").c_str());
  // The earlier runs reported to the same listener; without this the count of removals would not
  // be that of the next run alone.
  listener.events.clear();
  // Of the three files deleted, b.mp3 and d.mp3 lie under m and lose their songs, d.mp3 although
  // its folder is gone as well. f.mp3 lies under away, which isn't walked, so 7 - 2 = 5 songs
  // stay.
  add("m");
  EXPECT_EQ(paths(),
            (std::vector<std::wstring>{at("away/e.mp3"), at("away/f.mp3"), at("m/.hidden.mp3"),
                                       at("m/a.mp3"), at("m/sub/c.mp3")}))
      << "songs of a folder the run did not walk stay";
  EXPECT_EQ(std::count_if(listener.events.begin(), listener.events.end(),
                          [](const std::wstring& e) { return e.rfind(L"songRemoved", 0) == 0; }),
            2);
  EXPECT_TRUE(lib.dirty);

  // A walk that was stopped takes nothing it did not see away.
  listener.keepGoing = false;
  // With keepGoing false the listener stops the walk, so a song that was not met proves nothing
  // about its file. Removing unmet songs here would empty the library of files that still exist.
  add("m");
  EXPECT_EQ(lib.songs.size(), 5u);
  listener.keepGoing = true;

  // Naming a file walks nothing.
  ::unlink(dir.file("m/a.mp3").c_str());
  // a.mp3 is gone from the disk, but its song stays until a run walks its folder.
  add("m/sub/c.mp3");
  EXPECT_NE(lib.findSongByPath(at("m/a.mp3")), nullptr);
}

TEST_F(AddPathsTest, OnlyRegularFilesBecomeSongsAndTheOthersAreNamed) {
  mkdir("m");
  writeText(dir.file("m/good.mp3"), "good");
  // Each odd entry has an audio ending, so the name test lets it through and the kind of file has
  // to decide. Links are judged by their target: y.wav leads to a device, fifo-link.mp3 to a FIFO,
  // broken.mp3 to nothing.
  ASSERT_EQ(::mkfifo(dir.file("m/x.mp3").c_str(), 0644), 0);
  ASSERT_EQ(::symlink("/dev/zero", dir.file("m/y.wav").c_str()), 0);
  ASSERT_EQ(::symlink(dir.file("m/nowhere").c_str(), dir.file("m/broken.mp3").c_str()), 0);
  ASSERT_EQ(::symlink(dir.file("m/x.mp3").c_str(), dir.file("m/fifo-link.mp3").c_str()), 0);
  // A link to a regular file is accepted and becomes a song under its own path, next to the song
  // of its target.
  ASSERT_EQ(::symlink(dir.file("m/good.mp3").c_str(), dir.file("m/good-link.mp3").c_str()), 0);
  const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(s, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socketPath = dir.file("m/s.mp3");
  // sun_path is a short fixed array. The strict comparison leaves room for the closing zero, which
  // the zeroed address already holds, and keeps the copy below inside the array when the temporary
  // folder has a long name.
  ASSERT_LT(socketPath.size(), sizeof address.sun_path);
  std::copy(socketPath.begin(), socketPath.end(), address.sun_path);
  ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  // Not audio names: left out without a word, as any other file.
  ASSERT_EQ(::mkfifo(dir.file("m/pipe").c_str(), 0644), 0);

  EXPECT_TRUE(add("m"));
  ::close(s);
  EXPECT_EQ(paths(), (std::vector<std::wstring>{at("m/good-link.mp3"), at("m/good.mp3")}));
  for (const std::wstring& read : tagReads)
    EXPECT_TRUE(endsWith(read, L"/good.mp3") || endsWith(read, L"/good-link.mp3")) << read;
  // Entries are reported in the order the folder lists them, which isn't fixed, so they are sorted
  // by path before the comparison.
  std::sort(skipped.begin(), skipped.end());
  using Entry = std::pair<std::wstring, std::wstring>;
  EXPECT_EQ(skipped, (std::vector<Entry>{
                         {at("m/broken.mp3"), L"No such file or directory"},
                         {at("m/fifo-link.mp3"), L"not a regular file (FIFO)"},
                         {at("m/s.mp3"), L"not a regular file (socket)"},
                         {at("m/x.mp3"), L"not a regular file (FIFO)"},
                         {at("m/y.wav"), L"not a regular file (device)"},
                     }));

  // Named directly, the same.
  skipped.clear();
  // No sorting is needed for these two: each call reports its one entry at once, in the order of
  // the calls.
  EXPECT_FALSE(add("m/x.mp3"));
  EXPECT_FALSE(add("m/y.wav"));
  EXPECT_EQ(skipped, (std::vector<Entry>{{at("m/x.mp3"), L"not a regular file (FIFO)"},
                                         {at("m/y.wav"), L"not a regular file (device)"}}));

  // A known song whose file became a FIFO is not met: it leaves the walked
  // folder; a refresh takes it for gone too.
  ::unlink(dir.file("m/good.mp3").c_str());
  ASSERT_EQ(::mkfifo(dir.file("m/good.mp3").c_str(), 0644), 0);
  add("m");
  EXPECT_EQ(lib.findSongByPath(at("m/good.mp3")), nullptr);
  // This song lies outside m, so no walk of m can remove it and the refresh alone has to. The
  // empty tagReads afterwards shows that the FIFO never reached the tag reader.
  writeText(dir.file("other.mp3"), "other");
  ASSERT_TRUE(add("other.mp3"));
  ::unlink(dir.file("other.mp3").c_str());
  ASSERT_EQ(::mkfifo(dir.file("other.mp3").c_str(), 0644), 0);
  tagReads.clear();
  EXPECT_TRUE(lib.refresh(true, 0));
  EXPECT_EQ(lib.findSongByPath(at("other.mp3")), nullptr);
  EXPECT_TRUE(tagReads.empty());
}

// root/l1 holds two links to l2, l2 two to l3, ...: 2^levels paths to the
// one file at the bottom.
std::string makeLinkTree(const wavfix::TempDir& dir, int levels) {
  // The real folders lie beside the returned root rather than under it, so a walk of the root
  // meets them through links only.
  std::string real = dir.file("levels");
  ::mkdir(real.c_str(), 0755);
  for (int i = 1; i <= levels; ++i) ::mkdir((real + "/l" + std::to_string(i)).c_str(), 0755);
  // Stops one short of the last level, which holds the song and no links. With 16 levels, the two
  // links in the root and two in each of l1 to l15 make 2 to the 16th, or 65,536, paths to the
  // song.
  for (int i = 1; i < levels; ++i) {
    const std::string target = real + "/l" + std::to_string(i + 1);
    for (const char* name : {"/a", "/b"})
      ::symlink(target.c_str(), (real + "/l" + std::to_string(i) + name).c_str());
  }
  writeText(real + "/l" + std::to_string(levels) + "/song.mp3", "bottom");
  const std::string root = dir.file("tree");
  ::mkdir(root.c_str(), 0755);
  ::symlink((real + "/l1").c_str(), (root + "/a").c_str());
  ::symlink((real + "/l1").c_str(), (root + "/b").c_str());
  return root;
}

// A walk that followed every path would meet the one file 65,536 times. A count of 1 in both songs
// and seen shows that folders are told apart by what they are and not by the path that led there.
TEST_F(AddPathsTest, EachFolderIsWalkedOncePerRun) {
  const std::string root = makeLinkTree(dir, 16);
  std::vector<Song*> seen;
  EXPECT_TRUE(lib.addPath(toWideString(root), &seen, nullptr, nullptr, nullptr, 0));
  EXPECT_EQ(lib.songs.size(), 1u);
  EXPECT_EQ(seen.size(), 1u);

  // In one run, a folder named again (or reached from another root) is not
  // walked again; a new run walks it.
  Engine other;
  // The list still holds a song of lib; it is emptied so that its size counts what other sees.
  seen.clear();
  other.beginAdding();
  other.addPath(toWideString(root), &seen, nullptr, nullptr, nullptr, 0);
  // root/a leads to the same l1 that the walk of root has already been through, so it adds nothing
  // to seen.
  other.addPath(toWideString(root + "/a"), &seen, nullptr, nullptr, nullptr, 0);
  other.addPath(toWideString(root), &seen, nullptr, nullptr, nullptr, 0);
  EXPECT_TRUE(other.songs.empty()) << "new songs join the list when the run finishes";
  other.finishAdding(0);
  EXPECT_EQ(other.songs.size(), 1u);
  EXPECT_EQ(seen.size(), 1u);
  // Outside beginAdding and finishAdding this is a new run, so the folder is walked again: seen
  // grows to 2 while the song, already known, isn't added twice.
  other.addPath(toWideString(root), &seen, nullptr, nullptr, nullptr, 0);
  EXPECT_EQ(seen.size(), 2u);
  EXPECT_EQ(other.songs.size(), 1u);
}

TEST_F(AddPathsTest, AFolderThatCannotBeOpenedIsNamed) {
  // Deeper than the system's path limit: every name is 200 characters.
  std::string deep = dir.path();
  // Holds an open descriptor for each level, the temporary folder first. They are needed because a
  // path this long can't be passed to the system whole, neither to create the folders nor to
  // remove them.
  std::vector<int> levels{::open(deep.c_str(), O_RDONLY | O_DIRECTORY)};
  const std::string name(200, 'd');
  // Each level adds 201 characters, the slash included. Going 300 past PATH_MAX makes sure that at
  // least one folder lies beyond what can be opened by its full path.
  while (deep.size() < PATH_MAX + 300) {
    ASSERT_EQ(::mkdirat(levels.back(), name.c_str(), 0755), 0);
    levels.push_back(::openat(levels.back(), name.c_str(), O_RDONLY | O_DIRECTORY));
    deep += "/" + name;
  }
  // A file at the top shows that the folder that fails further down doesn't end the run or cost it
  // the other songs.
  writeText(dir.file("song.mp3"), "top");
  EXPECT_TRUE(lib.addPath(toWideString(dir.path()), nullptr, nullptr, nullptr, nullptr, 0));
  EXPECT_EQ(lib.songs.size(), 1u);
  // One entry only: the walk can't get below the first folder it fails to open, so the deeper ones
  // are never met.
  ASSERT_EQ(skipped.size(), 1u);
  EXPECT_GE(skipped[0].first.size(), static_cast<size_t>(PATH_MAX));
  EXPECT_EQ(skipped[0].second, L"cannot open the folder (File name too long)");

  skipped.clear();
  EXPECT_FALSE(add("missing"));
  EXPECT_TRUE(skipped.empty()) << "nothing there: not a folder, not a file";
  // The tree goes from the bottom, each folder through its parent.
  for (size_t i = levels.size() - 1; i > 0; --i) {
    ::close(levels[i]);
    ::unlinkat(levels[i - 1], name.c_str(), AT_REMOVEDIR);
  }
  ::close(levels[0]);
}

// What a library holds, in its own orders.
struct Picture {
  // Paths and names instead of pointers, so that the contents of two separate engines can be
  // compared. albumSongs runs parallel to albums: entry i lists the songs of album i.
  std::vector<std::wstring> songs, albums, artists;
  std::vector<std::vector<std::wstring>> albumSongs;
  bool operator==(const Picture&) const = default;
};

// Nothing is sorted here, unlike in paths(): the order of songs, albums and artists is part of
// what the comparison checks.
Picture pictureOf(const Engine& library) {
  Picture p;
  for (const auto& s : library.songs) p.songs.push_back(s->getPathString());
  for (const auto& a : library.albums) {
    p.albums.push_back(a->name);
    p.albumSongs.emplace_back();
    for (const Song* s : a->songs) p.albumSongs.back().push_back(s->getPathString());
  }
  for (const auto& a : library.artists) p.artists.push_back(a->name);
  return p;
}

std::vector<std::wstring> pathsOf(const std::vector<Song*>& songs) {
  std::vector<std::wstring> out;
  for (const Song* s : songs) out.push_back(s->getPathString());
  return out;
}

TEST_F(AddPathsTest, ABatchGivesTheLibraryOfOneAdditionAtATime) {
  // One and one differ only in case, as do some of the file names, so the ordering has to settle
  // near-equal names the same way in both engines. The file system must tell case apart for this.
  for (const char* name : {"m", "m/One", "m/one", "m/Two"}) mkdir(name);
  std::vector<std::string> arguments;
  for (const char* folder : {"m/One", "m/one", "m/Two", "m"}) {
    for (const char* file : {"B.mp3", "a.mp3", "b.mp3", "c.wav", "A.mp3"}) {
      const std::string path = std::string(folder) + "/" + file;
      writeText(dir.file(path), path);
      arguments.push_back(path);
    }
  }
  // Repeats, and a folder after files it holds.
  arguments.push_back("m/one/a.mp3");
  // Its five files have all been named before; the walk adds no song but lists each of them in
  // seen once more.
  arguments.push_back("m/Two");
  arguments.push_back("m/One/B.mp3");

  Engine single;
  std::vector<Song*> singleSeen;
  // Each call is a complete run, so songs join the list one at a time. This engine gives the order
  // that the batch must reproduce.
  for (const std::string& a : arguments)
    single.addPath(toWideString(dir.file(a)), &singleSeen, nullptr, nullptr, nullptr, 0);

  Engine batch;
  std::vector<Song*> batchSeen;
  batch.beginAdding();
  for (const std::string& a : arguments)
    batch.addPath(toWideString(dir.file(a)), &batchSeen, nullptr, nullptr, nullptr, 0);
  batch.finishAdding(0);

  EXPECT_EQ(single.songs.size(), 20u);
  EXPECT_EQ(pictureOf(batch), pictureOf(single));
  EXPECT_EQ(pathsOf(batchSeen), pathsOf(singleSeen));
  // 20 files, one repeated file, the five in m/Two and another repeated file: 20 + 1 + 5 + 1 = 27.
  // Repeats count in seen but not in songs.
  EXPECT_EQ(batchSeen.size(), 27u);
}

TEST_F(AddPathsTest, AlbumsOfARunTakeTheOrderOfPlacingEachSongAtOnce) {
  // One large album and a small one: untagged songs (0), equal tracks, a
  // track below the first song's, repeats, and a re-read that moves a song.
  mkdir("Big");
  mkdir("Small");
  std::vector<std::string> files;
  const int tracks[] = {0, 3, 0, 1, 3, 0, -2, 3, 7, 1, 0, 0, 2, 3, -2, 0, 9, 1};
  int n = 0;
  for (int track : tracks) {
    // Files 4, 9 and 14 go to Small and the other 15 to Big, so the run switches between albums.
    const std::string path = (n % 5 == 4 ? "Small/" : "Big/") + std::to_string(n) + ".mp3";
    // A zero track comes in two forms. Files 0 and 15 carry no mark, so the reader never places
    // them by track; files 2, 5, 10 and 11 carry "#0" and are placed. Both have to end up in the
    // same order either way.
    writeText(dir.file(path), track == 0 && n % 3 == 0 ? path : path + "#" + std::to_string(track));
    files.push_back(path);
    ++n;
  }
  files.push_back("Big/3.mp3");
  files.push_back("Small/4.mp3");

  // One by one, outside any run: each song placed at once.
  Engine single;
  // addSong takes folder, file name and full path separately: "Big/3.mp3" is split at 3 into "Big"
  // and "3.mp3".
  for (const std::string& f : files) {
    const size_t slash = f.find('/');
    single.addSong(toWideString(dir.file(f.substr(0, slash))), toWideString(f.substr(slash + 1)),
                   toWideString(dir.file(f)), nullptr, nullptr, nullptr, nullptr, 0);
  }
  Engine batch;
  batch.beginAdding();
  for (const std::string& f : files)
    batch.addPath(toWideString(dir.file(f)), nullptr, nullptr, nullptr, nullptr, 0);
  // Until finishAdding an album may put off its ordering, so its song list can't be relied on as
  // sorted in the middle of a run.
  EXPECT_TRUE(batch.albums.front()->defersRunOrder());
  batch.finishAdding(0);
  EXPECT_FALSE(batch.albums.front()->defersRunOrder());
  ASSERT_EQ(single.songs.size(), std::size(tracks));
  EXPECT_EQ(pictureOf(batch), pictureOf(single));

  // A later run over a library that holds the songs: changed files are read
  // again (a new track, the same track) and new songs join.
  writeText(dir.file("Big/1.mp3"), "Big/1.mp3#0");
  // The track goes from 0 to -5, below every other in the album, so the song has to move to the
  // front.
  writeText(dir.file("Big/2.mp3"), "Big/2.mp3#-5");
  // "#3" became "#0" in Big/1.mp3, which leaves the size at 11 bytes, so only the time can show
  // the change. A fixed time in the past can't equal the one from the first writing.
  setMtime(dir.file("Big/1.mp3"), 1000);
  setMtime(dir.file("Big/2.mp3"), 1000);
  writeText(dir.file("Big/6.mp3"), "Big/6.mp3@Other#-2");  // the album's first song leaves
  setMtime(dir.file("Big/6.mp3"), 1000);
  writeText(dir.file("Big/x.mp3"), "Big/x.mp3#3");
  writeText(dir.file("Big/y.mp3"), "Big/y.mp3");
  for (const char* f : {"Big/1.mp3", "Big/2.mp3", "Big/6.mp3", "Big/x.mp3", "Big/y.mp3"})
    single.addSong(toWideString(dir.file("Big")), toWideString(std::string(f).substr(4)),
                   toWideString(dir.file(f)), nullptr, nullptr, nullptr, nullptr, 0);
  // The same engine starts a second run, so new and re-read songs have to be merged into albums
  // that are already in order.
  batch.beginAdding();
  for (const char* f : {"Big/1.mp3", "Big/2.mp3", "Big/6.mp3", "Big/x.mp3", "Big/y.mp3"})
    batch.addPath(toWideString(dir.file(f)), nullptr, nullptr, nullptr, nullptr, 0);
  batch.finishAdding(0);
  EXPECT_EQ(pictureOf(batch), pictureOf(single));
  std::vector<std::wstring> albums;
  for (const auto& a : batch.albums) albums.push_back(a->name);
  // Other was created by the re-read of Big/6.mp3 and takes its place by name, between the two
  // older albums.
  EXPECT_EQ(albums, (std::vector<std::wstring>{L"Big", L"Other", L"Small"}));
  EXPECT_EQ(batch.findSong(toWideString(dir.file("Big")), L"2.mp3")->track, -5);
  EXPECT_EQ(batch.songs.size(), std::size(tracks) + 2);
}

TEST(ReadPlaylistLines, SkipsAByteOrderMarkAndReadsOnlyRegularFiles) {
  wavfix::TempDir dir;
  const std::string list = dir.file("list.m3u");
  // The literal is split because "b" is a hex digit and would otherwise be taken into the escape
  // before it. Line endings of both kinds, an empty line and trailing blanks are all meant to
  // vanish.
  writeText(list,
            "\xEF\xBB\xBF#EXTM3U\r\n./a.mp3\n\n\xEF\xBB\xBF"
            "b.mp3  \n");
  std::vector<std::string> lines;
  ASSERT_TRUE(readPlaylistLines(toWideString(list), lines));
  EXPECT_EQ(lines, (std::vector<std::string>{"#EXTM3U", "./a.mp3",
                                             "\xEF\xBB\xBF"
                                             "b.mp3"}))
      << "only the mark at the start of the file";
  // With the mark skipped the first line is empty and is dropped. The result holds x.mp3 alone, so
  // each call replaces what the list held before.
  writeText(list, "\xEF\xBB\xBF\nx.mp3\n");
  ASSERT_TRUE(readPlaylistLines(toWideString(list), lines));
  EXPECT_EQ(lines, (std::vector<std::string>{"x.mp3"}));

  // Nothing ever writes to this FIFO, so a plain blocking open for reading would hang the test
  // instead of failing it.
  const std::string fifo = dir.file("fifo.m3u");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  EXPECT_FALSE(readPlaylistLines(toWideString(fifo), lines)) << "and at once";
  EXPECT_FALSE(readPlaylistLines(toWideString(dir.file("none.m3u")), lines));
}

}  // namespace
}  // namespace Corvanta
