/*
 * Drives the launcher of the external analyser with small shell scripts put in the analyser's
 * place, then checks the decoded values, the log titles and the temporary folder. A script gets
 * the mode, the audio path and the result path as its three arguments, and helpers build the
 * binary result it prints there. Most jobs run on the fixture's worker; for interruptions a job
 * runs on a second thread while the test thread stops or kills it through that worker. Hooks,
 * paths, limits and the logging switch are globals shared by the tests, so changes to them must be
 * undone.
 */
#include "tool/AnalyserLauncher.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/Log.h"
#include "base/TempFolder.h"
#include "base/WideString.h"
#include "library/Engine.h"
#include "library/Fingerprint.h"
#include "library/FrontEndServices.h"
#include "library/Song.h"
#include "support/LibraryDoubles.h"
#include "tool/Job.h"
#include "tool/Worker.h"
#include "tool/WorkerSettings.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Most significant byte first: bigEndian(258, 2) gives 1, 2. The size must not exceed 8, as a
// shift by 64 or more bits is undefined.
Bytes bigEndian(uint64_t value, int size) {
  Bytes b;
  for (int i = size - 1; i >= 0; --i) b.push_back(static_cast<unsigned char>(value >> (8 * i)));
  return b;
}

Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// One version byte, the numbers 0 to 279 in two bytes each, then four trailing bytes: 1 + 560 + 4
// = 565 bytes. Since each number equals its index, a misplaced value shows at once.
Bytes fingerprintResult(unsigned char version = 1) {
  Bytes b{version};
  for (int i = 0; i < 280; ++i) b = b + bigEndian(static_cast<uint64_t>(i), 2);
  return b + Bytes{9, 7, 5, 3};
}

// 1 + 35 * 2 = 71 bytes; value i is 100 + i, so that a decoded value cannot be mistaken for a zero
// left from initialisation.
Bytes analysisResult(unsigned char version = 1) {
  Bytes b{version};
  for (int i = 0; i < 35; ++i) b = b + bigEndian(static_cast<uint64_t>(100 + i), 2);
  return b;
}

Bytes countsResult(uint64_t first, uint64_t second, unsigned char version = 1) {
  return Bytes{version} + bigEndian(first, 8) + bigEndian(second, 8);
}

// A shell line that writes the bytes to the result file ($3).
std::string writes(const Bytes& bytes) {
  // Every byte becomes a three-digit octal escape, 9 as \011. So zero bytes, quotes and percent
  // signs pass through the shell unharmed, and a digit that follows cannot be read as part of the
  // escape.
  std::string line = "printf '";
  char octal[8];
  for (unsigned char c : bytes) {
    std::snprintf(octal, sizeof octal, "\\%03o", c);
    line += octal;
  }
  return line + "' > \"$3\"\n";
}

class AnalyserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/kestrune-analyser-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root = pattern;
    std::filesystem::create_directory(root + "/install");
    std::filesystem::create_directory(root + "/tmp");
    setInstallDir(wide(root + "/install").c_str());
    Corvanta::setTempFolder(wide(root + "/tmp"));
    Corvanta::setLogFilePath(wide(root + "/log.txt"));
    workerLogging = false;
    song.folder = L"/music";
    song.fileName = L"song.mp3";
    song.seconds = 200;
  }
  void TearDown() override {
    workerLogging = false;
    Corvanta::setLogFilePath(nullptr);
    // The handler is global to the library and would outlast this fixture.
    Corvanta::setQuickValidateHandler(nullptr);
    setInstallDir(nullptr);
    std::filesystem::remove_all(root);
  }

  static std::wstring wide(const std::string& s) { return Corvanta::toWideString(s); }

  void writeAnalyser(const std::string& body, int mode = 0755) {
    const std::string path = root + "/install/dareroz";
    {
      // The inner block closes the stream before the script is used: the text must be out of the
      // buffer, and Linux refuses to execute a file that is open for writing.
      std::ofstream out(path, std::ios::trunc);
      out << "#!/bin/sh\n" << body;
    }
    ::chmod(path.c_str(), static_cast<mode_t>(mode));
    // The check also sets the hooks, so a test that wants them null must not call writeAnalyser
    // afterwards. It passes for a file without execute permission too.
    ASSERT_TRUE(checkAnalyserPresent());
  }

  std::string read(const std::string& path) const {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::string log() const { return read(root + "/log.txt"); }
  std::vector<std::string> tempFiles() const {
    std::vector<std::string> names;
    for (auto& e : std::filesystem::directory_iterator(root + "/tmp"))
      names.push_back(e.path().filename().string());
    return names;
  }

  std::string root;
  Corvanta::Song song;
  // The id 2 turns up in the result file's name. The worker lives for the whole test, so a stop
  // applied to it also affects the jobs run later.
  Worker worker{2, kFirstJobWorker, nullptr, 0, 0};
};

TEST_F(AnalyserTest, PresenceCheckSetsHooksAndLogsWhyNot) {
  fingerprintHook = nullptr;
  analysisHook = nullptr;
  // The hooks are set even when the check fails, here for want of an install path.
  setInstallDir(nullptr);
  EXPECT_FALSE(checkAnalyserPresent());
  EXPECT_EQ(fingerprintHook, &fingerprintSong);
  EXPECT_EQ(analysisHook, &analyzeSong);
  EXPECT_NE(log().find("Cannot find vlmcore (no install path)."), std::string::npos);

  setInstallDir(wide(root + "/install").c_str());
  EXPECT_FALSE(checkAnalyserPresent());
  // The newline right after the full stop matters: the log still holds the earlier message with
  // "(no install path)", which must not match.
  EXPECT_NE(log().find("Cannot find vlmcore.\n"), std::string::npos);

  writeAnalyser("exit 0\n");
  EXPECT_EQ(analyserPath(), wide(root + "/install/dareroz"));
}

TEST_F(AnalyserTest, ArgumentsAreModeAudioAndResultFileInTheTemporaryFolder) {
  writeAnalyser("echo \"$1|$2|$3\" > \"" + root + "/args\"\n" + writes(fingerprintResult()));
  FingerprintJob job(&song);
  EXPECT_TRUE(job.run(&worker));
  // Asking again after the run gives the very path the script received, so for one process the
  // name depends on the worker id and the mode, not on the call.
  const std::wstring result = analyserResultPath(2, L"fp");
  EXPECT_EQ(read(root + "/args"), "fp|/music/song.mp3|" + Corvanta::toUTF8String(result) + "\n");
  EXPECT_EQ(result.rfind(wide(root + "/tmp/") + std::to_wstring(getpid()) + L"-2-", 0), 0u);
  EXPECT_TRUE(tempFiles().empty());  // read, then deleted
  ASSERT_NE(job.fingerprint, nullptr);
  EXPECT_EQ(job.fingerprint->values[0][1], 1);
  // The numbers fill rows of 40: index 279 is 6 * 40 + 39, hence row 6, column 39.
  EXPECT_EQ(job.fingerprint->values[6][39], 279);
  EXPECT_FALSE(job.failed);
  EXPECT_NE(log().find("] Fingerprinted: /music/song.mp3\n"), std::string::npos);
}

TEST_F(AnalyserTest, FailedRunsGiveTheirActivityTitles) {
  struct Case {
    std::string analyser;
    const char* fingerprintTitle;
  };
  // The last two scripts write a complete, valid result before they end badly, so it is the exit
  // status or the signal that decides, not the file.
  const std::vector<Case> cases = {
      {writes(fingerprintResult(2)), "Fingerprint failed (bad response)"},  // exit 0, bad version
      {writes(Bytes{1, 0, 5}), "Fingerprint failed (bad response)"},        // short result
      {"exit 0\n", "Fingerprint failed (bad response)"},                    // no result file
      {writes(fingerprintResult()) + "exit 3\n", "Fingerprint failed (mis-execution)"},
      {writes(fingerprintResult()) + "kill -9 $$\n", "Fingerprint failed (mis-execution)"},
  };
  for (const Case& c : cases) {
    // Without this a title logged by the previous case could satisfy the search.
    std::filesystem::remove(root + "/log.txt");
    writeAnalyser(c.analyser);
    FingerprintJob job(&song);
    // run answers true for a failed analysis as well, as the job was dealt with; false is kept for
    // a job that is dropped by a stop or a time limit.
    EXPECT_TRUE(job.run(&worker)) << c.analyser;
    EXPECT_EQ(job.fingerprint, nullptr) << c.analyser;
    EXPECT_TRUE(job.failed) << c.analyser;
    EXPECT_FALSE(job.noResources) << c.analyser;
    EXPECT_NE(log().find(std::string("] ") + c.fingerprintTitle + ": /music/song.mp3"),
              std::string::npos)
        << c.analyser;
    EXPECT_TRUE(tempFiles().empty()) << c.analyser;
  }
}

TEST_F(AnalyserTest, AnalysisTakesAWholeVersionOneResultOnly) {
  writeAnalyser(writes(analysisResult()));
  Corvanta::doubles::RecordingListener listener;
  Corvanta::Engine engine(&listener);
  Worker listened(3, kFurtherJobWorker, &engine, 0, 42);
  AnalysisJob good(&song);
  EXPECT_TRUE(good.run(&listened));
  EXPECT_TRUE(good.ok);
  ASSERT_EQ(listener.events.size(), 2u);
  EXPECT_EQ(listener.events[0].rfind(L"jobStarted 3 2 song.mp3 ", 0), 0u) << listener.events[0];
  EXPECT_EQ(listener.events[1].rfind(L"jobFinished 3 2 song.mp3 ", 0), 0u) << listener.events[1];
  EXPECT_EQ(listener.events[1].substr(listener.events[1].size() - 3), L" ok");
  // The worker's last constructor argument, 42, comes back as the context of both events.
  EXPECT_EQ(listener.contexts, (std::vector<int>{42, 42}));
  EXPECT_EQ(good.values[0], 100);
  EXPECT_EQ(good.values[34], 134);
  EXPECT_NE(log().find("] Analyzed: /music/song.mp3"), std::string::npos);

  for (const std::string& analyser :
       {writes(analysisResult(2)), writes(Bytes{1, 0, 1, 0, 2}), std::string("exit 1\n")}) {
    std::filesystem::remove(root + "/log.txt");
    writeAnalyser(analyser);
    AnalysisJob job(&song);
    EXPECT_TRUE(job.run(&worker)) << analyser;
    EXPECT_FALSE(job.ok) << analyser;
    // A rejected result leaves the values untouched, even when its first numbers could have been
    // read.
    EXPECT_EQ(job.values[0], 0) << analyser;
    EXPECT_NE(log().find("] Analysis failed (error analyzing): /music/song.mp3"), std::string::npos)
        << analyser;
  }
}

TEST_F(AnalyserTest, StaleResultIsDeletedBeforeTheRun) {
  writeAnalyser("exit 0\n");  // succeeds without writing a result
  // Both modes get a leftover file at the path the next run will use. If it survived, the analysis
  // would take its 71 well-formed bytes for a fresh result.
  for (const wchar_t* mode : {L"analyze", L"fp"}) {
    std::ofstream(Corvanta::toUTF8String(analyserResultPath(2, mode)), std::ios::binary)
        .write(reinterpret_cast<const char*>(analysisResult().data()), 71);
  }
  int16_t values[kAnalysisValueCount] = {};
  AnalysisJob job(&song);
  EXPECT_FALSE(analyzeSong(&job, &worker, values));
  EXPECT_EQ(values[0], 0);
  std::unique_ptr<Corvanta::Fingerprint> fingerprint;
  FingerprintJob fpJob(&song);
  // A true answer with a null fingerprint is how the job tells a bad response from a
  // mis-execution.
  EXPECT_TRUE(fingerprintSong(&fpJob, &worker, &fingerprint));  // the run itself succeeded
  EXPECT_EQ(fingerprint, nullptr);
  EXPECT_TRUE(tempFiles().empty());
}

TEST_F(AnalyserTest, DebugLinesShowHowTheChildEnded) {
  workerLogging = true;
  writeAnalyser("kill -9 $$\n");
  std::wstring result;
  testing::internal::CaptureStdout();
  EXPECT_FALSE(runAnalyser(nullptr, &worker, L"/a.mp3", result, L"fp"));
  std::string out = testing::internal::GetCapturedStdout();
  // The raw wait status holds the signal in its low bits, so a kill by signal 9 shows as 9.
  EXPECT_NE(out.find("status=9\n  exited: N\n  signaled: Y\n  sig     : 9\n  stopped: N\n"
                     "  sig    : 0\n"),
            std::string::npos)
      << out;

  // An exit code sits one byte higher in the wait status: 4 * 256 = 1024.
  writeAnalyser("exit 4\n");
  testing::internal::CaptureStdout();
  EXPECT_FALSE(runAnalyserForFile(L"/a.mp3", result, L"validate"));
  out = testing::internal::GetCapturedStdout();
  // Without a worker the last line comes only for a stopped child.
  EXPECT_NE(out.find("status=1024\n  exited: Y\n  status: 4\n  signaled: N\n  stopped: N\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(out.find("  sig    :"), std::string::npos) << out;
}

// The first count alone decides: 9 fails and 10 passes, whatever the second is. 0x10000000A is cut
// to 0x0000000A, which is 10.
TEST_F(AnalyserTest, QuickValidateNeedsMoreThanNineDecodedPackets) {
  struct Case {
    Bytes result;
    bool valid;
  };
  const std::vector<Case> cases = {
      {countsResult(9, 0), false},
      {countsResult(10, 3), true},
      {countsResult(0x10000000Aull, 0), true},  // the low 32 bits count
      {countsResult(0xFFFFFFFFull, 0), false},  // -1 as a signed 32-bit value
      {countsResult(10, 0, 2), false},
      {Bytes{1, 0, 0, 0}, false},
  };
  for (const Case& c : cases) {
    writeAnalyser(writes(c.result));
    EXPECT_EQ(quickValidate(L"/a.m4a"), c.valid);
    EXPECT_EQ(Corvanta::quickValidate(L"/a.m4a"), c.valid);  // through the library's handler
  }
  // A count of 20 would pass, but a non-zero exit overrules the result.
  writeAnalyser(writes(countsResult(20, 0)) + "exit 1\n");
  EXPECT_FALSE(quickValidate(L"/a.m4a"));
  EXPECT_TRUE(tempFiles().empty());
}

// The MP4 save waits for the quick validation: a hung analyser must not hang it.
TEST_F(AnalyserTest, QuickValidationEndsWithItsTimeLimitOrTheWorkersStop) {
  using Clock = std::chrono::steady_clock;
  // exec turns the shell into sleep under the same process id, so killing the child leaves no
  // sleeping process behind.
  writeAnalyser("[ \"$1\" = quickvalidate ] || exit 2\nexec sleep 20\n");
  const int savedLimit = quickValidateMilliseconds;
  quickValidateMilliseconds = 200;
  auto start = Clock::now();
  EXPECT_FALSE(quickValidate(L"/a.m4a"));
  // The bound is half of the script's 20 s sleep, so it holds only if the run was cut short.
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(10));
  EXPECT_TRUE(tempFiles().empty());
  quickValidateMilliseconds = savedLimit;

  // On a worker's thread the worker's stop kills it, as it does a job's run.
  bool answer = true;
  start = Clock::now();
  std::thread t([&] {
    // quickValidate takes no worker argument; this scope makes the worker the current one on this
    // thread, and so lets its stop reach the child.
    CurrentWorkerScope scope(&worker);
    answer = Corvanta::quickValidate(L"/a.m4a");
  });
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  // The stop should hit a running child, so wait for its process id. The deadline keeps a child
  // that never starts from hanging the test.
  while (worker.childProcess() == 0 && Clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_NE(worker.childProcess(), 0);
  worker.stop();
  // answer is written by the other thread without a lock and may be read only after the join.
  t.join();
  EXPECT_FALSE(answer);
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(10));
  EXPECT_EQ(worker.childProcess(), 0);
  EXPECT_EQ(currentWorker(), nullptr);
}

TEST_F(AnalyserTest, ValidationKeepsTheLowHalfOfBothCounts) {
  writeAnalyser("[ \"$1\" = validate ] || exit 2\n" + writes(countsResult(0x100000007ull, 5)));
  ValidateJob job(&song);
  EXPECT_TRUE(job.run(&worker));
  EXPECT_TRUE(job.valid);
  EXPECT_EQ(job.first, 7);
  EXPECT_EQ(job.second, 5);

  // Starting from -1 shows that the call itself stored 7 and 5. Here the run has no worker.
  int first = -1, second = -1;
  EXPECT_TRUE(validateFile(nullptr, &song, &first, &second));
  EXPECT_EQ(first, 7);
  EXPECT_EQ(second, 5);

  writeAnalyser("exit 1\n");
  ValidateJob failed(&song);
  EXPECT_TRUE(failed.run(&worker));
  EXPECT_FALSE(failed.valid);
  EXPECT_FALSE(validateFile(nullptr, &song, &first, &second));
}

TEST_F(AnalyserTest, FailedExecIsLoggedForRunsWithoutWorker) {
  writeAnalyser(writes(countsResult(20, 0)), 0644);  // not executable
  EXPECT_FALSE(quickValidate(L"/a.m4a"));
  EXPECT_NE(log().find("execv failed"), std::string::npos);
}

TEST_F(AnalyserTest, NoHookMeansAFailedRun) {
  // No script is written in this test, since the presence check in writeAnalyser would set the
  // hooks again.
  fingerprintHook = nullptr;
  analysisHook = nullptr;
  FingerprintJob fp(&song);
  EXPECT_TRUE(fp.run(&worker));
  EXPECT_TRUE(fp.failed);
  EXPECT_NE(log().find("Fingerprint failed (mis-execution)"), std::string::npos);
  AnalysisJob an(&song);
  EXPECT_TRUE(an.run(&worker));
  EXPECT_FALSE(an.ok);
}

// Runs the job on a thread, waits until its analyser runs, applies the
// interruption and returns what run answered.
template <class J, class Interrupt>
bool runInterrupted(J& job, Worker& w, Interrupt interrupt) {
  bool answer = false;
  std::thread t([&] { answer = job.run(&w); });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (w.childProcess() == 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // This must stay a non-fatal check: leaving before the join would destroy a running std::thread,
  // which ends the whole program.
  EXPECT_NE(w.childProcess(), 0);
  interrupt(w);
  t.join();
  EXPECT_EQ(w.childProcess(), 0);
  return answer;
}

TEST_F(AnalyserTest, KilledAnalyserOnAnotherThreadMeansLackOfResources) {
  writeAnalyser("exec sleep 30\n");
  FingerprintJob fp(&song);
  // setKilled ends the child but not the worker: run still answers true and the job is marked as
  // failed for lack of resources. A stop, by contrast, drops the job.
  EXPECT_TRUE(runInterrupted(fp, worker, [](Worker& w) { w.setKilled(true); }));
  EXPECT_TRUE(fp.failed);
  EXPECT_TRUE(fp.noResources);
  EXPECT_NE(log().find("] Fingerprint failed (insufficent resources): /music/song.mp3"),
            std::string::npos);

  workerLogging = true;
  AnalysisJob an(&song);
  testing::internal::CaptureStdout();
  EXPECT_TRUE(runInterrupted(an, worker, [](Worker& w) { w.setKilled(true); }));
  const std::string out = testing::internal::GetCapturedStdout();
  workerLogging = false;
  EXPECT_TRUE(an.noResources);
  EXPECT_NE(log().find("] Analysis failed (insufficient resources): /music/song.mp3"),
            std::string::npos);
  EXPECT_NE(out.find(" (interrupted)\n"), std::string::npos) << out;

  // The next run starts with the mark cleared.
  writeAnalyser(writes(fingerprintResult()));
  FingerprintJob next(&song);
  EXPECT_TRUE(next.run(&worker));
  EXPECT_FALSE(worker.isKilled());
  EXPECT_NE(next.fingerprint, nullptr);
}

TEST_F(AnalyserTest, StoppedWorkerDropsTheJobSilently) {
  writeAnalyser("exec sleep 30\n");
  FingerprintJob fp(&song);
  EXPECT_FALSE(runInterrupted(fp, worker, [](Worker& w) { w.stop(); }));
  EXPECT_FALSE(fp.failed);
  EXPECT_EQ(log().find("Fingerprint"), std::string::npos);

  // A stop that comes before the child exists still ends it.
  AnalysisJob an(&song);
  // The worker is still stopped from the job above, so this run ends without an interruption from
  // another thread.
  EXPECT_FALSE(an.run(&worker));
  EXPECT_EQ(log().find("Analy"), std::string::npos);

  // setKilled without a running child does nothing.
  Worker idle(3, kFurtherJobWorker, nullptr, 0, 0);
  idle.setKilled(true);
  EXPECT_FALSE(idle.isKilled());
}

// A run over its time limit is killed with what it started; the job is
// dropped (its song stays as it was, not failed), the worker says why, and
// what the analyser printed is not the program's output.
TEST_F(AnalyserTest, TimeLimitEndsTheRunAndWhatItLeftBehind) {
  const std::string childFile = root + "/child";
  // The script prints a line, starts a background sleep and stores that process's id, then becomes
  // a sleep itself. The limit has to end both processes.
  writeAnalyser("echo chatter\nsleep 30 &\necho $! > " + childFile + "\nexec sleep 30\n");
  const int savedBase = analyserLimitBaseMs, savedPerSecond = analyserLimitPerSecondMs;
  analyserLimitBaseMs = 200;
  analyserLimitPerSecondMs = 0;
  EXPECT_EQ(analyserTimeLimitMs(200), 200);
  FingerprintJob fp(&song);
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  EXPECT_FALSE(fp.run(&worker));
  const std::string out = testing::internal::GetCapturedStdout();
  const std::string err = testing::internal::GetCapturedStderr();
  // Restored before the checks, because a failing ASSERT below leaves the test at once and would
  // pass the short limit on to later tests.
  analyserLimitBaseMs = savedBase;
  analyserLimitPerSecondMs = savedPerSecond;
  EXPECT_FALSE(fp.failed);
  EXPECT_TRUE(worker.analyserTimedOut());
  EXPECT_EQ(out.find("chatter"), std::string::npos) << out;
  // The limit of 200 ms is reported as 1 s, not rounded down to 0.
  EXPECT_EQ(err, "Analysis stopped after 1 s, tried again in the next run: /music/song.mp3\n");
  std::ifstream in(childFile);
  long child = 0;
  ASSERT_TRUE(in >> child);
  // Gone, or only waiting to be reaped by whoever took it over (a killed
  // process needs a moment to take its signal).
  std::string stat;
  // Up to 500 * 10 ms = 5 s. In /proc the state letter follows the name's closing bracket, Z for a
  // zombie; a process that is gone reads as an empty text.
  for (int i = 0; i < 500; ++i) {
    stat = read("/proc/" + std::to_string(child) + "/stat");
    if (stat.empty() || stat.find(") Z ") != std::string::npos) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(stat.empty() || stat.find(") Z ") != std::string::npos) << stat;
  EXPECT_TRUE(tempFiles().empty());

  // The limit grows with the song's length.
  EXPECT_EQ(analyserTimeLimitMs(0), savedBase);
  EXPECT_EQ(analyserTimeLimitMs(240), savedBase + 240 * savedPerSecond);
}

// A result path the analyser left as a FIFO is a bad result, not a worker
// blocked for ever in its open.
TEST_F(AnalyserTest, ResultLeftAsAFifoIsABadResult) {
  // Opening a FIFO for reading normally blocks until a writer comes, and here none does. It must
  // also be deleted like an ordinary result.
  writeAnalyser("mkfifo \"$3\"\n");
  FingerprintJob fp(&song);
  EXPECT_TRUE(fp.run(&worker));
  EXPECT_TRUE(fp.failed);
  EXPECT_EQ(fp.fingerprint, nullptr);
  EXPECT_NE(log().find("Fingerprint failed (bad response): /music/song.mp3"), std::string::npos);
  EXPECT_TRUE(tempFiles().empty());
}

}  // namespace
