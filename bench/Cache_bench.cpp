// Saving and loading a whole library cache: 100,000 songs, 10,000 artists
// and 20,000 albums, every song analysed and with a fingerprint.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "BenchLibrary.h"
#include "library/Engine.h"

namespace {

using namespace Corvanta;

constexpr int kArtists = 10000;

std::unique_ptr<Engine> makeLibrary() { return bench::makeLibrary(kArtists); }

std::wstring benchPath() {
  static const std::wstring path = bench::benchPath("library.q5lib");
  return path;
}

void reportPeakMemory(benchmark::State& state) {
  struct rusage usage {};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["peak_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void BM_CacheSave(benchmark::State& state) {
  auto library = makeLibrary();
  const std::wstring path = benchPath();
  for (auto _ : state) {
    if (!library->writeToFile(path)) state.SkipWithError("save failed");
  }
  state.counters["songs"] = static_cast<double>(library->songs.size());
  reportPeakMemory(state);
}
BENCHMARK(BM_CacheSave)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_CacheLoad(benchmark::State& state) {
  const std::wstring path = benchPath();
  {
    auto library = makeLibrary();
    if (!library->writeToFile(path)) {
      state.SkipWithError("save failed");
      return;
    }
  }
  size_t songs = 0;
  for (auto _ : state) {
    auto loaded = Engine::load(path, false, false, nullptr, 0);
    if (!loaded) {
      state.SkipWithError("load failed");
      break;
    }
    songs = loaded->songs.size();
    benchmark::DoNotOptimize(loaded);
  }
  state.counters["songs"] = static_cast<double>(songs);
  reportPeakMemory(state);
  bench::removeBenchFile(path);
}
BENCHMARK(BM_CacheLoad)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
