/*
 * Builds a mix of albums, artists or playlists that lie near one or more seeds. mix measures
 * candidates against a seed's profile, sorts them by distance and offers the nearest first to a
 * collector; several seeds get a pass each, whose results are shuffled together. Candidates come
 * from a given list or from a walk over the added libraries, whose cursors live in the engine
 * between calls. Libraries must be added before setRecipeContext, which builds its context on the
 * first one.
 */
#include "mixing/ProfileMixEngine.h"

#include <algorithm>

#include "base/Random.h"
#include "filters/EvaluationContext.h"
#include "library/Album.h"
#include "library/Artist.h"
#include "library/Engine.h"
#include "library/EngineListener.h"
#include "library/Profile.h"
#include "library/SongDistance.h"
#include "mixing/Rejectors.h"

namespace Corvanta {

ProfileMixEngine::ProfileMixEngine() = default;
ProfileMixEngine::~ProfileMixEngine() = default;

void ProfileMixEngine::addEngine(Engine* library) {
  sources.push_back(library);
  // The first library with a listener supplies the one that fillByDistance asks about cancelling;
  // later ones do not replace it.
  if (!listener && library && library->listener) listener = library->listener;
}

void ProfileMixEngine::setRecipeContext(void* object, Recipe* recipe) {
  setupObject = object;
  context = std::make_unique<EvaluationContext>(sources.empty() ? nullptr : sources.front(),
                                                nullptr, recipe);
}

// Resumes where the last call stopped: itemIndex within kindIndex within sourceIndex.
// fillByDistance calls resetIteration before a fresh walk. A non-empty candidates list replaces
// the libraries entirely.
ProfileProvider* ProfileMixEngine::nextProvider() {
  if (!candidates.empty()) {
    if (itemIndex < static_cast<int32_t>(candidates.size())) return candidates[itemIndex++];
    return nullptr;
  }
  while (sourceIndex < static_cast<int32_t>(sources.size())) {
    Engine* library = sources[sourceIndex];
    while (library && kindIndex < static_cast<int32_t>(kinds.size())) {
      const auto item = static_cast<size_t>(itemIndex);
      ProfileProvider* provider = nullptr;
      bool more = false;
      switch (kinds[kindIndex]) {
        case kAlbums:
          more = item < library->albums.size();
          if (more) provider = library->albums[item].get();
          break;
        case kPlaylists:
          more = item < library->playlists.size();
          if (more) provider = playlistProvider(library->playlists[item]);
          break;
        case kArtists:
          more = item < library->artists.size();
          if (more) provider = library->artists[item].get();
          break;
        default:
          break;  // an unknown kind has no items
      }
      if (more && provider) {
        ++itemIndex;
        return provider;
      }
      // The end of the collection, or a null entry, ends this kind.
      itemIndex = 0;
      ++kindIndex;
    }
    kindIndex = 0;
    itemIndex = 0;
    ++sourceIndex;
  }
  return nullptr;
}

ProfileProvider* ProfileMixEngine::nextCandidate() {
  while (ProfileProvider* provider = nextProvider())
    if (provider->getProfile()) return provider;
  return nullptr;
}

void ProfileMixEngine::fillByDistance(ProfileProviderDistance& distance, ProfileCollector& target) {
  std::vector<ScoredProvider> entries;
  resetIteration();
  while (ProfileProvider* provider = nextCandidate()) {
    double d = distance.distance(provider);
    // Providers at 1.6e10 or more are left out, however few candidates remain.
    if (d < 1.6e10) entries.push_back({d, provider});
    // Cancelling returns before the offers below, so the target stays as it was.
    if (listener && listener->isCancelled(listenerContext)) return;
  }
  // Sorted in full, since rejectors may refuse any number of near entries.
  std::sort(entries.begin(), entries.end(),
            [](const ScoredProvider& a, const ScoredProvider& b) { return a.key < b.key; });
  for (const ScoredProvider& entry : entries)
    if (!target.tryAdd(entry.provider)) break;
}

std::unique_ptr<ProfileProviderDistance> makeProfileDistance(ProfileProvider* provider) {
  // A seed without a profile cannot be compared with anything.
  Profile* profile = provider ? provider->getProfile() : nullptr;
  if (!profile) return nullptr;
  return std::make_unique<BasicProfileDistance>(profile);
}

void ProfileMixEngine::mix(const std::vector<ProfileProvider*>& seeds, int variety, int32_t count,
                           bool keepSeeds) {
  collector.reset(count);
  if (seeds.size() == 1) addRandomProfileRejector(collector, variety);
  if (keepSeeds) collector.exempt = seeds;
  if (seeds.empty()) return;
  if (seeds.size() == 1) {
    if (auto distance = makeProfileDistance(seeds[0])) fillByDistance(*distance, collector);
    return;
  }
  std::vector<ProfileProvider*> merged;
  for (ProfileProvider* seed : seeds) {
    // A pass has no rejectors and may collect the full count: 3 seeds and a count of 10 merge up
    // to 30 entries, of which collector takes at most 10.
    ProfileCollector pass(count);
    if (keepSeeds) pass.exempt = seeds;
    if (auto distance = makeProfileDistance(seed)) fillByDistance(*distance, pass);
    merged.insert(merged.end(), pass.accepted.begin(), pass.accepted.end());
  }
  // Without the shuffle, the first seed's neighbours could fill the mix before the others had a
  // turn. A provider found by several seeds is still accepted just once, by the check in tryAdd.
  for (size_t i = 1; i < merged.size(); ++i)
    std::swap(merged[i], merged[static_cast<size_t>(randomNumber()) % (i + 1)]);
  for (ProfileProvider* provider : merged)
    if (!collector.tryAdd(provider)) break;
}

}  // namespace Corvanta
