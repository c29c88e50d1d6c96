/*
 * Runs real programs through runProgram and looks up names with findInPath. The shell supplies
 * known endings: status 0 counts as success, while another status, a signal, an empty command or a
 * failed start does not. PATH belongs to the whole process, so the fixture saves it and puts it
 * back.
 */
#include "base/Process.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "base/Log.h"

namespace {

using Corvanta::findInPath;
using Corvanta::runProgram;

class ProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/kestrune-process-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
    const char* path = getenv("PATH");
    savedPath_ = path ? path : "";
  }
  void TearDown() override {
    setenv("PATH", savedPath_.c_str(), 1);
    Corvanta::setLogFilePath(nullptr);
    std::string command = "rm -rf '" + folder_ + "'";
    ASSERT_EQ(system(command.c_str()), 0);
  }
  std::string folder_, savedPath_;
};

TEST_F(ProcessTest, ExitStatusDecides) {
  EXPECT_TRUE(runProgram({L"/bin/sh", L"-c", L"exit 0"}));
  EXPECT_FALSE(runProgram({L"/bin/sh", L"-c", L"exit 3"}));
  // The shell kills itself here, so it ends by a signal and has no exit status.
  EXPECT_FALSE(runProgram({L"/bin/sh", L"-c", L"kill -9 $$"}));
  EXPECT_FALSE(runProgram({}));
}

TEST_F(ProcessTest, ArgumentsArriveAsUtf8) {
  std::string out = folder_ + "/args";
  std::wstring wout(out.begin(), out.end());
  // With sh -c the argument after the script becomes $0, here the output file, and the rest become
  // $@. printf repeats its format for each one, so the bars mark where arguments end, even the
  // empty last one.
  ASSERT_TRUE(runProgram(
      {L"/bin/sh", L"-c", L"printf '%s|' \"$@\" > \"$0\"", wout, L"caf\u00e9", L"two words", L""}));
  std::ifstream in(out);
  std::stringstream s;
  s << in.rdbuf();
  EXPECT_EQ(s.str(), "caf\xC3\xA9|two words||");
}

TEST_F(ProcessTest, FailedStartIsLoggedWithoutTime) {
  std::string log = folder_ + "/log.txt";
  Corvanta::setLogFilePath(std::wstring(log.begin(), log.end()));
  EXPECT_FALSE(runProgram({L"/no/such/program", L"x"}));
  std::ifstream in(log);
  std::stringstream s;
  s << in.rdbuf();
  EXPECT_EQ(s.str(), "execv failed\n");
}

// Another child of this process is not collected by runProgram.
TEST_F(ProcessTest, WaitsForItsOwnChildOnly) {
  pid_t other = fork();
  ASSERT_GE(other, 0);
  if (other == 0) {
    usleep(200000);
    _exit(7);
  }
  EXPECT_TRUE(runProgram({L"/bin/sh", L"-c", L"exit 0"}));
  int status = 0;
  // If runProgram had collected this child, waitpid would fail and the status 7 would be lost.
  ASSERT_EQ(waitpid(other, &status, 0), other);
  EXPECT_EQ(WEXITSTATUS(status), 7);
}

TEST_F(ProcessTest, FindInPath) {
  std::string a = folder_ + "/a", b = folder_ + "/b/";
  ASSERT_EQ(mkdir(a.c_str(), 0700), 0);
  ASSERT_EQ(mkdir(b.c_str(), 0700), 0);
  ASSERT_EQ(mkdir((a + "/tool").c_str(), 0700), 0);  // a folder does not count
  // Created without execute permission, and still found below.
  std::ofstream(b + "tool") << "#!/bin/sh\n";
  std::string longEntry = folder_ + "/" + std::string(1100, 'x');

  setenv("PATH", ("::" + longEntry + ":" + a + ":" + b).c_str(), 1);
  EXPECT_EQ(findInPath("tool"), b + "tool");
  EXPECT_EQ(findInPath("missing"), "");
  unsetenv("PATH");
  EXPECT_EQ(findInPath("tool"), "");
}

}  // namespace
