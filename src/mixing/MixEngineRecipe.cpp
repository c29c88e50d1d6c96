/*
 * Runs a mix whose candidate filter, rejectors and distances come from a recipe. The expression
 * context is made first, then the filters, then the recipe's own setup, and only then is the limit
 * reset and given its rejectors. A recipe that does not aggregate scores against all seeds with
 * one distance; an aggregating one makes a pass for each picked seed and merges the passes.
 */
#include <algorithm>

#include "base/Log.h"
#include "filters/EvaluationContext.h"
#include "library/GenreFilter.h"
#include "library/Song.h"
#include "library/SongDistance.h"
#include "mixing/MixEngine.h"
#include "mixing/Rejectors.h"
#include "mixing/recipes/Recipe.h"

namespace Corvanta {

std::unique_ptr<SongDistance> makeRecipePassDistance(Recipe& recipe, MixEngine* mix,
                                                     Engine* library, MusicData* seed,
                                                     BySongs* generator) {
  if (seed->getDataSource() == MusicData::kLibrarySource)
    return recipe.makeSongDistance(mix, library, static_cast<Song*>(seed), generator);
  return recipe.makeMultiSongDistance(mix, library, std::vector<MusicData*>{seed}, generator);
}

void MixEngine::mix(Engine* library, std::vector<MusicData*>& seeds, GenreFilter* filter,
                    void* object, Recipe* recipe, int32_t amount, int32_t unit, bool keepSeeds,
                    int artistWindowAmount, int artistWindowUnit) {
  try {
    // Without a recipe limit gets no entries, and the caller sees an empty mix.
    if (!recipe) return;
    std::vector<Song*> seedSongs = seedSongsOf(seeds);
    setRecipeContext(object, recipe);
    // The context holds the full seed list before the first recipe call, so those calls can read
    // it.
    if (context) context->seeds = seeds;
    // Takes ownership of filters made for this mix; it must outlive the fillByDistance calls that
    // use candidateFilter.
    std::vector<std::unique_ptr<GenreFilter>> ownedFilters;
    GenreFilter* candidateFilter =
        applyPlaylistModifiers(*recipe, filter, this, library, 1, seeds, ownedFilters);
    recipe->setupSongMix(this, library, 1, seeds);

    limit.reset(amount, unit);
    // An empty seed list is not turned away here: it takes the single-distance path with no seeds.
    const bool aggregate = seeds.size() > 1 && recipe->isAggregate();
    // The number before the seeds tells the recipe which limit it is setting up: 1 for the only
    // one, 2 for the final limit of an aggregate mix, 3 for a seed's pass.
    recipe->setupSongCollector(this, library, limit, 1, aggregate ? 2 : 1, seeds);
    DuplicateArtistRejector::addTo(limit, artistWindowAmount, artistWindowUnit);
    DuplicateSongRejector::addTo(limit);
    if (keepSeeds) limit.exemptSongs = seedSongs;

    if (!aggregate) {
      auto distance = recipe->makeMultiSongDistance(this, library, seeds, nullptr);
      fillByDistance(candidateFilter, distance.get(), limit);
      return;
    }
    size_t used = pickMixSeeds(seeds);
    const size_t capacity =
        static_cast<size_t>(std::max(limit.estimateCapacity(), 0)) * std::max<size_t>(used, 1);
    std::vector<ScoredSong> merged;
    merged.reserve(std::min<size_t>(capacity, 1u << 16));
    for (size_t i = 0; i < used; ++i) {
      PlaylistLimit pass(amount, unit);
      recipe->setupSongCollector(this, library, pass, 1, 3, seeds);
      DuplicateArtistRejector::addTo(pass, artistWindowAmount, artistWindowUnit);
      DuplicateSongRejector::addTo(pass);
      if (keepSeeds) pass.exemptSongs = seedSongs;
      auto distance = makeRecipePassDistance(*recipe, this, library, seeds[i], nullptr);
      fillByDistance(candidateFilter, distance.get(), pass);
      appendPass(merged, capacity, pass);
    }
    // The seeds that took part come first.
    std::vector<MusicData*> usedSeeds(seeds.begin(), seeds.begin() + static_cast<ptrdiff_t>(used));
    mergePasses(merged, seedSongsOf(usedSeeds), keepSeeds, limit);
  } catch (...) {
    logException(L"MixEngine::mix (recipe)");
  }
}

}  // namespace Corvanta
