/*
 * Declares the ways into a mix: from seeds given directly, from a pool of songs, or from genres,
 * artists or albums. Each has a twin that takes a Recipe and a setupObject in place of style,
 * variety and useAngle. Two further calls rework an existing generator, and the restrict calls
 * change a GenreFilter passed by reference. All of them return void, so a caller learns the
 * outcome from the result vector, the callback, the generator or the filter.
 */
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace Corvanta {

class Album;
class Artist;
class BySongs;
class Engine;
class Genre;
class GenreFilter;
class ListGenerator;
class MusicData;
class Recipe;
class Song;

// Receives every mix result as a new list generator (the callback owns it).
using MixResultCallback = void (*)(std::unique_ptr<BySongs> generator, void* context);

// Seeds and songs come in as const, so both lists stay as they are while the unique_ptr carries a
// generator to the callback. BySongs is only forward declared here: a callback that lets the
// pointer destroy it needs the full class definition.
void reportMixResult(MixResultCallback callback, void* context,
                     const std::vector<MusicData*>& seeds, const std::vector<Song*>& songs,
                     int style);

// One legacy mix, ordered by orderMode (4 keeps the acceptance order),
// appended to result and reported to the callback.
void mixSongs(Engine* library, std::vector<MusicData*>& seeds, std::vector<Song*>& result,
              GenreFilter* filter, int style, int variety, int32_t amount, int32_t unit,
              bool keepSeeds, MixResultCallback callback, void* callbackContext,
              int artistWindowAmount, int artistWindowUnit, bool useAngle, int orderMode);
// The void pointer accepts an object of any type without a compiler check, so the caller has to
// pair setupObject with the right recipe. Seeds are a non-const reference; pass a copy if the list
// must survive unchanged.
void mixSongsWithRecipe(Engine* library, std::vector<MusicData*>& seeds, std::vector<Song*>& result,
                        GenreFilter* filter, void* setupObject, Recipe* recipe, int32_t amount,
                        int32_t unit, bool keepSeeds, MixResultCallback callback,
                        void* callbackContext, int artistWindowAmount, int artistWindowUnit,
                        int orderMode);

// Mixes seeded from a pool: up to four random songs of it become the seeds
// (taken out of the caller's pool).
void mixFromPool(Engine* library, std::vector<Song*>& pool, std::vector<Song*>& result,
                 GenreFilter* filter, int style, int variety, int32_t amount, int32_t unit,
                 int artistWindowAmount, int artistWindowUnit, bool useAngle, int orderMode);
// Amounts, units and modes are plain integers side by side, so two swapped arguments still
// compile. Check the order at each call, above all useAngle before orderMode, since bool and int
// convert silently.
void mixFromGenres(Engine* library, const std::vector<Genre*>& genres, std::vector<Song*>& result,
                   GenreFilter* filter, int style, int variety, int32_t amount, int32_t unit,
                   MixResultCallback callback, void* callbackContext, int artistWindowAmount,
                   int artistWindowUnit, bool useAngle, int orderMode);
// There is no keepSeeds here, unlike mixSongs, because the caller names artists and not the seed
// songs.
void mixFromArtists(Engine* library, const std::vector<Artist*>& artists,
                    std::vector<Song*>& result, GenreFilter* filter, int style, int variety,
                    int32_t amount, int32_t unit, MixResultCallback callback, void* callbackContext,
                    int artistWindowAmount, int artistWindowUnit, bool useAngle, int orderMode);
// The callback is a bare function pointer: a lambda with captures does not convert to it, so state
// has to travel through callbackContext.
void mixFromAlbums(Engine* library, const std::vector<Album*>& albums, std::vector<Song*>& result,
                   GenreFilter* filter, int style, int variety, int32_t amount, int32_t unit,
                   MixResultCallback callback, void* callbackContext, int artistWindowAmount,
                   int artistWindowUnit, bool useAngle, int orderMode);

// Takes no callback, so the songs come back through result alone. The pool is non-const because
// seeds leave it: a pool of 10 keeps at least 6.
void mixFromPoolWithRecipe(Engine* library, std::vector<Song*>& pool, std::vector<Song*>& result,
                           GenreFilter* filter, void* setupObject, Recipe* recipe, int32_t amount,
                           int32_t unit, int artistWindowAmount, int artistWindowUnit,
                           int orderMode);
// The genre list is const and is not used up, in contrast to the pool above.
void mixFromGenresWithRecipe(Engine* library, const std::vector<Genre*>& genres,
                             std::vector<Song*>& result, GenreFilter* filter, void* setupObject,
                             Recipe* recipe, int32_t amount, int32_t unit,
                             MixResultCallback callback, void* callbackContext,
                             int artistWindowAmount, int artistWindowUnit, int orderMode);
// The recipe is a raw pointer, so the signature hands over no ownership, whereas the callback's
// unique_ptr does.
void mixFromArtistsWithRecipe(Engine* library, const std::vector<Artist*>& artists,
                              std::vector<Song*>& result, GenreFilter* filter, void* setupObject,
                              Recipe* recipe, int32_t amount, int32_t unit,
                              MixResultCallback callback, void* callbackContext,
                              int artistWindowAmount, int artistWindowUnit, int orderMode);
// Result is a non-const reference; a vector that already holds songs should be passed only where
// adding to them is intended.
void mixFromAlbumsWithRecipe(Engine* library, const std::vector<Album*>& albums,
                             std::vector<Song*>& result, GenreFilter* filter, void* setupObject,
                             Recipe* recipe, int32_t amount, int32_t unit,
                             MixResultCallback callback, void* callbackContext,
                             int artistWindowAmount, int artistWindowUnit, int orderMode);

// Refill a stored mixed list in place.
void regenerateBySongs(Engine* library, BySongs& generator, GenreFilter* filter, int variety,
                       int32_t amount, int32_t unit, int artistWindowAmount, int artistWindowUnit,
                       bool useAngle);
// Has no seeds parameter and no result vector: the generator is both input and output. The
// keepCurrent flag exists only in this variant.
void regenerateBySongsWithRecipe(Engine* library, BySongs& generator, GenreFilter* filter,
                                 void* setupObject, Recipe* recipe, int32_t amount, int32_t unit,
                                 int artistWindowAmount, int artistWindowUnit, bool keepCurrent);

// Narrow the filter to the genres of the seeds (each list without repeats,
// sorted by identity).
void restrictToSeedGenres(GenreFilter& filter, const std::vector<MusicData*>& seeds);
// A vector of Album pointers does not convert to one of MusicData pointers, hence a separate call
// for each element type.
void restrictToAlbumGenres(GenreFilter& filter, const std::vector<Album*>& albums);
void restrictToSongGenres(GenreFilter& filter, const std::vector<Song*>& songs);
// Takes one song directly, which spares the caller a one-element vector.
void restrictToSongGenre(GenreFilter& filter, Song* song);
void restrictToArtistGenres(GenreFilter& filter, Artist* artist);
// The plural form takes a list; the names differ by one letter, but the parameter types keep them
// from being mixed up.
void restrictToArtistsGenres(GenreFilter& filter, const std::vector<Artist*>& artists);

}  // namespace Corvanta
