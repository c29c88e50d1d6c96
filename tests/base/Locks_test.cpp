/*
 * Checks the scoped lock by the lines it logs, by the global stage number and by what a second
 * thread can take. Mutexes, stage, logging switch and log path are shared by the whole program, so
 * the fixture gives the log a fresh folder and turns path and switch off afterwards. Tests that
 * compare the log read it after the lock's scope has ended, because the release line is written
 * when the lock object dies.
 */
#include "base/Locks.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <future>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>

#include "base/Log.h"

namespace {

using Corvanta::LoggedLock;

class LockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/kestrune-lock-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
    path_ = folder_ + "/log.txt";
    Corvanta::setLogFilePath(std::wstring(path_.begin(), path_.end()));
  }
  void TearDown() override {
    Corvanta::setLogFilePath(nullptr);
    Corvanta::lockLogging = false;
    std::remove(path_.c_str());
    rmdir(folder_.c_str());
  }
  // A log that was never created reads as an empty string, the same as an empty one.
  std::string contents() const {
    std::ifstream in(path_, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::string folder_, path_;
};

TEST_F(LockTest, LogsTryAcquiredReleasedAndResetsStage) {
  Corvanta::lockLogging = true;
  Corvanta::networkStage = 47;
  {
    LoggedLock lock(Corvanta::engineMutex, 9);
    EXPECT_TRUE(lock.held());
    EXPECT_EQ(Corvanta::networkStage, 0);
  }
  // The try line still shows 47, so the stage is logged before it is reset to 0.
  EXPECT_EQ(contents(), "[Lock  9 - try] 47\n[Lock  9 - acquired]\n[Lock  9 - released]\n");
}

TEST_F(LockTest, SilentWhenLoggingOffButStageStillReset) {
  Corvanta::networkStage = 23;
  { LoggedLock lock(Corvanta::queueMutex, 0); }
  EXPECT_EQ(Corvanta::networkStage, 0);
  EXPECT_EQ(contents(), "");
}

TEST_F(LockTest, RecursiveAndReleasedByException) {
  try {
    LoggedLock outer(Corvanta::engineMutex, 1);
    LoggedLock inner(Corvanta::engineMutex, 55);  // the same thread may take it again
    throw std::runtime_error("x");
  } catch (const std::runtime_error&) {
  }
  // Another thread can take it now, so both levels were released.
  auto other = std::async(std::launch::async, [] {
    LoggedLock attempt(Corvanta::engineMutex, 3, std::try_to_lock);
    return attempt.held();
  });
  EXPECT_TRUE(other.get());
}

TEST_F(LockTest, TryLockOnBusyMutexIsNotHeld) {
  Corvanta::lockLogging = true;
  Corvanta::networkStage = 5;
  std::promise<void> locked, done;
  std::thread holder([&] {
    std::lock_guard guard(Corvanta::queueMutex);
    locked.set_value();
    done.get_future().wait();
  });
  // Waits until the holder surely owns the mutex, otherwise the attempt below could win it.
  locked.get_future().wait();
  {
    LoggedLock attempt(Corvanta::queueMutex, 12, std::try_to_lock);
    EXPECT_FALSE(attempt.held());
  }
  done.set_value();
  holder.join();
  // A failed attempt leaves the stage alone; the reset to 0 belongs to an acquisition.
  EXPECT_EQ(Corvanta::networkStage, 5);
  // Nothing acquired, so nothing released.
  EXPECT_EQ(contents(), "[Lock 12 - try*] 5\n");
}

}  // namespace
