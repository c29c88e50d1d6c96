// Song records as the library cache writes and reads them: a large library
// is saved and loaded song by song, so both directions are hot paths.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "base/DataInput.h"
#include "base/DataOutput.h"
#include "base/StringTable.h"
#include "library/Album.h"
#include "library/Artist.h"
#include "library/Engine.h"
#include "library/Genre.h"
#include "library/Song.h"

namespace {

using namespace Corvanta;

constexpr int kSongs = 10000;

// A filled engine that both benchmarks build before timing. write() turns its songs into one run
// of records, which the read benchmark then uses as input.
struct SavedLibrary {
  SavedLibrary() {
    Genre* genre = engine.getGenre(L"Rock", 0);
    // Names cycle through 97 artists and 301 albums. As 97 and 301 share no factor, the folder
    // pairs repeat only after 29197 songs, so all 10000 folders differ: song 500 gets "Artist
    // 15/Album 199".
    for (int k = 0; k < kSongs; ++k) {
      auto* song = new Song();
      song->folder = engine.internString(L"/home/user/Music/Artist " + std::to_wstring(k % 97) +
                                         L"/Album " + std::to_wstring(k % 301));
      song->fileName =
          engine.internString(std::to_wstring(k % 12) + L" Song " + std::to_wstring(k) + L".mp3");
      song->title = L"Song number " + std::to_wstring(k);
      song->genre = genre;
      song->artist = engine.getArtist(L"The Artist " + std::to_wstring(k % 97), 0);
      song->flags = Song::kProcessed | Song::kAnalysed;
      // The largest value is 9999 + 34 = 10033, which fits int16_t.
      for (int i = 0; i < 35; ++i) song->analysis[i] = static_cast<int16_t>(k + i);
      song->fingerprint = std::make_unique<Fingerprint>();
      song->serviceTime = 1000 + k;
      song->setCustomField(Song::kRatingField, k % 100);
      engine.insertSong(song);
      song->setAlbum(engine.getAlbum(L"Album " + std::to_wstring(k % 301), song, 0));
    }
  }

  // One string table serves all the songs and starts empty on each call. A reader has to go
  // through the records in the same order, with one table of its own and the same version, 36.
  std::vector<unsigned char> write() {
    BufferDataOutput out;
    StringTable strings;
    for (const auto& song : engine.songs) song->write(out, 36, &engine, strings);
    return std::move(out.bytes());
  }

  Engine engine;
};

void BM_WriteSongRecords(benchmark::State& state) {
  SavedLibrary lib;
  for (auto _ : state) benchmark::DoNotOptimize(lib.write());
  state.SetItemsProcessed(state.iterations() * kSongs);
}
BENCHMARK(BM_WriteSongRecords)->Unit(benchmark::kMillisecond);

void BM_ReadSongRecords(benchmark::State& state) {
  SavedLibrary lib;
  const std::vector<unsigned char> bytes = lib.write();
  for (auto _ : state) {
    // Each iteration needs a fresh engine, because the loop below appends to its songs. The copies
    // keep the source's order and the genres' ids, and making them isn't timed.
    state.PauseTiming();
    auto engine = std::make_unique<Engine>();
    engine->loading = true;
    for (const auto& genre : lib.engine.genres) {
      auto copy = std::make_unique<Genre>(genre->id);
      copy->name = genre->name;
      engine->genres.push_back(std::move(copy));
    }
    for (const auto& artist : lib.engine.artists)
      engine->artists.push_back(std::make_unique<Artist>(artist->name));
    for (const auto& album : lib.engine.albums)
      engine->albums.push_back(std::make_unique<Album>(album->name));
    // Timing runs to the end of the loop body, so it also covers allocating the songs and
    // destroying this engine.
    state.ResumeTiming();

    BufferDataInput in("bench", bytes);
    StringTable strings;
    bool error = false;
    // Records follow each other without a gap, so after an error the next one has no reliable
    // start and the loop ends.
    for (int k = 0; k < kSongs && !error; ++k) {
      auto song = std::make_unique<Song>();
      song->read(in, 36, engine.get(), strings, 0, &error);
      engine->songs.push_back(std::move(song));
    }
    benchmark::DoNotOptimize(error);
  }
  state.SetItemsProcessed(state.iterations() * kSongs);
}
BENCHMARK(BM_ReadSongRecords)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
