/*
 * Defines the process-wide mutexes and a scoped lock that can log its progress. Both constructors
 * meet in acquired(), whose held_ flag tells the destructor whether there is anything to unlock.
 */
#include "base/Locks.h"

#include <cstdio>

#include "base/Log.h"

namespace Corvanta {

std::recursive_mutex engineMutex;
std::recursive_mutex queueMutex;
std::atomic<bool> lockLogging{false};
std::atomic<int> networkStage{0};

namespace {

void logLockLine(const char* format, int id, int value = 0) {
  char line[64];
  std::snprintf(line, sizeof line, format, id, value);
  logMessage(0, line);
}

}  // namespace

LoggedLock::LoggedLock(std::recursive_mutex& mutex, int id, int tag)
    : mutex_(mutex), id_(id), tag_(tag) {
  // Logged before blocking, so a thread stuck here still leaves a line; the stage must be read now
  // because acquired() resets it, even on a recursive lock.
  if (lockLogging) logLockLine("[Lock %2d - try] %d", id_, networkStage.load());
  mutex_.lock();
  acquired();
}

LoggedLock::LoggedLock(std::recursive_mutex& mutex, int id, std::try_to_lock_t)
    : mutex_(mutex), id_(id), tag_(0) {
  if (lockLogging) logLockLine("[Lock %2d - try*] %d", id_, networkStage.load());
  if (mutex_.try_lock()) acquired();
}

void LoggedLock::acquired() {
  held_ = true;
  networkStage = 0;
  if (lockLogging) logLockLine("[Lock %2d - acquired]", id_);
}

LoggedLock::~LoggedLock() {
  if (!held_) return;
  if (lockLogging) logLockLine("[Lock %2d - released]", id_);
  mutex_.unlock();
  held_ = false;
}

}  // namespace Corvanta
