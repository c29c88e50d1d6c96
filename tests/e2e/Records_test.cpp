// Record fields that cannot hold a whole value: the library cache keeps the
// longest text that fits and everything else of the song.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "E2ESupport.h"

namespace {

using namespace e2e;

// An ID3v2.3 tag holding one TIT2 frame: the title in UTF-16 with a BOM.
std::string titleTag(const std::u16string& title) {
  std::string frame = "\x01\xFF\xFE";
  for (char16_t c : title) {
    frame.push_back(static_cast<char>(c & 0xFF));
    frame.push_back(static_cast<char>(c >> 8));
  }
  std::string tag = "ID3\x03";
  tag.push_back(0);
  tag.push_back(0);
  const uint32_t body = static_cast<uint32_t>(frame.size() + 10);
  for (int shift : {21, 14, 7, 0}) tag.push_back(static_cast<char>((body >> shift) & 0x7F));
  tag += "TIT2";
  for (int shift : {24, 16, 8, 0}) tag.push_back(static_cast<char>(frame.size() >> shift));
  tag.append(2, '\0');
  return tag + frame;
}

TEST(RecordsTest, SeventyThousandCharacterTitleIsCutAndTheSongKept) {
  if (std::system("command -v lame >/dev/null 2>&1") != 0) GTEST_SKIP() << "no lame";
  TempFolder temp("long-title");
  makeInstallFolder(temp.path() / "install");
  StandInService service;

  // "aé€" takes 6 bytes in a record: 10,922 times and "aé" fill 65,535.
  std::u16string title;
  for (int i = 0; i < 70000 / 3 + 1; ++i) title += u"a\u00E9\u20AC";
  title.resize(70000);
  std::string kept;
  for (int i = 0; i < 10922; ++i) kept += "a\xC3\xA9\xE2\x82\xAC";
  kept += "a\xC3\xA9";

  const fs::path wav = temp.path() / "tone.wav";
  const fs::path plain = temp.path() / "plain.mp3";
  const fs::path song = temp.path() / "long.mp3";
  writeToneWav(wav, 440, 12);
  const std::string encode = "lame --quiet -b 128 '" + wav.string() + "' '" + plain.string() + "'";
  ASSERT_EQ(std::system(encode.c_str()), 0);
  std::ofstream(song, std::ios::binary) << titleTag(title) << readText(plain);

  const std::string kestrune = (temp.path() / "install" / "kestrune").string();
  RunResult first =
      runProgram(kestrune, {kDemoKey, "-host", service.host(), "-q5lib=lib.q5lib", song.string()},
                 temp.path());
  ASSERT_EQ(first.status, 0) << first.err;
  EXPECT_EQ(first.err, "");
  const std::string line = song.string() + "\n zynt: ";
  const size_t at = first.out.find(line);
  ASSERT_NE(at, std::string::npos) << first.out;
  const std::string zynt = first.out.substr(at + line.size(), 36);

  // The next run takes the song from the cache: cut title, same ZYNT and
  // analysis, no new work.
  RunResult second = runProgram(
      kestrune, {kDemoKey, "-host", service.host(), "-q5lib=lib.q5lib", "-q5xml=out.q5xml"},
      temp.path());
  ASSERT_EQ(second.status, 0) << second.err;
  EXPECT_NE(second.out.find(song.string() + "\n zynt: " + zynt), std::string::npos) << second.out;
  const std::string doc = readText(temp.path() / "out.q5xml");
  EXPECT_NE(doc.find("<name>" + kept + "</name>"), std::string::npos);
  EXPECT_EQ(doc.find("<name>" + kept + "\xE2"), std::string::npos);
  EXPECT_NE(doc.find("<data>"), std::string::npos);
}

}  // namespace
