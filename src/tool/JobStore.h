#pragma once

#include <atomic>
#include <ctime>
#include <vector>

#include "tool/JobQueue.h"

namespace Corvanta {
class Artist;
class Genre;
class Song;
}  // namespace Corvanta

// The work store of one run: the job queues, the network work lists and the
// flags and counters beside them. The queues, the counters and
// networkWaiting are guarded by queueMutex; the work lists are built, filled
// and drained with engineMutex held (queueMutex too where a job worker may
// look). The queues own their jobs; the lists own nothing.

// Jobs for songs not analysed / analysed.
extern JobQueue shaQueue, shaQueueAnalysed;
extern JobQueue fingerprintQueue, fingerprintQueueAnalysed;
extern JobQueue analysisQueue, analysisQueueAnalysed;
// Jobs whose run is under way, jobs waiting for the network thread, and
// jobs the network thread is applying.
extern JobQueue runningJobs, completedJobs, applyingJobs;

extern std::vector<Corvanta::Song*> submitList;
extern std::vector<Corvanta::Song*> nameLookupList;
extern std::vector<Corvanta::Song*> shaLookupList, shaLookupListAnalysed;
extern std::vector<Corvanta::Song*> fingerprintLookupList, fingerprintLookupListAnalysed;
extern std::vector<Corvanta::Song*> refreshList;
extern std::vector<Corvanta::Genre*> genreList;
extern std::vector<Corvanta::Artist*> artistList;

extern int fingerprintJobsRunning;
extern int analysisJobsRunning;
// Every worker is to stop; read before each unit of work without a lock.
extern std::atomic<bool> stopAllWorkers;
// The network thread sleeps until a job worker files a result.
extern bool networkWaiting;
extern std::time_t nextPeriodicSave;
extern bool relatedArtistsPending;
extern bool moreRelatedArtists;
// Copies of the work-distribution flags of the run.
extern bool nameLookupsOnly;
extern bool skipAnalysedFileWork;
extern std::atomic<bool> askListenerToStop;

// Pushes the job under queueMutex and posts workAvailable once for it.
void queueJob(JobQueue& queue, Job* job);
// Deletes the jobs of all nine queues (running, the six job queues,
// completed, applying).
void clearJobQueues();
// Empties the seven song lists and the genre and artist lists.
void clearWorkLists();
