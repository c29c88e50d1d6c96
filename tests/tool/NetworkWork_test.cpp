/*
 * Checks how songs travel through the network side of the job pipeline, by calling the lookup and
 * apply functions directly on the test's own thread. Those functions hand songs on through
 * process-wide lists and queues, so a test sets up songs, calls one step and reads where the songs
 * landed. Requests are pointed at a closed local port, which shows that a request without an
 * answer still moves songs from name lookup to digests, then fingerprints, then analysis. Songs
 * already analysed travel in parallel lists and queues of their own. Since this state outlives a
 * test, the fixture clears it on both sides.
 */
#include "tool/NetworkWork.h"

#include <gtest/gtest.h>

#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "library/Engine.h"
#include "library/Fingerprint.h"
#include "library/Song.h"
#include "service/ServiceTransport.h"
#include "support/LibraryDoubles.h"
#include "tool/Job.h"
#include "tool/JobStore.h"
#include "tool/Options.h"
#include "tool/Threads.h"
#include "tool/Worker.h"

namespace {

using Corvanta::Song;

class NetworkWorkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    resetRunSettings();
    // Set after resetRunSettings(), so that the reset cannot undo it.
    zyntLookupEnabled = true;
    clearJobQueues();
    clearWorkLists();
    workAvailable.reset();
    skipAnalysedFileWork = false;
    forgetFailedRequests();
    // With a time already past, networkJob() would find a save to do and return true for it, which
    // would blur what the other tests check.
    nextPeriodicSave = std::time(nullptr) + 3600;  // no save due
    // Nothing listens on port 1: every request fails at once.
    Corvanta::resetServiceTransport();
    Corvanta::setServiceHost("127.0.0.1:1");
    Corvanta::disableProxyFallback();
  }
  // The global lists hold plain Song pointers, so they are emptied here, while the library member
  // that the songs were placed in still exists.
  void TearDown() override {
    forgetFailedRequests();
    clearJobQueues();
    clearWorkLists();
    workAvailable.reset();
    Corvanta::resetServiceTransport();
    resetRunSettings();
  }
  Song* newSong(const std::wstring& file, const std::wstring& artist = L"Artist") {
    return Corvanta::doubles::placeSong(library, {.file = file, .artist = artist});
  }
  static int countJobs(const JobQueue& queue) { return queue.size(); }

  // Declared before worker, which takes its address: members are built in this order and destroyed
  // in reverse, so the library outlives the worker.
  Corvanta::Engine library;
  Worker worker{1, kNetworkWorker, &library, 0, 0};
};

// The 50 passed as the limit is soft. A batch runs past it while the artist stays the same, so 60
// songs of one artist go out together, but 120 are cut after 101, leaving 19. With 60 different
// artists nothing holds the batch open and it ends at exactly 50.
TEST_F(NetworkWorkTest, NameLookupBatchesKeepOneArtistTogether) {
  struct Case {
    const char* name;
    int songs;
    int artists;  // songs spread evenly over this many artists
    std::vector<size_t> batches;
  };
  const Case cases[] = {
      {"60 of one artist", 60, 1, {60}},
      {"120 of one artist", 120, 1, {101, 19}},
      {"60 artists", 60, 60, {50, 10}},
      {"3 of one", 3, 1, {3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Corvanta::Engine engine;
    std::vector<Song*> list;
    for (int i = 0; i < c.songs; ++i)
      list.push_back(
          Corvanta::doubles::placeSong(engine, {.file = L"s" + std::to_wstring(i) + L".mp3",
                                                .artist = L"A" + std::to_wstring(i % c.artists)}));
    // Brings songs of one artist next to each other. Only batch sizes are compared, so the order
    // of equal elements, which std::sort leaves open, does not matter.
    std::sort(list.begin(), list.end(),
              [](const Song* a, const Song* b) { return a->artist < b->artist; });
    std::vector<size_t> sizes;
    // Ends only because each call moves at least one song out of list and into batch.
    while (!list.empty()) {
      std::vector<Song*> batch;
      takeNameLookupBatch(list, batch, 50);
      sizes.push_back(batch.size());
    }
    EXPECT_EQ(sizes, c.batches);
  }
}

TEST_F(NetworkWorkTest, ShaApplyStoresDigestsAndQueuesTheLookup) {
  Song* plain = newSong(L"a.mp3");
  Song* analysed = newSong(L"b.mp3");
  analysed->flags |= Song::kAnalysed;
  Song* unreadable = newSong(L"c.mp3");
  for (Song* s : {plain, analysed, unreadable}) {
    SHAJob job(s);
    job.fileDigest[0] = 0xAA;
    job.audioDigest[0] = 0xBB;
    // All three jobs carry both digests, so the result code alone decides what is stored: 0 keeps
    // nothing, 1 keeps the file digest and 3 keeps both.
    job.digestResult = s == unreadable ? 0 : s == plain ? 3 : 1;
    applySHAJob(job, &worker);
  }
  ASSERT_TRUE(plain->getFileDigest() && plain->getAudioDigest());
  EXPECT_EQ((*plain->getAudioDigest())[0], 0xBB);
  EXPECT_TRUE(analysed->getFileDigest());
  EXPECT_FALSE(analysed->getAudioDigest());
  EXPECT_FALSE(unreadable->getFileDigest());
  // Comparing whole lists also proves that the unreadable song was queued in neither.
  EXPECT_EQ(shaLookupList, std::vector<Song*>{plain});
  EXPECT_EQ(shaLookupListAnalysed, std::vector<Song*>{analysed});
}

TEST_F(NetworkWorkTest, FingerprintApplyTakesAKnownLocalSong) {
  Song* known = newSong(L"known.mp3");
  known->fingerprint = std::make_unique<Corvanta::Fingerprint>();
  known->fingerprint->categories = {9, 8, 7, 6};
  known->flags |= Song::kAnalysed | Song::kProcessed;
  known->analysis[0] = 321;
  known->songId = 77;
  const uint8_t zynt[16] = {0xfe, 0xed};
  known->setZYNT(zynt);

  Song* copy = newSong(L"copy.mp3");
  copy->flags |= Song::kAnalysisWanted;
  FingerprintJob job(copy);
  // The job gets its own equal copy, because applying the job takes the fingerprint away from it
  // and known must keep its own.
  job.fingerprint = std::make_unique<Corvanta::Fingerprint>(*known->fingerprint);
  applyFingerprintJob(job, &worker);

  EXPECT_FALSE(job.fingerprint);
  ASSERT_TRUE(copy->fingerprint);
  EXPECT_FALSE(copy->flags & Song::kAnalysisWanted);
  EXPECT_TRUE(copy->isAnalysed());
  EXPECT_TRUE(copy->flags & Song::kProcessed);
  EXPECT_EQ(copy->analysis[0], 321);
  EXPECT_EQ(copy->songId, 77);
  EXPECT_EQ(copy->getZYNTText(), known->getZYNTText());
  // Identified locally: no lookup.
  EXPECT_TRUE(fingerprintLookupList.empty());
  // The copy counts as analysed by now, so the second list has to be checked as well.
  EXPECT_TRUE(fingerprintLookupListAnalysed.empty());

  Song* stranger = newSong(L"stranger.mp3");
  FingerprintJob other(stranger);
  other.fingerprint = std::make_unique<Corvanta::Fingerprint>();
  // Differs from the known fingerprint only in its categories, which is enough to rule out a local
  // match and send the song to the lookup list.
  other.fingerprint->categories = {1, 2, 3, 4};
  applyFingerprintJob(other, &worker);
  EXPECT_FALSE(stranger->isAnalysed());
  EXPECT_EQ(fingerprintLookupList, std::vector<Song*>{stranger});
}

TEST_F(NetworkWorkTest, FailedJobsMarkTheSong) {
  Song* a = newSong(L"a.mp3");
  FingerprintJob fp(a);
  fp.failed = true;
  fp.noResources = true;
  applyFingerprintJob(fp, &worker);
  EXPECT_TRUE(a->flags & Song::kFailed);
  EXPECT_TRUE(a->flags & Song::kFailedForResources);

  Song* b = newSong(L"b.mp3");
  // Leaving job.ok untouched is enough: a job counts as failed until something sets it. Without
  // noResources, only the plain failure flag appears.
  AnalysisJob analysis(b);
  applyAnalysisJob(analysis, &worker);
  EXPECT_TRUE(b->flags & Song::kFailed);
  EXPECT_FALSE(b->flags & Song::kFailedForResources);
  EXPECT_TRUE(submitList.empty());
}

TEST_F(NetworkWorkTest, AnalysisApplyLeadsToSubmission) {
  Song* song = newSong(L"a.mp3");
  AnalysisJob job(song);
  job.ok = true;
  for (int i = 0; i < kAnalysisValueCount; ++i) job.values[i] = static_cast<int16_t>(i * 3);
  applyAnalysisJob(job, &worker);
  EXPECT_TRUE(song->isAnalysed());
  EXPECT_TRUE(song->flags & Song::kProcessed);
  EXPECT_TRUE(song->flags & Song::kSubmitPending);
  // Value 34 was filled with 34 * 3 = 102, so a shifted or partial copy would show.
  EXPECT_EQ(song->analysis[34], 102);
  EXPECT_EQ(submitList, std::vector<Song*>{song});
  EXPECT_TRUE(library.dirty);
}

TEST_F(NetworkWorkTest, FailedRequestsMoveEverySongOn) {
  Song* a = newSong(L"a.mp3");
  Song* b = newSong(L"b.mp3");
  b->flags |= Song::kAnalysed;
  std::vector<Song*> batch{a, b};
  // Nobody answers, yet both songs get a fingerprint job, each in the queue that fits its
  // kAnalysed flag.
  doSHALookups(&worker, 0, batch);
  EXPECT_EQ(countJobs(fingerprintQueue), 1);
  EXPECT_EQ(countJobs(fingerprintQueueAnalysed), 1);
  // A failed request is not a failed lookup of the song.
  EXPECT_EQ(a->getCustomField(Song::kFailedLookupsField), 0);

  doFingerprintLookups(&worker, 0, batch);
  EXPECT_EQ(countJobs(analysisQueue), 1);
  EXPECT_EQ(countJobs(analysisQueueAnalysed), 1);

  // The analysis is kept, but the service never said it does not know the
  // song: not processed, not due for submission, so the next run asks again.
  AnalysisJob job(a);
  job.ok = true;
  applyAnalysisJob(job, &worker);
  EXPECT_TRUE(a->isAnalysed());
  EXPECT_FALSE(a->flags & (Song::kProcessed | Song::kSubmitPending));
  EXPECT_TRUE(submitList.empty());
  EXPECT_TRUE(hadFailedRequest(a));
  forgetFailedRequests();
  EXPECT_FALSE(hadFailedRequest(a));

  analysisEnabled = false;
  // Drops the analysis jobs queued above; otherwise the check below would find those and not the
  // effect of analysisEnabled.
  clearJobQueues();
  doFingerprintLookups(&worker, 0, batch);
  EXPECT_TRUE(analysisQueue.empty() && analysisQueueAnalysed.empty());
}

// One call of networkJob() does one unit of work: the first takes the submission, the second the
// save, and the third finds nothing and returns false.
TEST_F(NetworkWorkTest, NetworkUnitOrderSubmissionBeforeSave) {
  Song* song = newSong(L"a.mp3");
  song->flags |= Song::kProcessed | Song::kAnalysed | Song::kSubmitPending;
  song->seconds = 200;
  submitList.push_back(song);
  nextPeriodicSave = 0;  // a save is due too
  EXPECT_TRUE(networkJob(&worker, 0, &library));
  EXPECT_TRUE(submitList.empty());
  EXPECT_EQ(nextPeriodicSave, 0);  // the save waits for the next call
  EXPECT_TRUE(networkJob(&worker, 0, &library));
  // The save has to set a new time, or it would stay due and the third call would return true
  // again.
  EXPECT_GT(nextPeriodicSave, 0);
  EXPECT_FALSE(networkJob(&worker, 0, &library));
}

TEST_F(NetworkWorkTest, NameLookupsQueueFileWorkWhateverTheAnswer) {
  Song* plain = newSong(L"a.mp3");
  Song* analysed = newSong(L"b.mp3");
  analysed->flags |= Song::kAnalysed;
  nameLookupList = {plain, analysed};
  EXPECT_TRUE(networkJob(&worker, 0, &library));
  EXPECT_TRUE(nameLookupList.empty());
  EXPECT_EQ(countJobs(shaQueue), 1);
  EXPECT_EQ(countJobs(shaQueueAnalysed), 1);

  // Starts a second round from empty queues. With digest lookups off, the plain song skips that
  // stage and goes straight to fingerprinting.
  clearJobQueues();
  shaLookupEnabled = false;
  skipAnalysedFileWork = true;  // analysed songs get no file work
  nameLookupList = {plain, analysed};
  EXPECT_TRUE(networkJob(&worker, 0, &library));
  EXPECT_EQ(countJobs(fingerprintQueue), 1);
  EXPECT_TRUE(fingerprintQueueAnalysed.empty());
  EXPECT_TRUE(shaQueue.empty());
}

// Runs without the fixture, so it has to clear the global queues and lists itself before it can
// expect three zeros.
TEST(WorkStatus, Text) {
  clearJobQueues();
  clearWorkLists();
  EXPECT_EQ(workStatusText(), L"0 / 0 / 0");
}

}  // namespace
