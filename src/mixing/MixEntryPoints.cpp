/*
 * Turns different starting points into a finished song list: seeds directly, or a pool gathered
 * from genres, artists or albums, each with a style version and a recipe version. The pool
 * functions draw up to four seeds and go on to the seed functions, which run a MixEngine, order
 * its accepted songs and append them to the result. Regeneration instead works from the seeds
 * stored in a BySongs and replaces its songs. The restrict functions at the end narrow a
 * GenreFilter to the genres found among given songs.
 */
#include "mixing/MixEntryPoints.h"

#include <algorithm>
#include <cmath>

#include "base/Random.h"
#include "filters/EvaluationContext.h"
#include "library/Album.h"
#include "library/Artist.h"
#include "library/Engine.h"
#include "library/Genre.h"
#include "library/GenreFilter.h"
#include "library/LibraryStatistics.h"
#include "library/Profile.h"
#include "library/Song.h"
#include "library/SongDistance.h"
#include "mixing/ListGenerator.h"
#include "mixing/MixEngine.h"
#include "mixing/PlaylistOrder.h"
#include "mixing/Rejectors.h"
#include "mixing/recipes/Recipe.h"

namespace Corvanta {

namespace {

// Moves the engine's accepted entries into the caller's list. The result is appended to, not
// cleared, so songs it already held stay in front.
void finishMix(MixEngine& mixer, const std::vector<MusicData*>& seeds, std::vector<Song*>& result,
               int orderMode) {
  PlaylistLimit& limit = mixer.limit;
  // Mode 4 keeps the order in which the limit accepted the songs.
  if (orderMode != 4) {
    int mode = orderMode;
    // When the first accepted song is itself a seed, the chain mode is exchanged for
    // kOrderChainFirstFixed. The size test comes before accepted[0] is read, so an empty list is
    // never indexed.
    if (mode == kOrderNearestChain && limit.accepted.size() >= 2 &&
        std::find(seeds.begin(), seeds.end(), static_cast<MusicData*>(limit.accepted[0].song)) !=
            seeds.end())
      mode = kOrderChainFirstFixed;
    orderEntries(limit.accepted.data(), limit.accepted.data() + limit.accepted.size(), mode);
  }
  for (const ScoredSong& entry : limit.accepted) result.push_back(entry.song);
}

// Up to four random pool songs become the seeds (taken out of the pool);
// a small pool is used whole.
std::vector<MusicData*> takePoolSeeds(std::vector<Song*>& pool) {
  std::vector<MusicData*> seeds;
  if (pool.size() > 4) {
    for (int i = 0; i < 4; ++i) {
      // A draw of 0.37 from 10 songs gives index 3; the next draw then works on the 9 that remain,
      // so no pool entry is drawn twice.
      auto index =
          static_cast<size_t>(std::floor(randomDouble() * static_cast<double>(pool.size())));
      // Guards the case where the product reaches the pool size, which would index past the end.
      if (index >= pool.size()) index = pool.size() - 1;
      seeds.push_back(pool[index]);
      pool.erase(pool.begin() + static_cast<ptrdiff_t>(index));
    }
  } else {
    // With four songs or fewer the seeds are copies of the pointers and the pool keeps its songs.
    seeds.assign(pool.begin(), pool.end());
  }
  return seeds;
}

// Applies the same test as MixEngine::nextCandidate, so a pool holds only songs that could also be
// candidates. A null filter accepts everything.
bool poolAccepts(GenreFilter* filter, Song* song) {
  return song && song->isAnalysed() && (!filter || filter->acceptSong(song));
}

// Scans the whole library once for each genre, so the pool is grouped in the order of the genres
// given. A genre listed twice adds its songs twice.
std::vector<Song*> genrePool(Engine* library, const std::vector<Genre*>& genres,
                             GenreFilter* filter) {
  std::vector<Song*> pool;
  for (const Genre* genre : genres)
    for (const auto& song : library->songs)
      if (song->genre == genre && poolAccepts(filter, song.get())) pool.push_back(song.get());
  return pool;
}

std::vector<Song*> artistPool(const std::vector<Artist*>& artists, GenreFilter* filter) {
  std::vector<Song*> pool;
  for (const Artist* artist : artists) {
    if (!artist) continue;
    // getSongs already receives the filter, but the pool test is still needed to leave out songs
    // that are not analysed.
    for (Song* song : artist->getSongs(filter))
      if (poolAccepts(filter, song)) pool.push_back(song);
  }
  return pool;
}

// Takes the songs in album order and, within an album, in the order it lists them. Null albums are
// skipped, and an album given twice adds its songs twice.
std::vector<Song*> albumPool(const std::vector<Album*>& albums, GenreFilter* filter) {
  std::vector<Song*> pool;
  for (const Album* album : albums) {
    if (!album) continue;
    for (Song* song : album->songs)
      if (poolAccepts(filter, song)) pool.push_back(song);
  }
  return pool;
}

void reportPool(MixResultCallback callback, void* context, const std::vector<Song*>& pool,
                const std::vector<Song*>& result, int style) {
  if (!callback) return;
  // The copy turns Song pointers into MusicData pointers, the type a BySongs takes for its seeds.
  std::vector<MusicData*> seeds(pool.begin(), pool.end());
  reportMixResult(callback, context, seeds, result, style);
}

// Current songs that are still candidates come first, in their old order;
// then, unless an offer asked to stop, the rest in random order.
void offerCurrentFirst(const std::vector<Song*>& current, std::vector<ScoredSong>& merged,
                       PlaylistLimit& limit) {
  // A refusal does not end the loop: the remaining current songs are still offered, and only the
  // random rest is held back.
  bool stop = false;
  for (Song* song : current) {
    auto it = std::find_if(merged.begin(), merged.end(),
                           [&](const ScoredSong& e) { return e.song == song; });
    // A current song that no pass accepted is not in merged, so it drops out of the list here.
    if (it == merged.end()) continue;
    // The answer of tryAdd tells whether to go on, not whether the song got in, so acceptance is
    // read from the growth of the list.
    size_t before = limit.accepted.size();
    if (!limit.tryAdd(*it)) stop = true;
    // Only an accepted song leaves merged. One that was turned down stays and gets a second offer
    // in the shuffled rest.
    if (limit.accepted.size() > before && limit.accepted.back().song == song) {
      *it = merged.back();
      merged.pop_back();
    }
  }
  if (stop) return;
  shuffleEntries(merged.data(), merged.size());
  for (const ScoredSong& entry : merged)
    if (!limit.tryAdd(entry)) break;
}

size_t mergedCapacity(const PlaylistLimit& limit, size_t used) {
  // An estimate of 25 with 4 seeds gives 100. A negative estimate counts as 0, and the factor is
  // at least 1 even when no seed was picked.
  return static_cast<size_t>(std::max(limit.estimateCapacity(), 0)) * std::max<size_t>(used, 1);
}

void setGenres(GenreFilter& filter, std::vector<Genre*> genres) {
  // unique removes neighbours only, so equal pointers have to be brought together first. std::less
  // gives pointers a total order, which plain < does not promise for unrelated objects.
  std::sort(genres.begin(), genres.end(), std::less<Genre*>());
  genres.erase(std::unique(genres.begin(), genres.end()), genres.end());
  // An empty list is passed on too, so the filter is set even when no genre was found.
  filter.setGenres(genres);
}

void addGenresOf(std::vector<Genre*>& out, const std::vector<Song*>& songs) {
  const Genre* last = nullptr;
  for (const Song* song : songs) {
    // Skips only runs of the same genre, a cheap saving for songs that are stored together: genres
    // A, A, B, A give A, B, A. The repeat that is left goes in setGenres, so callers must finish
    // there.
    if (!song || !song->genre || song->genre == last) continue;
    last = song->genre;
    out.push_back(song->genre);
  }
}

}  // namespace

void reportMixResult(MixResultCallback callback, void* context,
                     const std::vector<MusicData*>& seeds, const std::vector<Song*>& songs,
                     int style) {
  if (!callback) return;
  // The callback receives ownership of a new BySongs and decides how long it lives. Without a
  // callback none is built.
  callback(std::make_unique<BySongs>(seeds, songs, std::wstring(), style), context);
}

// The mixer lives only for this call; what survives is the result list and, with more than
// maxMixSeeds seeds, the new order of the caller's seed list.
void mixSongs(Engine* library, std::vector<MusicData*>& seeds, std::vector<Song*>& result,
              GenreFilter* filter, int style, int variety, int32_t amount, int32_t unit,
              bool keepSeeds, MixResultCallback callback, void* callbackContext,
              int artistWindowAmount, int artistWindowUnit, bool useAngle, int orderMode) {
  MixEngine mixer(amount, unit);
  mixer.addEngine(library);
  // Exceptions are caught and logged inside mix, so the steps below also run after a failed mix,
  // with whatever was accepted by then.
  mixer.mix(seeds, filter, style, variety, amount, unit, keepSeeds, artistWindowAmount,
            artistWindowUnit, useAngle);
  finishMix(mixer, seeds, result, orderMode);
  // Reports the whole result list, including songs it held before the call.
  if (callback) reportMixResult(callback, callbackContext, seeds, result, style);
}

void mixSongsWithRecipe(Engine* library, std::vector<MusicData*>& seeds, std::vector<Song*>& result,
                        GenreFilter* filter, void* setupObject, Recipe* recipe, int32_t amount,
                        int32_t unit, bool keepSeeds, MixResultCallback callback,
                        void* callbackContext, int artistWindowAmount, int artistWindowUnit,
                        int orderMode) {
  MixEngine mixer(amount, unit);
  mixer.addEngine(library);
  // With a null recipe this returns at once: nothing is appended, yet the callback still runs.
  mixer.mix(library, seeds, filter, setupObject, recipe, amount, unit, keepSeeds,
            artistWindowAmount, artistWindowUnit);
  finishMix(mixer, seeds, result, orderMode);
  // A recipe mix has no style, so 0 is reported.
  if (callback) reportMixResult(callback, callbackContext, seeds, result, 0);
}

void mixFromPool(Engine* library, std::vector<Song*>& pool, std::vector<Song*>& result,
                 GenreFilter* filter, int style, int variety, int32_t amount, int32_t unit,
                 int artistWindowAmount, int artistWindowUnit, bool useAngle, int orderMode) {
  std::vector<MusicData*> seeds = takePoolSeeds(pool);
  // Raises the style to at least 100: 30 becomes 100 and 150 stays. That is above the limit of 1
  // in makeSeedDistance, so a drawn seed with a profile is always weighted. The null callback
  // keeps the inner mix silent, as the outer functions report once themselves.
  mixSongs(library, seeds, result, filter, std::max(style, 100), variety, amount, unit, false,
           nullptr, nullptr, artistWindowAmount, artistWindowUnit, useAngle, orderMode);
}

void mixFromGenres(Engine* library, const std::vector<Genre*>& genres, std::vector<Song*>& result,
                   GenreFilter* filter, int style, int variety, int32_t amount, int32_t unit,
                   MixResultCallback callback, void* callbackContext, int artistWindowAmount,
                   int artistWindowUnit, bool useAngle, int orderMode) {
  std::vector<Song*> pool = genrePool(library, genres, filter);
  // An empty pool ends the call before any report, so the callback does not run and the result is
  // untouched.
  if (pool.empty()) return;
  mixFromPool(library, pool, result, filter, style, variety, amount, unit, artistWindowAmount,
              artistWindowUnit, useAngle, orderMode);
  reportPool(callback, callbackContext, pool, result, style);
}

void mixFromArtists(Engine* library, const std::vector<Artist*>& artists,
                    std::vector<Song*>& result, GenreFilter* filter, int style, int variety,
                    int32_t amount, int32_t unit, MixResultCallback callback, void* callbackContext,
                    int artistWindowAmount, int artistWindowUnit, bool useAngle, int orderMode) {
  std::vector<Song*> pool = artistPool(artists, filter);
  // Null artists, or songs that all fail the pool test, also lead here, and the callback is
  // skipped.
  if (pool.empty()) return;
  mixFromPool(library, pool, result, filter, style, variety, amount, unit, artistWindowAmount,
              artistWindowUnit, useAngle, orderMode);
  reportPool(callback, callbackContext, pool, result, style);
}

void mixFromAlbums(Engine* library, const std::vector<Album*>& albums, std::vector<Song*>& result,
                   GenreFilter* filter, int style, int variety, int32_t amount, int32_t unit,
                   MixResultCallback callback, void* callbackContext, int artistWindowAmount,
                   int artistWindowUnit, bool useAngle, int orderMode) {
  std::vector<Song*> pool = albumPool(albums, filter);
  if (pool.empty()) return;
  mixFromPool(library, pool, result, filter, style, variety, amount, unit, artistWindowAmount,
              artistWindowUnit, useAngle, orderMode);
  reportPool(callback, callbackContext, pool, result, style);
}

// Has no style to raise, unlike mixFromPool: the recipe alone decides the distance. keepSeeds is
// false, so the drawn seeds are not exempted from the rejectors.
void mixFromPoolWithRecipe(Engine* library, std::vector<Song*>& pool, std::vector<Song*>& result,
                           GenreFilter* filter, void* setupObject, Recipe* recipe, int32_t amount,
                           int32_t unit, int artistWindowAmount, int artistWindowUnit,
                           int orderMode) {
  std::vector<MusicData*> seeds = takePoolSeeds(pool);
  mixSongsWithRecipe(library, seeds, result, filter, setupObject, recipe, amount, unit, false,
                     nullptr, nullptr, artistWindowAmount, artistWindowUnit, orderMode);
}

void mixFromGenresWithRecipe(Engine* library, const std::vector<Genre*>& genres,
                             std::vector<Song*>& result, GenreFilter* filter, void* setupObject,
                             Recipe* recipe, int32_t amount, int32_t unit,
                             MixResultCallback callback, void* callbackContext,
                             int artistWindowAmount, int artistWindowUnit, int orderMode) {
  std::vector<Song*> pool = genrePool(library, genres, filter);
  if (pool.empty()) return;
  // A null recipe still draws the seeds but yields no songs, and the report below follows all the
  // same.
  mixFromPoolWithRecipe(library, pool, result, filter, setupObject, recipe, amount, unit,
                        artistWindowAmount, artistWindowUnit, orderMode);
  reportPool(callback, callbackContext, pool, result, 0);
}

void mixFromArtistsWithRecipe(Engine* library, const std::vector<Artist*>& artists,
                              std::vector<Song*>& result, GenreFilter* filter, void* setupObject,
                              Recipe* recipe, int32_t amount, int32_t unit,
                              MixResultCallback callback, void* callbackContext,
                              int artistWindowAmount, int artistWindowUnit, int orderMode) {
  std::vector<Song*> pool = artistPool(artists, filter);
  if (pool.empty()) return;
  mixFromPoolWithRecipe(library, pool, result, filter, setupObject, recipe, amount, unit,
                        artistWindowAmount, artistWindowUnit, orderMode);
  reportPool(callback, callbackContext, pool, result, 0);
}

void mixFromAlbumsWithRecipe(Engine* library, const std::vector<Album*>& albums,
                             std::vector<Song*>& result, GenreFilter* filter, void* setupObject,
                             Recipe* recipe, int32_t amount, int32_t unit,
                             MixResultCallback callback, void* callbackContext,
                             int artistWindowAmount, int artistWindowUnit, int orderMode) {
  std::vector<Song*> pool = albumPool(albums, filter);
  if (pool.empty()) return;
  mixFromPoolWithRecipe(library, pool, result, filter, setupObject, recipe, amount, unit,
                        artistWindowAmount, artistWindowUnit, orderMode);
  reportPool(callback, callbackContext, pool, result, 0);
}

// Builds the song list of an existing generator anew. One seed, or none, fills the final limit
// directly; several make a pass each, and the merged entries are then offered with the current
// songs first.
void regenerateBySongs(Engine* library, BySongs& generator, GenreFilter* filter, int variety,
                       int32_t amount, int32_t unit, int artistWindowAmount, int artistWindowUnit,
                       bool useAngle) {
  // A copy, because generator.songs is replaced at the end.
  const std::vector<Song*> current = generator.songs;
  const int style = generator.style;
  // A reference: when there are more than maxMixSeeds seeds, pickMixSeeds reorders the generator's
  // own list.
  std::vector<MusicData*>& seeds = generator.seeds;
  PlaylistLimit limit(amount, unit);
  limit.exemptSongs = current;
  if (seeds.size() == 1) addRandomRejector(limit, variety);
  DuplicateArtistRejector::addTo(limit, artistWindowAmount, artistWindowUnit);
  DuplicateSongRejector::addTo(limit);
  // Songs are collected in the local limits; the mixer's own limit serves only for the capacity
  // estimate below.
  MixEngine mixer(amount, unit);
  mixer.addEngine(library);

  if (seeds.size() <= 1) {
    std::unique_ptr<SongDistance> distance;
    // Weighting needs a style above 0 and a profile on the single seed. All else, including a
    // generator without seeds, gets the plain distance.
    if (seeds.size() == 1 && style > 0 && seeds[0]->getProfile()) {
      auto weighted = std::make_unique<MultiSongDistanceWithProfile>(style, useAngle, nullptr);
      // The generator fills the distance through its concrete type, so this has to happen before
      // it moves into the base pointer.
      generator.fillMultiDistance(*weighted);
      distance = std::move(weighted);
    } else {
      auto plain = std::make_unique<MultiSongDistance>(0);
      generator.fillMultiDistance(*plain);
      distance = std::move(plain);
    }
    mixer.fillByDistance(filter, distance.get(), limit);
  } else {
    // Declared outside the loop because the weighted distances receive it as a raw pointer and use
    // it during their pass.
    std::unique_ptr<Profile> averaged;
    if (seeds.size() > static_cast<size_t>(maxMixSeeds) && style > 0 && library)
      averaged = library->makeAverageProfile(seedSongsOf(seeds), 4);
    size_t used = pickMixSeeds(seeds);
    const size_t capacity = mergedCapacity(mixer.limit, used);
    std::vector<ScoredSong> merged;
    for (size_t i = 0; i < used; ++i) {
      // fillSeedDistance takes a Song, so other seeds get no pass. They still count in used, which
      // merely leaves spare capacity.
      if (seeds[i]->getDataSource() != MusicData::kLibrarySource) continue;
      auto* seed = static_cast<Song*>(seeds[i]);
      PlaylistLimit pass(amount, unit);
      pass.exemptSongs = current;
      addStandardRejectors(pass, variety, artistWindowAmount, artistWindowUnit);
      std::unique_ptr<SongDistance> distance;
      // An averaged profile lets a seed without one of its own be weighted too; with neither, or
      // with a style below 1, the pass is plain.
      if (style < 1 || (!averaged && !seed->getProfile())) {
        auto plain = std::make_unique<MultiSongDistance>(0);
        generator.fillSeedDistance(*plain, seed);
        distance = std::move(plain);
      } else {
        auto weighted =
            std::make_unique<MultiSongDistanceWithProfile>(style, useAngle, averaged.get());
        generator.fillSeedDistance(*weighted, seed);
        distance = std::move(weighted);
      }
      mixer.fillByDistance(filter, distance.get(), pass);
      appendPass(merged, capacity, pass);
    }
    offerCurrentFirst(current, merged, limit);
  }
  // Assigned last, so an exception on the way leaves the generator's songs as they were.
  generator.songs = limit.acceptedSongs();
}

void regenerateBySongsWithRecipe(Engine* library, BySongs& generator, GenreFilter* filter,
                                 void* setupObject, Recipe* recipe, int32_t amount, int32_t unit,
                                 int artistWindowAmount, int artistWindowUnit, bool keepCurrent) {
  // Without a recipe the generator keeps its songs, whereas the style version has no such early
  // exit.
  if (!recipe) return;
  const std::vector<Song*> current = generator.songs;
  std::vector<MusicData*>& seeds = generator.seeds;
  // Aggregation needs several seeds as well as a recipe that asks for it; one seed takes the
  // single-distance path.
  const bool aggregate = seeds.size() > 1 && recipe->isAggregate();
  PlaylistLimit limit(amount, unit);
  if (keepCurrent) limit.exemptSongs = current;
  DuplicateArtistRejector::addTo(limit, artistWindowAmount, artistWindowUnit);
  DuplicateSongRejector::addTo(limit);
  MixEngine mixer(amount, unit);
  mixer.addEngine(library);
  // Has to follow addEngine, because the context is made for the first source library.
  mixer.setRecipeContext(setupObject, recipe);
  if (mixer.context) mixer.context->seeds = seeds;
  // The recipe's filters (a genre lock, an absolute constraint) hold here
  // as in a new mix.
  std::vector<std::unique_ptr<GenreFilter>> ownedFilters;
  // Passes 2 where a new mix passes 1, as do the two setup calls below, so the recipe can tell a
  // regeneration from a new mix.
  GenreFilter* candidateFilter =
      applyPlaylistModifiers(*recipe, filter, &mixer, library, 2, seeds, ownedFilters);
  recipe->setupSongMix(&mixer, library, 2, seeds);
  recipe->setupSongCollector(&mixer, library, limit, 2, aggregate ? 2 : 1, seeds);

  if (!aggregate) {
    // The generator goes along here, where a new mix passes null, so the recipe can draw on it
    // when it builds the distance.
    auto distance = recipe->makeMultiSongDistance(&mixer, library, seeds, &generator);
    mixer.fillByDistance(candidateFilter, distance.get(), limit);
  } else {
    size_t used = pickMixSeeds(seeds);
    const size_t capacity = mergedCapacity(limit, used);
    std::vector<ScoredSong> merged;
    for (size_t i = 0; i < used; ++i) {
      PlaylistLimit pass(amount, unit);
      pass.exemptSongs = current;
      DuplicateArtistRejector::addTo(pass, artistWindowAmount, artistWindowUnit);
      DuplicateSongRejector::addTo(pass);
      auto distance = makeRecipePassDistance(*recipe, &mixer, library, seeds[i], &generator);
      mixer.fillByDistance(candidateFilter, distance.get(), pass);
      appendPass(merged, capacity, pass);
    }
    // The final limit, set up by the recipe above, judges the merged entries once more, current
    // songs first.
    offerCurrentFirst(current, merged, limit);
  }
  generator.songs = limit.acceptedSongs();
}

void restrictToSeedGenres(GenreFilter& filter, const std::vector<MusicData*>& seeds) {
  std::vector<Genre*> genres;
  // Seeds that are not library songs are dropped by seedSongsOf and add no genre.
  addGenresOf(genres, seedSongsOf(seeds));
  setGenres(filter, std::move(genres));
}

void restrictToAlbumGenres(GenreFilter& filter, const std::vector<Album*>& albums) {
  std::vector<Genre*> genres;
  for (const Album* album : albums)
    if (album) addGenresOf(genres, album->songs);
  setGenres(filter, std::move(genres));
}

void restrictToSongGenres(GenreFilter& filter, const std::vector<Song*>& songs) {
  std::vector<Genre*> genres;
  addGenresOf(genres, songs);
  setGenres(filter, std::move(genres));
}

void restrictToSongGenre(GenreFilter& filter, Song* song) {
  // A null song is skipped further down and leads to an empty genre list.
  restrictToSongGenres(filter, std::vector<Song*>{song});
}

void restrictToArtistGenres(GenreFilter& filter, Artist* artist) {
  std::vector<Genre*> genres;
  // The songs are fetched without a filter, so the filter being set up has no influence on which
  // genres are found.
  if (artist) addGenresOf(genres, artist->getSongs(nullptr));
  setGenres(filter, std::move(genres));
}

void restrictToArtistsGenres(GenreFilter& filter, const std::vector<Artist*>& artists) {
  std::vector<Genre*> genres;
  for (const Artist* artist : artists)
    if (artist) addGenresOf(genres, artist->getSongs(nullptr));
  // Artists often share genres; the repeats are removed here in one go, after all artists have
  // been gathered.
  setGenres(filter, std::move(genres));
}

}  // namespace Corvanta
