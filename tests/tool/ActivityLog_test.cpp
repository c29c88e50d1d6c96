/*
 * Runs logActivity against a real log file and compares the text read back from it. The fixture
 * makes a fresh temporary folder for each test and points the program-wide log path at a file in
 * it, which contents() then reads whole. The path and the log switch are global state, so a test
 * that changes them has to leave them usable for the next one.
 */
#include "tool/ActivityLog.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "base/Log.h"

namespace {

class ActivityLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/kestrune-activity-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder = pattern;
    logFile = folder + "/log.txt";
    Corvanta::setLogFilePath(std::wstring(logFile.begin(), logFile.end()));
  }
  void TearDown() override {
    Corvanta::setLogFilePath(nullptr);
    std::filesystem::remove_all(folder);
  }
  std::string contents() const {
    std::ifstream in(logFile);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  std::string folder, logFile;
};

TEST_F(ActivityLogTest, EntryHoldsTimeElapsedTitleAndPath) {
  const std::time_t t = 1230000000;
  char expectedTime[64];
  // ctime_r ends its text with a newline, so an entry spans two lines: the time, then a space and
  // "[2:05] Fingerprinted: ...".
  ASSERT_NE(ctime_r(&t, expectedTime), nullptr);

  struct Case {
    int elapsed;
    const char* shown;
  };
  // 125 s is 2 * 60 + 5, shown as 2:05; 3600 s stays 60:00, as minutes do not roll over into
  // hours.
  for (const Case& c :
       {Case{125, "[2:05]"}, Case{0, "[0:00]"}, Case{59, "[0:59]"}, Case{3600, "[60:00]"}}) {
    std::filesystem::remove(logFile);
    logActivity(t, c.elapsed, L"Fingerprinted", L"/music/\u00e9t\u00e9.mp3");
    EXPECT_EQ(contents(), std::string(expectedTime) + " " + c.shown +
                              " Fingerprinted: /music/\xc3\xa9t\xc3\xa9.mp3\n");
  }
}

TEST_F(ActivityLogTest, EntriesAppendAndNegativeTimeIsNow) {
  logActivity(-1, 1, L"Analyzed", L"/a.mp3");
  logActivity(-1, 2, L"Analyzed", L"/b.mp3");
  const std::string text = contents();
  EXPECT_NE(text.find("\n [0:01] Analyzed: /a.mp3\n"), std::string::npos);
  EXPECT_NE(text.find("\n [0:02] Analyzed: /b.mp3\n"), std::string::npos);
  // Taken literally, -1 is one second before 1970, hence 1969 in UTC.
  EXPECT_EQ(text.find("1969"), std::string::npos);
}

TEST_F(ActivityLogTest, NothingWithoutLogFileOrWithLogOff) {
  Corvanta::setLogFilePath(nullptr);
  logActivity(-1, 1, L"Analyzed", L"/a.mp3");
  EXPECT_FALSE(std::filesystem::exists(logFile));

  Corvanta::setLogFilePath(std::wstring(logFile.begin(), logFile.end()));
  Corvanta::logEnabled = false;
  logActivity(-1, 1, L"Analyzed", L"/a.mp3");
  Corvanta::logEnabled = true;
  EXPECT_FALSE(std::filesystem::exists(logFile));
}

}  // namespace
