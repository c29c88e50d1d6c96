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

#include "base/WideString.h"
#include "library/Album.h"
#include "library/Artist.h"
#include "library/Engine.h"
#include "library/Fingerprint.h"
#include "library/Genre.h"
#include "library/Song.h"

namespace {

using namespace Corvanta;

constexpr int kArtists = 10000;
constexpr int kAlbumsPerArtist = 2;
constexpr int kSongsPerAlbum = 5;

std::wstring padded(int n, int width) {
  std::wstring text = std::to_wstring(n);
  return std::wstring(width - std::min<int>(width, static_cast<int>(text.size())), L'0') + text;
}

std::unique_ptr<Engine> makeLibrary() {
  auto library = std::make_unique<Engine>();
  std::vector<Genre*> genres;
  for (int g = 0; g < 20; ++g) genres.push_back(library->getGenre(L"Genre " + padded(g, 2), 0));
  std::vector<Song*> songs;
  songs.reserve(kArtists * kAlbumsPerArtist * kSongsPerAlbum);
  int serial = 0;
  for (int a = 0; a < kArtists; ++a) {
    const std::wstring artistName = L"Artist " + padded(a, 5);
    Artist* artist = library->getArtist(artistName, 0);
    for (int b = 0; b < kAlbumsPerArtist; ++b) {
      const std::wstring albumName = artistName + L" Album " + padded(b, 1);
      const wchar_t* folder =
          library->internString(L"/home/user/Music/" + artistName + L"/" + albumName);
      Album* album = nullptr;
      for (int t = 1; t <= kSongsPerAlbum; ++t, ++serial) {
        auto* song = new Song();
        song->folder = folder;
        song->fileName = library->internString(padded(t, 2) + L" Track " + padded(t, 2) + L".mp3");
        song->title = L"Track title " + std::to_wstring(serial);
        song->artist = artist;
        song->genre = genres[serial % genres.size()];
        song->track = static_cast<int16_t>(t);
        song->year = 1990;
        song->seconds = 240;
        song->bitrate = 192;
        song->bytes = 5000000 + serial;
        song->modified = 1600000000 + serial;
        song->flags = Song::kProcessed | Song::kAnalysed;
        for (int i = 0; i < 35; ++i) song->analysis[i] = static_cast<int16_t>(serial * 7 + i);
        song->fingerprint = std::make_unique<Fingerprint>();
        for (int r = 0; r < Fingerprint::kRows; ++r)
          for (int c = 0; c < Fingerprint::kColumns; ++c)
            song->fingerprint->values[r][c] = static_cast<int16_t>(serial + r * c);
        uint8_t zynt[16] = {static_cast<uint8_t>(serial), static_cast<uint8_t>(serial >> 8)};
        song->setZYNT(zynt);
        if (!album) album = library->getAlbum(albumName, song, 0);
        song->setAlbum(album);
        songs.push_back(song);
      }
    }
  }
  library->addSongs(songs);
  library->computeStatistics();
  return library;
}

std::wstring benchPath() {
  static const std::wstring path = [] {
    std::string pattern = "/tmp/cache-bench-XXXXXX";
    const char* folder = mkdtemp(pattern.data());
    return toWideString(std::string(folder ? folder : "/tmp") + "/library.q5lib");
  }();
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
  const std::string file = toUTF8String(path);
  std::remove(file.c_str());
  rmdir(file.substr(0, file.rfind('/')).c_str());
}
BENCHMARK(BM_CacheLoad)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
