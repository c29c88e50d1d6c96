/*
 * Carries out the file work for a song in two steps: run does the slow part on a job worker, and
 * apply passes the result to the function registered through setJobAppliers. Fingerprints and
 * analysis values come from hooks, and run brackets each hook call with jobStarted and jobFinished
 * on the worker. A run that returns false means the job is to be dropped; true hands it on, also
 * when the work failed. Timings of successful runs feed the estimates of later ones.
 */
#include "tool/Job.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "base/Log.h"
#include "base/WideString.h"
#include "library/Fingerprint.h"
#include "library/Song.h"
#include "tool/ActivityLog.h"
#include "tool/FileDigests.h"
#include "tool/JobStore.h"
#include "tool/JobTimings.h"
#include "tool/Worker.h"
#include "tool/WorkerSettings.h"

FingerprintHook fingerprintHook = nullptr;
AnalysisHook analysisHook = nullptr;

namespace {

JobAppliers appliers;  // set at start-up, before any worker runs

const JobAppliers& currentAppliers() { return appliers; }

void logStart(const Worker* worker, const wchar_t* action, const std::wstring& path) {
  if (!workerLogging) return;
  Corvanta::logMessage(0, worker->prefix() + action + path);
}

// The line goes out in one fputs call, so lines of several workers do not mix.
void printElapsed(const Worker* worker, std::time_t elapsed, const char* suffix) {
  if (!workerLogging) return;
  std::string line =
      worker->narrowPrefix() + "Elapsed time: " + std::to_string(elapsed) + suffix + "\n";
  std::fputs(line.c_str(), stdout);
}

// A run that the program's stop or the analyser's time limit ended says
// nothing about the file: the job is dropped and its song stays as it was.
bool leftAsItWas(const Worker* worker) {
  return worker->stopRequested() || worker->analyserTimedOut() || stopAllWorkers.load();
}

}  // namespace

void setJobAppliers(const JobAppliers& newAppliers) { appliers = newAppliers; }

// Path and length are copied here because the song may be forgotten while the job waits; run then
// needs no song. A null song gives an empty path and 0 seconds.
Job::Job(Corvanta::Song* s)
    : song(s), path(s ? s->getPathString() : std::wstring()), seconds(s ? s->seconds : 0) {}

Job::~Job() = default;

bool SHAJob::run(Worker* worker) {
  digestResult = fileDigests(path, fileDigest, audioDigest);
  return !worker->stopRequested();
}

void SHAJob::apply(Worker* worker) {
  if (auto fn = currentAppliers().applySHA) fn(*this, worker);
}

// Constructor and destructor stand here because unique_ptr needs the complete Fingerprint type,
// which Job.h only declares.
FingerprintJob::FingerprintJob(Corvanta::Song* s) : Job(s) {}
FingerprintJob::~FingerprintJob() = default;

bool FingerprintJob::run(Worker* worker) {
  logStart(worker, L"Fingerprinting ", path);
  worker->jobStarted(kFingerprintTiming, this, fingerprintEstimate());

  const std::time_t t0 = std::time(nullptr);
  bool ran = false;
  if (fingerprintHook) ran = fingerprintHook(this, worker, &fingerprint);
  const std::time_t t1 = std::time(nullptr);
  const std::time_t elapsed = t1 - t0;

  printElapsed(worker, elapsed, "");
  worker->jobFinished(kFingerprintTiming, this, static_cast<int>(elapsed), fingerprint != nullptr);

  // The fingerprint itself decides success, not the hook's return value, which only picks the
  // title of a failure: false is a mis-execution, true without a fingerprint a bad response.
  if (fingerprint) {
    recordTiming(kFingerprintTiming, static_cast<double>(elapsed));
    logActivity(t1, static_cast<int>(elapsed), kFingerprintedTitle, path.c_str());
    return !worker->stopRequested();
  }
  if (leftAsItWas(worker)) return false;

  failed = true;
  // Looked at only after a stop and the time limit are ruled out, so that neither is filed as a
  // lack of resources.
  noResources = worker->isKilled();
  const wchar_t* title = noResources ? kFingerprintNoResourcesTitle
                         : !ran      ? kFingerprintMisexecutionTitle
                                     : kFingerprintBadResponseTitle;
  logActivity(t1, static_cast<int>(elapsed), title, path.c_str());
  return true;
}

void FingerprintJob::apply(Worker* worker) {
  if (auto fn = currentAppliers().applyFingerprint) fn(*this, worker);
}

bool AnalysisJob::run(Worker* worker) {
  logStart(worker, L"Analyzing ", path);
  worker->jobStarted(kAnalysisTiming, this, analysisEstimate(seconds));

  const std::time_t t0 = std::time(nullptr);
  if (analysisHook) ok = analysisHook(this, worker, values);
  const std::time_t t1 = std::time(nullptr);
  const std::time_t elapsed = t1 - t0;

  worker->jobFinished(kAnalysisTiming, this, static_cast<int>(elapsed), ok);
  const bool interrupted = !ok && (worker->stopRequested() || worker->isKilled());
  printElapsed(worker, elapsed, interrupted ? " (interrupted)" : "");

  if (ok && seconds > 0) {
    // Seconds of work per second of audio: 150 s for a 900 s song is 150 / 600 = 0.25. The length
    // is the divisor, so 0 must not get here.
    recordTiming(kAnalysisTiming, static_cast<double>(elapsed) / std::min<int32_t>(seconds, 600));
    logActivity(t1, static_cast<int>(elapsed), kAnalyzedTitle, path.c_str());
    return !worker->stopRequested();
  }
  if (leftAsItWas(worker)) return false;

  if (worker->isKilled()) {
    noResources = true;
    logActivity(t1, static_cast<int>(elapsed), kAnalysisNoResourcesTitle, path.c_str());
  } else {
    logActivity(t1, static_cast<int>(elapsed), kAnalysisErrorTitle, path.c_str());
  }
  return true;
}

void AnalysisJob::apply(Worker* worker) {
  if (auto fn = currentAppliers().applyAnalysis) fn(*this, worker);
}
