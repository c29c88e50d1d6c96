/*
 * Checks the exact bytes the logger appends to its file: a time line if one is asked for, then the
 * message. The time argument picks the form, with 0 for no time, -1 for the current time and a
 * positive value for that moment. The log path and the on/off switch are global, so tests set the
 * path through useLog and the fixture clears it again. The last test lets several threads share
 * the file and then rebuilds each line from its prefix.
 */
#include "base/Log.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <climits>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Corvanta::logException;
using Corvanta::logMessage;
using Corvanta::setLogFilePath;

class LogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/kestrune-log-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
    path_ = folder_ + "/log.txt";
    // The expected time texts are in UTC; tzset makes the C library read TZ again, so the
    // machine's own zone cannot shift them.
    setenv("TZ", "UTC", 1);
    tzset();
  }
  void TearDown() override {
    setLogFilePath(nullptr);
    std::remove(path_.c_str());
    rmdir(folder_.c_str());
  }
  void useLog() { setLogFilePath(std::wstring(path_.begin(), path_.end())); }
  std::string contents() const {
    std::ifstream in(path_, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Tells a file never created from an empty one, which contents() cannot, since both read as an
  // empty string.
  bool exists() const { return access(path_.c_str(), F_OK) == 0; }

  std::string folder_, path_;
};

TEST_F(LogTest, LineShapes) {
  useLog();
  const std::time_t day3 = 1699000000;  // Fri Nov  3 08:26:40 2023 UTC
  struct Case {
    std::time_t when;
    const char* message;
    bool wide;
    std::string expected;
  } cases[] = {
      {0, "x", false, "x\n"},
      {0, "x", true, "x\n"},
      {day3, "x", false, "Fri Nov  3 08:26:40 2023\n x\n"},
      {day3, "x", true, "Fri Nov  3 08:26:40 2023\n x\n"},
      // A narrow message holding a line feed gets none appended; a wide one does.
      {0, "a\nb", false, "a\nb"},
      {0, "a\nb", true, "a\nb\n"},
      {day3, "a\n", false, "Fri Nov  3 08:26:40 2023\n a\n"},
      // No time text for a time the calendar cannot show: seconds instead.
      {LLONG_MAX, "x", false, "9223372036854775807\n x\n"},
      {LLONG_MAX, "a\nb", false, "9223372036854775807\n a\nb"},
  };
  for (const auto& c : cases) {
    // The logger appends, so text from the case before would otherwise stand in front of the
    // expected line.
    std::remove(path_.c_str());
    if (c.wide) {
      std::string m(c.message);
      logMessage(c.when, std::wstring(m.begin(), m.end()).c_str());
    } else {
      logMessage(c.when, c.message);
    }
    EXPECT_EQ(contents(), c.expected) << c.message << " at " << c.when << " wide " << c.wide;
  }
}

TEST_F(LogTest, CurrentTimeAndAppending) {
  useLog();
  logMessage(0, "first");
  std::time_t before = std::time(nullptr);
  logMessage(-1, "x");
  std::string text = contents();
  // 6 bytes for "first" and its line feed, 25 for the 24-character time text with its line feed, 3
  // for the space, "x" and line feed. The time therefore starts at 6 and the message at 31.
  ASSERT_EQ(text.size(), 6u + 25u + 3u);
  EXPECT_EQ(text.substr(0, 6), "first\n");
  EXPECT_EQ(text.substr(31), " x\n");
  char expected[32];
  char also[32];
  ASSERT_TRUE(Corvanta::formatLogTime(before, expected));
  ASSERT_TRUE(Corvanta::formatLogTime(before + 1, also));
  std::string stamp = text.substr(6, 25);
  // The clock may tick between reading it and logging, so the following second is accepted too.
  EXPECT_TRUE(stamp == expected || stamp == also) << stamp;
}

TEST_F(LogTest, WideMessageIsWrittenAsUtf8) {
  useLog();
  logMessage(0, L"caf\u00e9 \U0001F600");
  EXPECT_EQ(contents(), "caf\xC3\xA9 \xF0\x9F\x98\x80\n");
}

TEST_F(LogTest, TrappedException) {
  useLog();
  logException(L"flush");
  EXPECT_EQ(contents(), "Trapped exception in flush\n");
}

TEST_F(LogTest, NothingWrittenWithoutPathOrSwitch) {
  // No path is set here: SetUp leaves it alone, and TearDown cleared the one from any earlier
  // test.
  logMessage(0, "x");
  logMessage(-1, L"x");
  logException(L"flush");
  EXPECT_FALSE(exists());

  useLog();
  Corvanta::logEnabled = false;
  logMessage(0, "x");
  // The switch is global and would silence the tests that follow if it stayed off.
  Corvanta::logEnabled = true;
  EXPECT_FALSE(exists());
}

TEST_F(LogTest, UnopenablePathIsIgnored) {
  std::string missing = folder_ + "/no/such/folder/log.txt";
  setLogFilePath(std::wstring(missing.begin(), missing.end()));
  logMessage(0, "x");
  logMessage(-1, L"y");
  // Not even the first missing folder of the path is created.
  EXPECT_NE(access((folder_ + "/no").c_str(), F_OK), 0);
}

TEST_F(LogTest, RelativePathFollowsCurrentFolder) {
  char previous[4096];
  ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
  ASSERT_EQ(chdir(folder_.c_str()), 0);
  setLogFilePath(L"log.txt");
  logMessage(0, "here");
  ASSERT_EQ(chdir(previous), 0);
  EXPECT_EQ(contents(), "here\n");
  // The stored path stays relative, so it names a file in whichever folder is current when the log
  // is opened.
  EXPECT_EQ(Corvanta::logFilePath(), L"log.txt");
}

// Lines of threads logging at once stay whole.
TEST_F(LogTest, ConcurrentLinesStayWhole) {
  useLog();
  constexpr int threads = 8, lines = 300;
  std::vector<std::thread> pool;
  pool.reserve(threads);
  for (int t = 0; t < threads; ++t) {
    pool.emplace_back([t] {
      // Long lines make a torn write visible.
      std::string body(200 + 37 * t, static_cast<char>('a' + t));
      for (int i = 0; i < lines; ++i) {
        std::string line = std::to_string(t) + ":" + body;
        // Narrow and wide calls alternate, so the two overloads also have to keep out of each
        // other's lines.
        if (i % 2) {
          logMessage(0, line.c_str());
        } else {
          logMessage(0, std::wstring(line.begin(), line.end()).c_str());
        }
      }
    });
  }
  for (auto& th : pool) th.join();
  std::istringstream in(contents());
  std::map<int, int> counts;
  std::string line;
  while (std::getline(in, line)) {
    auto colon = line.find(':');
    ASSERT_NE(colon, std::string::npos) << line.substr(0, 40);
    int t = std::stoi(line.substr(0, colon));
    // Length and letter follow from the thread number, from 200 times 'a' for thread 0 to 459
    // times 'h' for thread 7, so a mixed line cannot match its prefix.
    ASSERT_EQ(line,
              std::to_string(t) + ":" + std::string(200 + 37 * t, static_cast<char>('a' + t)));
    ++counts[t];
  }
  // A line lost as a whole shows only in the count.
  for (int t = 0; t < threads; ++t) EXPECT_EQ(counts[t], lines) << t;
}

}  // namespace
