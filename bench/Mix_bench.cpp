// A mix of 25 songs from a library of 100,000 analysed songs.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "base/Random.h"
#include "library/Engine.h"
#include "library/Song.h"
#include "mixing/MixEngine.h"
#include "mixing/MixEntryPoints.h"
#include "mixing/PlaylistLimit.h"

namespace {

using Corvanta::Engine;
using Corvanta::Song;

constexpr int kSongs = 100000;
constexpr int kArtists = 10000;

Engine& library() {
  static std::unique_ptr<Engine> made = [] {
    auto engine = std::make_unique<Engine>();
    Corvanta::seedRandom(1);
    std::vector<Song*> songs;
    songs.reserve(kSongs);
    for (int i = 0; i < kSongs; ++i) {
      auto* song = new Song();
      std::wstring artist = L"Artist " + std::to_wstring(i % kArtists);
      song->folder = engine->internString(L"/music/" + artist);
      song->fileName = engine->internString(L"song" + std::to_wstring(i) + L".mp3");
      song->title = L"Song " + std::to_wstring(i);
      song->artist = engine->getArtist(artist, 0);
      song->genre = engine->getGenre(L"Genre " + std::to_wstring(i % 40), 0);
      song->seconds = 200;
      for (auto& value : song->analysis)
        value = static_cast<int16_t>(Corvanta::randomNumber() % 20000 - 10000);
      song->flags |= Song::kAnalysed;
      songs.push_back(song);
    }
    engine->addSongs(songs);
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

}  // namespace

BENCHMARK_MAIN();
