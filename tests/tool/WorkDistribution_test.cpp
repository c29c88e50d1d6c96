/*
 * Checks which queue or list a song is sent to, given its flags, digest, fingerprint, failed
 * lookups and the run settings. Tests build songs in a fixture library, call placeSong or
 * stuffQueue, and then search the global queues and lists for the song. Since that work and the
 * settings are global, the fixture clears them before and after each test. The last test covers
 * the way back, when a song removed from the library must also leave the work.
 */
#include "tool/WorkDistribution.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "library/Engine.h"
#include "library/MixServices.h"
#include "library/Song.h"
#include "support/LibraryDoubles.h"
#include "tool/Job.h"
#include "tool/JobStore.h"
#include "tool/Options.h"
#include "tool/Threads.h"
#include "tool/Worker.h"

namespace {

using Corvanta::Song;

// Where one song went: a queue or list name, or "" for nowhere.
std::string placeOf(const Song* song) {
  struct Q {
    const char* name;
    JobQueue* queue;
  };
  const Q queues[] = {{"shaQueue", &shaQueue},
                      {"shaQueueAnalysed", &shaQueueAnalysed},
                      {"fingerprintQueue", &fingerprintQueue},
                      {"fingerprintQueueAnalysed", &fingerprintQueueAnalysed},
                      {"analysisQueue", &analysisQueue},
                      {"analysisQueueAnalysed", &analysisQueueAnalysed}};
  // Queues are searched before lists and the first hit is returned, so a song placed twice would
  // show just its first place.
  for (const Q& q : queues)
    for (Job* job = q.queue->head; job; job = job->next)
      if (job->song == song) return q.name;
  struct L {
    const char* name;
    std::vector<Song*>* list;
  };
  const L lists[] = {{"submitList", &submitList},
                     {"nameLookupList", &nameLookupList},
                     {"shaLookupList", &shaLookupList},
                     {"shaLookupListAnalysed", &shaLookupListAnalysed},
                     {"fingerprintLookupList", &fingerprintLookupList},
                     {"fingerprintLookupListAnalysed", &fingerprintLookupListAnalysed},
                     {"refreshList", &refreshList}};
  for (const L& l : lists)
    for (Song* s : *l.list)
      if (s == song) return l.name;
  return "";
}

class WorkDistributionTest : public ::testing::Test {
 protected:
  // Starts every test from the same rules: ZYNT lookups on, name guesses off and no refresh by
  // age. A test that needs other settings changes them itself.
  void SetUp() override {
    resetRunSettings();
    zyntLookupEnabled = true;
    nameGuessEnabled = false;
    refreshAgeDays = 0;
    reset();
  }
  void TearDown() override {
    // The queues and lists hold plain pointers to songs of the fixture's library, so they are
    // emptied here, before that library is destroyed with the fixture.
    reset();
    resetRunSettings();
  }
  void reset() {
    clearJobQueues();
    clearWorkLists();
    workAvailable.reset();
    nameLookupsOnly = false;
    skipAnalysedFileWork = false;
  }
  Song* newSong(const std::wstring& file, int seconds = 200) {
    return Corvanta::doubles::placeSong(library, {.file = file, .seconds = seconds});
  }

  Corvanta::Engine library;
  const uint8_t digest[20] = {1};
};

TEST_F(WorkDistributionTest, PlacementRules) {
  struct Case {
    const char* name;
    uint32_t flags;
    bool digest;
    bool fingerprint;
    int failedLookups;
    // Run just before placement, so a row can change global settings on top of the defaults.
    std::function<void()> settings;
    const char* place;
  };
  // Read together, the rows give the order of the steps: digest, then fingerprint, then analysis,
  // each skipped when switched off or already failed. A failed-lookup value of 2 rules out the
  // digest lookup and 6 rules out both lookups. The analysed flag picks the twin queue or list at
  // the same step.
  const Case cases[] = {
      {"new song", 0, false, false, 0, [] {}, "shaQueue"},
      {"analysed, new", Song::kAnalysed, false, false, 0, [] {}, "shaQueueAnalysed"},
      {"has digest", 0, true, false, 0, [] {}, "shaLookupList"},
      {"analysed digest", Song::kAnalysed, true, false, 0, [] {}, "shaLookupListAnalysed"},
      {"-nosha", 0, false, false, 0, [] { shaLookupEnabled = false; }, "fingerprintQueue"},
      {"digest failed", 0, true, false, 2, [] {}, "fingerprintQueue"},
      {"digest failed, has fp", 0, true, true, 2, [] {}, "fingerprintLookupList"},
      {"both failed", 0, true, true, 6, [] {}, "analysisQueue"},
      {"both failed, analysed", Song::kAnalysed, true, true, 6, [] {}, "analysisQueueAnalysed"},
      {"fp looked up", Song::kWorkerMark, true, true, 2, [] {}, "analysisQueue"},
      {"both failed, -noanalysis", 0, true, true, 6, [] { analysisEnabled = false; }, ""},
      {"processed, to submit", Song::kProcessed | Song::kSubmitPending | Song::kAnalysed, true,
       true, 0, [] {}, "submitList"},
      {"processed, fp, no zynt", Song::kProcessed | Song::kAnalysed, false, true, 0, [] {},
       "fingerprintLookupListAnalysed"},
      {"processed, -nozynt", Song::kProcessed | Song::kAnalysed, false, true, 0,
       [] { zyntLookupEnabled = false; }, ""},
      {"analysed, skip file work", Song::kAnalysed, false, true, 0,
       [] { skipAnalysedFileWork = true; }, "fingerprintLookupListAnalysed"},
      {"name lookups only", 0, false, false, 0, [] { nameLookupsOnly = true; }, ""},
      {"failed", Song::kFailed, false, false, 0, [] {}, ""},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The previous row's settings would otherwise leak into this one; after "-nosha", for example,
    // digest lookups would stay off.
    resetRunSettings();
    zyntLookupEnabled = true;
    nameGuessEnabled = false;
    reset();
    // All rows share one library, so the counter gives each song its own file name.
    Song* song = newSong(L"song" + std::to_wstring(n++) + L".mp3");
    song->flags = c.flags;
    if (c.digest) song->setFileDigest(digest);
    if (c.fingerprint) song->fingerprint = std::make_unique<Corvanta::Fingerprint>();
    if (c.failedLookups) song->addFailedLookup(c.failedLookups);
    c.settings();
    // A failed song is not handed to placeSong at all; leaving such songs out is up to the caller,
    // as stuffQueue does in its own test below.
    if (!(c.flags & Song::kFailed)) placeSong(song, true, Corvanta::currentTime());
    EXPECT_EQ(placeOf(song), c.place);
  }
}

TEST_F(WorkDistributionTest, NameLookupQualification) {
  nameGuessEnabled = true;
  Song* wanted = newSong(L"a.mp3");
  wanted->flags |= Song::kAnalysisWanted;
  Song* notWanted = newSong(L"b.mp3");
  Song* tooShort = newSong(L"c.mp3", 9);
  tooShort->flags |= Song::kAnalysisWanted;
  Song* analysed = newSong(L"d.mp3");
  analysed->flags |= Song::kAnalysisWanted | Song::kAnalysed;
  Song* various =
      Corvanta::doubles::placeSong(library, {.file = L"e.mp3", .artist = L"Various Artists"});
  various->flags |= Song::kAnalysisWanted;

  // The second argument waives the need for the wanted flag and nothing else: a 9-second song, an
  // analysed one and one by "Various Artists" are refused even when it is true.
  EXPECT_TRUE(canNameLookup(wanted, false));
  EXPECT_FALSE(canNameLookup(notWanted, false));
  EXPECT_TRUE(canNameLookup(notWanted, true));
  EXPECT_FALSE(canNameLookup(tooShort, true));
  EXPECT_FALSE(canNameLookup(analysed, true));
  EXPECT_FALSE(canNameLookup(various, true));
  // The setting outranks the argument, so even a wanted song is refused once guessing is off.
  nameGuessEnabled = false;
  EXPECT_FALSE(canNameLookup(wanted, true));

  // With name lookups only (flags 7 of -guess), one that does not qualify
  // gets nothing.
  nameGuessEnabled = true;
  nameLookupsOnly = true;
  placeSong(wanted, true, 0);
  placeSong(notWanted, true, 0);
  EXPECT_EQ(placeOf(wanted), "nameLookupList");
  EXPECT_EQ(placeOf(notWanted), "");
}

TEST_F(WorkDistributionTest, RefreshRuleByAge) {
  refreshAgeDays = 10;
  // A fixed clock at day 100 makes the ages exact, which the 10-day boundary below depends on.
  const int now = 100 * 86400;
  Song* fresh = newSong(L"a.mp3");
  Song* old = newSong(L"b.mp3");
  Song* never = newSong(L"c.mp3");
  Song* noId = newSong(L"d.mp3");
  for (Song* s : {fresh, old, never, noId}) s->flags = Song::kProcessed | Song::kAnalysed;
  // Three songs get an id, and the one without is not refreshed, whatever its age. The song called
  // never has an id but is given no service time, and that counts as due.
  fresh->songId = old->songId = never->songId = 7;
  fresh->serviceTime = now - 10 * 86400;  // exactly 10 days: not older
  // One day past the limit of 10. The comparison is strict, so the song at exactly 10 days stays
  // out.
  old->serviceTime = now - 11 * 86400;
  noId->serviceTime = 0;
  for (Song* s : {fresh, old, never, noId}) placeSong(s, true, now);
  EXPECT_EQ(placeOf(fresh), "");
  EXPECT_EQ(placeOf(old), "refreshList");
  EXPECT_EQ(placeOf(never), "refreshList");
  EXPECT_EQ(placeOf(noId), "");
}

// The inline worker without network services leaves the digest lookups
// waiting: the songs were placed from the last to the first.
TEST_F(WorkDistributionTest, StuffQueuePlacesFromTheBack) {
  Song* first = newSong(L"first.mp3");
  Song* second = newSong(L"second.mp3");
  Song* failed = newSong(L"failed.mp3");
  // The failed song gets a digest too, so its flag alone keeps it out of the lookup list.
  for (Song* s : {first, second, failed}) s->setFileDigest(digest);
  failed->flags = Song::kFailed;
  EXPECT_TRUE(stuffQueue(&library, {first, second, failed}, 0, nullptr, 0));
  EXPECT_FALSE(areWorkersRunning());
  ASSERT_EQ(shaLookupList.size(), 2u);
  // The input was first, second, failed. Walking from the back skips failed, then adds second and
  // then first, so the list is the reverse of the input.
  EXPECT_EQ(shaLookupList[0], second);
  EXPECT_EQ(shaLookupList[1], first);
}

// With the tool's observer installed, a song the library removes leaves
// every queue and work list first; a queued job keeps no pointer to it.
TEST_F(WorkDistributionTest, RemovedSongsLeaveTheWork) {
  installWorkRemovalObserver();
  // The artist is used by this song alone, so removing the song removes the artist as well.
  Song* queued = Corvanta::doubles::placeSong(library, {.file = L"queued.mp3", .artist = L"Gone"});
  Song* listed = newSong(L"listed.mp3");
  Song* kept = newSong(L"kept.mp3");
  // A digest sends these two straight to the lookup list, while the song without one waits in
  // shaQueue, so the test covers both kinds of place.
  listed->setFileDigest(digest);
  kept->setFileDigest(digest);
  const int now = Corvanta::currentTime();
  for (Song* song : {queued, listed, kept}) placeSong(song, true, now);
  ASSERT_EQ(placeOf(queued), "shaQueue");
  ASSERT_EQ(placeOf(listed), "shaLookupList");
  // Fetched before the removal and read after it: the job itself stays and just its song becomes
  // null, so code that takes jobs from a queue has to expect a null song.
  Job* job = shaQueue.head;
  ASSERT_NE(job, nullptr);
  artistList.push_back(queued->artist);

  ASSERT_TRUE(library.removeSong(queued, 0));
  ASSERT_TRUE(library.removeSong(listed, 0));
  EXPECT_EQ(job->song, nullptr);
  // The other song keeps its place, so a removal takes out one entry and does not clear the list.
  EXPECT_EQ(shaLookupList, std::vector<Song*>{kept});
  EXPECT_TRUE(artistList.empty());  // the song's artist left with it
  // The observer is global and would otherwise stay installed for the tests that run later in this
  // process.
  Corvanta::setRemovalObserver(nullptr);
}

}  // namespace
