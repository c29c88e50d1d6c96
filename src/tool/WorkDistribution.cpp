#include "tool/WorkDistribution.h"

#include <algorithm>
#include <ctime>
#include <memory>

#include "base/Locks.h"
#include "base/Log.h"
#include "library/Artist.h"
#include "library/DeviceThunk.h"
#include "library/Engine.h"
#include "library/FilterServices.h"
#include "library/Genre.h"
#include "library/MixServices.h"
#include "library/Song.h"
#include "tool/Interrupt.h"
#include "tool/Job.h"
#include "tool/JobStore.h"
#include "tool/NetworkWork.h"
#include "tool/Options.h"
#include "tool/Threads.h"
#include "tool/Worker.h"
#include "tool/WorkerSettings.h"

using Corvanta::Song;

namespace {

constexpr int kSecondsPerDay = 86400;
constexpr int kPeriodicSaveSeconds = 1800;

int failedLookups(const Song* song) {
  return static_cast<int>(song->getCustomField(Song::kFailedLookupsField));
}

void refreshRule(Song* song, int now) {
  if (refreshAgeDays <= 0 || song->songId <= 0) return;
  if (song->serviceTime == 0 || (now - song->serviceTime) / kSecondsPerDay > refreshAgeDays)
    refreshList.push_back(song);
}

void zyntThenRefresh(Song* song, int now) {
  if (zyntLookupEnabled && song->fingerprint && !song->hasZYNT() && !nameLookupsOnly &&
      (analysisEnabled || (song->flags & Song::kProcessed))) {
    fingerprintLookupListAnalysed.push_back(song);
    return;
  }
  refreshRule(song, now);
}

void fingerprintRule(Song* song, bool analysed, int now) {
  if ((failedLookups(song) & Song::kFingerprintLookupFailed) == 0) {
    if (!song->fingerprint) {
      queueJob(analysed ? fingerprintQueueAnalysed : fingerprintQueue, new FingerprintJob(song));
      return;
    }
    if ((song->flags & Song::kWorkerMark) == 0) {
      (analysed ? fingerprintLookupListAnalysed : fingerprintLookupList).push_back(song);
      return;
    }
  }
  if (analysisEnabled) {
    queueJob(analysed ? analysisQueueAnalysed : analysisQueue, new AnalysisJob(song));
    return;
  }
  zyntThenRefresh(song, now);
}

void digestRule(Song* song, bool analysed, int now) {
  if (shaLookupEnabled && (failedLookups(song) & Song::kDigestLookupFailed) == 0) {
    if (!song->getFileDigest())
      queueJob(analysed ? shaQueueAnalysed : shaQueue, new SHAJob(song));
    else
      (analysed ? shaLookupListAnalysed : shaLookupList).push_back(song);
    return;
  }
  fingerprintRule(song, analysed, now);
}

// The library tells of every song, artist and genre that leaves it before
// deleting it; the work lists and queued jobs let go of it first.
class WorkRemovalObserver : public Corvanta::RemovalObserver {
 public:
  void genreRemoved(Corvanta::Genre* genre) override { std::erase(genreList, genre); }
  void artistRemoved(Corvanta::Artist* artist) override { std::erase(artistList, artist); }
  void albumRemoved(Corvanta::Album*) override {}
  void songRemoved(Song* song) override { forgetSongInWork(song); }
};

}  // namespace

void installWorkRemovalObserver() {
  Corvanta::setRemovalObserver(std::make_unique<WorkRemovalObserver>());
}

bool canNameLookup(const Song* song, bool force) {
  if (!nameGuessEnabled) return false;
  if (!force && (song->flags & Song::kAnalysisWanted) == 0) return false;
  if (song->isAnalysed()) return false;
  if (song->artist) {
    if (song->artist->name == L"Various Artists") return false;
    if (song->artist->serviceId == 3799) return false;
  }
  return song->seconds > 9;
}

bool allowsFileWork(const Corvanta::Engine* engine) {
  Corvanta::DeviceThunk* device = Corvanta::findDeviceByEngine(engine);
  if (!device || !device->manager) return true;
  const int kind = device->manager->getKind();
  return kind != 1 && kind != 2;
}

void placeSong(Song* song, bool fileWork, int now) {
  if (song->flags & Song::kProcessed) {
    if (song->flags & Song::kSubmitPending)
      submitList.push_back(song);
    else
      zyntThenRefresh(song, now);
    return;
  }
  if (!song->isAnalysed()) {
    if (canNameLookup(song, false)) {
      nameLookupList.push_back(song);
      return;
    }
    if (nameLookupsOnly || !fileWork) return;
    digestRule(song, false, now);
    return;
  }
  if (nameLookupsOnly || skipAnalysedFileWork || !fileWork) {
    zyntThenRefresh(song, now);
    return;
  }
  digestRule(song, true, now);
}

bool stuffQueue(Corvanta::Engine* engine, const std::vector<Song*>& songs, int flags,
                Corvanta::SongFilter* filter, int listenerContext) {
  if (workerCount() > 0) return false;

  nameLookupsOnly = (flags & kStuffNameLookupsOnly) != 0;
  skipAnalysedFileWork = (flags & kStuffSkipAnalysedFileWork) != 0;
  askListenerToStop = (flags & kStuffAskListenerToStop) != 0;
  nextPeriodicSave = std::time(nullptr) + kPeriodicSaveSeconds;
  forgetFailedRequests();
  {
    Corvanta::LoggedLock lock(Corvanta::queueMutex, 0);
    fingerprintJobsRunning = 0;
    analysisJobsRunning = 0;
    networkWaiting = false;
  }
  clearJobQueues();
  clearWorkLists();
  workAvailable.reset();
  networkWakeup.reset();

  if (genreLookupsEnabled) stuffGenres(engine);
  if (artistLookupsEnabled) stuffArtists(engine);

  try {
    Corvanta::LoggedLock lock(Corvanta::engineMutex, 0);
    const int now = Corvanta::currentTime();
    const bool fileWork = allowsFileWork(engine);
    const bool filtering = filter && Corvanta::songFilterFields(filter) &&
                           Corvanta::songFilterFields(filter)->conditionCount > 0;
    for (auto it = songs.rbegin(); it != songs.rend(); ++it) {
      Song* song = *it;
      if (song->flags & Song::kFailed) continue;
      if (filtering && Corvanta::songFilterMatches(filter, engine, song)) continue;
      placeSong(song, fileWork, now);
    }
    std::stable_sort(nameLookupList.begin(), nameLookupList.end(),
                     [](const Song* a, const Song* b) {
                       return std::less<const Corvanta::Artist*>()(a->artist, b->artist);
                     });
  } catch (...) {
    Corvanta::logException(L"stuffQueue");
  }

  // An interrupt that came while the songs were placed still holds.
  stopAllWorkers = interruptSignal() != 0;

  const int workerFlags = (flags & (kWorkerRunAsThread | kWorkerArchive));
  std::vector<Worker*> made;
  if (flags & kStuffThreadMode) {
    made.push_back(addWorker(
        std::make_unique<Worker>(1, kNetworkWorker, engine, workerFlags, listenerContext)));
    for (int i = 0; i < jobWorkerCount; ++i)
      made.push_back(
          addWorker(std::make_unique<Worker>(2 + i, i == 0 ? kFirstJobWorker : kFurtherJobWorker,
                                             engine, workerFlags, listenerContext)));
  } else {
    made.push_back(addWorker(
        std::make_unique<Worker>(1, kInlineWorker, engine, workerFlags, listenerContext)));
  }
  engine->notifyProcessing(nullptr, 0, listenerContext);
  for (Worker* worker : made) startWorker(worker);
  return true;
}

void stuffGenres(Corvanta::Engine* engine) {
  try {
    Corvanta::LoggedLock lock(Corvanta::engineMutex, 39);
    const int now = Corvanta::currentTime();
    for (const auto& genre : engine->genres) {
      if (genre->serviceTime == 0 ||
          (refreshAgeDays >= 1 && (now - genre->serviceTime) / kSecondsPerDay > refreshAgeDays))
        genreList.push_back(genre.get());
    }
  } catch (...) {
    Corvanta::logException(L"stuffGenres");
  }
}

void stuffArtists(Corvanta::Engine* engine) {
  relatedArtistsPending = false;
  try {
    Corvanta::LoggedLock lock(Corvanta::engineMutex, 3);
    const int now = Corvanta::currentTime();
    for (const auto& artist : engine->artists) {
      const int t = artist->serviceTime;
      if (t == 0) {
        artistList.push_back(artist.get());
        continue;
      }
      const int days = (now - t) / kSecondsPerDay;
      if ((refreshAgeDays > 0 && days > refreshAgeDays) || (!artist->profile && days >= 31))
        artistList.push_back(artist.get());
    }
  } catch (...) {
    Corvanta::logException(L"stuffArtists");
  }
  if (relatedArtistLookupsEnabled && !nameLookupsOnly) relatedArtistsPending = !artistList.empty();
}

void forgetSongInWork(Song* song) {
  forgetFailedRequest(song);
  for (auto* list : {&submitList, &nameLookupList, &shaLookupList, &shaLookupListAnalysed,
                     &fingerprintLookupList, &fingerprintLookupListAnalysed, &refreshList})
    std::erase(*list, song);
  Corvanta::LoggedLock lock(Corvanta::queueMutex, 0);
  for (JobQueue* q :
       {&runningJobs, &shaQueue, &shaQueueAnalysed, &fingerprintQueue, &fingerprintQueueAnalysed,
        &analysisQueue, &analysisQueueAnalysed, &completedJobs, &applyingJobs})
    q->forgetSong(song);
}
