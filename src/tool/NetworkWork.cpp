/*
 * Drives the network thread's side of a run. networkJob first has finished file jobs applied, then
 * does a single unit of work under engineMutex, chosen by the fixed priority in networkUnit. A
 * song moves through name lookup, digest job and lookup, fingerprint job and lookup, then analysis
 * and submission, and leaves the chain once a digest or fingerprint lookup settles it. The apply
 * functions put results on the song and file it for its next request; the lookup functions queue
 * the next file job. Where both locks are needed, engineMutex is taken before queueMutex.
 */
#include "tool/NetworkWork.h"

#include <cstdio>
#include <ctime>
#include <unordered_set>

#include "base/Locks.h"
#include "base/Log.h"
#include "base/TextUtils.h"
#include "library/Album.h"
#include "library/Artist.h"
#include "library/Engine.h"
#include "library/EngineListener.h"
#include "library/Fingerprint.h"
#include "library/FingerprintIndex.h"
#include "library/Genre.h"
#include "library/Song.h"
#include "tool/Job.h"
#include "tool/JobStore.h"
#include "tool/NetworkWorkServices.h"
#include "tool/Options.h"
#include "tool/WorkDistribution.h"
#include "tool/Worker.h"
#include "tool/WorkerServices.h"
#include "tool/WorkerSettings.h"

using Corvanta::engineMutex;
using Corvanta::LoggedLock;
using Corvanta::queueMutex;
using Corvanta::Song;

bool statusLogging = false;

namespace {

// Songs whose lookup request itself failed; applyAnalysisJob does not mark them for submission.
// The set compares addresses only, so a song has to leave it through forgetFailedRequest before it
// is deleted, or a new song at the same address would count as failed.
std::unordered_set<const Song*> failedRequestSongs;

void noteFailedRequest(const std::vector<Song*>& batch) {
  failedRequestSongs.insert(batch.begin(), batch.end());
}

constexpr int kPeriodicSaveSeconds = 1800;
constexpr int kEventSongChanged = 3;
constexpr int kEventProgress = 4;

bool listenerCancels(Corvanta::Engine* engine, int context) {
  return askListenerToStop.load() && engine && engine->listener &&
         engine->listener->isCancelled(context);
}

void notify(Corvanta::Engine* engine, Song* song, int event, int context) {
  if (engine) engine->notifyProcessing(song, event, context);
}

// A job for each song of the batch, on the analysed or the plain queue.
template <class J>
void queueJobsFor(const std::vector<Song*>& batch, JobQueue& plain, JobQueue& analysed) {
  for (Song* song : batch) queueJob(song->isAnalysed() ? analysed : plain, new J(song));
}

// Looks up a batch by name and sends its songs on to file work: a digest job when shaLookupEnabled
// is set, otherwise straight to a fingerprint job. Analysed songs go on too, through their own
// queues, unless skipAnalysedFileWork is set; nameLookupsOnly ends the chain here for both kinds.
void nameLookups(Worker* worker, int context, Corvanta::Engine* engine) {
  std::vector<Song*> batch;
  takeNameLookupBatch(nameLookupList, batch, networkBatchSizes().names);
  doRapidNameLookups(engine, batch, context);
  const bool fileWork = allowsFileWork(engine);
  for (Song* song : batch) {
    if (song->isAnalysed()) {
      if (worker->archive) engine->archiveSong(song);
      notify(engine, song, kEventSongChanged, context);
      updateSongGroups(engine, song);
      if (fileWork && !nameLookupsOnly && !skipAnalysedFileWork) {
        if (shaLookupEnabled)
          queueJob(shaQueueAnalysed, new SHAJob(song));
        else
          queueJob(fingerprintQueueAnalysed, new FingerprintJob(song));
      }
    } else if (fileWork && !nameLookupsOnly) {
      if (shaLookupEnabled)
        queueJob(shaQueue, new SHAJob(song));
      else
        queueJob(fingerprintQueue, new FingerprintJob(song));
    }
  }
  notify(engine, nullptr, kEventProgress, context);
}

// One unit of step 4, engineMutex held; false when there was nothing to do.
bool networkUnit(Worker* worker, int context, Corvanta::Engine* engine) {
  const NetworkBatchSizes sizes = networkBatchSizes();
  if (!submitList.empty()) {
    Song* song = submitList.back();
    submitList.pop_back();
    talkToServer(engine, song, context);
    return true;
  }
  if (std::time(nullptr) > nextPeriodicSave) {
    engine->computeStatistics();
    engine->flush(false, context);
    if (archiveMode != 0) engine->archiveSongs(archiveMode, context);
    // Counted from the end of the save, so a long one does not shorten the pause.
    nextPeriodicSave = std::time(nullptr) + kPeriodicSaveSeconds;
    return true;
  }
  if (!nameLookupList.empty()) {
    nameLookups(worker, context, engine);
    return true;
  }
  if (!genreList.empty()) {
    std::vector<Corvanta::Genre*> batch;
    takeFromBack(genreList, batch, sizes.genres);
    talkToServerGenres(engine, batch, context);
    notify(engine, nullptr, kEventProgress, context);
    return true;
  }
  if (!artistList.empty()) {
    std::vector<Corvanta::Artist*> batch;
    takeFromBack(artistList, batch, sizes.artists);
    talkToServerArtists(engine, batch, context);
    notify(engine, nullptr, kEventProgress, context);
    return true;
  }
  if (!refreshList.empty()) {
    std::vector<Song*> batch;
    takeFromBack(refreshList, batch, sizes.refresh);
    doMultipleLookups(engine, batch, kLookupRefresh, context);
    return true;
  }
  // Fetching the list is no unit of its own: control falls through, and the first artist lookups
  // follow at once if there are any. The result of doArtistLookups then keeps the flag up for
  // later units until it is false.
  if (relatedArtistsPending) {
    relatedArtistsPending = false;
    if (getLookupList(engine, context)) moreRelatedArtists = true;
  }
  if (moreRelatedArtists) {
    moreRelatedArtists = doArtistLookups(engine, context);
    notify(engine, nullptr, kEventProgress, context);
    return true;
  }
  // Songs not analysed set the pace: analysed ones ride along in their batches and get batches of
  // their own further down, once both plain lists are empty.
  if (!shaLookupList.empty()) {
    std::vector<Song*> batch;
    takeFromBack(shaLookupList, batch, sizes.refresh);
    takeFromBack(shaLookupListAnalysed, batch, sizes.refresh);
    doSHALookups(worker, context, batch);
    return true;
  }
  if (!fingerprintLookupList.empty()) {
    std::vector<Song*> batch;
    takeFromBack(fingerprintLookupList, batch, sizes.fingerprints);
    takeFromBack(fingerprintLookupListAnalysed, batch, sizes.fingerprints);
    doFingerprintLookups(worker, context, batch);
    return true;
  }
  if (!shaLookupListAnalysed.empty()) {
    std::vector<Song*> batch;
    takeFromBack(shaLookupListAnalysed, batch, sizes.refresh);
    doSHALookups(worker, context, batch);
    return true;
  }
  if (!fingerprintLookupListAnalysed.empty()) {
    std::vector<Song*> batch;
    takeFromBack(fingerprintLookupListAnalysed, batch, sizes.fingerprints);
    doFingerprintLookups(worker, context, batch);
    return true;
  }
  return false;
}

}  // namespace

bool networkJob(Worker* worker, int context, Corvanta::Engine* engine) {
  if (stopAllWorkers.load() || listenerCancels(engine, context)) {
    if (workerLogging) Corvanta::logMessage(-1, "** Stopping thread due to stopWorkers flag");
    worker->setStop();
  }
  // Ahead of the stop test, so that it also runs on the way out, and ahead of the lock, since the
  // apply functions take engineMutex themselves.
  applyCompletedJobs(worker);
  if (worker->stopRequested()) return false;
  try {
    LoggedLock lock(engineMutex, 1);
    return networkUnit(worker, context, engine);
  } catch (...) {
    Corvanta::logException(L"doNetworkJob");
    return false;
  }
}

// Takes songs from the back of the list, and with each the directly following ones of the same
// artist, so that an artist's songs stay together where they can. For a batchSize of 10, new
// artists are begun while the batch has fewer than 10 songs, and a long series is cut once the
// batch has 21.
void takeNameLookupBatch(std::vector<Song*>& list, std::vector<Song*>& batch, int batchSize) {
  // At least 1: an empty batch would leave the list as it is, and networkUnit would report work
  // for ever.
  const size_t limit = batchSize > 0 ? static_cast<size_t>(batchSize) : 1;
  while (batch.size() < limit && !list.empty()) {
    Song* first = list.back();
    list.pop_back();
    batch.push_back(first);
    const Corvanta::Artist* artist = first->artist;
    while (!list.empty() && list.back()->artist == artist) {
      if (batch.size() > 2 * limit) break;
      batch.push_back(list.back());
      list.pop_back();
    }
  }
}

// Looks the batch up by digest. If the request as a whole fails, the songs go on to fingerprinting
// without a failed-lookup mark, since nothing was learnt about them; otherwise those still
// unprocessed get the mark and go on.
void doSHALookups(Worker* worker, int context, std::vector<Song*>& batch) {
  Corvanta::Engine* engine = worker->engine;
  if (!doMultipleLookups(engine, batch, kLookupDigest, context)) {
    noteFailedRequest(batch);
    queueJobsFor<FingerprintJob>(batch, fingerprintQueue, fingerprintQueueAnalysed);
    return;
  }
  int found = 0;
  for (Song* song : batch) {
    if (song->isAnalysed()) {
      notify(engine, song, kEventSongChanged, context);
      updateSongGroups(engine, song);
      ++found;
    }
    if ((song->flags & Song::kProcessed) == 0) {
      song->addFailedLookup(Song::kDigestLookupFailed);
      queueJob(song->isAnalysed() ? fingerprintQueueAnalysed : fingerprintQueue,
               new FingerprintJob(song));
    }
    if (song->isAnalysed()) notify(engine, song, kEventSongChanged, context);
  }
  if (found > 0) engine->stampUpdateTime();
}

// The same for fingerprints, with analysis as the next step. With analysisEnabled off, songs left
// unsettled go no further.
void doFingerprintLookups(Worker* worker, int context, std::vector<Song*>& batch) {
  Corvanta::Engine* engine = worker->engine;
  if (!doMultipleLookups(engine, batch, kLookupFingerprint, context)) {
    noteFailedRequest(batch);
    if (analysisEnabled) queueJobsFor<AnalysisJob>(batch, analysisQueue, analysisQueueAnalysed);
  } else {
    int found = 0;
    for (Song* song : batch) {
      song->flags |= Song::kWorkerMark;
      if (song->flags & Song::kProcessed) {
        notify(engine, song, kEventSongChanged, context);
        updateSongGroups(engine, song);
        ++found;
      } else {
        song->addFailedLookup(Song::kFingerprintLookupFailed);
        if (analysisEnabled)
          queueJob(song->isAnalysed() ? analysisQueueAnalysed : analysisQueue,
                   new AnalysisJob(song));
      }
      if (song->isAnalysed()) notify(engine, song, kEventSongChanged, context);
    }
    if (found > 0) engine->stampUpdateTime();
  }
  if (statusLogging) Corvanta::logMessage(0, workStatusText());
}

// Bit 0 of digestResult stands for the file digest and bit 1 for the audio digest: 3 stores both,
// 1 the file digest alone. Either way the song is filed for a digest lookup.
void applySHAJob(SHAJob& job, Worker*) {
  if (job.digestResult == 0) return;
  try {
    LoggedLock lock(engineMutex, 47);
    Song* song = job.song;
    if (!song) return;
    if (job.digestResult & 1) song->setFileDigest(job.fileDigest);
    if (job.digestResult & 2) song->setAudioDigest(job.audioDigest);
    // engineMutex is already held; queueMutex comes second, as in the queueJob calls under
    // networkUnit. The opposite order in another thread could deadlock.
    LoggedLock queueLock(queueMutex, 47);
    (song->isAnalysed() ? shaLookupListAnalysed : shaLookupList).push_back(song);
  } catch (...) {
    Corvanta::logException(L"SHAJob::apply");
  }
}

// Stores the fingerprint, then tries to complete the song from another one that
// findSongByFingerprint returns, before any lookup request. Without a fingerprint the song is
// marked failed and filed nowhere.
void applyFingerprintJob(FingerprintJob& job, Worker* worker) {
  try {
    LoggedLock lock(engineMutex, 5);
    Song* song = job.song;
    if (!song) return;
    Corvanta::Engine* engine = worker->engine;
    if (job.fingerprint) {
      song->flags &= ~Song::kAnalysisWanted;
      song->fingerprint = std::move(job.fingerprint);
      if (!worker->stopRequested()) {
        Song* other = Corvanta::findSongByFingerprint(*engine, song, *song->fingerprint,
                                                      worker->listenerContext);
        // Only a song both analysed and processed may lend its values; those of an unfinished one
        // would otherwise be copied and marked processed.
        if (other && other->isAnalysed() && (other->flags & Song::kProcessed)) {
          if (workerLogging) std::printf("%d found %s data locally\n", worker->id, "processed");
          // Read before the flag is set below, so the update time is stamped only for a song that
          // becomes analysed here.
          const bool wasAnalysed = song->isAnalysed();
          song->analysis = other->analysis;
          song->flags |= Song::kAnalysed;
          song->setProcessed(true);
          song->flags |= Song::kArchivePending;
          song->songId = other->songId;
          if (other->hasZYNT()) song->setZYNT(other->zynt.data());
          if (!wasAnalysed) engine->stampUpdateTime();
          updateSongGroups(engine, song);
        }
      }
      // An unanalysed song is filed for lookup in any case, an analysed one only while it is
      // unprocessed and skipAnalysedFileWork is off.
      if (song->isAnalysed()) {
        if (!(song->flags & Song::kProcessed) && !skipAnalysedFileWork)
          fingerprintLookupListAnalysed.push_back(song);
      } else {
        fingerprintLookupList.push_back(song);
      }
    } else {
      song->setFailed(true);
      if (job.noResources) song->setFailedForResources(true);
      notify(engine, song, kEventSongChanged, worker->listenerContext);
    }
    engine->setModified(false);
  } catch (...) {
    Corvanta::logException(L"FingerprintJob::apply");
  }
}

void applyAnalysisJob(AnalysisJob& job, Worker* worker) {
  try {
    LoggedLock lock(engineMutex, 6);
    Song* song = job.song;
    if (!song) return;
    Corvanta::Engine* engine = worker->engine;
    const bool wasAnalysed = song->isAnalysed();
    if (job.ok) {
      std::copy(std::begin(job.values), std::end(job.values), song->analysis.begin());
      // A failed request told nothing about the song, so its values are kept without marking it
      // here for submission or as processed.
      if (!hadFailedRequest(song)) {
        song->setSubmitPending(true);
        song->setProcessed(true);
      }
      song->flags |= Song::kAnalysed | Song::kArchivePending;
      if (!wasAnalysed) engine->stampUpdateTime();
      updateSongGroups(engine, song);
    } else {
      song->setFailed(true);
      if (job.noResources) song->setFailedForResources(true);
    }
    if (song->flags & Song::kSubmitPending) submitList.push_back(song);
    engine->setModified(false);
    // Left out only for a successful rerun on an analysed song that is not marked failed.
    if (!(job.ok && wasAnalysed && !(song->flags & Song::kFailed)))
      notify(engine, song, kEventSongChanged, worker->listenerContext);
  } catch (...) {
    Corvanta::logException(L"AnalysisJob::apply");
  }
}

void forgetFailedRequests() { failedRequestSongs.clear(); }

void forgetFailedRequest(const Song* song) { failedRequestSongs.erase(song); }

bool hadFailedRequest(const Song* song) { return failedRequestSongs.count(song) != 0; }

// Only marks the groups; updateDueSongGroups recomputes them later, so ten songs of one artist
// handled in between cost one recomputation.
void updateSongGroups(Corvanta::Engine*, Song* song) {
  std::vector<Corvanta::Artist*> artists;
  song->getArtists(artists);
  for (Corvanta::Artist* artist : artists) artist->profileDue = true;
  if (song->album) song->album->profileDue = true;
}

void updateDueSongGroups(Corvanta::Engine* engine) {
  for (const auto& artist : engine->artists)
    if (artist->profileDue) artist->updateProfile(engine, false);
  for (const auto& album : engine->albums)
    if (album->profileDue) album->updateProfile(engine);
}

std::wstring workStatusText() {
  int names = 0, fingerprints = 0, analyses = 0;
  {
    LoggedLock lock(queueMutex, 0);
    names = static_cast<int>(nameLookupList.size());
    // Running jobs have left these queues and are added back: 3 plain, 2 analysed and 1 running
    // make 6.
    fingerprints =
        fingerprintQueue.size() + fingerprintQueueAnalysed.size() + fingerprintJobsRunning;
    analyses = analysisQueue.size() + analysisQueueAnalysed.size() + analysisJobsRunning;
  }
  return Corvanta::formatThousands(names) + L" / " + Corvanta::formatThousands(fingerprints) +
         L" / " + Corvanta::formatThousands(analyses);
}

// To be called before any worker starts: setJobAppliers overwrites a plain global without a lock.
void registerNetworkWork() {
  WorkerServices services;
  services.doNetworkJob = &networkJob;
  services.computeStatistics = [](Corvanta::Engine* engine) { engine->computeStatistics(); };
  services.flushCache = [](Corvanta::Engine* engine) { engine->flush(false, 0); };
  services.archiveSongs = [](Corvanta::Engine* engine, int mode) { engine->archiveSongs(mode, 0); };
  services.closeServiceConnection = [] { closeServiceConnection(); };
  setWorkerServices(services);

  JobAppliers appliers;
  appliers.applySHA = &applySHAJob;
  appliers.applyFingerprint = &applyFingerprintJob;
  appliers.applyAnalysis = &applyAnalysisJob;
  setJobAppliers(appliers);
}
