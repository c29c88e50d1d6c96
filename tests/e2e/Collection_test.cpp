// Collections as they are between runs: files replaced and deleted, entries
// that are no audio files, folders reached through many links, M3U lists as
// editors write them, and folders and files that cannot be read.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "ToolTest.h"

namespace {

using namespace e2e;

// A test that needs known files calls know for each of them first and starts the service with
// seedFile afterwards, because seedFile writes out only the text gathered so far. All runs of one
// test work in temp.path(), so a relative cache name such as lib.q5lib carries over from one run
// to the next.
class CollectionTest : public ToolTest {
 protected:
  // A seed line that makes the stand-in know the file by its digest.
  void know(const fs::path& file, const std::string& zynt) {
    // One line per song, with tab-separated fields. The digest is taken at once, so the file must
    // already hold its final bytes; a file changed later no longer matches its line.
    seeds << "title=" << file.filename().string() << "\tartist=A\tseconds=12\tzynt=" << zynt
          << "\tsha=" << fileSha1(file) << "\tdata=";
    // Writes 35 numbers, 100 to 134, with a comma before each but the first.
    for (int i = 0; i < 35; ++i) seeds << (i ? "," : "") << 100 + i;
    seeds << "\n";
  }
  fs::path seedFile() {
    const fs::path path = temp.path() / "seed.txt";
    // The unnamed stream closes at the end of this statement, so the text is complete on disk
    // before the path reaches the service.
    std::ofstream(path) << seeds.str();
    return path;
  }
  // A short limit: a run that blocks fails here instead of holding the tests.
  RunResult quick(const StandInService& service, std::vector<std::string> args) {
    std::vector<std::string> all{kDemoKey, "-host", service.host()};
    all.insert(all.end(), args.begin(), args.end());
    // After 30 seconds runProgram kills the program and returns status 137 (128 plus signal 9), so
    // the caller's check for status 0 fails.
    return runProgram((install / "kestrune").string(), all, temp.path(), 30);
  }

  std::ostringstream seeds;
};

// The values differ in their last digit, so a printed ZYNT tells which seed line was matched.
const std::string kZyntA = "aaaaaaaa-0000-0000-0000-000000000001";
const std::string kZyntNewA = "aaaaaaaa-0000-0000-0000-000000000002";
const std::string kZyntB = "bbbbbbbb-0000-0000-0000-000000000003";
const std::string kZyntC = "cccccccc-0000-0000-0000-000000000004";

TEST_F(CollectionTest, AReplacedFileIsIdentifiedAgainAndADeletedOneLeavesTheCache) {
  const fs::path song = tone("song.wav", 300);
  const fs::path b = tone("b.wav", 500);
  fs::create_directories(temp.path() / "elsewhere");
  // This file lies outside music, so the second run does not walk it; the third run shows that
  // being unvisited is no reason to drop it from the cache.
  const fs::path c = temp.path() / "elsewhere" / "c.wav";
  writeToneWav(c, 700, 12);
  const fs::path replacement = temp.path() / "replacement.wav";
  // Padding of 32 adds a chunk of 40 bytes, 8 of header and 32 of content, so the file is longer
  // than an unpadded one of 12 seconds as well as different in sound.
  writeToneWav(replacement, 900, 12, 32);
  know(song, kZyntA);
  know(replacement, kZyntNewA);
  know(b, kZyntB);
  know(c, kZyntC);
  StandInService service({"--seed", seedFile().string()});

  RunResult first = quick(service, {"-r", "-q5lib=lib.q5lib", music.string(), c.string()});
  ASSERT_EQ(first.status, 0) << first.err;
  // Path and ZYNT are matched as one string, which ties the ZYNT to this file and not to another
  // in the output.
  EXPECT_NE(first.out.find(song.string() + "\n zynt: " + kZyntA + "\n"), std::string::npos)
      << first.out;

  // Another recording under the old name, and a file gone from the folder.
  fs::copy_file(replacement, song, fs::copy_options::overwrite_existing);
  fs::remove(b);
  RunResult second = quick(service, {"-r", "-q5lib=lib.q5lib", music.string()});
  ASSERT_EQ(second.status, 0) << second.err;
  EXPECT_EQ(second.err, "");
  // Only song.wav is left to count: b.wav is deleted and c.wav is not under the folder given.
  EXPECT_NE(second.out.find("Songs to be scanned: 1\n"), std::string::npos) << second.out;
  EXPECT_NE(second.out.find(song.string() + "\n zynt: " + kZyntNewA + "\n"), std::string::npos)
      << second.out;

  // The cache alone: the deleted file is gone, the song of the folder this
  // run did not walk stays.
  RunResult third = quick(service, {"-q5lib=lib.q5lib"});
  ASSERT_EQ(third.status, 0) << third.err;
  // The two are song.wav with its new ZYNT and c.wav.
  EXPECT_NE(third.out.find("Songs to be scanned: 2\n"), std::string::npos) << third.out;
  EXPECT_EQ(third.out.find(b.string()), std::string::npos) << third.out;
  EXPECT_NE(third.out.find(song.string() + "\n zynt: " + kZyntNewA + "\n"), std::string::npos);
  EXPECT_NE(third.out.find(c.string() + "\n zynt: " + kZyntC + "\n"), std::string::npos);
}

TEST_F(CollectionTest, AFifoAndALinkToADeviceAreSkippedAtOnceAndNamed) {
  const fs::path good = tone("good.wav", 400);
  know(good, kZyntA);
  StandInService service({"--seed", seedFile().string()});
  // Opening a FIFO for reading waits for a writer, and none comes here, so a program that opened
  // it would hang until the time limit.
  ASSERT_EQ(::mkfifo((music / "x.mp3").c_str(), 0644), 0);
  // The two devices never reach an end of file, so reading one to its end would not finish. The
  // link names carry audio extensions, so the name alone does not rule them out.
  fs::create_symlink("/dev/zero", music / "y.wav");
  fs::create_symlink("/dev/urandom", music / "z.mp3");

  RunResult folder = quick(service, {"-r", music.string()});
  ASSERT_EQ(folder.status, 0) << folder.err;
  EXPECT_NE(folder.out.find("Songs to be scanned: 1\n"), std::string::npos) << folder.out;
  EXPECT_NE(folder.out.find(good.string() + "\n zynt: " + kZyntA + "\n"), std::string::npos);
  for (const auto& [name, kind] : {std::pair<std::string, std::string>{"x.mp3", "FIFO"},
                                   {"y.wav", "device"},
                                   {"z.mp3", "device"}})
    EXPECT_NE(folder.err.find("Skipped " + (music / name).string() + ": not a regular file (" +
                              kind + ")\n"),
              std::string::npos)
        << folder.err;
  // One line for each of the three entries, so nothing else may be written to standard error.
  EXPECT_EQ(countOf(folder.err, "\n"), 3) << folder.err;

  // The same FIFO given as an argument must be skipped like one met in a walk, and good.wav after
  // it must still be processed.
  RunResult named = quick(service, {(music / "x.mp3").string(), good.string()});
  ASSERT_EQ(named.status, 0) << named.err;
  EXPECT_EQ(named.err, "Skipped " + (music / "x.mp3").string() + ": not a regular file (FIFO)\n");
  EXPECT_NE(named.out.find("Songs to be scanned: 1\n"), std::string::npos) << named.out;
}

TEST_F(CollectionTest, AFolderTreeOfLinksGivesOneSongPerFile) {
  // Two links from each level to the next: 2^16 paths to one file.
  const fs::path real = temp.path() / "levels";
  // The 15 steps from l1 to l16 give 2^15 paths, and the two links in music double that to 65536.
  // A walk that followed each of them would run into the time limit.
  const int levels = 16;
  for (int i = 1; i <= levels; ++i) fs::create_directories(real / ("l" + std::to_string(i)));
  // Stops one short of the last level, since l16 has no next folder to link to and holds the song
  // instead.
  for (int i = 1; i < levels; ++i)
    for (const char* name : {"a", "b"})
      fs::create_directory_symlink(real / ("l" + std::to_string(i + 1)),
                                   real / ("l" + std::to_string(i)) / name);
  const fs::path bottom = real / ("l" + std::to_string(levels)) / "song.wav";
  writeToneWav(bottom, 440, 12);
  know(bottom, kZyntA);
  fs::create_directory_symlink(real / "l1", music / "a");
  fs::create_directory_symlink(real / "l1", music / "b");
  StandInService service({"--seed", seedFile().string()});

  RunResult r = quick(service, {"-r", "-q5lib=lib.q5lib", music.string()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("Songs to be scanned: 1\n"), std::string::npos) << r.out;
  EXPECT_EQ(countOf(r.out, " zynt: " + kZyntA), 1) << r.out;
  // Folders and files met again are passed over without a message.
  EXPECT_EQ(r.err, "");
}

TEST_F(CollectionTest, AnM3UListWithAByteOrderMarkAndDotEntries) {
  const fs::path a = tone("a.wav", 300);
  // The folder stays empty, but it has to exist for sub/../b.wav to lead anywhere.
  fs::create_directories(music / "sub");
  const fs::path b = tone("b.wav", 600);
  know(a, kZyntA);
  know(b, kZyntB);
  StandInService service({"--seed", seedFile().string()});
  // With the mark in front, the first line does not begin with #, so a reader that kept the mark
  // could take the line for a song. The escape \xBF ends at the # because that is no hexadecimal
  // digit.
  std::ofstream(music / "list.m3u") << "\xEF\xBB\xBF#EXTM3U\n./a.wav\nsub/../b.wav\na.wav\n";

  RunResult r = quick(service, {"-q5lib=lib.q5lib", (music / "list.m3u").string()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  // A list keeps its repeats: a.wav counts twice, as ./a.wav and a.wav, and b.wav once.
  EXPECT_NE(r.out.find("Songs to be scanned: 3\n"), std::string::npos) << r.out;
  EXPECT_EQ(countOf(r.out, a.string() + "\n"), 2) << r.out;
  EXPECT_EQ(countOf(r.out, b.string() + "\n"), 1) << r.out;
  EXPECT_EQ(r.out.find("/./"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("/../"), std::string::npos) << r.out;

  RunResult cache = quick(service, {"-q5lib=lib.q5lib"});
  ASSERT_EQ(cache.status, 0) << cache.err;
  // The cache holds one entry per file, so both spellings of a.wav must have come down to the same
  // path.
  EXPECT_NE(cache.out.find("Songs to be scanned: 2\n"), std::string::npos) << cache.out;
}

// No service is started, since no song gets far enough to be looked up.
TEST_F(CollectionTest, FoldersAndFilesThatCannotBeReadAreNamed) {
  fs::create_directories(music / "locked");
  writeToneWav(music / "locked" / "in.wav", 300, 2);
  writeToneWav(music / "secret.wav", 400, 2);
  ::chmod((music / "locked").c_str(), 0);
  ::chmod((music / "secret.wav").c_str(), 0);
  ::chmod(temp.path().c_str(), 0755);
  ::chmod(music.c_str(), 0755);
  struct Restore {
    // A local struct cannot reach the members of the fixture, so it keeps its own copy of the
    // path.
    fs::path music;
    // Runs on every way out of the test, a failed ASSERT included. With mode 0 left on the folder,
    // an ordinary user could not remove in.wav, and the temporary folder would stay behind.
    ~Restore() {
      ::chmod((music / "locked").c_str(), 0755);
      ::chmod((music / "secret.wav").c_str(), 0644);
    }
  } restore{music};

  // Modes do not hold root back: the run is made as nobody then.
  const std::vector<std::string> args{kDemoKey,
                                      "-host",
                                      "127.0.0.1:1",
                                      "-r",
                                      music.string(),
                                      (music / "secret.wav").string(),
                                      (music / "locked" / "in.wav").string()};
  std::string program = (install / "kestrune").string();
  std::vector<std::string> all = args;
  if (::geteuid() == 0) {
    // setpriv changes user and group, then starts env, which sets HOME and starts kestrune. The
    // order matters: each program takes its own arguments and runs what follows them.
    all = {"--reuid=65534",
           "--regid=65534",
           "--clear-groups",
           "/usr/bin/env",
           "HOME=" + temp.path().string(),
           program};
    all.insert(all.end(), args.begin(), args.end());
    program = "/usr/bin/setpriv";
  }
  // runProgram has the output files opened before setpriv changes the user, so the new user needs
  // no right to write in the folder.
  RunResult r = runProgram(program, all, temp.path(), 30);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("Songs to be scanned: 0\n"), std::string::npos) << r.out;
  const std::string denied = "Permission denied";
  EXPECT_NE(r.err.find("Skipped " + (music / "locked").string() + ": cannot open the folder (" +
                       denied + ")\n"),
            std::string::npos)
      << r.err;
  // Once from the walk through music and once from the argument that names the file.
  EXPECT_EQ(countOf(r.err, "Skipped " + (music / "secret.wav").string() +
                               ": cannot read the file (" + denied + ")\n"),
            2)
      << "walked and named: " << r.err;
  // Here the folder above denies the search, so the file cannot even be looked up and the message
  // has the bare reason.
  EXPECT_NE(r.err.find("Skipped " + (music / "locked" / "in.wav").string() + ": " + denied + "\n"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(r.err.find("No such file"), std::string::npos) << r.err;
  // One line for the locked folder, two for secret.wav and one for in.wav.
  EXPECT_EQ(countOf(r.err, "\n"), 4) << r.err;
}

}  // namespace
