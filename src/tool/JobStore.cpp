/*
 * Defines the queues, lists, counters and flags that the threads of a run share, with helpers to
 * add a job and to empty the store. A job is filed first and announced through workAvailable
 * afterwards. The clearing functions leave the counters and flags as they are.
 */
#include "tool/JobStore.h"

#include "base/Locks.h"
#include "tool/Threads.h"

JobQueue shaQueue, shaQueueAnalysed;
JobQueue fingerprintQueue, fingerprintQueueAnalysed;
JobQueue analysisQueue, analysisQueueAnalysed;
JobQueue runningJobs, completedJobs, applyingJobs;

std::vector<Corvanta::Song*> submitList;
std::vector<Corvanta::Song*> nameLookupList;
std::vector<Corvanta::Song*> shaLookupList, shaLookupListAnalysed;
std::vector<Corvanta::Song*> fingerprintLookupList, fingerprintLookupListAnalysed;
std::vector<Corvanta::Song*> refreshList;
std::vector<Corvanta::Genre*> genreList;
std::vector<Corvanta::Artist*> artistList;

int fingerprintJobsRunning = 0;
int analysisJobsRunning = 0;
std::atomic<bool> stopAllWorkers{false};
bool networkWaiting = false;
std::time_t nextPeriodicSave = 0;
bool relatedArtistsPending = false;
bool moreRelatedArtists = false;
bool nameLookupsOnly = false;
bool skipAnalysedFileWork = false;
std::atomic<bool> askListenerToStop{false};

void queueJob(JobQueue& queue, Job* job) {
  {
    Corvanta::LoggedLock lock(Corvanta::queueMutex, 0);
    queue.push(job);
  }
  // Posted after the push, so a woken worker finds the job, and after the lock is released, so it
  // need not wait for this thread.
  workAvailable.post();
}

// Running jobs are deleted too, so no worker may still be inside run.
void clearJobQueues() {
  Corvanta::LoggedLock lock(Corvanta::queueMutex, 0);
  for (JobQueue* q :
       {&runningJobs, &shaQueue, &shaQueueAnalysed, &fingerprintQueue, &fingerprintQueueAnalysed,
        &analysisQueue, &analysisQueueAnalysed, &completedJobs, &applyingJobs})
    q->clear();
}

void clearWorkLists() {
  for (auto* list : {&submitList, &nameLookupList, &shaLookupList, &shaLookupListAnalysed,
                     &fingerprintLookupList, &fingerprintLookupListAnalysed, &refreshList})
    list->clear();
  genreList.clear();
  artistList.clear();
}
