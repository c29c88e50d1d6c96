// A library with lyrics at scale: 100,000 songs of 200 lyric words each
// (words drawn from a Zipf-shaped vocabulary, about 17 million postings in
// the word index). Saving and loading its cache, freeing it, and removing
// songs from it. The memory counters compare the peak during an operation
// with the library's own size in memory (resident size it added). Run one
// benchmark per process (--benchmark_filter) for clean memory figures.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "BenchLibrary.h"
#include "library/Engine.h"
#include "library/MixServices.h"
#include "library/Song.h"
#include "mixing/LyricIndex.h"
#include "mixing/LyricRecords.h"
#include "mixing/MixRegistration.h"

namespace {

using namespace Corvanta;
using Clock = std::chrono::steady_clock;

constexpr int kArtists = 10000;  // 100,000 songs
constexpr int kWordsPerSong = 200;
constexpr int kVocabulary = 100000;
constexpr double kZipfExponent = 0.89;

double seconds(Clock::time_point since) {
  return std::chrono::duration<double>(Clock::now() - since).count();
}

std::string wordText(int n) {
  std::string word;
  do {
    word.push_back(static_cast<char>('a' + n % 26));
    n /= 26;
  } while (n > 0);
  return word + "ing";
}

struct Built {
  std::unique_ptr<Engine> library;
  double libraryMB = 0;
  size_t postings = 0;
};

// Every song's words (distinct, byte order) with their counts go into its
// lyric record and the library's index, as the lyric analysis stores them
// (LyricAnalyzer::storeResults).
Built makeLyricLibrary() {
  registerMixing();
  const double before = bench::residentMB();
  Built built;
  built.library = bench::makeLibrary(kArtists);
  Engine& library = *built.library;
  library.setLyricIndexEnabled(true);
  LyricIndex* index = library.lyricIndex.get();

  std::vector<std::string> vocabulary;
  vocabulary.reserve(kVocabulary);
  for (int i = 0; i < kVocabulary; ++i) vocabulary.push_back(wordText(i));
  std::vector<double> cumulative(kVocabulary);
  double total = 0;
  for (int i = 0; i < kVocabulary; ++i) cumulative[i] = total += std::pow(i + 1.0, -kZipfExponent);
  std::mt19937 random(12345);
  std::uniform_real_distribution<double> draw(0.0, total);

  std::map<std::string, int> counts;
  for (const auto& song : library.songs) {
    counts.clear();
    for (int k = 0; k < kWordsPerSong; ++k) {
      const auto at = std::lower_bound(cumulative.begin(), cumulative.end(), draw(random));
      ++counts[vocabulary[static_cast<size_t>(
          std::min<ptrdiff_t>(at - cumulative.begin(), kVocabulary - 1))]];
    }
    auto* record = new LyricData();
    size_t bytes = 0;
    for (const auto& entry : counts) bytes += entry.first.size();
    record->words.reserve(counts.size(), bytes);
    for (const auto& [word, count] : counts) {
      record->words.push_back(word);
      record->wordNumbers.push_back(LyricIndex::addPosting(index, song.get(), word, count));
    }
    record->numberedBy = index;
    record->styleValues[LyricData::kWordCountStyle] = kWordsPerSong;
    song->setCustomPointer(Song::kLyricsField, record);
    song->flags |= Song::kHasLyrics;
    built.postings += counts.size();
  }
  built.libraryMB = bench::residentMB() - before;
  return built;
}

// One library for the save and removal benchmarks, built on first use and
// left to the end of the process.
Built& shared() {
  static Built* built = new Built(makeLyricLibrary());
  return *built;
}

std::wstring savedPath() {
  static const std::wstring path = bench::benchPath("lyrics.q5lib");
  return path;
}

void BM_LyricCacheSave(benchmark::State& state) {
  Built& built = shared();
  const double base = bench::residentMB();
  bench::resetPeak();
  int round = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    if (!built.library->writeToFile(savedPath())) state.SkipWithError("save failed");
    state.counters[++round == 1 ? "first_s" : "second_s"] = seconds(start);
  }
  const double peak = bench::peakMB() - base + built.libraryMB;
  state.counters["songs"] = static_cast<double>(built.library->songs.size());
  state.counters["postings"] = static_cast<double>(built.postings);
  state.counters["library_MB"] = built.libraryMB;
  state.counters["peak_MB"] = peak;
  state.counters["peak_ratio"] = peak / built.libraryMB;
  bench::removeBenchFile(savedPath());
}
BENCHMARK(BM_LyricCacheSave)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_LyricCacheLoad(benchmark::State& state) {
  // The file is made in a child process, so that this one holds nothing but
  // what the load makes.
  registerMixing();
  const std::wstring path = savedPath();
  const pid_t child = fork();
  if (child == 0) _exit(makeLyricLibrary().library->writeToFile(path) ? 0 : 1);
  int status = 1;
  if (child < 0 || waitpid(child, &status, 0) != child || status != 0) {
    state.SkipWithError("save failed");
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    const double base = bench::residentMB();
    bench::resetPeak();
    state.ResumeTiming();
    const auto start = Clock::now();
    auto loaded = Engine::load(savedPath(), false, false, nullptr, 0);
    state.counters["load_s"] = seconds(start);
    if (!loaded || !loaded->lyricIndex) {
      state.SkipWithError("load failed");
      break;
    }
    state.PauseTiming();
    const double size = bench::residentMB() - base;
    state.counters["library_MB"] = size;
    state.counters["peak_MB"] = bench::peakMB() - base;
    state.counters["peak_ratio"] = (bench::peakMB() - base) / size;
    const auto freeing = Clock::now();
    loaded.reset();
    state.counters["teardown_s"] = seconds(freeing);
    state.ResumeTiming();
  }
  bench::removeBenchFile(savedPath());
}
BENCHMARK(BM_LyricCacheLoad)->Unit(benchmark::kMillisecond)->Iterations(1);

// Freeing the whole library, as at the end of a run.
void BM_LyricLibraryTeardown(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    Built built = makeLyricLibrary();
    state.ResumeTiming();
    built.library.reset();
  }
}
BENCHMARK(BM_LyricLibraryTeardown)->Unit(benchmark::kMillisecond)->Iterations(1);

// Taking songs out of the word index one at a time, as the library does for
// each song it removes (a refresh that finds files gone) before the song is
// deleted.
void BM_LyricSongRemoval(benchmark::State& state) {
  Built built = makeLyricLibrary();
  Engine& library = *built.library;
  constexpr size_t kStride = 97;
  size_t next = 0;
  for (auto _ : state) {
    next = (next + kStride) % library.songs.size();
    Song* song = library.songs[next].get();
    removeLyricWords(song->getCustomPointer<LyricData>(Song::kLyricsField), song,
                     library.lyricIndex.get());
  }
}
BENCHMARK(BM_LyricSongRemoval)->Unit(benchmark::kMicrosecond)->Iterations(2000);

}  // namespace

BENCHMARK_MAIN();
