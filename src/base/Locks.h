#pragma once

#include <atomic>
#include <mutex>

namespace Corvanta {

// The process-wide locks. Order: engineMutex before queueMutex; a thread that
// holds queueMutex never takes engineMutex.
extern std::recursive_mutex engineMutex;  // the library, the work lists, the worker list
extern std::recursive_mutex queueMutex;   // the job queues and their counters

// Lock logging: off; when on, LoggedLock writes its try/acquired/released lines
// to the program log.
extern std::atomic<bool> lockLogging;

// Last step reached by the network code, for diagnostics. Printed in the lock
// try line and set back to 0 on every acquisition.
extern std::atomic<int> networkStage;

// A scoped lock on one of the process-wide mutexes. The id and the tag serve
// only the log lines.
class LoggedLock {
 public:
  LoggedLock(std::recursive_mutex& mutex, int id, int tag = 0);
  // Only tries: held() tells whether the mutex was free.
  LoggedLock(std::recursive_mutex& mutex, int id, std::try_to_lock_t);
  ~LoggedLock();

  LoggedLock(const LoggedLock&) = delete;
  LoggedLock& operator=(const LoggedLock&) = delete;

  bool held() const noexcept { return held_; }

 private:
  void acquired();

  std::recursive_mutex& mutex_;
  int id_;
  [[maybe_unused]] int tag_;  // the caller's wait tag, kept for diagnostics
  bool held_ = false;
};

}  // namespace Corvanta
