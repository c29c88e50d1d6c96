// Saving and loading a whole library cache: 100,000 songs, 10,000 artists
// and 20,000 albums, every song analysed and with a fingerprint; and loading
// collections of other shapes (BM_CacheLoadShape).
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "BenchLibrary.h"
#include "library/Album.h"
#include "library/Artist.h"
#include "library/Engine.h"
#include "library/Genre.h"
#include "library/Song.h"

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

// Saves the library to path, then loads it in every iteration.
void saveThenLoad(benchmark::State& state, const std::wstring& path,
                  std::unique_ptr<Engine> library) {
  const bool saved = library->writeToFile(path);
  library.reset();
  if (!saved) {
    state.SkipWithError("save failed");
    bench::removeBenchFile(path);
    return;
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

void BM_CacheLoad(benchmark::State& state) { saveThenLoad(state, benchPath(), makeLibrary()); }
BENCHMARK(BM_CacheLoad)->Unit(benchmark::kMillisecond)->Iterations(3);

// Loading collections of other shapes, every song analysed and without a
// fingerprint: one album of all the songs (track 0 each, as the tool files
// untagged songs of one folder), or 12 tracks an album and 5 albums an
// artist. Arguments: songs, tracks an album (0: one album).
std::unique_ptr<Engine> makeShapedLibrary(int count, int tracksPerAlbum) {
  constexpr int kAlbumsPerArtist = 5;
  auto library = std::make_unique<Engine>();
  Genre* genre = library->getGenre(L"Genre", 0);
  std::vector<Song*> songs;
  songs.reserve(static_cast<size_t>(count));
  Artist* artist = nullptr;
  Album* album = nullptr;
  const wchar_t* folder = nullptr;
  std::wstring albumName = L"Miscellaneous";
  for (int serial = 0; serial < count; ++serial) {
    const int track = tracksPerAlbum > 0 ? serial % tracksPerAlbum : 0;
    if (tracksPerAlbum == 0 && !artist) {
      artist = library->getArtist(L"Various Artists", 0);
      folder = library->internString(L"/home/user/Music/untagged");
    } else if (tracksPerAlbum > 0 && track == 0) {
      const int albumNumber = serial / tracksPerAlbum;
      const std::wstring artistName = L"Artist " + bench::padded(albumNumber / kAlbumsPerArtist, 6);
      if (albumNumber % kAlbumsPerArtist == 0) artist = library->getArtist(artistName, 0);
      albumName = artistName + L" Album " + std::to_wstring(albumNumber % kAlbumsPerArtist);
      folder = library->internString(L"/home/user/Music/" + artistName + L"/" + albumName);
      album = nullptr;
    }
    auto* song = new Song();
    song->folder = folder;
    song->fileName = library->internString(bench::padded(serial, 7) + L".wav");
    song->title = L"Track " + std::to_wstring(serial);
    song->artist = artist;
    song->genre = genre;
    song->track = static_cast<int16_t>(tracksPerAlbum > 0 ? track + 1 : 0);
    song->seconds = 240;
    song->bytes = 5000000 + serial;
    song->modified = 1600000000 + serial;
    song->flags = Song::kProcessed | Song::kAnalysed;
    for (int i = 0; i < 35; ++i) song->analysis[i] = static_cast<int16_t>(serial * 7 + i);
    if (!album) {
      album = library->getAlbum(albumName, song, 0);
      artist->addAlbum(album);
    }
    // Joined directly: adding each of 300,000 equal tracks in front of the
    // others would take longer than the load measured.
    song->album = album;
    album->songs.push_back(song);
    songs.push_back(song);
  }
  // The order of adding them one by one: a later equal track first.
  if (tracksPerAlbum == 0 && album) std::reverse(album->songs.begin(), album->songs.end());
  library->addSongs(songs);
  library->computeStatistics();
  return library;
}

void BM_CacheLoadShape(benchmark::State& state) {
  saveThenLoad(state, bench::benchPath("shape.q5lib"),
               makeShapedLibrary(static_cast<int>(state.range(0)), static_cast<int>(state.range(1))));
}
BENCHMARK(BM_CacheLoadShape)
    ->ArgNames({"songs", "tracks"})
    ->Args({300000, 0})
    ->Args({1000000, 12})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
