#pragma once

#include <sys/types.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

namespace Corvanta {
class Engine;
class Song;
}  // namespace Corvanta

class Job;

// Worker kinds.
inline constexpr int kInlineWorker = 0;      // jobs and network work in turn
inline constexpr int kNetworkWorker = 1;     // the network thread
inline constexpr int kFirstJobWorker = 2;    // the first job worker
inline constexpr int kFurtherJobWorker = 3;  // takes digest jobs only when nothing else waits

// Flag bits of the Worker constructor.
inline constexpr int kWorkerRunAsThread = 2;
inline constexpr int kWorkerArchive = 8;

// One worker of the run: the network thread, a job worker, the inline
// worker, or a temporary worker (id 0) for a job run on the caller's thread.
// Its stop and killed flags and its analyser's process id are written by
// other threads; a late view of a change only delays the stop.
class Worker {
 public:
  Worker(int id, int kind, Corvanta::Engine* engine, int flags, int listenerContext);
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;

  // Sets stop and kills the running analyser's process group (signal 9).
  void stop();
  // true while an analyser runs: marks the lack of resources and kills it
  // (nothing without one); false clears the mark.
  void setKilled(bool killed);
  bool stopRequested() const { return stop_.load(); }
  void setStop() { stop_.store(true); }
  bool isKilled() const { return killed_.load(); }
  // The worker's last analyser run was ended by its time limit.
  void setAnalyserTimedOut(bool value) { timedOut_.store(value); }
  bool analyserTimedOut() const { return timedOut_.load(); }

  // The analyser's process: recorded after fork and cleared before the child
  // is reaped, under the lock the killers read it by, so a signal never
  // reaches a process that took over a reused id. A child recorded after a
  // stop is killed at once.
  void childStarted(pid_t pid);
  void childEnded();
  pid_t childProcess() const { return child_.load(); }

  // Listener calls with the worker's engine, id and context (nothing when the
  // engine has no listener). kind: 1 fingerprint, 2 analysis.
  void jobStarted(int kind, Job* job, int estimatedSeconds);
  void jobFinished(int kind, Job* job, int elapsedSeconds, bool ok);
  // Tells the listener and sets stop.
  void stopped();
  void notify(Corvanta::Song* song, int event);

  // "[<id>] " while at least two workers exist, else empty.
  std::wstring prefix() const;
  std::string narrowPrefix() const;

  const int id;
  const int kind;
  const int listenerContext;
  const bool runAsThread;
  const bool archive;
  Corvanta::Engine* const engine;

 private:
  void killChild();

  std::atomic<pid_t> child_{0};
  std::atomic<bool> killed_{false};
  std::atomic<bool> timedOut_{false};
  std::atomic<bool> stop_{false};
  std::mutex childMutex_;
};

// The worker whose loop runs on this thread, or null: analyser runs made
// outside a job on that thread still end with the worker's stop.
Worker* currentWorker();
// Makes the worker this thread's own for the scope's life.
class CurrentWorkerScope {
 public:
  explicit CurrentWorkerScope(Worker* worker);
  ~CurrentWorkerScope();
  CurrentWorkerScope(const CurrentWorkerScope&) = delete;
  CurrentWorkerScope& operator=(const CurrentWorkerScope&) = delete;

 private:
  Worker* previous_;
};

// The worker list: every worker of the run in creation order. Workers are
// added before any of them starts; each removes itself (under engineMutex)
// when it leaves.
Worker* addWorker(std::unique_ptr<Worker> worker);
int workerCount();
// Safe to poll from any thread while workers leave.
bool areWorkersRunning();
// Returns once the last worker has left (at once when none runs); woken by
// the leaving worker, no polling.
void waitForWorkersToLeave();

// Runs one queued job in priority order; false when there was none or the
// worker is to stop.
bool runOneJob(Worker* worker, int context, Corvanta::Engine* engine);
// Bit 0: a job is queued or running; bit 1: a finished job or a work list
// waits for the network thread.
int getPendingState();
// The loop of the worker's kind, then its leaving sequence.
void workerLoop(Worker* worker);
// workerLoop with any exception logged; the worker's record is deleted.
int doWorkerThread(Worker* worker);
// On a thread of its own when the worker runs as thread, else at once.
void startWorker(Worker* worker);

// Stops every worker from outside the run; returns at once (the stopping
// itself waits for engineMutex on a thread of its own).
void stopWorkerThreads();
void doStopWorkerThreads();
