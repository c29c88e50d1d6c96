// kestrune -archive over a folder holding one file of each format, each made
// and tagged by outside tools, against the stand-in service: the archived
// data is written (MP4 only with -aac=on) and read back by mutagen, readers
// we did not write find the audio and the container whole and every other
// tag kept, modes stay, and a second run rewrites nothing.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "E2ESupport.h"
#include "support/InteropFiles.h"
#include "support/OutsideTools.h"

namespace {

using namespace e2e;

struct Song {
  std::string layout;
  std::string zyntKey;  // where mutagen finds the archived ZYNT
};

const std::vector<Song> kSongs = {
    {"mp3-v23-cover-padding-v1", "TXXX:Velmora ZYNT"},
    {"wav-ffmpeg-list", "TXXX:Velmora ZYNT"},
    {"flac-picture-seektable", "VELMORA_ZYNT"},
    {"ogg-repeated", "VELMORA_ZYNT"},
    {"m4a-cover-freeform", "----:com.velmora:velmora_zynt"},
};

using outside::keyed;
using outside::KeyedTags;

// What archiving adds: the system's own keys in each format.
const std::set<std::string> kArchiveKeys = {
    "TXXX:Velmora ZYNT",
    "TXXX:Velmora Data",
    "TXXX:Corvanta Data",
    "TXXX:Corvanta Fingerprint",
    "VELMORA_ZYNT",
    "VELMORA_DATA",
    "ANALYSIS",
    "FINGERPRINT",
    "----:com.velmora:velmora_zynt",
    "----:com.velmora:velmora_data",
    "----:com.velmora:analysis",
    "----:com.velmora:fingerprint",
};

struct FileState {
  std::string sha1;
  struct timespec mtime {};
};
FileState stateOf(const fs::path& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  return {fileSha1(path), st.st_mtim};
}

class ArchiveTest : public ::testing::TestWithParam<bool> {
 protected:
  ArchiveTest() : temp("archive") {}

  void SetUp() override {
    const std::string missing = outside::missingTool();
    if (!missing.empty()) GTEST_SKIP() << missing << " not installed";
    install = temp.path() / "install";
    makeInstallFolder(install);
    music = temp.path() / "music";
    fs::create_directories(music);
    // Long enough for the analyser's fingerprint.
    interop::Sources sources(temp.path().string(), 12);
    for (const Song& song : kSongs) {
      const interop::Layout& layout = interop::layout(song.layout);
      const fs::path path = music / (std::string(layout.name) + layout.extension);
      ASSERT_TRUE(layout.make(sources, path.string())) << song.layout;
      ::chmod(path.c_str(), 0640);
      files.push_back(path.string());
    }
  }

  RunResult archive(const StandInService& service, bool aac) {
    std::vector<std::string> args{kDemoKey, "-host", service.host(), "-archive",
                                  aac ? "-aac=on" : "-aac=off"};
    args.insert(args.end(), files.begin(), files.end());
    return runProgram((install / "kestrune").string(), args, temp.path(), 120);
  }

  TempFolder temp;
  fs::path install, music;
  std::vector<std::string> files;
};

TEST_P(ArchiveTest, ArchivesEachFormatKeepingTheFileWholeAndASecondRunWritesNothing) {
  const bool aac = GetParam();
  StandInService service;
  std::vector<std::string> md5s;
  std::map<std::string, KeyedTags> before;
  std::map<std::string, FileState> states;
  for (const std::string& f : files) {
    md5s.push_back(outside::audioMd5(f));
    ASSERT_FALSE(md5s.back().empty()) << f;
    before[f] = keyed(outside::mutagenTags(f));
    states[f] = stateOf(f);
  }

  const RunResult first = archive(service, aac);
  ASSERT_EQ(first.status, 0) << first.out << first.err;
  const std::set<std::string> names = [&] {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(music)) out.insert(e.path().filename());
    return out;
  }();
  EXPECT_EQ(names.size(), files.size()) << "something was left beside the songs";

  for (size_t i = 0; i < files.size(); ++i) {
    const std::string& f = files[i];
    SCOPED_TRACE(f);
    const bool mp4 = kSongs[i].layout.rfind("m4a", 0) == 0;
    EXPECT_EQ(outside::audioMd5(f), md5s[i]) << "decoded audio changed";
    EXPECT_EQ(outside::containerErrors(f), "");
    const KeyedTags after = keyed(outside::mutagenTags(f));
    if (mp4 && !aac) {
      EXPECT_EQ(fileSha1(f), states[f].sha1) << "-aac=off wrote into the MP4 file";
      continue;
    }
    const auto zynt = after.find(kSongs[i].zyntKey);
    ASSERT_NE(zynt, after.end()) << "no archived ZYNT";
    EXPECT_EQ(zynt->second.size(), 1u);
    EXPECT_EQ(zynt->second[0].size(), 36u) << zynt->second[0];
    // Every tag that was there is there as it was; only archive keys came.
    EXPECT_EQ(outside::unexpectedChanges(before[f], after, kArchiveKeys),
              std::vector<std::string>{});
    struct stat st {};
    ::stat(f.c_str(), &st);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
  }

  // A second run finds everything archived: no file is written again.
  std::map<std::string, FileState> archived;
  for (const std::string& f : files) archived[f] = stateOf(f);
  const RunResult second = archive(service, aac);
  ASSERT_EQ(second.status, 0) << second.out << second.err;
  for (const std::string& f : files) {
    SCOPED_TRACE(f);
    const FileState now = stateOf(f);
    EXPECT_EQ(now.sha1, archived[f].sha1);
    EXPECT_EQ(now.mtime.tv_sec, archived[f].mtime.tv_sec);
    EXPECT_EQ(now.mtime.tv_nsec, archived[f].mtime.tv_nsec);
  }
}

INSTANTIATE_TEST_SUITE_P(Aac, ArchiveTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? std::string("aac_on") : std::string("aac_off");
                         });

}  // namespace
