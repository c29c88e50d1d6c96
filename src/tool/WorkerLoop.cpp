#include <sys/stat.h>

#include <cstdio>
#include <ctime>
#include <exception>

#include "base/Exception.h"
#include "base/Locks.h"
#include "base/Log.h"
#include "base/platform/Platform.h"
#include "library/Engine.h"
#include "library/EngineListener.h"
#include "tool/Job.h"
#include "tool/JobStore.h"
#include "tool/Threads.h"
#include "tool/Worker.h"
#include "tool/WorkerList.h"
#include "tool/WorkerServices.h"
#include "tool/WorkerSettings.h"

using Corvanta::engineMutex;
using Corvanta::LoggedLock;
using Corvanta::queueMutex;

namespace {

WorkerServices services;  // set before the workers start, then only read

// Runs fn; an exception is logged with the place and answers false.
template <class F>
bool guarded(const wchar_t* place, F&& fn) {
  try {
    fn();
    return true;
  } catch (...) {
    Corvanta::logException(place);
    return false;
  }
}

bool listenerCancels(Corvanta::Engine* engine, int context) {
  return askListenerToStop.load() && engine && engine->listener &&
         engine->listener->isCancelled(context);
}

// Clears networkWaiting under queueMutex; true when the network thread is to
// be woken (after the lock is released).
bool takeNetworkWaiting() {
  LoggedLock lock(queueMutex, 0);
  if (!networkWaiting) return false;
  networkWaiting = false;
  return true;
}

Job* takeJob(int kind) {
  JobQueue* const order[] = {&shaQueue,         &fingerprintQueue,
                             &analysisQueue,    &analysisQueueAnalysed,
                             &shaQueueAnalysed, &fingerprintQueueAnalysed};
  for (JobQueue* q : order) {
    if (kind == kFurtherJobWorker && (q == &shaQueue || q == &shaQueueAnalysed)) continue;
    if (!q->empty()) return q->pop();
  }
  if (kind == kFurtherJobWorker) {
    if (!shaQueue.empty()) return shaQueue.pop();
    if (!shaQueueAnalysed.empty()) return shaQueueAnalysed.pop();
  }
  return nullptr;
}

int* runningCounterOf(Job* job) {
  if (dynamic_cast<FingerprintJob*>(job)) return &fingerprintJobsRunning;
  if (dynamic_cast<AnalysisJob*>(job)) return &analysisJobsRunning;
  return nullptr;
}

bool cacheWrittenRecently(const std::wstring& path) {
  struct stat record;
  if (Corvanta::wstat(path.c_str(), &record) != 0) return false;
  return std::time(nullptr) - record.st_mtime < 60;
}

// The last worker out: the library's statistics and save, the tag archive,
// the end of the service connection and of the store.
void endRun(Worker* worker) {
  Corvanta::Engine* engine = worker->engine;
  const WorkerServices& s = workerServices();
  if (engine && getPendingState() == 0) {
    engine->processingPending = false;
    engine->checkProcessed();
  }
  if (engine && s.computeStatistics) s.computeStatistics(engine);
  if (engine && !engine->cachePath.empty() && !cacheWrittenRecently(engine->cachePath) &&
      s.flushCache)
    s.flushCache(engine);
  if (engine && archiveMode != 0 && s.archiveSongs) {
    // The worker has stopped by now; the archive's saves (and the check of an
    // MP4 copy) belong to no worker, so its stop does not end them at once.
    CurrentWorkerScope noWorker(nullptr);
    s.archiveSongs(engine, archiveMode);
  }
  if (workerLogging) {
    std::fputs("** Stopping Processing\n", stdout);
    Corvanta::logMessage(-1, "** Stopping Processing");
  }
  if (s.closeServiceConnection) s.closeServiceConnection();
  for (auto* list : {&nameLookupList, &refreshList, &fingerprintLookupList,
                     &fingerprintLookupListAnalysed, &submitList})
    list->clear();
  clearJobQueues();
}

// Every kind's leaving sequence. The worker leaves the list even when the
// end of the run failed, so that the run can finish.
std::unique_ptr<Worker> leave(Worker* worker) {
  LoggedLock lock(engineMutex, 4);
  if (!isListedWorker(worker)) return nullptr;
  if (listedWorkers() == 1) guarded(L"go-2", [worker] { endRun(worker); });
  std::unique_ptr<Worker> record = takeWorker(worker);
  if (listedWorkers() == 0 && worker->engine)
    guarded(L"go-2",
            [worker] { worker->engine->notifyProcessing(nullptr, 5, worker->listenerContext); });
  workerLeft();
  return record;
}

void inlineLoop(Worker* worker) {
  guarded(L"go-1a", [worker] {
    try {
      while (!worker->stopRequested()) {
        bool did = runOneJob(worker, worker->listenerContext, worker->engine);
        while (doNetworkJob(worker, worker->listenerContext, worker->engine)) did = true;
        if (!did) break;
      }
    } catch (...) {
      worker->setStop();
      throw;
    }
  });
}

void jobWorkerLoop(Worker* worker) {
  guarded(L"go-1b", [worker] {
    try {
      while (!worker->stopRequested()) {
        workAvailable.wait();
        if (worker->stopRequested()) break;
        if (!runOneJob(worker, worker->listenerContext, worker->engine)) worker->setStop();
      }
    } catch (...) {
      worker->setStop();
      stopAllWorkers.store(true);
      throw;
    }
  });
  if (takeNetworkWaiting()) networkWakeup.post();
}

void networkLoop(Worker* worker) {
  guarded(L"go-1c", [worker] {
    try {
      for (;;) {
        if (worker->stopRequested()) break;
        if (doNetworkJob(worker, worker->listenerContext, worker->engine)) continue;
        if (worker->stopRequested()) break;
        bool wait = false;
        {
          LoggedLock lock(queueMutex, 0);
          const int pending = getPendingState();
          if (pending == 0) break;
          if ((pending & 2) == 0) {
            networkWaiting = true;
            wait = true;
          }
        }
        if (wait) networkWakeup.wait();
      }
    } catch (...) {
      worker->setStop();
      stopAllWorkers.store(true);
      throw;
    }
  });
  int others = 0;
  {
    LoggedLock lock(engineMutex, 4);
    forEachWorker([worker, &others](Worker* w) {
      if (w == worker) return;
      w->setStop();
      ++others;
    });
  }
  for (int i = 0; i < others; ++i) workAvailable.post();
}

}  // namespace

void setWorkerServices(const WorkerServices& newServices) { services = newServices; }

const WorkerServices& workerServices() { return services; }

void applyCompletedJobs(Worker* worker) {
  {
    LoggedLock lock(queueMutex, 0);
    if (completedJobs.empty()) return;
    applyingJobs.takeAll(completedJobs);
  }
  // Only this thread touches applyingJobs between the two locks.
  for (Job* job = applyingJobs.head; job; job = job->next) job->apply(worker);
  LoggedLock lock(queueMutex, 0);
  applyingJobs.clear();
}

bool doNetworkJob(Worker* worker, int context, Corvanta::Engine* engine) {
  if (auto fn = workerServices().doNetworkJob) return fn(worker, context, engine);
  applyCompletedJobs(worker);
  return false;
}

bool runOneJob(Worker* worker, int context, Corvanta::Engine* engine) {
  if (stopAllWorkers.load() || listenerCancels(engine, context)) {
    if (workerLogging) Corvanta::logMessage(-1, "** Stopping thread due to stopWorkers flag");
    worker->setStop();
    return false;
  }
  Job* job;
  int* counter;
  {
    LoggedLock lock(queueMutex, 0);
    job = takeJob(worker->kind);
    if (!job) return false;
    counter = runningCounterOf(job);
    if (counter) ++*counter;
    runningJobs.push(job);
  }

  const bool keep = job->run(worker);

  bool wake = false;
  {
    LoggedLock lock(queueMutex, 0);
    runningJobs.remove(job);
    if (counter) --*counter;
    if (keep)
      completedJobs.push(job);
    else
      delete job;
    if (networkWaiting) {
      networkWaiting = false;
      wake = true;
    }
  }
  if (wake) networkWakeup.post();
  return true;
}

int getPendingState() {
  LoggedLock lock(queueMutex, 0);
  int state = 0;
  for (const JobQueue* q : {&runningJobs, &shaQueue, &shaQueueAnalysed, &fingerprintQueue,
                            &fingerprintQueueAnalysed, &analysisQueue, &analysisQueueAnalysed})
    if (!q->empty()) state |= 1;
  bool network =
      !completedJobs.empty() || !applyingJobs.empty() || !genreList.empty() || !artistList.empty();
  for (const auto* list : {&submitList, &nameLookupList, &shaLookupList, &shaLookupListAnalysed,
                           &fingerprintLookupList, &fingerprintLookupListAnalysed, &refreshList})
    network = network || !list->empty();
  if (network) state |= 2;
  return state;
}

void workerLoop(Worker* worker) {
  switch (worker->kind) {
    case kInlineWorker:
      inlineLoop(worker);
      break;
    case kNetworkWorker:
      networkLoop(worker);
      break;
    default:
      jobWorkerLoop(worker);
      break;
  }
  std::unique_ptr<Worker> record = leave(worker);
}

int doWorkerThread(Worker* worker) {
  CurrentWorkerScope scope(worker);
  guarded(L"doWorkerThread", [worker] { workerLoop(worker); });
  return 0;
}

void startWorker(Worker* worker) {
  if (worker->runAsThread)
    startThread([worker] { doWorkerThread(worker); });
  else
    doWorkerThread(worker);
}

void doStopWorkerThreads() {
  guarded(L"doStopWorkerThreads", [] {
    LoggedLock lock(engineMutex, 7);
    forEachWorker([](Worker* w) { w->stop(); });
  });
}

void stopWorkerThreads() {
  if (!areWorkersRunning()) return;
  if (workerLogging) Corvanta::logMessage(-1, "** Received stopWorkerThreads message");
  stopAllWorkers.store(true);
  startThread([] { doStopWorkerThreads(); });
}
