#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "base/FileUtils.h"
#include "base/WideString.h"
#include "base/platform/Platform.h"

namespace {

using namespace Corvanta;

// The Trash lives under XDG_DATA_HOME, pointed into a private folder before
// GIO first reads it (GIO keeps the first value it reads, hence one folder for
// the whole program); no desktop session is needed.
class TrashTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    char pattern[] = "/tmp/kestrune-trash-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
    setenv("XDG_DATA_HOME", (folder_ + "/data").c_str(), 1);
    setenv("HOME", folder_.c_str(), 1);
    setenv("GIO_USE_VFS", "local", 1);
  }
  static void TearDownTestSuite() {
    std::string command = "rm -rf '" + folder_ + "'";
    ASSERT_EQ(system(command.c_str()), 0);
  }
  static std::string folder_;
};

std::string TrashTest::folder_;

TEST_F(TrashTest, FileGoesToTheTrash) {
  std::string file = folder_ + "/song \xC3\xA9.mp3";
  std::ofstream(file) << "audio";
  ASSERT_TRUE(moveToTrash(toWideString(file).c_str()));
  EXPECT_NE(access(file.c_str(), F_OK), 0);
  EXPECT_EQ(access((folder_ + "/data/Trash/files/song \xC3\xA9.mp3").c_str(), F_OK), 0);
  EXPECT_EQ(access((folder_ + "/data/Trash/info/song \xC3\xA9.mp3.trashinfo").c_str(), F_OK), 0);

  std::string other = folder_ + "/other.mp3";
  std::ofstream(other) << "audio";
  EXPECT_TRUE(removeFile(toWideString(other).c_str()));  // the Trash is used from the start
  EXPECT_EQ(access((folder_ + "/data/Trash/files/other.mp3").c_str(), F_OK), 0);
}

TEST_F(TrashTest, FailuresAnswerFalse) {
  EXPECT_FALSE(moveToTrash(toWideString(folder_ + "/missing.mp3").c_str()));
  EXPECT_FALSE(moveToTrash(nullptr));
  EXPECT_FALSE(moveToTrash(L""));
  EXPECT_FALSE(removeFile(toWideString(folder_ + "/missing.mp3").c_str()));
}

}  // namespace
