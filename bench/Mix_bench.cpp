// A mix of 25 songs from a library of 100,000 analysed songs, and a lyric
// mix through a recipe over 100,000 songs of 150 words each.

#include <benchmark/benchmark.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/Random.h"
#include "library/Engine.h"
#include "library/Song.h"
#include "mixing/LyricText.h"
#include "mixing/MixEngine.h"
#include "mixing/MixEntryPoints.h"
#include "mixing/MixRegistration.h"
#include "mixing/PlaylistLimit.h"
#include "mixing/recipes/Recipe.h"
#include "mixing/recipes/RecipeBook.h"
#include "mixing/recipes/RecipeReader.h"

namespace {

using Corvanta::Engine;
using Corvanta::Song;

constexpr int kSongs = 100000;
constexpr int kArtists = 10000;

// Analysed songs by kArtists artists in 40 genres, added to the library;
// with randomAnalysis their analysis values are random, else all 0.
std::vector<Song*> addSongs(Engine& engine, int count, bool randomAnalysis) {
  std::vector<Song*> songs;
  songs.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    auto* song = new Song();
    std::wstring artist = L"Artist " + std::to_wstring(i % kArtists);
    song->folder = engine.internString(L"/music/" + artist);
    song->fileName = engine.internString(L"song" + std::to_wstring(i) + L".mp3");
    song->title = L"Song " + std::to_wstring(i);
    song->artist = engine.getArtist(artist, 0);
    song->genre = engine.getGenre(L"Genre " + std::to_wstring(i % 40), 0);
    song->seconds = 200;
    if (randomAnalysis)
      for (auto& value : song->analysis)
        value = static_cast<int16_t>(Corvanta::randomNumber() % 20000 - 10000);
    song->flags |= Song::kAnalysed;
    songs.push_back(song);
  }
  engine.addSongs(songs);
  return songs;
}

Engine& library() {
  static std::unique_ptr<Engine> made = [] {
    auto engine = std::make_unique<Engine>();
    Corvanta::seedRandom(1);
    addSongs(*engine, kSongs, true);
    return engine;
  }();
  return *made;
}

void BM_MixOneSeed(benchmark::State& state) {
  Engine& engine = library();
  Song* seed = engine.songs[kSongs / 2].get();
  for (auto _ : state) {
    std::vector<Corvanta::MusicData*> seeds{seed};
    std::vector<Song*> result;
    Corvanta::mixSongs(&engine, seeds, result, nullptr, 0, 2, 25, Corvanta::PlaylistLimit::kSongs,
                       true, nullptr, nullptr, 3, Corvanta::PlaylistLimit::kSongs, false, 4);
    benchmark::DoNotOptimize(result.data());
  }
}
BENCHMARK(BM_MixOneSeed)->Unit(benchmark::kMillisecond);

void BM_MixFourSeeds(benchmark::State& state) {
  Engine& engine = library();
  for (auto _ : state) {
    std::vector<Corvanta::MusicData*> seeds{engine.songs[10].get(), engine.songs[20000].get(),
                                            engine.songs[40000].get(), engine.songs[80000].get()};
    std::vector<Song*> result;
    Corvanta::mixSongs(&engine, seeds, result, nullptr, 0, 2, 25, Corvanta::PlaylistLimit::kSongs,
                       true, nullptr, nullptr, 3, Corvanta::PlaylistLimit::kSongs, false, 2);
    benchmark::DoNotOptimize(result.data());
  }
}
BENCHMARK(BM_MixFourSeeds)->Unit(benchmark::kMillisecond);

// Lyrics of 150 words drawn from a vocabulary of 20,000 with Zipf-like
// frequencies: the commonest words stand in almost every song, so the
// seeds' weighted words have long posting lists.
std::wstring randomLyrics() {
  constexpr int kVocabulary = 20000;
  constexpr int kWords = 150;
  std::wstring text;
  for (int w = 0; w < kWords; ++w) {
    const double u = static_cast<double>(Corvanta::randomNumber() % 1000000) / 1000000.0;
    int rank = static_cast<int>(std::pow(static_cast<double>(kVocabulary), u)) - 1;
    text += L' ';
    do {
      text += static_cast<wchar_t>(L'a' + rank % 26);
      rank /= 26;
    } while (rank > 0);
    text += L"o";  // no word is a one-letter word
  }
  return text;
}

// Built once per size and never freed: the process exit releases it.
Engine& lyricLibrary(int count) {
  static std::map<int, Engine*> made;
  Engine*& slot = made[count];
  if (!slot) {
    Corvanta::registerMixing();
    auto* engine = new Engine();
    engine->setLyricIndexEnabled(true);
    Corvanta::seedRandom(2);
    for (Song* song : addSongs(*engine, count, false))
      Corvanta::analyzeSongLyrics(engine->lyricIndex.get(), song, randomLyrics());
    slot = engine;
  }
  return *slot;
}

// One lyric mix of 25 songs with two seeds, through a recipe file's
// <lyrics/> rule, over a library of the argument's size.
void BM_LyricMixTwoSeeds(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  Engine& engine = lyricLibrary(count);
  Corvanta::RecipeBook book;
  Corvanta::loadRecipeFile(book, "<recipes><recipe name=\"Words\"><lyrics/></recipe></recipes>",
                           false, true);
  Corvanta::Recipe* recipe = book.findRecipe(L"Words");
  if (!recipe) {
    state.SkipWithError("the recipe did not load");
    return;
  }
  for (auto _ : state) {
    std::vector<Corvanta::MusicData*> seeds{engine.songs[123].get(),
                                            engine.songs[static_cast<size_t>(count / 2)].get()};
    std::vector<Song*> result;
    Corvanta::mixSongsWithRecipe(&engine, seeds, result, nullptr, nullptr, recipe, 25,
                                 Corvanta::PlaylistLimit::kSongs, true, nullptr, nullptr, 3,
                                 Corvanta::PlaylistLimit::kSongs, 4);
    benchmark::DoNotOptimize(result.data());
  }
}
BENCHMARK(BM_LyricMixTwoSeeds)->Arg(2000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
