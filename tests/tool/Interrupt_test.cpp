#include "tool/Interrupt.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "base/TempFolder.h"
#include "base/WideString.h"
#include "base/platform/Platform.h"

namespace {

// Reads one byte from fd; false at its end.
bool readByte(int fd, char* c) {
  ssize_t n;
  do n = ::read(fd, c, 1);
  while (n < 0 && errno == EINTR);
  return n == 1;
}

// In a child process that never ends by itself: the first signal only calls
// the action (which reports on a pipe), the second ends the process at once
// with 128 + its number and takes the temporary folder with it.
TEST(InterruptTest, FirstSignalCallsTheActionSecondEndsAtOnce) {
  struct Case {
    int first, second;
  };
  for (const Case c : {Case{SIGINT, SIGTERM}, Case{SIGTERM, SIGINT}}) {
    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(report[0]);
      Corvanta::initTempDirectory();
      const std::string folder = Corvanta::toUTF8(Corvanta::getTempFolder());
      const int out = report[1];
      startInterruptWatch([out] {
        const char got = static_cast<char>(interruptSignal());
        ssize_t ignored = ::write(out, &got, 1);
        (void)ignored;
      });
      // The folder's name, then the work that would go on for ever.
      ssize_t ignored = ::write(out, folder.c_str(), folder.size() + 1);
      (void)ignored;
      for (;;) ::pause();
    }
    ::close(report[1]);
    std::string folder;
    char byte;
    while (readByte(report[0], &byte) && byte != '\0') folder.push_back(byte);
    struct stat record;
    ASSERT_EQ(::stat(folder.c_str(), &record), 0) << folder;

    ASSERT_EQ(::kill(child, c.first), 0);
    char got = 0;
    ASSERT_TRUE(readByte(report[0], &got));
    EXPECT_EQ(got, c.first);  // the run goes on: only the action ran
    ASSERT_EQ(::kill(child, c.second), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 128 + c.second);
    EXPECT_NE(::stat(folder.c_str(), &record), 0) << folder;
    ::close(report[0]);
  }
}

// A program started with SIGINT ignored (a background job of a script)
// keeps ignoring it; SIGTERM still stops it.
TEST(InterruptTest, IgnoredInterruptStaysIgnored) {
  int report[2];
  ASSERT_EQ(::pipe(report), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(report[0]);
    ::signal(SIGINT, SIG_IGN);
    const int out = report[1];
    startInterruptWatch([out] {
      const char got = static_cast<char>(interruptSignal());
      ssize_t ignored = ::write(out, &got, 1);
      (void)ignored;
    });
    const char ready = 'r';
    ssize_t ignored = ::write(out, &ready, 1);
    (void)ignored;
    for (;;) ::pause();
  }
  ::close(report[1]);
  char got = 0;
  ASSERT_TRUE(readByte(report[0], &got));
  ASSERT_EQ(::kill(child, SIGINT), 0);
  ASSERT_EQ(::kill(child, SIGTERM), 0);
  ASSERT_TRUE(readByte(report[0], &got));
  EXPECT_EQ(got, SIGTERM);
  ASSERT_EQ(::kill(child, SIGTERM), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTERM);
  ::close(report[0]);
}

}  // namespace
