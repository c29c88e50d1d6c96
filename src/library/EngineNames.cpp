/*
 * Gives filters and playlists distinct names, finds them again by name or path, and builds mixes
 * of songs similar to given seeds. The lookups walk the engine's songFilters and playlists lists
 * and pass over an item whose fields come back null, so such an item neither matches nor blocks a
 * name. Filter and playlist names are compared exactly, case included, while playlist paths ignore
 * case. A mix runs one fill per analysed seed, and all fills share a single playlist limit, so its
 * rejectors and accepted songs span the whole run.
 */
#include <memory>
#include <unordered_set>

#include "base/TextUtils.h"
#include "base/WideString.h"
#include "library/Engine.h"
#include "library/EngineListener.h"
#include "library/FilterServices.h"
#include "library/GenreFilter.h"
#include "library/LibraryStatistics.h"
#include "library/MixServices.h"
#include "library/Profile.h"
#include "library/Song.h"
#include "library/SongDistance.h"

namespace Corvanta {

namespace {

const std::wstring* filterName(SongFilter* filter) {
  const SongFilterFields* fields = filter ? songFilterFields(filter) : nullptr;
  return fields ? &fields->name : nullptr;
}

const std::wstring* playlistName(UserPlaylist* playlist) {
  const UserPlaylistFields* fields = playlist ? userPlaylistFields(playlist) : nullptr;
  return fields ? &fields->name : nullptr;
}

// Tries the trimmed proposal (or the default when nothing is left of it), then the same text with
// " 2", " 3" and so on, passing over the reserved name and names held by items other than named.
// With "Rock" and "Rock 2" held by others, a proposed " Rock " becomes "Rock 3".
template <class Item, class NameOf>
void uniqueName(std::wstring& out, const std::vector<Item*>& items, Item* named,
                const std::wstring& proposed, const std::wstring& defaultName,
                const std::wstring& reserved, NameOf nameOf) {
  std::wstring base = trim(proposed);
  if (base.empty()) base = defaultName;
  if (named) {
    const std::wstring* current = nameOf(named);
    // An item may keep the name it has: this return comes before the reserved name and the other
    // items are looked at.
    if (current && *current == base) {
      out = base;
      return;
    }
  }
  auto takenByOther = [&](const std::wstring& candidate) {
    for (Item* item : items) {
      if (item == named) continue;
      const std::wstring* name = nameOf(item);
      if (name && *name == candidate) return true;
    }
    return false;
  };
  // One candidate more than there are other items and the reserved name,
  // so a free one always exists.
  const size_t last = items.size() + 2;
  std::wstring candidate;
  for (size_t n = 1; n <= last; ++n) {
    candidate = n == 1 ? base : base + L" " + std::to_wstring(n);
    if (candidate == reserved) continue;
    if (!takenByOther(candidate)) break;
  }
  out = candidate;
}

// An engine filter over an expression filter that it owns.
class ExpressionEngineFilter : public EngineFilter {
 public:
  // The base takes the raw pointer before owned_ takes ownership; bases are initialised before
  // members, so get() still sees the filter.
  ExpressionEngineFilter(Engine* engine, SongFilterPtr owned)
      : EngineFilter(engine, owned.get()), owned_(std::move(owned)) {}

 private:
  SongFilterPtr owned_;
};

struct MixEngineDeleter {
  void operator()(MixEngine* mix) const { deleteMixEngine(mix); }
};
struct PlaylistLimitDeleter {
  void operator()(PlaylistLimit* limit) const { deletePlaylistLimit(limit); }
};

std::unique_ptr<SongDistance> seedAlone(Song* seed) {
  auto distance = std::make_unique<MultiSongDistance>(0);
  distance->seeds.push_back(seed);
  return distance;
}

}  // namespace

void Engine::uniqueFilterName(std::wstring& out, SongFilter* filter, const std::wstring& proposed,
                              const std::wstring& defaultName, const std::wstring& reserved) const {
  uniqueName(out, songFilters, filter, proposed, defaultName, reserved, filterName);
}

void Engine::uniquePlaylistName(std::wstring& out, UserPlaylist* playlist,
                                const std::wstring& proposed, const std::wstring& defaultName,
                                const std::wstring& reserved) const {
  uniqueName(out, playlists, playlist, proposed, defaultName, reserved, playlistName);
}

// A leading '?' marks the rest of the name as an expression. When that yields no filter, the full
// text, '?' included, is looked up as an ordinary name, first among the song filters and then
// among the genres, so a filter hides a genre of the same name. Null means nothing matched.
std::unique_ptr<EngineFilter> Engine::filterForName(const std::wstring& name) {
  if (!name.empty() && name[0] == L'?') {
    if (Expression* expression = parseExpression(toUTF8(name.substr(1)), 0)) {
      SongFilterPtr filter(newExpressionFilter(expression, 5));
      if (filter) return std::make_unique<ExpressionEngineFilter>(this, std::move(filter));
    }
  }
  if (SongFilter* filter = findSongFilter(name))
    return std::make_unique<EngineFilter>(this, filter);
  if (Genre* genre = findGenre(name)) return std::make_unique<EngineFilter>(this, nullptr, genre);
  return nullptr;
}

SongFilter* Engine::findSongFilter(const std::wstring& name) const {
  for (SongFilter* filter : songFilters) {
    const std::wstring* own = filterName(filter);
    if (own && *own == name) return filter;
  }
  return nullptr;
}

UserPlaylist* Engine::findPlaylistByPath(const std::wstring& path) const {
  for (UserPlaylist* playlist : playlists) {
    const UserPlaylistFields* fields = userPlaylistFields(playlist);
    if (fields && fields->path && compareNoCase(fields->path->c_str(), path.c_str()) == 0)
      return playlist;
  }
  return nullptr;
}

// Follows the firstLink chain from a and tells whether it reaches b: with links A to B to C,
// isLinkedTo(A, C) is true and isLinkedTo(C, A) is false.
bool isLinkedTo(SongFilter* a, SongFilter* b) {
  // Links read from a cache may form a loop; each filter is visited once.
  std::unordered_set<SongFilter*> visited;
  const SongFilterFields* fields = a ? songFilterFields(a) : nullptr;
  while (fields && fields->firstLink && visited.insert(fields->firstLink).second) {
    if (fields->firstLink == b) return true;
    fields = songFilterFields(fields->firstLink);
  }
  return false;
}

// Leaves out the filter itself and every filter that already refers or links back to it, since a
// link to one of those would close a loop. Names are appended to out, which is not cleared here.
void Engine::linkableFilterNames(SongFilter* filter, std::vector<std::wstring>& out) {
  const std::wstring* ownName = filterName(filter);
  for (SongFilter* other : songFilters) {
    if (other == filter) continue;
    const SongFilterFields* fields = songFilterFields(other);
    if (!fields) continue;
    if (ownName && songFilterRefersTo(other, this, *ownName)) continue;
    if (isLinkedTo(other, filter)) continue;
    if (fields->fourthFlag != 0 && fields->conditionCount == 0) continue;
    out.push_back(fields->name);
  }
}

// The limit starts at 0 and is extended by 1 just before each analysed seed's fill; null and
// unanalysed seeds add nothing. Cancelling ends the loop, but out still receives what was accepted
// so far. When the mix or the limit cannot be made, out is left as it was.
void Engine::mixSimilarSongs(std::vector<Song*>& out, const std::vector<Song*>& seeds, int weight,
                             bool noAverageProfile, SongFilter* filter, int artistAmount,
                             int artistUnit, bool useAngle, int ctx) {
  std::unique_ptr<MixEngine, MixEngineDeleter> mix(newMixEngine());
  std::unique_ptr<PlaylistLimit, PlaylistLimitDeleter> limit(newPlaylistLimit(0, 0));
  if (!mix || !limit) return;
  addMixSource(mix.get(), this);
  addSpecificSongRejector(*limit, seeds);
  addDuplicateArtistRejector(*limit, artistAmount, artistUnit);
  addDuplicateSongRejector(*limit);

  std::unique_ptr<Profile> average;
  if (weight > 0 && !noAverageProfile)
    average = makeNormalisedAverageProfile(seeds, 2, mean.data(), deviation.data());

  for (Song* seed : seeds) {
    if (listener && listener->isCancelled(ctx)) break;
    if (!seed || !seed->isAnalysed()) continue;
    extendPlaylistLimit(*limit, 1);
    const Profile* profile = nullptr;
    // With a weight of 1 or more, the shared average is used if there is one, else the seed's own
    // profile. With a lower weight, or no profile at all, the distance rests on the seed song
    // alone.
    if (weight >= 1) profile = average ? average.get() : seed->getProfile();
    std::unique_ptr<SongDistance> distance =
        profile ? std::make_unique<DistanceWithProfile>(profile, weight, useAngle, seed)
                : seedAlone(seed);
    fillByDistance(mix.get(), filter, distance.get(), *limit);
  }
  out = acceptedSongs(*limit);
}

}  // namespace Corvanta
