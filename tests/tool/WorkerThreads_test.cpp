#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/Locks.h"
#include "base/TempFolder.h"
#include "base/WideString.h"
#include "library/Engine.h"
#include "library/Song.h"
#include "support/LibraryDoubles.h"
#include "tool/AnalyserLauncher.h"
#include "tool/Job.h"
#include "tool/JobStore.h"
#include "tool/Threads.h"
#include "tool/Worker.h"
#include "tool/WorkerServices.h"
#include "tool/WorkerSettings.h"

namespace {

using namespace std::chrono_literals;

std::mutex traceMutex;
std::vector<std::string> trace;

void traced(const std::string& label) {
  std::lock_guard lock(traceMutex);
  trace.push_back(label);
}

// Jobs of the three queued kinds whose run only records its label.
template <class Base>
class TracedJob : public Base {
 public:
  explicit TracedJob(std::string label, bool keep = true)
      : Base(nullptr), label_(std::move(label)), keep_(keep) {}
  bool run(Worker*) override {
    {
      Corvanta::LoggedLock lock(Corvanta::queueMutex, 0);
      runningCounts = std::to_string(fingerprintJobsRunning) + std::to_string(analysisJobsRunning);
    }
    traced(label_);
    return keep_;
  }
  std::string runningCounts;

 private:
  std::string label_;
  bool keep_;
};
using TracedSHA = TracedJob<SHAJob>;
using TracedFingerprint = TracedJob<FingerprintJob>;
using TracedAnalysis = TracedJob<AnalysisJob>;

std::atomic<int> applied{0};
std::atomic<int> statistics{0}, flushes{0}, archives{0}, closes{0};

WorkerServices countingServices() {
  WorkerServices s;
  s.computeStatistics = [](Corvanta::Engine*) { ++statistics; };
  s.flushCache = [](Corvanta::Engine*) { ++flushes; };
  s.archiveSongs = [](Corvanta::Engine*, int mode) { archives += mode; };
  s.closeServiceConnection = [] { ++closes; };
  return s;
}

class WorkerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(areWorkersRunning());
    clearJobQueues();
    clearWorkLists();
    workAvailable.reset();
    networkWakeup.reset();
    stopAllWorkers = false;
    networkWaiting = false;
    askListenerToStop = false;
    workerLogging = false;
    archiveMode = 0;
    setWorkerServices(countingServices());
    JobAppliers a;
    a.applySHA = [](SHAJob&, Worker*) { ++applied; };
    a.applyFingerprint = [](FingerprintJob&, Worker*) { ++applied; };
    a.applyAnalysis = [](AnalysisJob&, Worker*) { ++applied; };
    setJobAppliers(a);
    applied = statistics = flushes = archives = closes = 0;
    trace.clear();
    char pattern[] = "/tmp/kestrune-workers-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root = pattern;
  }
  void TearDown() override {
    waitUntilIdle();
    joinThreads();
    clearJobQueues();
    clearWorkLists();
    setWorkerServices({});
    setJobAppliers({});
    stopAllWorkers = false;
    std::filesystem::remove_all(root);
  }

  static bool waitUntilIdle() {
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (areWorkersRunning()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(2ms);
    }
    return true;
  }

  // The network thread and two job workers on threads, all listed before
  // the first starts.
  static void startThreadedRun(Corvanta::Engine* engine) {
    const int flags = kWorkerRunAsThread;
    std::vector<Worker*> workers = {
        addWorker(std::make_unique<Worker>(1, kNetworkWorker, engine, flags, 0)),
        addWorker(std::make_unique<Worker>(2, kFirstJobWorker, engine, flags, 0)),
        addWorker(std::make_unique<Worker>(3, kFurtherJobWorker, engine, flags, 0))};
    for (Worker* w : workers) startWorker(w);
  }

  // A listed worker that leaves at once (its loop sees stop), ending the run
  // when it is the last.
  static void leaveAtOnce(Worker* w) {
    w->setStop();
    workerLoop(w);
  }

  std::string root;
};

TEST_F(WorkerTest, JobsAreTakenInPriorityOrderByWorkerKind) {
  struct Case {
    int kind;
    std::vector<std::string> order;
  };
  const std::vector<Case> cases = {
      {kFirstJobWorker, {"sha", "fp", "an", "anA", "shaA", "fpA"}},
      {kInlineWorker, {"sha", "fp", "an", "anA", "shaA", "fpA"}},
      // Further workers take digest jobs only when nothing else waits.
      {kFurtherJobWorker, {"fp", "an", "anA", "fpA", "sha", "shaA"}},
  };
  for (const Case& c : cases) {
    trace.clear();
    queueJob(shaQueueAnalysed, new TracedSHA("shaA"));
    queueJob(fingerprintQueueAnalysed, new TracedFingerprint("fpA"));
    queueJob(analysisQueueAnalysed, new TracedAnalysis("anA"));
    queueJob(shaQueue, new TracedSHA("sha"));
    queueJob(fingerprintQueue, new TracedFingerprint("fp"));
    queueJob(analysisQueue, new TracedAnalysis("an"));
    Worker w(2, c.kind, nullptr, 0, 0);
    while (runOneJob(&w, 0, nullptr)) {
    }
    EXPECT_EQ(trace, c.order) << "kind " << c.kind;
    EXPECT_FALSE(w.stopRequested());
    EXPECT_EQ(completedJobs.size(), 6);
    EXPECT_EQ(getPendingState(), 2);  // finished jobs wait for the network thread
    clearJobQueues();
  }
}

TEST_F(WorkerTest, RunningJobsAreCountedAndDroppedJobsWakeTheNetworkThread) {
  auto* fp = new TracedFingerprint("fp");
  auto* an = new TracedAnalysis("an", false);
  queueJob(fingerprintQueue, fp);
  queueJob(analysisQueue, an);
  Worker w(2, kFirstJobWorker, nullptr, 0, 0);
  ASSERT_TRUE(runOneJob(&w, 0, nullptr));
  EXPECT_EQ(fp->runningCounts, "10");
  EXPECT_EQ(completedJobs.head, fp);

  networkWaiting = true;
  ASSERT_TRUE(runOneJob(&w, 0, nullptr));  // run answers false: the job is deleted
  EXPECT_EQ(completedJobs.size(), 1);
  EXPECT_TRUE(runningJobs.empty());
  EXPECT_EQ(fingerprintJobsRunning + analysisJobsRunning, 0);
  EXPECT_FALSE(networkWaiting);
  EXPECT_TRUE(networkWakeup.tryWait());
  EXPECT_FALSE(networkWakeup.tryWait());
  EXPECT_FALSE(runOneJob(&w, 0, nullptr));  // nothing queued
  EXPECT_FALSE(w.stopRequested());
}

TEST_F(WorkerTest, StopFlagsEndRunOneJobBeforeItTakesAJob) {
  Corvanta::doubles::RecordingListener listener;
  Corvanta::Engine engine(&listener);
  queueJob(shaQueue, new TracedSHA("sha"));

  listener.cancelled = true;  // only asked when the run says so
  Worker asked(2, kFirstJobWorker, &engine, 0, 0);
  EXPECT_TRUE(runOneJob(&asked, 0, &engine));
  queueJob(shaQueue, new TracedSHA("sha"));
  askListenerToStop = true;
  EXPECT_FALSE(runOneJob(&asked, 0, &engine));
  EXPECT_TRUE(asked.stopRequested());

  askListenerToStop = false;
  stopAllWorkers = true;
  Worker w(2, kFirstJobWorker, nullptr, 0, 0);
  EXPECT_FALSE(runOneJob(&w, 0, nullptr));
  EXPECT_TRUE(w.stopRequested());
  EXPECT_EQ(shaQueue.size(), 1);  // still queued
  EXPECT_EQ(trace, std::vector<std::string>{"sha"});
}

TEST_F(WorkerTest, PendingStateTellsJobsFromNetworkWork) {
  Corvanta::Song song;
  struct Case {
    const char* what;
    std::function<void()> fill;
    int state;
  };
  const std::vector<Case> cases = {
      {"nothing", [] {}, 0},
      {"a work list", [&] { fingerprintLookupListAnalysed.push_back(&song); }, 2},
      {"a genre", [] { genreList.push_back(nullptr); }, 2},
      {"a queued job", [] { queueJob(analysisQueueAnalysed, new TracedAnalysis("a")); }, 1},
      {"a running job", [] { runningJobs.push(new TracedSHA("s")); }, 1},
      {"a finished job", [] { completedJobs.push(new TracedSHA("s")); }, 2},
      {"a job and a list",
       [&] {
         queueJob(shaQueue, new TracedSHA("s"));
         submitList.push_back(&song);
       },
       3},
  };
  for (const Case& c : cases) {
    c.fill();
    EXPECT_EQ(getPendingState(), c.state) << c.what;
    clearJobQueues();
    clearWorkLists();
  }
}

TEST_F(WorkerTest, PrefixNamesTheWorkerOnlyWhenThereAreTwo) {
  Worker* network = addWorker(std::make_unique<Worker>(1, kNetworkWorker, nullptr, 0, 0));
  EXPECT_EQ(network->prefix(), L"");
  Worker* job = addWorker(std::make_unique<Worker>(2, kFirstJobWorker, nullptr, 0, 0));
  EXPECT_EQ(job->prefix(), L"[2] ");
  EXPECT_EQ(job->narrowPrefix(), "[2] ");
  EXPECT_EQ(workerCount(), 2);
  leaveAtOnce(job);
  EXPECT_EQ(statistics, 0);  // not the last one
  leaveAtOnce(network);
  EXPECT_EQ(statistics, 0);  // no engine
  EXPECT_FALSE(areWorkersRunning());
}

TEST_F(WorkerTest, LastWorkerOutSavesUnlessTheCacheWasWrittenWithinAMinute) {
  struct Case {
    const char* what;
    bool withPath;
    bool exists;
    int age;  // seconds since the file was written
    int flushes;
  };
  const std::vector<Case> cases = {
      {"no cache path", false, false, 0, 0},
      {"no file yet", true, false, 0, 1},
      {"written two minutes ago", true, true, 120, 1},
      {"written just now", true, true, 0, 0},
  };
  for (const Case& c : cases) {
    Corvanta::doubles::RecordingListener listener;
    Corvanta::Engine engine(&listener);
    Corvanta::Song* song = Corvanta::doubles::placeSong(engine, {.file = L"a.mp3"});
    const std::string cache = root + "/library.q5lib";
    std::filesystem::remove(cache);
    if (c.withPath) engine.cachePath = Corvanta::toWideString(cache);
    if (c.exists) {
      std::ofstream(cache) << "x";
      const time_t when = time(nullptr) - c.age;
      struct utimbuf times = {when, when};
      ::utime(cache.c_str(), &times);
    }
    flushes = statistics = closes = 0;
    nameLookupList.push_back(song);
    queueJob(shaQueue, new TracedSHA("left over"));

    Worker* w = addWorker(std::make_unique<Worker>(1, kNetworkWorker, &engine, 0, 7));
    leaveAtOnce(w);
    EXPECT_EQ(flushes, c.flushes) << c.what;
    EXPECT_EQ(statistics, 1) << c.what;
    EXPECT_EQ(closes, 1) << c.what;
    EXPECT_EQ(archives, 0) << c.what;
    EXPECT_EQ(getPendingState(), 0) << c.what;  // the store is emptied
    ASSERT_FALSE(listener.events.empty());
    EXPECT_EQ(listener.events.back(), L"processingEvent 5 ") << c.what;
    EXPECT_EQ(listener.contexts.back(), 7);
  }
}

TEST_F(WorkerTest, LastWorkerOutRechecksWhatStillNeedsWorkAndArchives) {
  Corvanta::Engine engine;
  Corvanta::Song* song = Corvanta::doubles::placeSong(engine, {.file = L"a.mp3"});
  archiveMode = 1;

  song->flags = Corvanta::Song::kProcessed;
  engine.processingPending = true;
  leaveAtOnce(addWorker(std::make_unique<Worker>(1, kNetworkWorker, &engine, 0, 0)));
  EXPECT_FALSE(engine.processingPending);
  EXPECT_EQ(archives, 1);

  song->flags = 0;  // neither processed nor failed
  leaveAtOnce(addWorker(std::make_unique<Worker>(1, kNetworkWorker, &engine, 0, 0)));
  EXPECT_TRUE(engine.processingPending);

  // With work still pending the flag is left as it was.
  song->flags = Corvanta::Song::kProcessed;
  engine.processingPending = true;
  Worker* w = addWorker(std::make_unique<Worker>(2, kFirstJobWorker, &engine, 0, 0));
  runningJobs.push(new TracedSHA("running"));
  leaveAtOnce(w);
  EXPECT_TRUE(engine.processingPending);
}

TEST_F(WorkerTest, InlineWorkerRunsJobsAndNetworkWorkInTurn) {
  Corvanta::Engine engine;
  Corvanta::Song* song = Corvanta::doubles::placeSong(engine, {.file = L"a.mp3"});
  for (int i = 0; i < 3; ++i) nameLookupList.push_back(song);
  WorkerServices s = countingServices();
  s.doNetworkJob = [](Worker* w, int, Corvanta::Engine*) {
    applyCompletedJobs(w);
    Corvanta::LoggedLock lock(Corvanta::engineMutex, 1);
    if (nameLookupList.empty()) return false;
    nameLookupList.pop_back();
    traced("lookup");
    queueJob(fingerprintQueue, new TracedFingerprint("fp"));
    return true;
  };
  setWorkerServices(s);
  Worker* w = addWorker(std::make_unique<Worker>(1, kInlineWorker, &engine, 0, 0));
  startWorker(w);  // returns when the run is over
  EXPECT_FALSE(areWorkersRunning());
  EXPECT_EQ(applied, 3);
  EXPECT_EQ(trace, (std::vector<std::string>{"lookup", "lookup", "lookup", "fp", "fp", "fp"}));
  EXPECT_EQ(flushes + statistics + closes, 2);  // no cache path: no save
}

// One network thread and two job workers: the network thread queues work for
// the job workers, applies their results, finds nothing pending, wakes each
// job worker once, and the last one out ends the run.
TEST_F(WorkerTest, ThreadedRunEndsWhenNothingIsPending) {
  Corvanta::Engine engine;
  Corvanta::Song* song = Corvanta::doubles::placeSong(engine, {.file = L"a.mp3"});
  engine.cachePath = Corvanta::toWideString(root + "/none.q5lib");
  for (int i = 0; i < 20; ++i) nameLookupList.push_back(song);
  for (int i = 0; i < 10; ++i) queueJob(i % 2 ? shaQueue : analysisQueue, new TracedSHA("sha"));
  WorkerServices s = countingServices();
  s.doNetworkJob = [](Worker* w, int, Corvanta::Engine*) {
    applyCompletedJobs(w);
    Corvanta::LoggedLock lock(Corvanta::engineMutex, 1);
    if (nameLookupList.empty()) return false;
    nameLookupList.pop_back();
    queueJob(fingerprintQueue, new TracedFingerprint("fp"));
    return true;
  };
  setWorkerServices(s);

  startThreadedRun(&engine);
  ASSERT_TRUE(waitUntilIdle());
  joinThreads();
  EXPECT_EQ(applied, 30);
  EXPECT_EQ(trace.size(), 30u);
  EXPECT_EQ(flushes, 1);
  EXPECT_EQ(statistics, 1);
  EXPECT_EQ(closes, 1);
  EXPECT_EQ(getPendingState(), 0);
}

// The main thread's wait ends on the last worker's wake-up, after the end
// of the run (the save and the closing), and not before.
TEST_F(WorkerTest, WaitForWorkersReturnsWhenTheLastOneHasLeft) {
  waitForWorkersToLeave();  // no workers: at once

  static std::mutex gateMutex;
  static std::condition_variable gate;
  static bool open;
  open = false;
  struct HeldJob : SHAJob {
    HeldJob() : SHAJob(nullptr) {}
    bool run(Worker*) override {
      std::unique_lock lock(gateMutex);
      gate.wait(lock, [] { return open; });
      return true;
    }
  };
  Corvanta::Engine engine;
  queueJob(shaQueue, new HeldJob);
  startThreadedRun(&engine);

  std::atomic<bool> returned{false};
  std::thread waiter([&] {
    waitForWorkersToLeave();
    returned = true;
  });
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(returned);  // a job still runs
  {
    std::lock_guard lock(gateMutex);
    open = true;
  }
  gate.notify_all();
  waiter.join();
  EXPECT_FALSE(areWorkersRunning());
  EXPECT_EQ(applied, 1);
  EXPECT_EQ(closes, 1);
  EXPECT_EQ(statistics, 1);
  joinThreads();

  // Runs that end at once, the wait starting at every stage of their end.
  for (int i = 0; i < 50; ++i) {
    startThreadedRun(&engine);
    waitForWorkersToLeave();
    EXPECT_FALSE(areWorkersRunning());
    joinThreads();
  }
  EXPECT_EQ(closes, 51);
}

TEST_F(WorkerTest, JobWorkerWokenWithoutAJobLeaves) {
  Worker* w =
      addWorker(std::make_unique<Worker>(2, kFirstJobWorker, nullptr, kWorkerRunAsThread, 0));
  startWorker(w);
  workAvailable.post();
  EXPECT_TRUE(waitUntilIdle());
}

TEST_F(WorkerTest, StopThreadsWaitsForTheEngineLockThenKillsTheAnalyser) {
  std::filesystem::create_directory(root + "/install");
  std::filesystem::create_directory(root + "/tmp");
  const std::string analyser = root + "/install/dareroz";
  std::ofstream(analyser) << "#!/bin/sh\nexec sleep 30\n";
  ::chmod(analyser.c_str(), 0755);
  setInstallDir(Corvanta::toWideString(root + "/install").c_str());
  Corvanta::setTempFolder(Corvanta::toWideString(root + "/tmp"));
  ASSERT_TRUE(checkAnalyserPresent());

  Corvanta::Engine engine;
  Corvanta::Song* song = Corvanta::doubles::placeSong(engine, {.file = L"a.mp3"});
  queueJob(fingerprintQueue, new FingerprintJob(song));
  const int flags = kWorkerRunAsThread;
  Worker* network = addWorker(std::make_unique<Worker>(1, kNetworkWorker, &engine, flags, 0));
  Worker* job = addWorker(std::make_unique<Worker>(2, kFirstJobWorker, &engine, flags, 0));
  startWorker(network);
  startWorker(job);

  auto deadline = std::chrono::steady_clock::now() + 10s;
  while (job->childProcess() == 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(2ms);
  const pid_t child = job->childProcess();
  ASSERT_NE(child, 0);

  // Another thread holds the engine lock while the stop is asked for.
  std::mutex m;
  std::condition_variable cv;
  bool locked = false, release = false;
  std::thread holder([&] {
    Corvanta::LoggedLock lock(Corvanta::engineMutex, 99);
    {
      std::lock_guard g(m);
      locked = true;
    }
    cv.notify_all();
    std::unique_lock u(m);
    cv.wait(u, [&] { return release; });
  });
  {
    std::unique_lock u(m);
    cv.wait(u, [&] { return locked; });
  }
  const auto asked = std::chrono::steady_clock::now();
  stopWorkerThreads();
  EXPECT_LT(std::chrono::steady_clock::now() - asked, 1s);  // the caller does not wait
  EXPECT_TRUE(stopAllWorkers);
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(job->childProcess(), child);  // not killed while the lock is held
  EXPECT_TRUE(areWorkersRunning());
  {
    std::lock_guard g(m);
    release = true;
  }
  cv.notify_all();
  holder.join();

  ASSERT_TRUE(waitUntilIdle());
  joinThreads();
  EXPECT_EQ(applied, 0);  // the interrupted job was dropped
  EXPECT_TRUE(completedJobs.empty());
  EXPECT_EQ(song->flags & Corvanta::Song::kFailed, 0u);
  setInstallDir(nullptr);
}

TEST_F(WorkerTest, StopThreadsWithoutWorkersDoesNothing) {
  stopWorkerThreads();
  EXPECT_FALSE(stopAllWorkers);
}

}  // namespace

namespace {

TEST(WorkerSettings, ThreadsOptionKeepsTheCountWithinOneAndTheProcessors) {
  const int processors = std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
  EXPECT_EQ(jobWorkerCountFor(-3), 1);
  EXPECT_EQ(jobWorkerCountFor(0), 1);
  EXPECT_EQ(jobWorkerCountFor(1), 1);
  EXPECT_EQ(jobWorkerCountFor(processors), processors);
  EXPECT_EQ(jobWorkerCountFor(100000), processors);
  EXPECT_EQ(jobWorkerCount, 1);  // the default
}

}  // namespace
