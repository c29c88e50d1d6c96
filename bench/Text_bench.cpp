// Names of a large library go through these for every sort, lookup and save.
#include <benchmark/benchmark.h>

#include <clocale>
#include <string>
#include <vector>

#include "base/TextUtils.h"
#include "base/WideString.h"

namespace {

std::vector<std::wstring> names() {
  std::vector<std::wstring> out;
  const wchar_t* stems[] = {L"The Beatles",          L"Beyonc\u00E9", L"AC/DC",
                            L"Sigur R\u00F3s",       L"Bj\u00F6rk",   L"The Rolling Stones",
                            L"M\u00F6tley Cr\u00FCe"};
  // Neighbouring names always have different stems: "The Beatles0", "Beyoncé1", "AC/DC2", and the
  // first stem returns at 7.
  for (int i = 0; i < 1000; ++i) out.push_back(stems[i % 7] + std::to_wstring(i));
  return out;
}

void BM_looseCompare(benchmark::State& state) {
  // A program starts in the "C" locale, which need not classify letters such as é or ö. The
  // setting is process-wide and stays in force for benchmarks that run later.
  std::setlocale(LC_CTYPE, "C.UTF-8");
  const auto list = names();
  for (auto _ : state) {
    int sum = 0;
    // Compares neighbours, so 1000 names make 999 comparisons per iteration.
    for (std::size_t i = 1; i < list.size(); ++i) {
      sum += Corvanta::looseCompare(list[i - 1].c_str(), list[i].c_str());
    }
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_looseCompare);

void BM_compareNoCase(benchmark::State& state) {
  std::setlocale(LC_CTYPE, "C.UTF-8");
  const auto list = names();
  for (auto _ : state) {
    int sum = 0;
    for (std::size_t i = 1; i < list.size(); ++i) {
      sum += Corvanta::compareNoCase(list[i - 1].c_str(), list[i].c_str());
    }
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_compareNoCase);

void BM_utf8RoundTrip(benchmark::State& state) {
  const auto list = names();
  for (auto _ : state) {
    for (const std::wstring& name : list) {
      // The result is consumed but not compared with the name: this measures speed, not
      // correctness.
      benchmark::DoNotOptimize(Corvanta::toWideString(Corvanta::toUTF8(name)));
    }
  }
}
BENCHMARK(BM_utf8RoundTrip);

}  // namespace

BENCHMARK_MAIN();
