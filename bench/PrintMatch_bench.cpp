// Fingerprint lookups in the stand-in service's catalogue of 100,000 tracks
// of 60 to 400 seconds: a print no track matches, so that every candidate
// the index names is compared (the bounded worst case), and one comparison
// of two prints at every alignment.

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <string>

#include "Catalogue.h"
#include "PrintMatch.h"

using Corvanta::Fingerprint;

namespace {

constexpr int kTracks = 100000;

// Band levels that wander smoothly along the track, as the analyser's do.
Fingerprint wandering(std::mt19937& random) {
  Fingerprint fp;
  std::normal_distribution<double> step(0.0, 1500.0);
  for (auto& row : fp.values) {
    double level = std::uniform_real_distribution<double>(-20000, 10000)(random);
    for (auto& v : row) {
      level = std::clamp(level + step(random), -32768.0, 32767.0);
      v = static_cast<int16_t>(level);
    }
  }
  std::uniform_int_distribution<int> cls(0, 63);
  for (int i = 0; i < 4; ++i) fp.categories[i] = static_cast<uint8_t>((3 - i) * 64 + cls(random));
  return fp;
}

Catalogue& catalogue() {
  static Catalogue* shared = [] {
    auto* c = new Catalogue;
    std::string problem;
    if (!c->open("", &problem)) return c;
    std::mt19937 random(7);
    std::uniform_int_distribution<int> seconds(60, 400);
    for (int i = 0; i < kTracks; ++i) {
      Track t;
      t.fingerprint = wandering(random);
      t.seconds = seconds(random);
      c->add(std::move(t));
    }
    return c;
  }();
  return *shared;
}

void lookUp(benchmark::State& state, int seconds) {
  Catalogue& c = catalogue();
  std::mt19937 random(99);
  Fingerprint query = wandering(random);
  for (auto _ : state) benchmark::DoNotOptimize(c.byFingerprint(query, seconds));
  state.counters["tracks"] = static_cast<double>(c.size());
}

void BM_UnknownPrintKnownDuration(benchmark::State& state) { lookUp(state, 200); }
void BM_UnknownPrintUnknownDuration(benchmark::State& state) { lookUp(state, 0); }
BENCHMARK(BM_UnknownPrintKnownDuration)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnknownPrintUnknownDuration)->Unit(benchmark::kMillisecond);

void BM_OneComparisonAnyStretch(benchmark::State& state) {
  std::mt19937 random(3);
  const Fingerprint stored = wandering(random);
  const PrintQuery query(wandering(random), 0);
  for (auto _ : state) benchmark::DoNotOptimize(query.distance(stored, 0));
}
BENCHMARK(BM_OneComparisonAnyStretch)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
