#pragma once

#include <string>
#include <vector>

namespace Corvanta {
class Engine;
class Fingerprint;
class Song;
}  // namespace Corvanta

class Worker;
class SHAJob;
class FingerprintJob;
class AnalysisJob;

// The network thread's unit of work: applies the finished jobs, then does
// the first network task that has work (submission, periodic save, name
// lookups, genres, artists, refresh, related artists, digest lookups,
// fingerprint lookups). True when a task was done.
bool networkJob(Worker* worker, int context, Corvanta::Engine* engine);

// One batched lookup with its follow-up jobs. Caller holds engineMutex.
void doSHALookups(Worker* worker, int context, std::vector<Corvanta::Song*>& batch);
void doFingerprintLookups(Worker* worker, int context, std::vector<Corvanta::Song*>& batch);

// The job results reaching the library (network thread).
void applySHAJob(SHAJob& job, Worker* worker);
void applyFingerprintJob(FingerprintJob& job, Worker* worker);
void applyAnalysisJob(AnalysisJob& job, Worker* worker);

// The averaged profiles of the song's artists, then of its album, fall due:
// a group of k songs would cost k squared if each of its songs rebuilt it.
// Nothing in a run reads them before the statistics at its end (or a
// periodic save) rebuild every profile; updateDueSongGroups rebuilds the due
// ones at once, each once, for a caller that needs them sooner.
void updateSongGroups(Corvanta::Engine* engine, Corvanta::Song* song);
void updateDueSongGroups(Corvanta::Engine* engine);
// "names / fingerprint jobs / analysis jobs" waiting or running.
std::wstring workStatusText();

// Batches taken from the back of a work list (the last element first).
// A name-lookup batch keeps the run of one artist at the list's end
// together, up to twice the batch size and one.
void takeNameLookupBatch(std::vector<Corvanta::Song*>& list, std::vector<Corvanta::Song*>& batch,
                         int batchSize);
template <class T>
void takeFromBack(std::vector<T*>& list, std::vector<T*>& batch, int count) {
  for (int i = 0; i < count && !list.empty(); ++i) {
    batch.push_back(list.back());
    list.pop_back();
  }
}

// Songs of a request that failed (no answer, a bad or error reply) in this
// run. Their local work goes on, but the service never said it does not
// know them, so an analysis does not make them processed or due for
// submission: the next run asks the service again. Cleared when a run's
// work is placed; changed on the network thread only.
void forgetFailedRequests();
void forgetFailedRequest(const Corvanta::Song* song);
bool hadFailedRequest(const Corvanta::Song* song);

// Logs the work status after fingerprint lookups. Off.
extern bool statusLogging;

// Registers networkJob, the job appliers and the end-of-run steps with the
// worker machinery.
void registerNetworkWork();
