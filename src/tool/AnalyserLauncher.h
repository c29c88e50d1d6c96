#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "tool/Job.h"

namespace Corvanta {
class Engine;
class Fingerprint;
class Song;
}  // namespace Corvanta

class Worker;

// The external analyser (dareroz in the install folder), started once per
// request as "dareroz <mode> <audio file> <result file>". A run succeeds only
// when the child ends normally with status 0; its big-endian result file
// then starts with the version byte 1:
//   "fp"            the fingerprint record (version 1, 7 x 40 shorts, 4 bytes)
//   "analyze"       version 1, 35 shorts
//   "validate",
//   "quickvalidate" version 1, two longs: packets decoded, packets failed

// Sets the fingerprint and analysis hooks and the library's quick
// validation, then answers whether the analyser exists (logging why not).
bool checkAnalyserPresent();
// "<install folder>/dareroz"; empty without install folder.
std::wstring analyserPath();

// The result file of a run in the program's temporary folder: one name per
// worker and mode, reused by that worker and so deleted before each run.
// Runs without a worker (id 0) add a sequence number, since any thread may
// make them.
std::wstring analyserResultPath(int workerId, const wchar_t* mode);

// One analyser run for a job on a worker; the worker holds the child's
// process id while it runs so that a stop can kill it.
bool runAnalyser(Job* job, Worker* worker, const wchar_t* audioPath, std::wstring& resultPath,
                 const wchar_t* mode);
// The same without job and worker.
bool runAnalyserForFile(const wchar_t* audioPath, std::wstring& resultPath, const wchar_t* mode);

// The job hooks. analyzeSong: true for a whole version-1 result.
// fingerprintSong: the run's success; the fingerprint is stored only when it
// was read whole.
bool analyzeSong(Job* job, Worker* worker, int16_t values[kAnalysisValueCount]);
bool fingerprintSong(Job* job, Worker* worker, std::unique_ptr<Corvanta::Fingerprint>* fingerprint);

// Whether the analyser takes the file for valid audio: more than 9 packets
// decoded. The run ends (and the file counts as not valid) when the worker
// of the calling thread is stopped or after quickValidateMilliseconds.
bool quickValidate(const std::wstring& path);
extern int quickValidateMilliseconds;

// Every other analyser run ends after its time limit: the base plus so much
// for each second of the song (60 s + 1 s per second unless a setting says
// otherwise). A run killed for it fails and marks its worker, and the job
// leaves its song as it was, to be tried again in the next run.
extern int analyserLimitBaseMs;
extern int analyserLimitPerSecondMs;
int analyserTimeLimitMs(int seconds);

// Runs a ValidateJob for the song at once on this thread with a temporary
// worker; true with the two counts when the analyser answered.
bool validateFile(Corvanta::Engine* engine, Corvanta::Song* song, int* first, int* second);
