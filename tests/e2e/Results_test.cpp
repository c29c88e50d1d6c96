// Results are never silently wrong or lost: long paths, long playlist lines,
// outputs that cannot be written, names that are not UTF-8.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ToolTest.h"

namespace {

using namespace e2e;

// base/<folders>/name, exactly length characters long (folder names of at
// most 200 characters; Linux allows 255 a name and 4095 a path).
fs::path deepPath(const fs::path& base, size_t length, const std::string& name) {
  std::string path = base.string();
  char letter = 'a';
  for (;;) {
    const size_t room = length - path.size() - 1 - name.size();
    if (room == 0) break;
    // Each folder takes "/" and at least one letter; never leave one place.
    const size_t n = room <= 201 ? room - 1 : room == 202 ? 197 : 200;
    path += "/" + std::string(n, letter++);
  }
  fs::create_directories(path);
  return fs::path(path) / name;
}

// The text block of one song: its path line and the lines after it.
std::string blockOf(const std::string& out, const std::string& path) {
  const size_t start = out.find("\n" + path + "\n");
  if (start == std::string::npos) return {};
  const size_t body = start + 1 + path.size() + 1;
  size_t end = body;
  while (end < out.size() && out[end] == ' ') end = out.find('\n', end) + 1;
  return out.substr(body, end - body);
}

// What an XML parser we did not write says of the document ("" when it is
// well-formed).
std::string xmlParserComplaint(const fs::path& document) {
  const fs::path folder = document.parent_path();
  RunResult r = runProgram("/usr/bin/xmllint", {"--noout", document.string()}, folder);
  if (r.status == 0) return {};
  return "status " + std::to_string(r.status) + ": " + r.err;
}

using ResultsTest = ToolTest;

// A file named at a path of 1,231 characters is identified exactly as a
// short copy of it; the path cut to 1,023 characters names another file,
// which must not stand in for it.
TEST_F(ResultsTest, LongPathIsIdentifiedAsItsShortCopy) {
  const fs::path shortCopy = tone("short.wav", 330);
  const fs::path longPath = deepPath(music, 1231, "long.wav");
  ASSERT_EQ(longPath.string().size(), 1231u);
  fs::copy_file(shortCopy, longPath);
  const std::string cut = longPath.string().substr(0, 1023);
  if (cut.back() != '/' && longPath.string()[1023] != '/') writeToneWav(cut, 1200, 12);

  StandInService service;
  RunResult r = identify(service, {"-data", "-print", longPath.string(), shortCopy.string()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("Songs to be scanned: 2\n"), std::string::npos) << r.out;
  const std::string longBlock = blockOf(r.out, longPath.string());
  const std::string shortBlock = blockOf(r.out, shortCopy.string());
  EXPECT_NE(shortBlock.find(" zynt: "), std::string::npos) << r.out;
  EXPECT_NE(shortBlock.find(" data: "), std::string::npos) << r.out;
  EXPECT_NE(shortBlock.find(" print: "), std::string::npos) << r.out;
  EXPECT_EQ(longBlock, shortBlock);

  // Found by a folder walk, too.
  const fs::path top = music / *fs::relative(longPath, music).begin();
  RunResult walked = identify(service, {"-r", "-nopath", top.string()});
  ASSERT_EQ(walked.status, 0) << walked.err;
  EXPECT_NE(walked.out.find("Songs to be scanned: 1\n"), std::string::npos) << walked.out;
  EXPECT_NE(walked.out.find("\nlong.wav\n" + shortBlock.substr(0, shortBlock.find('\n') + 1)),
            std::string::npos)
      << walked.out;
}

// A playlist line names one file however long it is.
TEST_F(ResultsTest, PlaylistLinesOfAnyLength) {
  const fs::path first = deepPath(music, 1100, "first.wav");
  const fs::path second = deepPath(music / "b", 2500, "second.wav");
  writeToneWav(first, 300, 12);
  writeToneWav(second, 600, 12);
  {
    std::ofstream list(music / "list.m3u");
    list << "#EXTM3U\n" << first.string() << "\n" << second.string() << "\n";
  }
  StandInService service;
  RunResult r = identify(service, {(music / "list.m3u").string()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_NE(r.out.find("Songs to be scanned: 2\n"), std::string::npos) << r.out;
  EXPECT_NE(blockOf(r.out, first.string()).find(" zynt: "), std::string::npos) << r.out;
  EXPECT_NE(blockOf(r.out, second.string()).find(" zynt: "), std::string::npos) << r.out;
}

// Results that cannot be written end the run with one line and status 1,
// as a cache that cannot be saved does.
TEST_F(ResultsTest, OutputsThatCannotBeWritten) {
  const fs::path song = tone("song.wav", 550);
  StandInService service;
  struct Case {
    std::vector<std::string> args;
    std::string err;
    bool fullStandardOutput = false;
  };
  const std::vector<Case> cases = {
      {{"-xml=/dev/full", song.string()}, "Error writing to /dev/full\n"},
      {{"-q5xml=/dev/full", song.string()}, "Error writing to /dev/full\n"},
      {{song.string()}, "Error writing to standard output\n", true},
      {{"-xml", song.string()}, "Error writing to standard output\n", true},
      {{"-v"}, "Error writing to standard output\n", true},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args{kDemoKey, "-host", service.host()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    RunResult r = runProgram((install / "kestrune").string(), args, temp.path(), 60,
                             c.fullStandardOutput ? "/dev/full" : "");
    EXPECT_EQ(r.status, 1) << c.args.front();
    EXPECT_EQ(r.err, c.err) << c.args.front();
  }

  // Each output is written although another one failed.
  RunResult both =
      identify(service, {"-q5lib=lib.q5lib", "-xml=/dev/full", "-q5xml=out.q5xml", song.string()});
  EXPECT_EQ(both.status, 1);
  EXPECT_EQ(both.err, "Error writing to /dev/full\n");
  EXPECT_TRUE(fs::exists(temp.path() / "lib.q5lib"));
  EXPECT_NE(readText(temp.path() / "out.q5xml").find("</cache>\n"), std::string::npos);
}

// A file name that is not UTF-8 keeps its bytes in text output; XML output
// stays well-formed UTF-8 and shows U+FFFD for each such byte.
TEST_F(ResultsTest, XmlOutputIsWellFormedForNamesThatAreNotUtf8) {
  const std::string name = "caf\xE9 \x01<&>.wav";
  const fs::path song = tone(name, 700);
  StandInService service;

  RunResult text = identify(service, {"-nopath", song.string()});
  ASSERT_EQ(text.status, 0) << text.err;
  EXPECT_NE(text.out.find("\n" + name + "\n zynt: "), std::string::npos) << text.out;

  RunResult xml = identify(
      service, {"-data", "-xml=out.xml", "-q5xml=out.q5xml", "-q5lib=lib.q5lib", song.string()});
  ASSERT_EQ(xml.status, 0) << xml.err;
  const std::string doc = readText(temp.path() / "out.xml");
  const std::string shown = "caf\xEF\xBF\xBD \xEF\xBF\xBD&lt;&amp;&gt;.wav";
  EXPECT_NE(doc.find("file=\"" + music.string() + "/" + shown + "\""), std::string::npos) << doc;
  EXPECT_EQ(xmlParserComplaint(temp.path() / "out.xml"), "");
  EXPECT_NE(readText(temp.path() / "out.q5xml").find(shown), std::string::npos);
  EXPECT_EQ(xmlParserComplaint(temp.path() / "out.q5xml"), "");

  // The cache keeps the name as it is: the song is found again.
  RunResult again = identify(service, {"-q5lib=lib.q5lib", "-nopath"});
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_NE(again.out.find("\n" + name + "\n zynt: "), std::string::npos) << again.out;
}

}  // namespace
