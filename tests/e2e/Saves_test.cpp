// The program's own outputs and failed saves, seen from the command line:
// outputs that name an input or the cache are refused before anything is
// written, a cache in use by another run stops the run, a failed archiving
// save names the file and its reason, and an output file stays whole when
// the run ends early.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>

#include "ToolTest.h"

namespace e2e {
namespace {

std::string bytesOf(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class SavesTest : public ToolTest {
 protected:
  void SetUp() override {
    ToolTest::SetUp();
    ::setenv("KESTRUNE_LOCK_WAIT_MS", "200", 1);  // a short wait for a locked file
  }
  void TearDown() override { ::unsetenv("KESTRUNE_LOCK_WAIT_MS"); }
};

TEST_F(SavesTest, OutputsThatNameAnInputTheCacheOrEachOtherAreRefused) {
  const fs::path song = tone("a.wav", 440);
  StandInService service;
  ASSERT_EQ(identify(service, {"-q5lib=lib.q5lib", song.string()}).status, 0);
  const std::string audio = bytesOf(song), cache = bytesOf(temp.path() / "lib.q5lib");
  // By identity, not by text: another spelling of the same file is caught.
  const std::string otherName = (music / ".." / "music" / "a.wav").string();
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const std::vector<Case> cases = {
      {{"-xml=" + song.string(), song.string()}, "Output file is an input file: " + song.string()},
      {{"-q5xml=" + otherName, song.string()}, "Output file is an input file: " + otherName},
      {{"-q5lib=lib.q5lib", "-xml=lib.q5lib", song.string()},
       "Output file is the cache file: lib.q5lib"},
      {{"-xml=out.xml", "-q5xml=./out.xml", song.string()}, "Output file named twice: out.xml"},
      // Neither exists yet: the same place by folder and name.
      {{"-xml=out.xml", song.string(), "./out.xml"}, "Output file is an input file: out.xml"},
  };
  for (const Case& c : cases) {
    const RunResult r = identify(service, c.args);
    EXPECT_EQ(r.status, 1) << c.args.front();
    EXPECT_EQ(r.err, c.err + "\n") << c.args.front();
    EXPECT_EQ(bytesOf(song), audio);
    EXPECT_EQ(bytesOf(temp.path() / "lib.q5lib"), cache);
    EXPECT_FALSE(fs::exists(temp.path() / "out.xml"));
  }
}

TEST_F(SavesTest, ACacheInUseStopsTheSecondRunBeforeItChangesAnything) {
  const fs::path song = tone("a.wav", 440);
  StandInService service;
  ASSERT_EQ(identify(service, {"-q5lib=lib.q5lib", song.string()}).status, 0);
  const fs::path cache = temp.path() / "lib.q5lib";
  const std::string before = bytesOf(cache);
  const int held = ::open(cache.c_str(), O_RDWR);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  const fs::path second = tone("b.wav", 660);
  const RunResult r = identify(service, {"-q5lib=lib.q5lib", "-xml=out.xml", second.string()});
  ::close(held);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "Cache file in use by another run: lib.q5lib\n");
  EXPECT_EQ(bytesOf(cache), before);
  EXPECT_FALSE(fs::exists(temp.path() / "out.xml"));
  // Once free, the run goes ahead and keeps both songs.
  ASSERT_EQ(identify(service, {"-q5lib=lib.q5lib", second.string()}).status, 0);
  const RunResult both = identify(service, {"-q5lib=lib.q5lib"});
  EXPECT_NE(both.out.find("a.wav"), std::string::npos);
  EXPECT_NE(both.out.find("b.wav"), std::string::npos);
}

TEST_F(SavesTest, FailedArchivingSavesAreNamedWithTheirReason) {
  const fs::path plain = tone("plain.wav", 440);  // a WAV without a tag
  const fs::path locked = tone("locked.wav", 550);
  StandInService service;
  const RunResult reference = identify(service, {plain.string(), locked.string()});
  ASSERT_EQ(reference.status, 0);
  const int held = ::open(locked.c_str(), O_RDWR);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  const RunResult r = identify(service, {"-archive", plain.string(), locked.string()});
  ::close(held);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("Unable to save tags to " + plain.string() + ": no tag to update\n"),
            std::string::npos)
      << r.err;
  EXPECT_NE(
      r.err.find("Unable to save tags to " + locked.string() + ": locked by another program\n"),
      std::string::npos)
      << r.err;
  EXPECT_EQ(r.out, reference.out) << "standard output is as without -archive";
}

TEST_F(SavesTest, AnOutputFileStaysWholeWhenTheRunEndsEarly) {
  const fs::path song = tone("a.wav", 440);
  StandInService service;
  ASSERT_EQ(identify(service, {"-xml=out.xml", "-q5xml=out.q5xml", song.string()}).status, 0);
  const std::string xml = bytesOf(temp.path() / "out.xml");
  ASSERT_NE(xml.find("</kestrune>"), std::string::npos);
  // A later option is wrong: the run ends before the document is complete.
  const RunResult r = identify(service, {"-xml=out.xml", "-bogus", song.string()});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(bytesOf(temp.path() / "out.xml"), xml);
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(temp.path())) names.insert(e.path().filename());
  for (const std::string& name : names)
    EXPECT_EQ(name.find(".kestrune-"), std::string::npos) << name;
}

}  // namespace
}  // namespace e2e
