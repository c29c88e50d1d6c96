/*
 * Walks the songs of the source libraries, scores the analysed ones that pass the filter, and
 * offers them in ascending distance to a limit until it answers false. One seed needs one such
 * run, straight into the final limit. With several, each picked seed runs against a limit of its
 * own, the accepted entries are gathered in one array, and that array is shuffled and offered to
 * the final limit. The position of the walk lives in the engine, so a run resets it first.
 */
#include "mixing/MixEngine.h"

#include <algorithm>
#include <cmath>

#include "base/Log.h"
#include "base/Random.h"
#include "filters/EvaluationContext.h"
#include "library/Engine.h"
#include "library/EngineListener.h"
#include "library/GenreFilter.h"
#include "library/Profile.h"
#include "library/Song.h"
#include "library/SongDistance.h"
#include "mixing/Rejectors.h"

namespace Corvanta {

int maxMixSeeds = 4;

namespace {

bool byKey(const ScoredSong& a, const ScoredSong& b) { return a.key < b.key; }

}  // namespace

MixEngine::MixEngine() = default;
MixEngine::MixEngine(int32_t amount, int32_t unit) : limit(amount, unit) {}
MixEngine::~MixEngine() = default;

void MixEngine::addEngine(Engine* library) {
  sources.push_back(library);
  if (!listener && library && library->listener) listener = library->listener;
}

void MixEngine::setRecipeContext(void* object, Recipe* recipe) {
  setupObject = object;
  // Reads the first source, so libraries have to be added before this call; with none added the
  // context gets a null library.
  context = std::make_unique<EvaluationContext>(sources.empty() ? nullptr : sources.front(),
                                                nullptr, recipe);
}

void MixEngine::setContextSeed(MusicData* seed) {
  if (context) context->seeds.assign(1, seed);
}

int64_t MixEngine::candidateCount() const {
  if (!candidates.empty()) return static_cast<int64_t>(candidates.size());
  int64_t count = 0;
  for (const Engine* library : sources)
    if (library) count += static_cast<int64_t>(library->songs.size());
  return count;
}

Song* MixEngine::nextSong() {
  // A filled candidate list replaces the libraries entirely; sourceIndex is not touched then.
  if (!candidates.empty()) {
    if (songIndex < static_cast<int32_t>(candidates.size())) return candidates[songIndex++];
    return nullptr;
  }
  while (sourceIndex < static_cast<int32_t>(sources.size())) {
    const Engine* library = sources[sourceIndex];
    if (library && songIndex < static_cast<int32_t>(library->songs.size()))
      return library->songs[songIndex++].get();
    // The song index restarts for the next library; a null or empty library is passed over the
    // same way.
    songIndex = 0;
    ++sourceIndex;
  }
  return nullptr;
}

Song* MixEngine::nextCandidate(GenreFilter* filter) {
  while (Song* song = nextSong()) {
    if (song->isAnalysed() && (!filter || filter->acceptSong(song))) return song;
  }
  return nullptr;
}

bool MixEngine::cancelled() { return listener && listener->isCancelled(listenerContext); }

void MixEngine::fillByDistance(GenreFilter* filter, SongDistance* distance, PlaylistLimit& target) {
  if (!distance) return;
  std::vector<ScoredSong> entries;
  entries.reserve(static_cast<size_t>(candidateCount()));
  // Lets whatever reads the context during scoring reach the list being filled. The pointer is
  // cleared before both returns below because target belongs to the caller.
  if (context) context->list = &target;
  resetIteration();
  while (Song* song = nextCandidate(filter)) {
    double d = distance->distance(song);
    if (d < kMaxCandidateDistance) entries.push_back({d, song});
    // A cancelled run offers nothing: the entries scored so far are dropped and target gets none
    // of them.
    if (cancelled()) {
      if (context) context->list = nullptr;
      return;
    }
  }
  const size_t n = entries.size();
  // Only the window the limit is expected to need is sorted; later windows
  // of the same size are sorted when the offers reach them. A window of at
  // least one entry keeps every offer in order.
  size_t k = static_cast<size_t>(std::max(target.estimateCandidates(), 1));
  if (n > k) {
    std::partial_sort(entries.begin(), entries.begin() + static_cast<ptrdiff_t>(k), entries.end(),
                      byKey);
  } else {
    std::sort(entries.begin(), entries.end(), byKey);
    k = n;
  }
  const size_t w = k;
  for (size_t i = 0; i < n; ++i) {
    // With 120 entries and a window of 50, offer 50 sorts the next 50, and offer 100 finds only 20
    // left and sorts them all. Nothing beyond k is nearer than what lies before it, so the windows
    // join up in ascending order.
    if (i >= k) {
      if (n > k + w) {
        std::partial_sort(entries.begin() + static_cast<ptrdiff_t>(k),
                          entries.begin() + static_cast<ptrdiff_t>(k + w), entries.end(), byKey);
        k += w;
      } else {
        std::sort(entries.begin() + static_cast<ptrdiff_t>(k), entries.end(), byKey);
        k = n;
      }
    }
    if (!target.tryAdd(entries[i])) break;
  }
  if (context) context->list = nullptr;
}

std::unique_ptr<SongDistance> makeSeedDistance(MusicData* seed, int style, bool useAngle,
                                               const Profile* profile) {
  if (style < 1) return std::make_unique<BasicSongDistance>(seed);
  if (!profile) profile = seed->getProfile();
  // A seed without a profile gets the plain distance whatever the style.
  if (!profile) return std::make_unique<BasicSongDistance>(seed);
  return std::make_unique<DistanceWithProfile>(profile, style, useAngle, seed);
}

// The data source decides whether the cast to Song is valid; null seeds are left out as well.
std::vector<Song*> seedSongsOf(const std::vector<MusicData*>& seeds) {
  std::vector<Song*> songs;
  for (MusicData* seed : seeds)
    if (seed && seed->getDataSource() == MusicData::kLibrarySource)
      songs.push_back(static_cast<Song*>(seed));
  return songs;
}

size_t pickMixSeeds(std::vector<MusicData*>& seeds) {
  const size_t count = seeds.size();
  const size_t used = static_cast<size_t>(std::max(maxMixSeeds, 0));
  if (count <= used) return count;
  // Swapping only permutes the list, so no entry is picked twice: of 10 seeds with maxMixSeeds at
  // 4, whatever ends up in the first 4 places takes part.
  for (size_t i = 0; i < used; ++i) {
    size_t r = static_cast<size_t>(randomNumber()) % count;
    if (r != i) std::swap(seeds[r], seeds[i]);
  }
  return used;
}

void shuffleEntries(ScoredSong* entries, size_t count) {
  for (size_t i = 1; i < count; ++i) {
    // j may equal i, so an entry can stay where it is; without that case the shuffle would not be
    // uniform.
    size_t j = static_cast<size_t>(randomNumber()) % (i + 1);
    std::swap(entries[i], entries[j]);
  }
}

bool MixEngine::offerSeedsFirst(const std::vector<Song*>& seeds, size_t count,
                                PlaylistLimit& target, std::vector<ScoredSong>& entries) {
  bool found = false;
  count = std::min(count, seeds.size());
  for (size_t s = 0; s < count; ++s) {
    auto it = std::find_if(entries.begin(), entries.end(),
                           [&](const ScoredSong& e) { return e.song == seeds[s]; });
    if (it == entries.end()) continue;
    found = true;
    // Copied first because the last entry overwrites this slot.
    ScoredSong entry = *it;
    *it = entries.back();
    entries.pop_back();
    if (!target.tryAdd(entry)) break;
  }
  return found;
}

void mergePasses(std::vector<ScoredSong>& merged, const std::vector<Song*>& seedSongs,
                 bool keepSeeds, PlaylistLimit& target) {
  bool seedFound = false;
  if (keepSeeds)
    seedFound = MixEngine::offerSeedsFirst(seedSongs, seedSongs.size(), target, merged);
  shuffleEntries(merged.data(), merged.size());
  for (const ScoredSong& entry : merged)
    if (!target.tryAdd(entry)) break;
  // Being offered first gave the seeds first claim on the places; this shuffle then spreads them
  // through the list instead of leaving them in front.
  if (seedFound) shuffleEntries(target.accepted.data(), target.accepted.size());
}

void appendPass(std::vector<ScoredSong>& merged, size_t capacity, const PlaylistLimit& pass) {
  for (const ScoredSong& entry : pass.accepted) {
    if (merged.size() >= capacity) break;
    merged.push_back(entry);
  }
}

void MixEngine::mix(std::vector<MusicData*>& seeds, GenreFilter* filter, int style, int variety,
                    int32_t amount, int32_t unit, bool keepSeeds, int artistWindowAmount,
                    int artistWindowUnit, bool useAngle) {
  try {
    // Taken before pickMixSeeds reorders the list, so with keepSeeds every library seed is exempt,
    // even one that gets no pass of its own.
    std::vector<Song*> seedSongs = seedSongsOf(seeds);
    limit.reset(amount, unit);
    // With several seeds, variety goes to the passes instead, through addStandardRejectors.
    if (seeds.size() == 1) addRandomRejector(limit, variety);
    DuplicateArtistRejector::addTo(limit, artistWindowAmount, artistWindowUnit);
    DuplicateSongRejector::addTo(limit);
    if (keepSeeds) limit.exemptSongs = seedSongs;
    if (seeds.empty()) return;
    if (seeds.size() == 1) {
      auto distance = makeSeedDistance(seeds[0], style, useAngle, nullptr);
      fillByDistance(filter, distance.get(), limit);
      return;
    }
    std::unique_ptr<Profile> averaged;
    if (seeds.size() > static_cast<size_t>(maxMixSeeds) && style > 0 && !sources.empty() &&
        sources.front())
      averaged = sources.front()->makeAverageProfile(seedSongs, 4);
    size_t used = pickMixSeeds(seeds);
    // Room for each pass to add its estimated full list: an estimate of 25 with 4 seeds gives 100.
    const size_t capacity =
        static_cast<size_t>(std::max(limit.estimateCapacity(), 0)) * std::max<size_t>(used, 1);
    std::vector<ScoredSong> merged;
    // Caps the allocation made up front at 65536 entries; the vector still grows past that when
    // needed.
    merged.reserve(std::min<size_t>(capacity, 1u << 16));
    for (size_t i = 0; i < used; ++i) {
      PlaylistLimit pass(amount, unit);
      addStandardRejectors(pass, variety, artistWindowAmount, artistWindowUnit);
      if (keepSeeds) pass.exemptSongs = seedSongs;
      auto distance = makeSeedDistance(seeds[i], style, averaged != nullptr, nullptr);
      fillByDistance(filter, distance.get(), pass);
      appendPass(merged, capacity, pass);
    }
    // The seeds that took part come first.
    std::vector<MusicData*> usedSeeds(seeds.begin(), seeds.begin() + static_cast<ptrdiff_t>(used));
    mergePasses(merged, seedSongsOf(usedSeeds), keepSeeds, limit);
  } catch (...) {
    // Entries accepted before the exception stay in limit, where the caller finds them.
    logException(L"MixEngine::mix (legacy)");
  }
}

}  // namespace Corvanta
