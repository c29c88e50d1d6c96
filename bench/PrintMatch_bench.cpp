// A fingerprint lookup that the category index cannot answer: the stand-in
// service then compares the print with every track of its catalogue at the
// best alignment. 100,000 tracks of 60 to 400 seconds.

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <string>

#include "Catalogue.h"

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
  // Category bytes no track has: the index names nothing.
  query.categories = {255, 191, 127, 63};
  for (auto _ : state) benchmark::DoNotOptimize(c.byFingerprint(query, seconds));
  state.counters["tracks"] = static_cast<double>(c.size());
}

void BM_FullComparisonKnownDuration(benchmark::State& state) { lookUp(state, 200); }
void BM_FullComparisonUnknownDuration(benchmark::State& state) { lookUp(state, 0); }
BENCHMARK(BM_FullComparisonKnownDuration)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullComparisonUnknownDuration)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
