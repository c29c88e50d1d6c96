// Saves into files made by other tools, with the file system failing at
// every call and the process ending at every call: after each, the next run
// reads the file whole (old or new, or put back from its undo file) and saves
// it again, leaving nothing beside it. Then the cases a user meets: a
// read-only file, another user's file, two runs saving one hard-linked file
// at once, and texts with blanks, slashes, parentheses and control bytes.
#include "support/SaveFaults.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/FileLock.h"
#include "base/FileUtils.h"
#include "base/SaveJournal.h"
#include "base/TempFolder.h"
#include "base/WideString.h"
#include "interop/InteropHarness.h"
#include "library/Engine.h"
#include "tags/SongTags.h"
#include "tool/Options.h"

namespace interop {
namespace {

using savefaults::kEnded;
using savefaults::kFailed;
using savefaults::kSaved;

std::string bytesOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void putBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// The file as archiving reads it, before the save.
std::unique_ptr<Corvanta::TagWriter> opened;
void openForSave(const std::string& path) {
  opened = Corvanta::openTagDecoder(Corvanta::toWideString(path), false);
}

// The ZYNT and extended data a save writes, as archiving does.
bool saveZynt(const std::string& path, const std::string& zynt) {
  std::unique_ptr<Corvanta::TagWriter> writer =
      opened ? std::move(opened) : Corvanta::openTagDecoder(Corvanta::toWideString(path), false);
  if (!writer) return false;
  writer->setZyntText(zynt);
  writer->setExtDataText("ext " + zynt);
  return writer->savePendingChanges(false) == Corvanta::TagResult::kSaved;
}

class SaveFaults : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override { setUpTagLayer(CopyCheck::acceptAll); }
  ScratchDir scratch;
};

// Each layout, saved as a user's file and as a file with two hard links.
TEST_P(SaveFaults, EveryCallOfASaveFailingOrEndingTheRunLeavesTheFileWhole) {
  if (!outside::missingTool().empty()) GTEST_SKIP() << outside::missingTool();
  const Layout& l = layout(GetParam());
  ScratchDir work;
  Sources sources(scratch.path());
  const std::string master = scratch.file(std::string("master") + l.extension);
  ASSERT_TRUE(l.make(sources, master));
  const std::string original = bytesOf(master);
  for (const bool linked : {false, true}) {
    SCOPED_TRACE(linked ? "hard-linked" : "one link");
    const std::string song = work.file(std::string("song") + l.extension);
    const std::string other = work.file(std::string("other") + l.extension);
    auto setUp = [&] {
      fs::remove_all(work.path());
      fs::create_directory(work.path());
      putBytes(song, original);
      if (linked) fs::create_hard_link(song, other);
    };
    const std::string zynt = "0123abcd-0123-4567-89ab-0123456789ab";
    setUp();
    ASSERT_EQ(savefaults::inChild([&] { return saveZynt(song, zynt); }), kSaved);
    const std::string saved = bytesOf(song);
    ASSERT_NE(saved, original);
    const std::set<std::string> names = namesIn(work.path());
    int undone = 0;
    savefaults::everyCall(
        setUp, [&] { return saveZynt(song, zynt); },
        [&](int answer, bool ended, long n) {
          SCOPED_TRACE(testing::Message() << "call " << n << (ended ? " ends" : " fails"));
          if (answer == kSaved) {
            EXPECT_EQ(bytesOf(song), saved);
          }
          if (fs::exists(song + std::string(Corvanta::kUndoSuffix))) ++undone;
          // The next run reads the file (an interrupted save is undone first)...
          ASSERT_EQ(savefaults::inChild([&] {
                      return Corvanta::openTagDecoder(Corvanta::toWideString(song), true) !=
                             nullptr;
                    }),
                    kSaved);
          const std::string now = bytesOf(song);
          EXPECT_TRUE(now == original || now == saved) << "a mixed file";
          if (linked) {
            EXPECT_EQ(bytesOf(other), now);
          }
          // ...and saves it again; nothing of the earlier run stays.
          ASSERT_EQ(savefaults::inChild([&] { return saveZynt(song, zynt + "0"); }), kSaved);
          EXPECT_EQ(namesIn(work.path()), names);
        },
        [&] { openForSave(song); });
    if (linked) {
      EXPECT_GT(undone, 0) << "no run was ended inside the in-place rewrite";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Layouts, SaveFaults,
                         ::testing::Values("mp3-v23-cover-padding-v1", "mp3-v24-no-padding",
                                           "wav-id3-chunk", "flac-picture-seektable",
                                           "flac-no-padding", "ogg-repeated", "m4a-cover-freeform"),
                         [](const auto& info) {
                           std::string name = info.param;
                           for (char& c : name)
                             if (c == '-') c = '_';
                           return name;
                         });

class ProgramFiles : public ::testing::Test {
 protected:
  ScratchDir work;
};

// The cache, the -xml= document and a move across file systems.
TEST_F(ProgramFiles, CacheXmlAndMovesAtEveryCall) {
  const std::wstring cache = Corvanta::toWideString(work.file("lib.q5lib"));
  auto saveCache = [&](bool byFolder) {
    Corvanta::Engine library;
    library.setAlbumsByFolder(byFolder);
    library.setCachePath(cache);
    library.dirty = true;
    return library.flush(true, 0);
  };
  // Every run in a child: the folder listing a process keeps is its own.
  ASSERT_EQ(savefaults::inChild([&] { return saveCache(false); }), kSaved);
  const std::string oldCache = bytesOf(Corvanta::toUTF8(cache));
  ASSERT_EQ(savefaults::inChild([&] { return saveCache(true); }), kSaved);
  const std::string newCache = bytesOf(Corvanta::toUTF8(cache));
  ASSERT_NE(oldCache, newCache);
  savefaults::everyCall([&] { putBytes(Corvanta::toUTF8(cache), oldCache); },
                        [&] { return saveCache(true); },
                        [&](int answer, bool, long n) {
                          SCOPED_TRACE(n);
                          const std::string now = bytesOf(Corvanta::toUTF8(cache));
                          EXPECT_TRUE(now == oldCache || now == newCache);
                          if (answer == kSaved) {
                            EXPECT_EQ(now, newCache);
                          }
                          ASSERT_EQ(savefaults::inChild([&] { return saveCache(false); }), kSaved);
                          EXPECT_EQ(namesIn(work.path()), std::set<std::string>{"lib.q5lib"});
                        });

  const std::string xml = work.file("out.xml");
  auto writeXml = [&](const std::string& text) {
    RunOptions options;
    std::vector<std::string> args{"kestrune", "KEY", "-xml=" + xml};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    if (secondOptionPass(int(argv.size()), argv.data(), options)) return false;
    std::fputs(text.c_str(), options.output);
    return options.closeOutput();
  };
  const std::string doc = "<kestrune songs=\"0\">\n" + std::string(5000, ' ') + "</kestrune>\n";
  savefaults::everyCall(
      [&] { putBytes(xml, "old document"); }, [&] { return writeXml(doc); },
      [&](int answer, bool, long n) {
        SCOPED_TRACE(n);
        const std::string now = bytesOf(xml);
        EXPECT_TRUE(now == "old document" || now == doc);
        if (answer == kSaved) {
          EXPECT_EQ(now, doc);
        }
        ASSERT_EQ(savefaults::inChild([&] { return writeXml("next"); }), kSaved);
        EXPECT_EQ(namesIn(work.path()), (std::set<std::string>{"lib.q5lib", "out.xml"}));
      });

  // A move onto another file system copies, checks and only then removes.
  char pattern[] = "/tmp/kestrune-move-XXXXXX";
  const std::string elsewhere = ::mkdtemp(pattern);
  const std::string from = work.file("song.flac"), to = elsewhere + "/moved.flac";
  const std::string content(3000, 'f');
  savefaults::everyCall(
      [&] {
        putBytes(from, content);
        fs::remove(to);
      },
      [&] {
        return Corvanta::moveFile(Corvanta::toWideString(from).c_str(),
                                  Corvanta::toWideString(to).c_str(), nullptr);
      },
      [&](int answer, bool, long n) {
        SCOPED_TRACE(n);
        const bool there = fs::exists(to), here = fs::exists(from);
        EXPECT_TRUE(here || there);
        if (here) {
          EXPECT_EQ(bytesOf(from), content);
        }
        if (there) {
          EXPECT_EQ(bytesOf(to), content);
        }
        if (answer == kSaved) {
          EXPECT_FALSE(here);
        }
        // The next move finishes the job and clears what the last one left.
        if (!there) {
          ASSERT_EQ(savefaults::inChild([&] {
                      return Corvanta::moveFile(Corvanta::toWideString(from).c_str(),
                                                Corvanta::toWideString(to).c_str(), nullptr);
                    }),
                    kSaved);
        }
        EXPECT_EQ(namesIn(elsewhere), std::set<std::string>{"moved.flac"});
      });
  fs::remove_all(elsewhere);
}

class UserCases : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!outside::missingTool().empty()) GTEST_SKIP() << outside::missingTool();
    setUpTagLayer(CopyCheck::acceptAll);
  }
  ScratchDir scratch;
};

// As an unprivileged user: a file without write permission and a file of
// another user are never changed; a writable file of another user keeps its
// owner.
TEST_F(UserCases, ReadOnlyAndOtherUsersFiles) {
  Sources sources(scratch.path());
  ::chmod(scratch.path().c_str(), 0777);
  const bool asRoot = ::geteuid() == 0;
  const std::string userTemp = scratch.file("user-temp");
  ::mkdir(userTemp.c_str(), 0777);
  ::chmod(userTemp.c_str(), 0777);
  for (const char* name : {"ogg-repeated", "flac-no-padding", "mp3-v24-no-padding", "wav-id3-chunk",
                           "m4a-cover-freeform"}) {
    SCOPED_TRACE(name);
    const Layout& l = layout(name);
    const std::string mine = scratch.file(std::string("ro-") + name + l.extension);
    ASSERT_TRUE(l.make(sources, mine));
    ::chmod(mine.c_str(), 0444);
    const std::string before = bytesOf(mine);
    auto asUser = [&](const std::function<bool()>& step) {
      return savefaults::inChild([&] {
        if (asRoot && (::setgid(65534) != 0 || ::setuid(65534) != 0)) return false;
        // The user's own temporary folder, as a run of theirs has.
        Corvanta::setTempFolder(Corvanta::toWideString(userTemp));
        return step();
      });
    };
    if (asRoot) {
      ASSERT_EQ(::chown(mine.c_str(), 65534, 65534), 0);
    }
    EXPECT_EQ(asUser([&] { return saveZynt(mine, "0123abcd-0123-4567-89ab-0123456789ab"); }),
              kFailed);
    EXPECT_EQ(bytesOf(mine), before);
    if (!asRoot) continue;  // another user's files need a second user
    const std::string theirs = scratch.file(std::string("root-") + name + l.extension);
    ASSERT_TRUE(l.make(sources, theirs));
    ::chmod(theirs.c_str(), 0644);
    const std::string theirBytes = bytesOf(theirs);
    EXPECT_EQ(asUser([&] { return saveZynt(theirs, "0123abcd-0123-4567-89ab-0123456789ab"); }),
              kFailed);
    EXPECT_EQ(bytesOf(theirs), theirBytes);
    ::chmod(theirs.c_str(), 0666);
    const std::string title = keyOf(Field::title, l.extension);
    const auto titles = outside::valuesOf(outside::mutagenTags(theirs), title);
    EXPECT_EQ(asUser([&] { return saveZynt(theirs, "0123abcd-0123-4567-89ab-0123456789ab"); }),
              kSaved);
    EXPECT_EQ(outside::valuesOf(outside::mutagenTags(theirs), title), titles)
        << "the other tags stay";
    EXPECT_EQ(statusOf(theirs).st_uid, 0u) << "the owner stays";
    EXPECT_EQ(statusOf(theirs).st_mode & 0777, 0666u);
    EXPECT_EQ(outside::containerErrors(theirs), "");
  }
}

// Two runs saving the two names of one hard-linked file at the same moment,
// each locking the file before it reads it as archiving does: each waits for
// the other, and the file stays valid with one run's values.
TEST_F(UserCases, ParallelSavesOfAHardLinkedFile) {
  Sources sources(scratch.path());
  for (const char* name : {"flac-picture-seektable", "mp3-v23-cover-padding-v1", "ogg-repeated"}) {
    SCOPED_TRACE(name);
    const Layout& l = layout(name);
    const std::string a = scratch.file(std::string("a-") + name + l.extension);
    const std::string b = scratch.file(std::string("b-") + name + l.extension);
    ASSERT_TRUE(l.make(sources, a));
    fs::create_hard_link(a, b);
    const std::string audio = outside::audioMd5(a);
    for (int round = 0; round < 4; ++round) {
      std::fflush(nullptr);
      std::vector<pid_t> runs;
      for (const std::string* path : {&a, &b}) {
        const pid_t pid = ::fork();
        if (pid == 0) {
          const std::string zynt = std::string(path == &a ? "aaaa" : "bbbb") +
                                   std::to_string(round) + "-0123-4567-89ab-0123456789ab";
          const Corvanta::FileLock lock(*path);
          ::_exit(lock.held() && saveZynt(*path, zynt) ? 0 : 1);
        }
        runs.push_back(pid);
      }
      for (pid_t pid : runs) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
      }
      EXPECT_EQ(bytesOf(a), bytesOf(b));
      EXPECT_EQ(fs::hard_link_count(a), 2u);
      EXPECT_EQ(outside::containerErrors(a), "");
      EXPECT_EQ(outside::audioMd5(a), audio);
      const auto values =
          outside::valuesOf(outside::mutagenTags(a), keyOf(Field::zynt, l.extension));
      ASSERT_EQ(values.size(), 1u);
      EXPECT_TRUE(values[0].find(std::to_string(round) + "-0123") != std::string::npos);
    }
  }
}

// Titles with blanks at both ends, slashes, parentheses and control bytes
// read back from other readers exactly as written.
TEST_F(UserCases, FuzzTextsReadBackExactly) {
  Sources sources(scratch.path());
  const std::vector<std::string> texts = {
      "  leading and trailing  ", "a/b\\c/", "(x) [y] {z}", "tab\there",
      "bell\x07 and esc\x1b",     "((()",    " / ( ) "};
  for (const char* name : {"mp3-v23-cover-padding-v1", "flac-picture-seektable", "ogg-repeated"}) {
    const Layout& l = layout(name);
    const std::string path = scratch.file(std::string(name) + l.extension);
    ASSERT_TRUE(l.make(sources, path));
    for (const std::string& text : texts) {
      SCOPED_TRACE(name + (" " + text));
      auto writer = decoderFor(path);
      ASSERT_TRUE(writer);
      writer->setTitle(Corvanta::toWideString(text));
      ASSERT_EQ(writer->savePendingChanges(false), Corvanta::TagResult::kSaved);
      const auto values =
          outside::valuesOf(outside::mutagenTags(path), keyOf(Field::title, l.extension));
      ASSERT_EQ(values.size(), 1u);
      EXPECT_EQ(values[0], text);
      EXPECT_EQ(Corvanta::toUTF8(decoderFor(path)->getTitle()), text);
    }
    EXPECT_EQ(outside::containerErrors(path), "");
  }
}

}  // namespace
}  // namespace interop
