/*
 * Exercises path arithmetic on plain strings first, then real files: folders, times, removal,
 * copies, moves and line reading. Tests that touch the disk share the FileTest fixture, which
 * gives each of them its own folder under /tmp and deletes it afterwards. Copies and moves are
 * judged by their return value and also by what is left on disk, because a failed one must leave
 * the source whole and no partial target. Cancellation is driven by a listener that counts how
 * often it is asked, so the tests also fix when those questions come.
 */
#include "base/FileUtils.h"

#include <fcntl.h>
#include <ftw.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/TempFolder.h"
#include "support/OtherFileSystem.h"

namespace {

using namespace Corvanta;

// Widens byte by byte without decoding, so it is right only for ASCII. Names with other characters
// are given as wide literals or stay narrow.
std::wstring wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }

// googletest builds a new fixture object for each test, so no files carry over from one test to
// the next.
class FileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the six X's, so this has to be a writable array, not a
    // pointer to a literal.
    char pattern[] = "/tmp/kestrune-files-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
  }
  void TearDown() override {
    // FTW_DEPTH visits the contents before their folder, since remove() fails on a folder that is
    // not empty. FTW_PHYS keeps the walk from following links, so a link is removed itself and
    // nothing outside the test folder is reached.
    nftw(
        folder_.c_str(),
        [](const char* p, const struct stat*, int, struct FTW*) { return remove(p); }, 16,
        FTW_DEPTH | FTW_PHYS);
  }
  std::string at(const std::string& name) const { return folder_ + "/" + name; }
  static void write(const std::string& path, const std::string& bytes) {
    // Opening truncates a file that exists, and the temporary stream is closed at the end of the
    // statement, so the bytes are in the file before the caller goes on.
    std::ofstream(path, std::ios::binary) << bytes;
  }
  static std::string read(const std::string& path) {
    // A file that cannot be opened reads as an empty string, so a test that cares about absence
    // has to ask exists().
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  static bool exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

  std::string folder_;
};

// ---- Paths ------------------------------------------------------------------

TEST(Paths, ResolveRelativePath) {
  // Both strings are changed by the call: path becomes the result and base is cut to the folder
  // used. Leading ".." parts shorten base, so "/a/b/list.m3u" with "../../x.mp3" leaves "/". A
  // ".." further inside path does not: "c/../x.mp3" leaves "/a/b/". An absolute or empty path
  // changes neither.
  struct Case {
    std::wstring base, path, expected, expectedBase;
    bool changed;
  } cases[] = {
      {L"/a/b/list.m3u", L"../../x.mp3", L"/x.mp3", L"/", true},
      {L"/a/b/list.m3u", L"c/d.mp3", L"/a/b/c/d.mp3", L"/a/b/", true},
      {L"/a/b/list.m3u", L"/abs", L"/abs", L"/a/b/list.m3u", false},
      {L"/a/b/list.m3u", L"", L"", L"/a/b/list.m3u", false},
      // No folder above the root: ".." at the root is the root.
      {L"/list.m3u", L"../x", L"/x", L"/", true},
      // "." and ".." inside the path, and doubled '/', are taken out.
      {L"/a/b/list.m3u", L"./x.mp3", L"/a/b/x.mp3", L"/a/b/", true},
      {L"/a/b/list.m3u", L"c/../x.mp3", L"/a/b/x.mp3", L"/a/b/", true},
      {L"/a/b/list.m3u", L"c/./d//../../../x.mp3", L"/a/x.mp3", L"/a/b/", true},
      // A base without '/' is no folder: the path stays, but a base was applied.
      {L"list.m3u", L"x.mp3", L"x.mp3", L"list.m3u", true},
  };
  for (auto c : cases) {
    // Starts as the opposite of the expected answer, so a call that never sets the flag fails.
    bool changed = !c.changed;
    std::wstring result = resolveRelativePath(c.base, c.path, &changed);
    EXPECT_EQ(result, c.expected);
    EXPECT_EQ(c.path, c.expected);
    EXPECT_EQ(c.base, c.expectedBase);
    EXPECT_EQ(changed, c.changed);
  }
}

TEST(Paths, LexicallyNormalPath) {
  // A ".." takes away the part before it. With none left it is dropped at the root but kept in a
  // relative path: "a/../../x" loses "a" to the first ".." and keeps the second, giving "../x". A
  // path that cancels out entirely is ".", while an empty one stays empty. A closing '/' is kept,
  // yet "/m/." ends without one.
  const std::pair<std::wstring, std::wstring> cases[] = {
      {L"/m/./a/../x.mp3", L"/m/x.mp3"},
      {L"/../x", L"/x"},
      {L"a/../../x", L"../x"},
      {L"//m//x", L"/m/x"},
      {L"/m/dir/", L"/m/dir/"},
      {L"/", L"/"},
      {L"a/..", L"."},
      {L"", L""},
      {L"/m/x.mp3", L"/m/x.mp3"},
      {L"m/x.mp3", L"m/x.mp3"},
      {L"m/", L"m/"},
      {L"m//", L"m/"},
      {L"/m/.", L"/m"},
      {L"/m/..x/.y", L"/m/..x/.y"},
      {L".", L"."},
      {L"..", L".."},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(lexicallyNormalPath(in), out) << in;
}

TEST_F(FileTest, ResolveAgainstCurrentFolder) {
  char cwd[1024];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  // An empty base stands for the current folder of the process.
  std::wstring base, path = L"x.mp3";
  bool changed = false;
  EXPECT_EQ(resolveRelativePath(base, path, &changed), wide(cwd) + L"/x.mp3");
  EXPECT_TRUE(changed);

  // A current folder deeper than 1024 characters.
  std::string deep = folder_;
  while (deep.size() < 1500) deep += "/" + std::string(200, 'd');
  // With a 31-character test folder, eight parts of 201 characters each bring the path to 1639.
  // Each name stays below the usual limit of 255, so only the whole path is long.
  std::filesystem::create_directories(deep);
  ASSERT_EQ(chdir(deep.c_str()), 0);
  base.clear();
  path = L"x.mp3";
  const std::wstring resolved = resolveRelativePath(base, path, &changed);
  // The current folder belongs to the whole process. It is put back before the check and before
  // TearDown deletes the folder the process would be standing in.
  ASSERT_EQ(chdir(cwd), 0);
  EXPECT_EQ(resolved, wide(deep) + L"/x.mp3");
}

TEST(Paths, CommonPrefixAndRelativePaths) {
  // The result is the length up to and including the last shared '/': "/music/" is 7. Equal
  // letters past that slash do not count, so "abc/x" and "abd/x" share no folder and give -1.
  EXPECT_EQ(commonPathPrefix(L"/music/lists/a.m3u", L"/music/rock/b.mp3", false), 7);
  EXPECT_EQ(commonPathPrefix("/music/lists/a.m3u", "/music/rock/b.mp3", false), 7);
  EXPECT_EQ(commonPathPrefix(L"/Music/x", L"/music/y", true), 7);
  EXPECT_EQ(commonPathPrefix(L"/Music/x", L"/music/y", false), 1);
  EXPECT_EQ(commonPathPrefix("/MUSIC/x", "/music/y", true), 7);
  EXPECT_EQ(commonPathPrefix(L"abc/x", L"abd/x", false), -1);

  // One "../" is written for each folder of base below the shared prefix, then the rest of target.
  // "/music/a/b/c.m3u" shares "/music/" with "/music/x.mp3" and has "a/" and "b/" left, hence
  // "../../x.mp3". When case counts, "/Music" and "/music" share only the root.
  struct Case {
    const char* base;
    const char* target;
    bool ignoreCase;
    const char* expected;
  } cases[] = {
      {"/music/lists/a.m3u", "/music/rock/b.mp3", false, "../rock/b.mp3"},
      {"/music/a.m3u", "/music/b.mp3", false, "b.mp3"},
      {"/music/a/b/c.m3u", "/music/x.mp3", false, "../../x.mp3"},
      {"/Music/lists/a.m3u", "/music/rock/b.mp3", true, "../rock/b.mp3"},
      {"/Music/lists/a.m3u", "/music/rock/b.mp3", false, "../../music/rock/b.mp3"},
      {"lists/a.m3u", "rock/b.mp3", false, "rock/b.mp3"},  // nothing shared
  };
  for (const auto& c : cases) {
    EXPECT_EQ(makeRelativePath(std::string_view(c.base), std::string_view(c.target), c.ignoreCase),
              c.expected)
        << c.base << " " << c.target;
    // The views point into temporaries that live until the end of this full expression. Kept in a
    // variable, a view would outlast its string.
    EXPECT_EQ(makeRelativePath(std::wstring_view(wide(c.base)), std::wstring_view(wide(c.target)),
                               c.ignoreCase),
              wide(c.expected));
  }
  EXPECT_EQ(makeRelativeUTF8Path(L"/m/\u00e9/a.m3u", L"/m/\u00fc.mp3", false), "../\xC3\xBC.mp3");
}

TEST(Paths, PathComponentFromEnd) {
  // Counting starts at 0 for the last part. The empty text before a leading '/' is no part, so
  // "/a/b" has only 0 and 1. Out of range, negative numbers included, gives an empty string with
  // found set to false.
  struct Case {
    const wchar_t* path;
    int n;
    const wchar_t* expected;
    bool found;
  } cases[] = {
      {L"/a/b/c", 0, L"c", true}, {L"/a/b/c", 1, L"b", true}, {L"/a/b/c", 2, L"a", true},
      {L"/a/b/c", 3, L"", false}, {L"/a/b", 2, L"", false},   {L"name", 0, L"name", true},
      {L"name", 1, L"", false},   {L"x/y", 1, L"x", true},    {L"x/y", -1, L"", false},
  };
  for (const auto& c : cases) {
    bool found = !c.found;
    EXPECT_EQ(pathComponentFromEnd(c.path, c.n, &found), c.expected) << c.path << " " << c.n;
    EXPECT_EQ(found, c.found) << c.path << " " << c.n;
  }
}

TEST(Paths, SmallPathEdits) {
  EXPECT_EQ(stripTrailingSlash(L"/a/"), L"/a");
  EXPECT_EQ(stripTrailingSlash(L"/"), L"/");
  EXPECT_EQ(stripTrailingSlash(L"a/"), L"a/");
  EXPECT_EQ(stripTrailingSlash(L"/a"), L"/a");
  EXPECT_EQ(backslashesToSlashes(L"C:\\a\\b"), L"C:/a/b");

  std::wstring path = L"C:\\Music\\Rock\\x.mp3";
  // On a match the argument is changed as well: it keeps what followed the prefix, with '/' for
  // each backslash. Without a match both the argument and the result keep their backslashes.
  EXPECT_EQ(replacePathPrefix(path, L"C:\\Music", L"/media/m"), L"/media/m/Rock/x.mp3");
  EXPECT_EQ(path, L"/Rock/x.mp3");
  std::wstring other = L"D:\\x.mp3";
  EXPECT_EQ(replacePathPrefix(other, L"C:\\Music", L"/media/m"), L"D:\\x.mp3");
  EXPECT_EQ(other, L"D:\\x.mp3");

  struct Case {
    const wchar_t* path;
    const wchar_t* title;
  } titles[] = {
      {L"a/b.c.mp3", L"b"}, {L"C:\\x/y\\z.mp3", L"z"}, {L"/a/b/", L""}, {L"plain", L"plain"}};
  for (const auto& c : titles) {
    // The call overwrites its argument with the title, so it needs a string of its own. Both '/'
    // and '\' end a folder, and the name is cut at its first dot: "b.c.mp3" gives "b".
    std::wstring p = c.path;
    EXPECT_EQ(fileTitleFromPath(p), c.title) << c.path;
    EXPECT_EQ(p, c.title);
  }
}

// ---- Folders, times, removal ----------------------------------------------

TEST_F(FileTest, CreateDirectoriesAndTestExistence) {
  EXPECT_TRUE(createDirectory(wide(at("x/y/z"))));
  struct stat record;
  ASSERT_EQ(stat(at("x/y/z").c_str(), &record), 0);
  EXPECT_TRUE(S_ISDIR(record.st_mode));
  // A folder already present counts as success. A plain file of that name, or one in the place of
  // a parent, does not.
  EXPECT_TRUE(createDirectory(wide(at("x/y"))));  // already there
  EXPECT_TRUE(fileExists(wide(at("x"))));

  write(at("file"), "1");
  EXPECT_FALSE(createDirectory(wide(at("file"))));
  EXPECT_FALSE(createDirectory(wide(at("file/sub"))));

  // The last part is taken as a file name and not created; only the folders before it are. With no
  // folder to make, as in "song.mp3", the call still succeeds.
  EXPECT_TRUE(makeDirectories(wide(at("p/q/song.mp3"))));
  EXPECT_TRUE(fileExists(wide(at("p/q"))));
  EXPECT_FALSE(fileExists(wide(at("p/q/song.mp3"))));
  EXPECT_TRUE(makeDirectories(L"song.mp3"));
  EXPECT_TRUE(makeDirectories(L"/song.mp3"));
}

TEST_F(FileTest, SavedFileTimeRestoresModificationTime) {
  std::string path = at("song.mp3");
  write(path, "old");
  // utimensat takes the access time first and the modification time second.
  struct timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  SavedFileTime saved(wide(path));
  EXPECT_EQ(saved.modified, 1000000000);
  write(path, "rewritten");
  EXPECT_TRUE(saved.restore());
  struct stat record;
  ASSERT_EQ(stat(path.c_str(), &record), 0);
  EXPECT_EQ(record.st_mtime, 1000000000);
  // Rewriting a file leaves its access time alone, so a later value here comes from restore():
  // only the modification time goes back.
  EXPECT_GT(record.st_atime, 1000000000);

  SavedFileTime missing(wide(at("none")));
  EXPECT_EQ(missing.modified, 0);
  EXPECT_FALSE(missing.restore());
}

TEST_F(FileTest, RemoveFileWithoutTrashDeletes) {
  // The switch outlives the test, so it is set to true again at the end. The checks between are
  // EXPECT and not ASSERT, which would return early and skip that.
  useTrash = false;
  write(at("gone"), "x");
  EXPECT_TRUE(removeFile(wide(at("gone")).c_str()));
  EXPECT_FALSE(exists(at("gone")));
  EXPECT_FALSE(removeFile(wide(at("gone")).c_str()));
  useTrash = true;
}

// ---- Copies ---------------------------------------------------------------------

struct CountingListener : CancelListener {
  int asked = 0;
  int cancelAt = -1;  // the query that answers true
  bool isCancelled(int context) override {
    EXPECT_EQ(context, 0);
    // The count is compared before it goes up, so cancelAt 0 cancels at the first question and 1
    // at the second. The default -1 is never reached.
    return asked++ == cancelAt;
  }
};

std::string pattern(size_t n) {
  std::string s(n, '\0');
  // i * 131 alone repeats every 256 bytes, which would make all 1 MiB pieces equal and hide a
  // swapped or repeated one. i / 977 shifts them apart: byte 0 is 0, while byte 1048576 is 1073 &
  // 0xFF = 49.
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 131 + i / 977) & 0xFF);
  return s;
}

// An owner other than the process's own, where the process may give one.
constexpr uid_t kOtherOwner = 4321;
constexpr gid_t kOtherGroup = 8765;

TEST_F(FileTest, CopyFileInPiecesIntoNewFoldersKeepsModeAndOwner) {
  std::string data = pattern(2 * 1048576 + 12345);  // three pieces
  write(at("src.mp3"), data);
  ASSERT_EQ(chmod(at("src.mp3").c_str(), 0640), 0);
  // Giving a file to another owner normally takes root, so the owner is checked only there; the
  // mode is checked for everyone.
  const bool root = geteuid() == 0;
  if (root) ASSERT_EQ(chown(at("src.mp3").c_str(), kOtherOwner, kOtherGroup), 0);
  CountingListener listener;
  EXPECT_TRUE(copyFile(wide(at("src.mp3")).c_str(), wide(at("a/b/dst.mp3")).c_str(), &listener));
  EXPECT_EQ(read(at("a/b/dst.mp3")), data);
  EXPECT_EQ(listener.asked, 4);  // once before starting, once per piece
  struct stat record;
  ASSERT_EQ(stat(at("a/b/dst.mp3").c_str(), &record), 0);
  EXPECT_EQ(record.st_mode & 07777, 0640u);
  if (root) {
    EXPECT_EQ(record.st_uid, kOtherOwner);
    EXPECT_EQ(record.st_gid, kOtherGroup);
  }
}

TEST_F(FileTest, CopyOntoExistingTarget) {
  write(at("src"), "abcdef");
  struct Case {
    const char* existing;
    bool result;
  } cases[] = {
      {"abcdef", true},     // the same bytes: already done
      {"abcxyz", false},    // same size, other bytes: left alone
      {"abcdefgh", false},  // longer: left alone
      {"", false},
  };
  // write() resets dst for each case. Whatever copyFile answers, dst must hold the same bytes
  // afterwards; even an empty target is not filled.
  for (const auto& c : cases) {
    write(at("dst"), c.existing);
    EXPECT_EQ(copyFile(wide(at("src")).c_str(), wide(at("dst")).c_str(), nullptr), c.result)
        << c.existing;
    EXPECT_EQ(read(at("dst")), c.existing);
  }
  // A file copied onto itself is already there.
  EXPECT_TRUE(copyFile(wide(at("src")).c_str(), wide(at("src")).c_str(), nullptr));
  EXPECT_EQ(read(at("src")), "abcdef");
}

TEST_F(FileTest, FailedOrCancelledCopyLeavesNoTarget) {
  write(at("src"), pattern(size_t{3} * 1048576));
  // Question 0 comes before the copy starts, 1 before the first piece and 2 before the second. By
  // then 1 MiB has been written, so the partial target has to be deleted.
  for (int cancelAt : {0, 1, 2}) {
    CountingListener listener;
    listener.cancelAt = cancelAt;
    EXPECT_FALSE(copyFile(wide(at("src")).c_str(), wide(at("dst")).c_str(), &listener));
    EXPECT_FALSE(exists(at("dst"))) << cancelAt;
  }
  EXPECT_FALSE(copyFile(wide(at("missing")).c_str(), wide(at("dst")).c_str(), nullptr));
  EXPECT_FALSE(exists(at("dst")));
  ASSERT_EQ(mkdir(at("folder").c_str(), 0700), 0);
  EXPECT_FALSE(copyFile(wide(at("folder")).c_str(), wide(at("dst")).c_str(), nullptr));
  // The target's folder cannot be made under a file.
  EXPECT_FALSE(copyFile(wide(at("src")).c_str(), wide(at("src/x/dst")).c_str(), nullptr));
}

// ---- Moves ----------------------------------------------------------------------

struct MoveWay {
  const char* name;
  // Both ways of moving share this signature, so each MoveTest body runs unchanged against either
  // of them.
  bool (*move)(const wchar_t*, const wchar_t*, CancelListener*);
};

class MoveTest : public FileTest, public ::testing::WithParamInterface<MoveWay> {
 protected:
  bool move(const std::string& from, const std::string& to, CancelListener* listener = nullptr) {
    return GetParam().move(wide(from).c_str(), wide(to).c_str(), listener);
  }
  static ino_t inode(const std::string& path) {
    struct stat record;
    // lstat looks at a link itself and not at the file it names. 0 means that the path could not
    // be read.
    return lstat(path.c_str(), &record) == 0 ? record.st_ino : 0;
  }
};

TEST_P(MoveTest, RenamesAndNeverReplacesAnExistingFile) {
  write(at("song.mp3"), "tune");
  const ino_t original = inode(at("song.mp3"));
  ASSERT_TRUE(move(at("song.mp3"), at("moved.mp3")));
  EXPECT_FALSE(exists(at("song.mp3")));
  EXPECT_EQ(read(at("moved.mp3")), "tune");
  EXPECT_EQ(inode(at("moved.mp3")), original) << "the same file under its new name";
  struct stat record;
  ASSERT_EQ(stat(at("moved.mp3").c_str(), &record), 0);
  // A count of 2 would mean that a second name still leads to the file.
  EXPECT_EQ(record.st_nlink, 1u);

  write(at("other.mp3"), "someone else");
  // Calls that succeed usually leave errno as it was, so it is cleared first; an old EEXIST could
  // otherwise satisfy the check.
  errno = 0;
  EXPECT_FALSE(move(at("moved.mp3"), at("other.mp3")));
  EXPECT_EQ(errno, EEXIST);
  EXPECT_EQ(read(at("moved.mp3")), "tune");
  EXPECT_EQ(read(at("other.mp3")), "someone else");

  EXPECT_FALSE(move(at("missing.mp3"), at("new.mp3")));
  EXPECT_FALSE(exists(at("new.mp3")));

  // A link moves as a link.
  ASSERT_EQ(symlink("moved.mp3", at("link.mp3").c_str()), 0);
  ASSERT_TRUE(move(at("link.mp3"), at("link2.mp3")));
  // readlink adds no closing zero. The zeroed buffer and the size less one supply it.
  char text[64] = {};
  ASSERT_GT(readlink(at("link2.mp3").c_str(), text, sizeof text - 1), 0);
  EXPECT_STREQ(text, "moved.mp3");
}

// The name of each way becomes the suffix of its test names, so it must be unique and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Ways, MoveTest,
                         ::testing::Values(MoveWay{"rename", moveFile},
                                           MoveWay{"link", moveFileByLink}),
                         [](const auto& info) { return std::string(info.param.name); });

// rename() cannot cross file systems, so the bytes have to be copied and the source removed only
// once the copy is complete. The cancelled and refused attempts come first and must leave the
// source fit for the move that succeeds.
TEST_F(FileTest, MoveOntoAnotherFileSystemIsACheckedCopyThatKeepsModeOwnerAndTimes) {
  testfs::OtherFileSystemDir other(folder_);
  if (!other.found()) GTEST_SKIP() << "no second file system to write to";
  const std::string data = pattern(2 * 1048576 + 777);
  const std::string source = at("song.flac");
  write(source, data);
  ASSERT_EQ(chmod(source.c_str(), 0640), 0);
  const bool root = geteuid() == 0;
  if (root) ASSERT_EQ(chown(source.c_str(), kOtherOwner, kOtherGroup), 0);
  // Set after write(), which would change the modification time again. The odd nanoseconds show a
  // copy that keeps whole seconds only.
  const struct timespec times[2] = {{1100000000, 5000}, {1000000000, 123456789}};
  ASSERT_EQ(utimensat(AT_FDCWD, source.c_str(), times, 0), 0);

  // Cancelled half way: nothing moved, nothing left behind.
  CountingListener cancelling;
  cancelling.cancelAt = 1;
  EXPECT_FALSE(moveFile(wide(source).c_str(), wide(other.file("song.flac")).c_str(), &cancelling));
  EXPECT_EQ(read(source), data);
  EXPECT_FALSE(exists(other.file("song.flac")));

  // An existing file over there is never replaced.
  write(other.file("taken.flac"), "someone else");
  errno = 0;
  EXPECT_FALSE(moveFile(wide(source).c_str(), wide(other.file("taken.flac")).c_str(), nullptr));
  EXPECT_EQ(errno, EEXIST);
  EXPECT_EQ(read(other.file("taken.flac")), "someone else");
  EXPECT_EQ(read(source), data);

  ASSERT_TRUE(moveFile(wide(source).c_str(), wide(other.file("song.flac")).c_str(), nullptr));
  EXPECT_FALSE(exists(source));
  EXPECT_EQ(read(other.file("song.flac")), data);
  struct stat record;
  ASSERT_EQ(stat(other.file("song.flac").c_str(), &record), 0);
  EXPECT_EQ(record.st_mode & 07777, 0640u);
  EXPECT_EQ(record.st_mtim.tv_sec, 1000000000);
  EXPECT_EQ(record.st_mtim.tv_nsec, 123456789);
  if (root) {
    EXPECT_EQ(record.st_uid, kOtherOwner);
    EXPECT_EQ(record.st_gid, kOtherGroup);
  }

  // A link across stays a link to the same place.
  ASSERT_EQ(symlink("/nowhere/else.flac", at("link.flac").c_str()), 0);
  // The link names a file that does not exist, so a move that opened it and copied its contents
  // would fail.
  ASSERT_TRUE(
      moveFile(wide(at("link.flac")).c_str(), wide(other.file("link.flac")).c_str(), nullptr));
  char text[64] = {};
  ASSERT_GT(readlink(other.file("link.flac").c_str(), text, sizeof text - 1), 0);
  EXPECT_STREQ(text, "/nowhere/else.flac");
  EXPECT_FALSE(exists(at("link.flac")));
}

// Each call goes on from the current offset of both descriptors. After 4 bytes, 6 are left; asking
// for 10 copies those 6 and then reports failure, which is why dst is complete all the same.
TEST_F(FileTest, CopyFileDataAndReadFully) {
  write(at("src"), "0123456789");
  int from = open(at("src").c_str(), O_RDONLY);
  int to = open(at("dst").c_str(), O_RDWR | O_CREAT, 0600);
  ASSERT_GE(from, 0);
  ASSERT_GE(to, 0);

  CountingListener cancelling;
  cancelling.cancelAt = 0;
  EXPECT_FALSE(copyFileData(from, to, 4, &cancelling));
  EXPECT_EQ(lseek(from, 0, SEEK_CUR), 0);  // nothing read before the first piece
  EXPECT_TRUE(copyFileData(from, to, 0, &cancelling));
  EXPECT_TRUE(copyFileData(from, to, 4, nullptr));
  EXPECT_FALSE(copyFileData(from, to, 10, nullptr));  // the source ends first
  EXPECT_EQ(read(at("dst")), "0123456789");

  char buffer[8];
  ASSERT_EQ(lseek(from, 0, SEEK_SET), 0);
  EXPECT_TRUE(readFully(from, buffer, 8));
  EXPECT_EQ(std::string(buffer, 8), "01234567");
  // Only 2 of the 10 bytes are left, and a short read counts as failure.
  EXPECT_FALSE(readFully(from, buffer, 8));
  close(from);
  close(to);
}

TEST_F(FileTest, TempFilePathIsFreshInTheTempFolder) {
  setTempFolder(wide(folder_));
  std::string expected = folder_ + "/" + std::to_string(getpid()) + "-2.tmp";
  // A leftover file under the name about to be handed out has to be deleted, so the caller never
  // meets old bytes.
  write(expected, "stale");
  EXPECT_EQ(makeTempFilePath(), wide(expected));
  EXPECT_FALSE(exists(expected));
}

// ---- Text files -------------------------------------------------------------------

// size 0: the whole-line form.
std::vector<std::string> allLines(const std::string& bytes, int size) {
  // The stream reads straight from bytes, which must outlive it. Mode "r" never writes, so casting
  // const away changes nothing.
  FILE* file = fmemopen(const_cast<char*>(bytes.data()), bytes.size(), "r");
  std::vector<std::string> out;
  std::vector<char> buffer(static_cast<size_t>(size));
  std::string whole;
  // One variable serves all calls on a stream, so state passes from line to line. Both forms leave
  // -1 in it at the end of input.
  int lastEnd = 0;
  if (size == 0) {
    while (readLine(whole, file, &lastEnd)) out.push_back(whole);
  } else {
    while (char* line = readLine(buffer.data(), size, file, &lastEnd)) out.emplace_back(line);
  }
  EXPECT_EQ(lastEnd, -1);
  fclose(file);
  return out;
}

TEST(ReadLine, LineEnds) {
  using Lines = std::vector<std::string>;
  // "\r\n" and "\n\r" each end one line, while the same character twice ends two: "a\r\rb" has an
  // empty line in the middle. An end at the very end of the file adds no further line.
  for (int size : {64, 0}) {
    EXPECT_EQ(allLines("a\r\nb\n\n", size), (Lines{"a", "b", ""}));
    EXPECT_EQ(allLines("a\n\rb\r\n", size), (Lines{"a", "b"}));
    EXPECT_EQ(allLines("a\r\rb", size), (Lines{"a", "", "b"}));
    EXPECT_EQ(allLines("a\r\n\r\nb", size), (Lines{"a", "", "b"}));
    EXPECT_EQ(allLines("", size), (Lines{}));
  }
  // A line longer than the buffer comes in pieces of size - 1; the whole
  // form has no limit.
  EXPECT_EQ(allLines("abcdefg\nh", 4), (Lines{"abc", "def", "g", "h"}));
  const std::string longLine(5000, 'x');
  EXPECT_EQ(allLines(longLine + "\r\n#" + longLine, 0), (Lines{longLine, "#" + longLine}));
}

TEST_F(FileTest, ReadLines) {
  std::string longLine(3000, 'x');
  write(at("list.m3u"), "#EXTM3U \r\n\n   \nsong one.mp3\t \n" + longLine + "\nlast");
  // The old entry shows that the vector is emptied first, even if the file cannot be opened. Blank
  // lines are dropped and blanks at the end of a line are cut.
  std::vector<std::string> lines{"left over"};
  EXPECT_TRUE(readLines(wide(at("list.m3u")), lines));
  std::vector<std::string> expected{"#EXTM3U", "song one.mp3", longLine, "last"};
  EXPECT_EQ(lines, expected);
  EXPECT_FALSE(readLines(wide(at("missing.m3u")), lines));
  EXPECT_TRUE(lines.empty());
}

TEST_F(FileTest, DirentNameKeepsNonUtf8Bytes) {
  write(at("caf\xC3\xA9-\xFF"), "x");
  DIR* dir = opendir(folder_.c_str());
  ASSERT_NE(dir, nullptr);
  std::vector<std::wstring> names;
  while (struct dirent* entry = readdir(dir)) {
    // A name has at most NAME_MAX bytes and no byte becomes more than one wide character, so this
    // holds the longest name and its closing zero.
    wchar_t name[NAME_MAX + 1];
    EXPECT_TRUE(direntName(entry, name));
    names.emplace_back(name);
  }
  closedir(dir);
  // The two bytes of the accented letter decode to one character, while 0xFF, which is never valid
  // UTF-8, is kept as 0xDC00 + 0xFF = 0xDCFF.
  EXPECT_NE(std::find(names.begin(), names.end(), std::wstring(L"caf\u00e9-\xDCFF")), names.end());
}

}  // namespace
