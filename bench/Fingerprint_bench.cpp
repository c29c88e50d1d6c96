// Fingerprint comparison, the inner loop of the duplicate search: one
// fingerprint against a library's worth of others.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "library/Fingerprint.h"

namespace {

using Corvanta::Fingerprint;

// Times two ways of comparing one fingerprint with a whole set: finding the smallest distance and
// counting the matches. Both benchmarks build their set here before the timed loop, from a fixed
// seed, so repeated runs of one build compare the same data. The probe is a copy of the set's
// first element, so each pass also compares it with itself.
std::vector<Fingerprint> makeFingerprints(size_t n) {
  std::mt19937 random(7);
  std::uniform_int_distribution<int> value(-32768, 32767);
  std::uniform_int_distribution<int> category(0, 15);
  std::vector<Fingerprint> result(n);
  for (auto& f : result) {
    for (auto& row : f.values) {
      for (auto& v : row) v = static_cast<int16_t>(value(random));
    }
    for (auto& c : f.categories) c = static_cast<uint8_t>(category(random));
    // The random draws come in no order, so they are sorted here, outside the timing.
    f.sortCategories();
  }
  return result;
}

void BM_FingerprintDistance(benchmark::State& state) {
  const auto all = makeFingerprints(static_cast<size_t>(state.range(0)));
  const Fingerprint probe = all.front();
  for (auto _ : state) {
    double best = 1e300;
    for (const auto& f : all) best = std::min(best, Fingerprint::distance(probe, f));
    // Without this use of the result the optimiser could drop the comparisons.
    benchmark::DoNotOptimize(best);
  }
  // Counts comparisons, not passes: 3 iterations over 10000 prints report 30000 items.
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FingerprintDistance)->Arg(10000)->Arg(100000);

void BM_FingerprintsMatch(benchmark::State& state) {
  const auto all = makeFingerprints(static_cast<size_t>(state.range(0)));
  const Fingerprint probe = all.front();
  for (auto _ : state) {
    size_t matches = 0;
    for (const auto& f : all) matches += Corvanta::fingerprintsMatch(probe, f) ? 1 : 0;
    benchmark::DoNotOptimize(matches);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FingerprintsMatch)->Arg(100000);

}  // namespace

BENCHMARK_MAIN();
