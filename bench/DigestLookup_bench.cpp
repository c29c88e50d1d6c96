// Digest lookups end to end on loopback: 10,000 library songs looked up in
// the network thread's batches (two lists of 50) against a trivenna-service
// whose catalogue holds 100,000 tracks.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "library/Engine.h"
#include "library/Song.h"
#include "service/IdentificationRequests.h"
#include "service/RequestHeader.h"
#include "service/ServiceTransport.h"

// Header-only: benchmarks do not link the test support library.
#include "../tests/service/StandInProcess.h"
#include "../tests/support/HexText.h"

namespace {

using namespace Corvanta;

// Times digest lookups against a service process that the benchmark starts itself. Service writes
// a seed file, launches the program on it and keeps the port; BM_DigestLookup then points the
// client at that port and sends its songs in batches. Seed and songs both take their digests from
// digestOf, so a song can match a track only through an equal number. Between passes the songs are
// reset with the timer stopped.
constexpr int kTracks = 100000;
constexpr int kSongs = 10000;
constexpr size_t kBatch = 100;
constexpr const char* kKey = "0123456789abcdefFEDCBA9876543210";

// The last three assignments put n itself, high byte first, over the mixed bytes, so digests
// differ for all n from 0 to 2^24 - 1. For example, 70000 is 0x011170 and starts with 0x01, 0x11,
// 0x70.
Song::SongDigest digestOf(int n) {
  Song::SongDigest digest{};
  for (size_t i = 0; i < digest.size(); ++i)
    digest[i] = static_cast<uint8_t>((n * 2654435761u) >> (i % 4 * 8) ^ i);
  digest[0] = static_cast<uint8_t>(n >> 16);
  digest[1] = static_cast<uint8_t>(n >> 8);
  digest[2] = static_cast<uint8_t>(n);
  return digest;
}

// The stand-in with its seeded catalogue, for the whole program run.
class Service {
 public:
  Service() {
    folder_ = std::filesystem::temp_directory_path() / ("digest-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder_);
    const std::string seed = (folder_ / "seed.txt").string();
    {
      // The inner scope closes the stream, so the whole seed is written out before the service is
      // started on it.
      std::ofstream out(seed);
      for (int i = 0; i < kTracks; ++i) {
        out << "title=Track " << i << "\tartist=Artist " << i % 997 << "\tseconds=" << 120 + i % 300
            << "\tsha=" << testtext::hex(digestOf(i)) << "\tdata=" << i % 100
            << ",1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25,26,27,28,29,"
               "30,31,32,33,34\n";
      }
    }
    const std::string program =
        (std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "bin" /
         "trivenna-service")
            .string();
    try {
      // If start throws, port_ stays 0, which BM_DigestLookup takes as not started.
      port_ = process_.start({program, "--port", "0", "--key", kKey, "--seed", seed}, 1, 120000)[0];
    } catch (const std::exception&) {
      // No pipe: the benchmark reports that the service did not start.
    }
  }
  ~Service() {
    process_.stop();
    std::filesystem::remove_all(folder_);
  }
  int port() const { return port_; }

 private:
  std::filesystem::path folder_;
  servicetest::StandInProcess process_;
  int port_ = 0;
};

void BM_DigestLookup(benchmark::State& state) {
  // Static, so repetitions share one seeded service, and its start falls outside the timed loop.
  static Service service;
  if (service.port() <= 0) {
    state.SkipWithError("trivenna-service did not start");
    return;
  }
  setServiceHost(("127.0.0.1:" + std::to_string(service.port())).c_str());
  disableProxyFallback();
  clientName = L"kestrune";
  clientKindName = L"kestrune";
  // The range must cover kKey exactly, 32 characters, so that the client holds the same key the
  // service got with --key.
  setServiceKey(std::wstring(kKey, kKey + 32), 1);

  Engine library;
  std::vector<Song*> songs;
  std::vector<Song*> added;
  for (int i = 0; i < kSongs; ++i) {
    auto* song = new Song();
    song->folder = library.internString(L"/music");
    song->fileName = library.internString(L"song" + std::to_wstring(i) + L".mp3");
    song->title = L"Track";
    song->seconds = 200;
    added.push_back(song);
    songs.push_back(song);
  }
  library.addSongs(added);

  size_t identified = 0;
  for (auto _ : state) {
    state.PauseTiming();
    for (int i = 0; i < kSongs; ++i) {
      Song* song = songs[static_cast<size_t>(i)];
      // Undoes the previous pass; a ZYNT left over from it would be counted as identified again.
      song->flags = 0;
      song->setZYNT(nullptr);
      song->songId = 0;
      // Every tenth track of the catalogue; the odd ones are unknown.
      const Song::SongDigest digest = digestOf(i % 2 == 0 ? i * 10 : kTracks + i);
      // Song 2 gets the digest of track 20, song 3 that of number 100003, past the seeded 0 to
      // 99999. So at most 5,000 of the 10,000 songs can match.
      song->setFileDigest(digest.data());
    }
    state.ResumeTiming();
    for (size_t at = 0; at < songs.size(); at += kBatch) {
      std::vector<Song*> batch(
          songs.begin() + static_cast<std::ptrdiff_t>(at),
          songs.begin() + static_cast<std::ptrdiff_t>(std::min(at + kBatch, songs.size())));
      if (!doMultipleLookups(&library, batch, kDigestLookup, 0))
        state.SkipWithError("lookup failed");
    }
    state.PauseTiming();
    identified = 0;
    for (const Song* song : songs) identified += song->hasZYNT() ? 1 : 0;
    state.ResumeTiming();
  }
  closeServiceConnection();
  state.counters["identified"] = static_cast<double>(identified);
  state.SetItemsProcessed(state.iterations() * kSongs);
}
BENCHMARK(BM_DigestLookup)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
