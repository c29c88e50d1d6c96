// Building a large library and looking songs up by location.

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "library/Album.h"
#include "library/Artist.h"
#include "library/Engine.h"
#include "library/Genre.h"
#include "library/Song.h"

namespace {

using Corvanta::Engine;
using Corvanta::Song;

// Measures how long a library takes to build, to find songs and artists and to take in one more
// song, and how much memory it adds. names() makes the texts once, and buildLibrary() turns them
// into a new Engine for each caller. Song s belongs to folder and album s / 5 throughout, so the
// location benchmark can work out a stored path from a song number alone.
constexpr int kSongs = 100000;
constexpr int kArtists = 10000;
// Must be at least kSongs / 5, because buildLibrary indexes albums and folders with s / 5 and
// checks no bounds.
constexpr int kAlbums = 20000;
constexpr int kGenres = 40;

struct Names {
  std::vector<std::wstring> folders, files, artists, albums, genres;
};

// Five songs per album folder, two albums per artist.
const Names& names() {
  static Names n = [] {
    Names made;
    // 7919 shares no factor with 10,000, so each artist name occurs exactly once, in scattered
    // order: 0, 7919, 5838 and so on.
    for (int a = 0; a < kArtists; ++a)
      made.artists.push_back(L"Artist " + std::to_wstring(a * 7919 % kArtists));
    for (int m = 0; m < kAlbums; ++m) {
      made.albums.push_back(L"Album " + std::to_wstring(m));
      made.folders.push_back(L"/home/user/Music/" + made.artists[m % kArtists] + L"/Album " +
                             std::to_wstring(m));
    }
    for (int g = 0; g < kGenres; ++g) made.genres.push_back(L"Genre " + std::to_wstring(g));
    for (int s = 0; s < kSongs; ++s) {
      made.files.push_back(std::to_wstring(s % 5 + 1) + L" Track " + std::to_wstring(s) + L".mp3");
    }
    return made;
  }();
  return n;
}

long residentKiB() {
  long pages = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    long size = 0;
    if (std::fscanf(f, "%ld %ld", &size, &pages) != 2) pages = 0;
    std::fclose(f);
  }
  // statm counts in pages, and its second figure is the resident size. With 4096-byte pages the
  // factor is 4; a file that can't be read gives 0.
  return pages * (sysconf(_SC_PAGESIZE) / 1024);
}

std::unique_ptr<Engine> buildLibrary() {
  const Names& n = names();
  auto library = std::make_unique<Engine>();
  std::vector<Song*> added;
  added.reserve(kSongs);
  for (int s = 0; s < kSongs; ++s) {
    // Song 12, for example, gets album and folder 2, artist entry 2 and track 3.
    int m = s / 5;
    auto* song = new Song();
    song->folder = library->internString(n.folders[m]);
    song->fileName = library->internString(n.files[s]);
    song->track = static_cast<int16_t>(s % 5 + 1);
    song->artist = library->getArtist(n.artists[m % kArtists], 0);
    song->genre = library->getGenre(n.genres[m % kGenres], 0);
    song->setAlbum(library->getAlbum(n.albums[m], song, 0));
    added.push_back(song);
  }
  library->addSongs(added);
  return library;
}

void BM_BuildLibrary(benchmark::State& state) {
  // Makes the texts before the first memory reading, so that neither the time nor the growth
  // includes them.
  names();
  long before = residentKiB();
  long grown = 0;
  for (auto _ : state) {
    std::unique_ptr<Engine> library = buildLibrary();
    grown = residentKiB() - before;
    benchmark::DoNotOptimize(library->songs.size());
    state.PauseTiming();
    // Freed with the timer stopped and after the growth was read, so teardown is not timed. The
    // MiB counter shows the last pass, still measured from the one starting value.
    library.reset();
    state.ResumeTiming();
  }
  state.counters["songs"] = kSongs;
  state.counters["MiB"] = static_cast<double>(grown) / 1024.0;
}
BENCHMARK(BM_BuildLibrary)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_FindSongByLocation(benchmark::State& state) {
  std::unique_ptr<Engine> library = buildLibrary();
  const Names& n = names();
  // The callers' paths in a scattered order, each at hand when asked for
  // (as a path just read from a folder or a playlist is).
  std::vector<std::pair<std::wstring, std::wstring>> probes;
  for (int s = 0; s < kSongs; ++s) {
    // 48271 shares no factor with 100,000, so every song is probed exactly once, in the order 0,
    // 48271, 96542, 44813. The check for kSongs hits relies on this. The products reach about 4.8
    // billion, which is why the factor is a long long.
    int probe = static_cast<int>((s * 48271LL) % kSongs);
    probes.emplace_back(n.folders[probe / 5], n.files[probe]);
  }
  for (auto _ : state) {
    int found = 0;
    for (const auto& [folder, file] : probes)
      found += library->findSong(folder.c_str(), file.c_str()) != nullptr;
    if (found != kSongs) state.SkipWithError("a song was not found");
    benchmark::DoNotOptimize(found);
  }
  state.counters["lookups"] = kSongs;
}
BENCHMARK(BM_FindSongByLocation)->Unit(benchmark::kMillisecond);

void BM_InsertOneSongIntoFullLibrary(benchmark::State& state) {
  std::unique_ptr<Engine> library = buildLibrary();
  const wchar_t* folder = library->internString(L"/home/user/Music/New");
  int k = 0;
  for (auto _ : state) {
    auto* song = new Song();
    song->folder = folder;
    song->fileName = library->internString(L"New " + std::to_wstring(k++) + L".mp3");
    library->insertSong(song);
    state.PauseTiming();
    // Taking the song out again, untimed, means each insertion meets a library of the same 100,000
    // songs.
    library->removeSong(song, 0);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_InsertOneSongIntoFullLibrary)->Unit(benchmark::kMicrosecond);

void BM_FindOrCreateArtist(benchmark::State& state) {
  std::unique_ptr<Engine> library = buildLibrary();
  const Names& n = names();
  int k = 0;
  for (auto _ : state) {
    // buildLibrary has already created all 10,000 artists, so this times finding a name, not
    // creating one.
    benchmark::DoNotOptimize(library->getArtist(n.artists[k++ % kArtists], 0));
  }
}
BENCHMARK(BM_FindOrCreateArtist);

}  // namespace

BENCHMARK_MAIN();
