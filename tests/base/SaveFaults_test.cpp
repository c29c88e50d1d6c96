// Saves of whole files and in-place writes, with the file system failing at
// every call and the process ending at every call: the file is always its
// old or its new self, or the next run puts it back, and no leftover stays
// once it is saved again.
#include "support/SaveFaults.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "base/Descriptor.h"
#include "base/FileLock.h"
#include "base/FileUtils.h"
#include "base/SafeReplace.h"
#include "base/SaveJournal.h"
#include "base/WideString.h"
#include "support/FolderTest.h"

namespace Corvanta {
namespace {

namespace fs = std::filesystem;
using savefaults::kEnded;
using savefaults::kFailed;
using savefaults::kSaved;

class SaveFaultsTest : public FolderTest {
 protected:
  SaveFaultsTest() : FolderTest("save-faults") { ::chmod(folder.c_str(), 0777); }

  // The next run: it finds the file, puts an interrupted save right, and
  // saves it once more; nothing of the earlier runs stays beside it.
  void nextRunSaves(const std::string& path, const std::set<std::string>& expected) {
    ASSERT_EQ(savefaults::inChild([&] { return replace(path, "next"); }), kSaved);
    EXPECT_EQ(read(path), "next");
    EXPECT_EQ(names(), expected);
  }
};

TEST_F(SaveFaultsTest, ReplacementByRenameIsOldOrNewAtEveryCall) {
  const std::string song = file("song.mp3");
  const std::string oldText(3000, 'o'), newText(5000, 'n');
  const long calls = savefaults::everyCall(
      [&] {
        fs::remove_all(folder);
        fs::create_directory(folder);
        write(song, oldText);
      },
      [&] { return replace(song, newText); },
      [&](int answer, bool ended, long n) {
        SCOPED_TRACE(testing::Message() << "call " << n << (ended ? " ends" : " fails"));
        const std::string now = read(song);
        EXPECT_TRUE(now == oldText || now == newText);
        if (answer == kSaved) {
          EXPECT_EQ(now, newText);
        }
        if (!ended) {
          EXPECT_EQ(names(), std::set<std::string>{"song.mp3"});
        }
        nextRunSaves(song, {"song.mp3"});
      });
  EXPECT_GE(calls, 4);
}

TEST_F(SaveFaultsTest, HardLinkedFileRewrittenInPlaceIsRecoveredAfterEveryCall) {
  const std::string a = file("a.wav"), b = file("b.wav");
  const std::string oldText(9000, 'o'), newText(4000, 'n');
  int undone = 0;
  savefaults::everyCall(
      [&] {
        fs::remove_all(folder);
        fs::create_directory(folder);
        write(a, oldText);
        fs::create_hard_link(a, b);
      },
      [&] { return replace(b, newText); },
      [&](int answer, bool ended, long n) {
        SCOPED_TRACE(testing::Message() << "call " << n << (ended ? " ends" : " fails"));
        if (answer == kSaved) {
          EXPECT_EQ(read(a), newText);
        }
        if (answer == kFailed) {
          EXPECT_TRUE(read(a) == oldText || read(a) == newText);
        }
        // A run ended in the middle left an undo file; the next reading puts
        // the old bytes back.
        if (fs::exists(b + std::string(kUndoSuffix))) {
          ++undone;
          ASSERT_EQ(savefaults::inChild([&] { return recoverInterruptedSave(b); }), kSaved);
          EXPECT_EQ(read(a), oldText);
        }
        const std::string now = read(b);
        EXPECT_TRUE(now == oldText || now == newText);
        EXPECT_EQ(read(a), now);
        EXPECT_EQ(fs::hard_link_count(a), 2u);
        nextRunSaves(b, {"a.wav", "b.wav"});
        EXPECT_EQ(read(a), "next");
      });
  EXPECT_GT(undone, 0) << "the undo branch ran";
}

TEST_F(SaveFaultsTest, InPlaceRangesAndNewFilesAtEveryCall) {
  const std::string tagged = file("tagged.mp3");
  const std::string oldText = std::string(100, 'h') + std::string(2000, 'a') + std::string(28, 't');
  std::string newText = oldText;
  newText.replace(0, 100, std::string(100, 'H'));
  newText.replace(2100, 28, std::string(28, 'T'));
  const std::string head(100, 'H'), tail(28, 'T');
  auto writeTags = [&] {
    Descriptor fd(::open(tagged.c_str(), O_RDWR));
    return writeInPlace(fd.get(), tagged, {{0, head.data(), head.size()}, {2100, tail.data(), 28}});
  };
  savefaults::everyCall(
      [&] {
        fs::remove_all(folder);
        fs::create_directory(folder);
        write(tagged, oldText);
      },
      writeTags,
      [&](int answer, bool, long n) {
        SCOPED_TRACE(n);
        ASSERT_EQ(savefaults::inChild([&] { return recoverInterruptedSave(tagged); }), kSaved);
        const std::string now = read(tagged);
        EXPECT_TRUE(now == oldText || now == newText);
        if (answer == kSaved) {
          EXPECT_EQ(now, newText);
        }
        EXPECT_EQ(names(), std::set<std::string>{"tagged.mp3"});
      });

  // A file that does not exist yet is there whole or not at all.
  const std::string made = file("results.xml");
  savefaults::everyCall(
      [&] {
        fs::remove_all(folder);
        fs::create_directory(folder);
      },
      [&] { return replace(made, "<kestrune/>"); },
      [&](int answer, bool, long n) {
        SCOPED_TRACE(n);
        if (answer == kSaved) {
          EXPECT_EQ(read(made), "<kestrune/>");
        }
        if (fs::exists(made)) {
          EXPECT_EQ(read(made), "<kestrune/>");
        }
        nextRunSaves(made, {"results.xml"});
      });
}

TEST_F(SaveFaultsTest, LeftoversOfOthersAndSavesInProgressStay) {
  const std::string song = file("song.ogg");
  write(song, "old");
  write(file("song.ogg.tmp"), "a user's file");  // not one of ours
  write(file("song.ogg.tmp.kestrune-abc"), "not our pattern either");
  write(file("other.ogg.tmp.kestrune-AbC123"), "another file's");
  // A temporary file of a save in progress is locked by its maker.
  std::string busyName;
  Descriptor busy(createBeside(song, ".tmp", busyName));
  ASSERT_TRUE(busy.valid());
  ASSERT_EQ(savefaults::inChild([&] { return replace(song, "new"); }), kSaved);
  EXPECT_TRUE(fs::exists(busyName));
  EXPECT_TRUE(fs::exists(file("song.ogg.tmp")));
  EXPECT_TRUE(fs::exists(file("song.ogg.tmp.kestrune-abc")));
  EXPECT_TRUE(fs::exists(file("other.ogg.tmp.kestrune-AbC123")));
  // An undo file that is not ours is left alone, and in-place writes then
  // refuse rather than lose it.
  const std::string undo = song + std::string(kUndoSuffix);
  write(undo, "someone's notes");
  Descriptor fd(::open(song.c_str(), O_RDWR));
  EXPECT_FALSE(writeInPlace(fd.get(), song, {{0, "x", 1}}));
  EXPECT_EQ(read(undo), "someone's notes");
  EXPECT_EQ(read(song), "new");
}

TEST_F(SaveFaultsTest, LocksAreSharedInsideTheProcessAndWaitedForOutside) {
  const std::string song = file("song.flac");
  write(song, "old");
  const int oldWait = fileLockWaitMilliseconds.exchange(30);
  {
    FileLock first(song);
    ASSERT_TRUE(first.held());
    FileLock again(song);  // the same thread again: shared, not a wait on itself
    EXPECT_TRUE(again.held());
    struct stat st;
    ASSERT_EQ(::stat(song.c_str(), &st), 0);
    EXPECT_TRUE(holdsFileLock(st.st_dev, st.st_ino));
    // Another process waits its bounded time and gives up.
    EXPECT_EQ(savefaults::inChild([&] { return FileLock(song).held(); }), kFailed);
  }
  EXPECT_EQ(savefaults::inChild([&] { return FileLock(song).held(); }), kSaved);

  // A replacement made while the lock is held keeps the new file locked.
  {
    FileLock held(song);
    ASSERT_TRUE(replace(song, "new"));
    EXPECT_EQ(savefaults::inChild([&] { return FileLock(song).held(); }), kFailed);
  }
  EXPECT_EQ(savefaults::inChild([&] { return FileLock(song).held(); }), kSaved);
  fileLockWaitMilliseconds = oldWait;
}

// Another user's files, saved as an unprivileged user (the test runs as root
// and drops to "nobody" in a child).
TEST_F(SaveFaultsTest, FilesTheUserMayNotWriteStayAndOwnersAreKept) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  constexpr uid_t kNobody = 65534;
  auto asNobody = [](const std::function<bool()>& step) {
    return savefaults::inChild([&] {
      if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) return false;
      return step();
    });
  };
  const std::string rootsFile = file("roots.ogg");     // 0644, root's
  const std::string readOnly = file("readonly.flac");  // 0444, nobody's own
  const std::string shared = file("shared.mp3");       // 0666, root's
  write(rootsFile, "root");
  write(readOnly, "mine");
  write(shared, "shared");
  ::chmod(rootsFile.c_str(), 0644);
  ASSERT_EQ(::chown(readOnly.c_str(), kNobody, kNobody), 0);
  ::chmod(readOnly.c_str(), 0444);
  ::chmod(shared.c_str(), 0666);
  EXPECT_EQ(asNobody([&] { return replace(rootsFile, "changed"); }), kFailed);
  EXPECT_EQ(asNobody([&] { return replace(readOnly, "changed"); }), kFailed);
  EXPECT_EQ(asNobody([&] { return FileLock(rootsFile).held(); }), kFailed);
  EXPECT_EQ(read(rootsFile), "root");
  EXPECT_EQ(read(readOnly), "mine");
  // Writable but not the user's: rewritten in place, so owner and mode stay.
  EXPECT_EQ(asNobody([&] { return replace(shared, "changed by nobody"); }), kSaved);
  EXPECT_EQ(read(shared), "changed by nobody");
  struct stat st;
  ASSERT_EQ(::stat(shared.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 0u);
  EXPECT_EQ(st.st_gid, 0u);
  EXPECT_EQ(st.st_mode & 07777, 0666u);
  EXPECT_EQ(names(), (std::set<std::string>{"roots.ogg", "readonly.flac", "shared.mp3"}));
}

}  // namespace
}  // namespace Corvanta
