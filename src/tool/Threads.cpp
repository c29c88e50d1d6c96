#include "tool/Threads.h"

#include <atomic>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "base/Locks.h"
#include "base/platform/Platform.h"

Semaphore workAvailable;
Semaphore networkWakeup;

namespace {

struct RunningThread {
  std::thread thread;
  std::shared_ptr<std::atomic<bool>> done;
};

std::mutex& registryMutex() {
  static std::mutex m;
  return m;
}

std::vector<RunningThread>& registry() {
  static std::vector<RunningThread> threads;
  return threads;
}

}  // namespace

bool startThread(std::function<void()> body) {
  auto done = std::make_shared<std::atomic<bool>>(false);
  std::vector<RunningThread> finished;
  {
    std::lock_guard lock(registryMutex());
    auto& threads = registry();
    // Threads that have ended are joined here so the list stays short.
    for (auto it = threads.begin(); it != threads.end();) {
      if (it->done->load()) {
        finished.push_back(std::move(*it));
        it = threads.erase(it);
      } else {
        ++it;
      }
    }
    threads.push_back({std::thread([body = std::move(body), done] {
                         Corvanta::runInAutoreleasePool([&body] {
                           body();
                           return 0;
                         });
                         done->store(true);
                       }),
                       done});
  }
  for (auto& t : finished) t.thread.join();
  return true;
}

void joinThreads() {
  for (;;) {
    std::vector<RunningThread> threads;
    {
      std::lock_guard lock(registryMutex());
      threads.swap(registry());
    }
    if (threads.empty()) return;
    for (auto& t : threads) t.thread.join();
  }
}

void lockEngine() { Corvanta::engineMutex.lock(); }
void unlockEngine() { Corvanta::engineMutex.unlock(); }
bool tryLockEngine() { return Corvanta::engineMutex.try_lock(); }
bool tryLock(std::recursive_mutex& mutex) { return mutex.try_lock(); }
