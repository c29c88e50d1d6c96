#include "tool/Worker.h"

#include <signal.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <vector>

#include "base/Locks.h"
#include "base/Log.h"
#include "library/Engine.h"
#include "library/EngineListener.h"
#include "tool/Job.h"
#include "tool/WorkerList.h"
#include "tool/WorkerSettings.h"

namespace {

// The job's song as the listener sees it: read under queueMutex, where a
// forgotten song is cleared.
Corvanta::Song* songOf(Job* job) {
  Corvanta::LoggedLock lock(Corvanta::queueMutex, 0);
  return job ? job->song : nullptr;
}

thread_local Worker* threadWorker = nullptr;

}  // namespace

Worker* currentWorker() { return threadWorker; }

CurrentWorkerScope::CurrentWorkerScope(Worker* worker) : previous_(threadWorker) {
  threadWorker = worker;
}

CurrentWorkerScope::~CurrentWorkerScope() { threadWorker = previous_; }

Worker::Worker(int workerId, int workerKind, Corvanta::Engine* library, int flags, int context)
    : id(workerId),
      kind(workerKind),
      listenerContext(context),
      runAsThread((flags & kWorkerRunAsThread) != 0),
      archive((flags & kWorkerArchive) != 0),
      engine(library) {}

void Worker::killChild() {
  std::lock_guard lock(childMutex_);
  const pid_t pid = child_.load();
  if (pid > 0) ::kill(-pid, SIGKILL);
}

void Worker::stop() {
  if (workerLogging) Corvanta::logMessage(-1, "** Stopping thread explicitly");
  stop_.store(true);
  killChild();
}

void Worker::setKilled(bool value) {
  if (!value) {
    killed_.store(false);
    return;
  }
  std::lock_guard lock(childMutex_);
  const pid_t pid = child_.load();
  if (pid <= 0) return;
  killed_.store(true);
  ::kill(-pid, SIGKILL);
}

void Worker::childStarted(pid_t pid) {
  std::lock_guard lock(childMutex_);
  child_.store(pid);
  // A stop that came while the child was being made found no process id.
  if (stop_.load()) ::kill(-pid, SIGKILL);
}

void Worker::childEnded() {
  std::lock_guard lock(childMutex_);
  child_.store(0);
}

void Worker::jobStarted(int jobKind, Job* job, int estimatedSeconds) {
  if (!engine || !engine->listener) return;
  engine->listener->jobStarted(engine, id, jobKind, songOf(job), estimatedSeconds, listenerContext);
}

void Worker::jobFinished(int jobKind, Job* job, int elapsedSeconds, bool ok) {
  if (!engine || !engine->listener) return;
  engine->listener->jobFinished(engine, id, jobKind, songOf(job), elapsedSeconds, ok,
                                listenerContext);
}

void Worker::stopped() {
  if (engine && engine->listener) engine->listener->workerStopped(listenerContext);
  stop_.store(true);
}

void Worker::notify(Corvanta::Song* song, int event) {
  if (engine && engine->listener) engine->notifyProcessing(song, event, listenerContext);
}

std::string Worker::narrowPrefix() const {
  if (workerCount() < 2) return {};
  char text[24];
  std::snprintf(text, sizeof text, "[%d] ", id);
  return text;
}

std::wstring Worker::prefix() const {
  const std::string narrow = narrowPrefix();
  return std::wstring(narrow.begin(), narrow.end());
}

// ---- The worker list ---------------------------------------------------------

namespace {

std::vector<std::unique_ptr<Worker>> workers;
std::atomic<int> liveWorkers{0};
// The count is lowered under leftMutex, so a waiter cannot miss the last
// worker's wake-up between its test and its wait.
std::mutex leftMutex;
std::condition_variable lastWorkerLeft;

}  // namespace

Worker* addWorker(std::unique_ptr<Worker> worker) {
  Corvanta::LoggedLock lock(Corvanta::engineMutex, 0);
  Worker* w = worker.get();
  workers.push_back(std::move(worker));
  liveWorkers.fetch_add(1);
  return w;
}

int workerCount() { return liveWorkers.load(); }

bool areWorkersRunning() { return liveWorkers.load() > 0; }

void waitForWorkersToLeave() {
  std::unique_lock lock(leftMutex);
  lastWorkerLeft.wait(lock, [] { return liveWorkers.load() == 0; });
}

void forEachWorker(const std::function<void(Worker*)>& fn) {
  for (auto& w : workers) fn(w.get());
}

std::unique_ptr<Worker> takeWorker(Worker* worker) {
  auto it = std::find_if(workers.begin(), workers.end(),
                         [worker](const auto& w) { return w.get() == worker; });
  if (it == workers.end()) return nullptr;
  std::unique_ptr<Worker> record = std::move(*it);
  workers.erase(it);
  return record;
}

bool isListedWorker(const Worker* worker) {
  return std::any_of(workers.begin(), workers.end(),
                     [worker](const auto& w) { return w.get() == worker; });
}

size_t listedWorkers() { return workers.size(); }

void workerLeft() {
  bool last;
  {
    std::lock_guard lock(leftMutex);
    last = liveWorkers.fetch_sub(1) == 1;
  }
  if (last) lastWorkerLeft.notify_all();
}
