#pragma once

#include <functional>
#include <mutex>
#include <semaphore>

// Threads of the run and the two semaphores that pace them.

// A counting semaphore starting at 0.
class Semaphore {
 public:
  Semaphore() = default;
  Semaphore(const Semaphore&) = delete;
  Semaphore& operator=(const Semaphore&) = delete;

  void wait() { count_.acquire(); }
  void post() { count_.release(); }
  // Takes one count when there is one.
  bool tryWait() { return count_.try_acquire(); }
  // Back to 0. Only while nobody waits on it (before the workers start).
  void reset() {
    while (count_.try_acquire()) {
    }
  }

 private:
  std::counting_semaphore<> count_{0};
};

// Posted once per queued job; job workers wait on it.
extern Semaphore workAvailable;
// Posted when the network thread waits for a finished job.
extern Semaphore networkWakeup;

// Runs body on a new thread inside a release pool; an exception leaving body
// is swallowed. The thread is joined by joinThreads (the program's end must
// call it), never left running. Always true.
bool startThread(std::function<void()> body);
// Joins every thread started so far, also those started while it waits.
// Not to be called from one of those threads.
void joinThreads();

// Plain lock operations on the engine mutex and on any mutex. A try answers
// false only when the mutex is busy.
void lockEngine();
void unlockEngine();
bool tryLockEngine();
bool tryLock(std::recursive_mutex& mutex);
