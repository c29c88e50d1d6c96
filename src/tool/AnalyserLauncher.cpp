#include "tool/AnalyserLauncher.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>

#include "base/DataInput.h"
#include "base/FileUtils.h"
#include "base/Log.h"
#include "base/Process.h"
#include "base/TempFolder.h"
#include "base/WideString.h"
#include "base/platform/Platform.h"
#include "library/Fingerprint.h"
#include "library/FrontEndServices.h"
#include "tool/JobStore.h"
#include "tool/Worker.h"
#include "tool/WorkerSettings.h"

namespace {

std::atomic<unsigned> nextRunNumber{0};

std::string statusLines(pid_t waited, int status, bool lastSigLine) {
  const int low = status & 0x7f;
  const bool exited = low == 0;
  const bool signaled = low != 0 && low != 0x7f;
  const bool stopped = low == 0x7f;
  char buffer[64];
  std::string text;
  std::snprintf(buffer, sizeof buffer, "waitpid returned pid=%d status=%d\n",
                static_cast<int>(waited), status);
  text += buffer;
  text += exited ? "  exited: Y\n" : "  exited: N\n";
  if (exited) {
    std::snprintf(buffer, sizeof buffer, "  status: %d\n", status >> 8);
    text += buffer;
  }
  text += signaled ? "  signaled: Y\n" : "  signaled: N\n";
  if (signaled) {
    std::snprintf(buffer, sizeof buffer, "  sig     : %d\n", low);
    text += buffer;
  }
  text += stopped ? "  stopped: Y\n" : "  stopped: N\n";
  if (lastSigLine) {
    std::snprintf(buffer, sizeof buffer, "  sig    : %d\n", status >> 8);
    text += buffer;
  }
  return text;
}

// Starts the analyser and waits for it. The argument vector is made before
// fork; the child only execs, and reports a failed exec through a pipe that
// the exec closes. The child leads a process group of its own with its
// standard output sent nowhere (what it prints is never ours), and the
// whole group ends with it. The worker (if any) holds the child while it
// runs, so its stop kills it; a run over its time limit (in ms; negative:
// none) is killed too and marked on the worker. forFile: a run outside a
// job, with that kind's log and debug lines.
bool launch(const wchar_t* mode, const wchar_t* audioPath, const std::wstring& resultPath,
            Worker* worker, bool forFile, int limitMs) {
  const std::string program = Corvanta::toUTF8String(analyserPath());
  const std::string modeText = Corvanta::toUTF8String(mode);
  const std::string audio = Corvanta::toUTF8String(audioPath);
  const std::string result = Corvanta::toUTF8String(resultPath);
  char* const argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(modeText.c_str()),
                        const_cast<char*>(audio.c_str()), const_cast<char*>(result.c_str()),
                        nullptr};

  const int nowhere = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  int report[2] = {-1, -1};
  if (::pipe2(report, O_CLOEXEC) != 0) report[0] = report[1] = -1;

  const pid_t pid = ::fork();
  if (pid < 0) {
    if (report[0] >= 0) {
      ::close(report[0]);
      ::close(report[1]);
    }
    if (nowhere >= 0) ::close(nowhere);
    return false;
  }
  if (pid == 0) {
    Corvanta::prepareChild(true, nowhere);
    ::execv(argv[0], argv);
    const int error = errno;
    if (report[1] >= 0) {
      ssize_t ignored = ::write(report[1], &error, sizeof error);
      (void)ignored;
    }
    ::_exit(1);
  }
  // Also here, so that no kill can come before the child has its group.
  ::setpgid(pid, pid);
  Corvanta::addChildGroup(pid);
  // A stop of the program that listed the groups before this one was added
  // has set the flag by now.
  if (stopAllWorkers.load()) ::kill(-pid, SIGKILL);
  if (nowhere >= 0) ::close(nowhere);

  if (worker) worker->childStarted(pid);
  bool execFailed = false;
  if (report[0] >= 0) {
    ::close(report[1]);
    int error = 0;
    ssize_t n;
    do {
      n = ::read(report[0], &error, sizeof error);
    } while (n < 0 && errno == EINTR);
    execFailed = n == static_cast<ssize_t>(sizeof error);
    ::close(report[0]);
  }
  if (execFailed && forFile) Corvanta::logMessage(0, "execv failed");

  // Wait for the end without reaping, so the group's id cannot be reused
  // until nobody holds it any more.
  bool timedOut = false;
  if (!Corvanta::waitForChildEnd(pid, limitMs)) {
    timedOut = true;
    ::kill(-pid, SIGKILL);
    Corvanta::waitForChildEnd(pid, -1);
  }
  // What the analyser left behind in its group ends with it.
  ::kill(-pid, SIGKILL);
  Corvanta::removeChildGroup(pid);
  if (worker) {
    worker->childEnded();
    if (timedOut) worker->setAnalyserTimedOut(true);
  }
  int status = -1;
  pid_t waited;
  do {
    waited = ::waitpid(pid, &status, 0);
  } while (waited < 0 && errno == EINTR);

  if (timedOut && !stopAllWorkers.load() && !(worker && worker->stopRequested())) {
    const std::string line = "Analysis stopped after " + std::to_string((limitMs + 999) / 1000) +
                             " s, tried again in the next run: " + audio + "\n";
    std::fputs(line.c_str(), stderr);
  }
  if (workerLogging) {
    const bool stopped = (status & 0x7f) == 0x7f;
    const std::string lines = statusLines(waited, status, !forFile || stopped);
    std::fputs(lines.c_str(), stdout);
    std::fflush(stdout);
  }
  return !timedOut && waited == pid && (status & 0x7f) == 0 && (status >> 8) == 0;
}

// Opens and reads a result file with one error flag, then closes and deletes
// it. False when the file cannot be opened.
template <class Read>
bool readResult(bool ran, const std::wstring& resultPath, Read&& read) {
  bool readOk = false;
  // The analyser's group has ended, so what lies at the path now stays; only
  // a regular file is read (a FIFO there would block the worker for ever).
  struct stat record;
  if (ran && (::lstat(Corvanta::toUTF8String(resultPath).c_str(), &record) != 0 ||
              !S_ISREG(record.st_mode)))
    ran = false;
  if (ran) {
    Corvanta::FileDataInput in;
    if (in.open(resultPath)) {
      bool error = false;
      readOk = read(in, &error) && !error;
      in.close();
    }
  }
  Corvanta::wunlink(resultPath.c_str());
  return readOk;
}

// Reads the version byte and the two counts of a validation result.
bool readCounts(Corvanta::DataInput& in, bool* error, int64_t& first, int64_t& second) {
  if (in.readByte(error) != 1) return false;
  first = in.readLong(error);
  second = in.readLong(error);
  return true;
}

}  // namespace

int quickValidateMilliseconds = 60000;
int analyserLimitBaseMs = 60000;
int analyserLimitPerSecondMs = 1000;

int analyserTimeLimitMs(int seconds) {
  const long long limit = static_cast<long long>(analyserLimitBaseMs) +
                          static_cast<long long>(std::max(seconds, 0)) * analyserLimitPerSecondMs;
  return static_cast<int>(std::clamp<long long>(limit, 1, INT32_MAX));
}

std::wstring analyserPath() {
  const wchar_t* folder = getInstallDir();
  return folder ? std::wstring(folder) + L"/dareroz" : std::wstring();
}

std::wstring analyserResultPath(int workerId, const wchar_t* mode) {
  std::wstring name = Corvanta::getTempFolder() + L"/" + std::to_wstring(::getpid()) + L"-" +
                      std::to_wstring(workerId) + L"-" + mode;
  if (workerId == 0) name += L"-" + std::to_wstring(nextRunNumber.fetch_add(1));
  return name + L".tmp";
}

bool checkAnalyserPresent() {
  fingerprintHook = &fingerprintSong;
  analysisHook = &analyzeSong;
  Corvanta::setQuickValidateHandler(&quickValidate);
  if (!getInstallDir()) {
    Corvanta::logMessage(0, "Cannot find vlmcore (no install path).");
    return false;
  }
  if (Corvanta::fileExists(analyserPath())) return true;
  Corvanta::logMessage(0, "Cannot find vlmcore.");
  return false;
}

bool runAnalyser(Job* job, Worker* worker, const wchar_t* audioPath, std::wstring& resultPath,
                 const wchar_t* mode) {
  worker->setKilled(false);
  worker->setAnalyserTimedOut(false);
  resultPath = analyserResultPath(worker->id, mode);
  Corvanta::wunlink(resultPath.c_str());
  return launch(mode, audioPath, resultPath, worker, false,
                analyserTimeLimitMs(job ? job->seconds : 0));
}

bool runAnalyserForFile(const wchar_t* audioPath, std::wstring& resultPath, const wchar_t* mode) {
  resultPath = analyserResultPath(0, mode);
  Corvanta::wunlink(resultPath.c_str());
  return launch(mode, audioPath, resultPath, nullptr, true, analyserTimeLimitMs(0));
}

bool analyzeSong(Job* job, Worker* worker, int16_t values[kAnalysisValueCount]) {
  std::wstring resultPath;
  const bool ran = runAnalyser(job, worker, job->path.c_str(), resultPath, L"analyze");
  int16_t read[kAnalysisValueCount];
  const bool ok = readResult(ran, resultPath, [&read](Corvanta::DataInput& in, bool* error) {
    if (in.readByte(error) != 1) return false;
    for (auto& v : read) v = static_cast<int16_t>(in.readShort(error));
    return true;
  });
  if (ok)
    for (int i = 0; i < kAnalysisValueCount; ++i) values[i] = read[i];
  return ok;
}

bool fingerprintSong(Job* job, Worker* worker,
                     std::unique_ptr<Corvanta::Fingerprint>* fingerprint) {
  std::wstring resultPath;
  const bool ran = runAnalyser(job, worker, job->path.c_str(), resultPath, L"fp");
  std::unique_ptr<Corvanta::Fingerprint> read;
  const bool whole = readResult(ran, resultPath, [&read](Corvanta::DataInput& in, bool* error) {
    read = Corvanta::Fingerprint::read(in, error);
    return read != nullptr;
  });
  *fingerprint = whole ? std::move(read) : nullptr;
  return ran;
}

bool ValidateJob::run(Worker* worker) {
  std::wstring resultPath;
  const bool ran = runAnalyser(this, worker, path.c_str(), resultPath, L"validate");
  int64_t a = 0, b = 0;
  if (readResult(ran, resultPath, [&](Corvanta::DataInput& in, bool* error) {
        return readCounts(in, error, a, b);
      })) {
    first = static_cast<int32_t>(a);
    second = static_cast<int32_t>(b);
    valid = true;
  }
  return true;
}

bool quickValidate(const std::wstring& path) try {
  // The MP4 save waits for this run, perhaps under the engine lock: it ends
  // with the stop of the worker whose thread asks, and within its time.
  const std::wstring resultPath = analyserResultPath(0, L"quickvalidate");
  Corvanta::wunlink(resultPath.c_str());
  const bool ran = launch(L"quickvalidate", path.c_str(), resultPath, currentWorker(), true,
                          quickValidateMilliseconds);
  int64_t first = 0, second = 0;
  const bool read = readResult(ran, resultPath, [&](Corvanta::DataInput& in, bool* error) {
    return readCounts(in, error, first, second);
  });
  return read && static_cast<int32_t>(first) > 9;
} catch (...) {
  return false;
}

bool validateFile(Corvanta::Engine* engine, Corvanta::Song* song, int* first, int* second) {
  Worker worker(0, kInlineWorker, engine, 0, 0);
  ValidateJob job(song);
  job.run(&worker);
  if (!job.valid) return false;
  if (first) *first = job.first;
  if (second) *second = job.second;
  return true;
}
