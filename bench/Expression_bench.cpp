// Parsing a typical filter expression, and evaluating it over a library of
// 100,000 songs as -exclude and the song filters do; likewise a long flat
// exclusion list.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "filters/EvaluationContext.h"
#include "filters/ExpressionEvaluation.h"
#include "filters/ExpressionParser.h"
#include "filters/FilterRegistration.h"
#include "library/Album.h"
#include "library/Artist.h"
#include "library/Engine.h"
#include "library/Genre.h"
#include "library/Song.h"

namespace {

using namespace Corvanta;

constexpr int kSongs = 100000;

const char* const kFilter =
    "rating > 3 and not haslyrics and year >= 1990 and genre contains 'rock' or "
    "seconds < 2 minutes";

struct Library {
  Engine engine;
  std::vector<Song*> songs;

  Library() {
    registerFilterLanguage();
    for (int i = 0; i < kSongs; ++i) {
      auto* song = new Song();
      song->folder = engine.internString(L"/music/Album " + std::to_wstring(i / 10));
      song->fileName = engine.internString(std::to_wstring(i) + L".mp3");
      song->title = L"Track " + std::to_wstring(i);
      song->artist = engine.getArtist(L"Artist " + std::to_wstring(i % 5000), 0);
      song->genre = engine.getGenre(i % 3 ? L"Rock" : L"Jazz", 0);
      song->setAlbum(engine.getAlbum(L"Album " + std::to_wstring(i / 10), song, 0));
      song->year = static_cast<int16_t>(1960 + i % 60);
      song->seconds = static_cast<int16_t>(60 + i % 400);
      song->setCustomField(Song::kRatingField, i % 6);
      if (i % 4 == 0) song->flags |= Song::kHasLyrics;
      engine.insertSong(song);
      songs.push_back(song);
    }
  }
};

Library& library() {
  static Library made;
  return made;
}

// The songs of the library that the expression accepts.
int countMatches(Library& lib, const Expression& tree) {
  EvaluationContext context(&lib.engine, nullptr);
  int matched = 0;
  for (Song* song : lib.songs) {
    context.song = song;
    if (evaluateExpression(context, &tree) != 0.0) ++matched;
  }
  return matched;
}

void BM_ParseFilter(benchmark::State& state) {
  registerFilterLanguage();
  for (auto _ : state) benchmark::DoNotOptimize(parseExpression(kFilter, 0));
}
BENCHMARK(BM_ParseFilter);

void BM_EvaluateFilterOverLibrary(benchmark::State& state) {
  Library& lib = library();
  ExpressionNode tree = parseExpression(kFilter, 0);
  if (!tree) {
    state.SkipWithError("the filter does not parse");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(countMatches(lib, *tree));
  state.SetItemsProcessed(state.iterations() * kSongs);
}
BENCHMARK(BM_EvaluateFilterOverLibrary)->Unit(benchmark::kMillisecond);

// An exclusion list of 201 artists, as one flat "or" chain, parsed and
// evaluated over the library.
void BM_ExcludeManyArtistsOverLibrary(benchmark::State& state) {
  Library& lib = library();
  std::string text;
  for (int i = 0; i < 201; ++i)
    text += (i ? " or artist is 'Artist " : "artist is 'Artist ") + std::to_string(i * 7) + "'";
  for (auto _ : state) {
    ExpressionNode tree = parseExpression(text.c_str(), 0);
    if (!tree) {
      state.SkipWithError("the list does not parse");
      return;
    }
    benchmark::DoNotOptimize(countMatches(lib, *tree));
  }
  state.SetItemsProcessed(state.iterations() * kSongs);
}
BENCHMARK(BM_ExcludeManyArtistsOverLibrary)->Unit(benchmark::kMillisecond);

// 100,000 juxtaposed texts, all constant (range 0) or each second one a
// field (range 1): parsed, or refused by the node cap, in linear time.
void BM_ParseJuxtaposedTexts(benchmark::State& state) {
  registerFilterLanguage();
  constexpr int kTexts = 100000;
  const bool constant = state.range(0) == 0;
  std::string text;
  for (int i = 0; i < kTexts; ++i) text += constant || i % 2 ? "'word' " : "genre ";
  bool parsed = false;
  for (auto _ : state) {
    ExpressionNode tree = parseExpression(text.c_str(), 0);
    parsed = tree != nullptr;
    benchmark::DoNotOptimize(tree);
  }
  state.counters["parsed"] = parsed ? 1 : 0;
}
BENCHMARK(BM_ParseJuxtaposedTexts)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
