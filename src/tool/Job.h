#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace Corvanta {
class Fingerprint;
class Song;
}  // namespace Corvanta

class Worker;

inline constexpr int kAnalysisValueCount = 35;

// One unit of file work for one song. Made on the thread that distributes
// the work or on the network thread, run by a job worker outside every lock
// (run), then handed back to the network thread, which stores the result on
// the song (apply) and deletes the job.
class Job {
 public:
  explicit Job(Corvanta::Song* song);
  virtual ~Job();
  Job(const Job&) = delete;
  Job& operator=(const Job&) = delete;

  // False when the worker was told to stop during the job: the caller then
  // deletes the job instead of handing it on. Reads only the job's own fields
  // and the worker's flags.
  virtual bool run(Worker* worker) = 0;
  // On the network thread.
  virtual void apply(Worker* worker) = 0;

  // Null once the song was forgotten while the job waited (changed under
  // queueMutex).
  Corvanta::Song* song;
  Job* next = nullptr;
  std::wstring path;  // the song's file path when the job was made
  int32_t seconds;    // the song's length then
};

// The two SHA-1 digests of the file.
class SHAJob : public Job {
 public:
  using Job::Job;
  bool run(Worker* worker) override;
  void apply(Worker* worker) override;

  uint8_t fileDigest[20] = {};
  uint8_t audioDigest[20] = {};
  int32_t digestResult = 0;  // 0 none valid, 1 file digest, 3 both
};

// The acoustic fingerprint, by the analyser.
class FingerprintJob : public Job {
 public:
  explicit FingerprintJob(Corvanta::Song* song);
  ~FingerprintJob() override;
  bool run(Worker* worker) override;
  void apply(Worker* worker) override;

  std::unique_ptr<Corvanta::Fingerprint> fingerprint;  // the job's until applied
  bool failed = false;
  bool noResources = false;
};

// The 35 analysis values, by the analyser.
class AnalysisJob : public Job {
 public:
  using Job::Job;
  bool run(Worker* worker) override;
  void apply(Worker* worker) override;

  int16_t values[kAnalysisValueCount] = {};
  bool ok = false;
  bool noResources = false;
};

// Whether the analyser decodes the file, with its two packet counts.
class ValidateJob : public Job {
 public:
  using Job::Job;
  bool run(Worker* worker) override;  // in the analyser launcher
  void apply(Worker*) override {}

  bool valid = false;
  int32_t first = 0;
  int32_t second = 0;
};

// The analyser calls of the fingerprint and analysis jobs, set at start-up
// (checkAnalyserPresent). A run whose hook is null fails without calling it.
using FingerprintHook = bool (*)(Job* job, Worker* worker,
                                 std::unique_ptr<Corvanta::Fingerprint>* fingerprint);
using AnalysisHook = bool (*)(Job* job, Worker* worker, int16_t values[kAnalysisValueCount]);
extern FingerprintHook fingerprintHook;
extern AnalysisHook analysisHook;

// How finished jobs reach the library: the network code registers its apply
// operations at start-up. A missing one leaves the job's result unused.
struct JobAppliers {
  void (*applySHA)(SHAJob& job, Worker* worker) = nullptr;
  void (*applyFingerprint)(FingerprintJob& job, Worker* worker) = nullptr;
  void (*applyAnalysis)(AnalysisJob& job, Worker* worker) = nullptr;
};
// Before any worker starts.
void setJobAppliers(const JobAppliers& appliers);

// The activity-log titles of the jobs.
inline constexpr const wchar_t* kFingerprintedTitle = L"Fingerprinted";
inline constexpr const wchar_t* kFingerprintNoResourcesTitle =
    L"Fingerprint failed (insufficent resources)";
inline constexpr const wchar_t* kFingerprintMisexecutionTitle =
    L"Fingerprint failed (mis-execution)";
inline constexpr const wchar_t* kFingerprintBadResponseTitle = L"Fingerprint failed (bad response)";
inline constexpr const wchar_t* kAnalyzedTitle = L"Analyzed";
inline constexpr const wchar_t* kAnalysisNoResourcesTitle =
    L"Analysis failed (insufficient resources)";
inline constexpr const wchar_t* kAnalysisErrorTitle = L"Analysis failed (error analyzing)";
