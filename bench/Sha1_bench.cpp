/*
 * Measures SHA-1 throughput in two settings: whole-file digests through fileDigests, with OpenSSL
 * reading the same file for comparison, and hashing of 1 MB buffers in memory. The file benchmarks
 * share one temporary file that files() creates on first use, so a run filtered to the memory
 * benchmarks doesn't write it. Each function prepares its input before the timed loop and sets the
 * byte count after it, which turns the times into rates. The BENCHMARK lines register the
 * functions, and their Arg values reach them as state.range(0).
 */
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tool/FileDigests.h"
#include "tool/Sha1.h"

namespace {

constexpr std::size_t kFileSize = std::size_t{256} << 20;

// One 256 MB file of back-to-back MP3 frames (so the audio pass hashes
// nearly every byte), under a ".bin" and a ".mp3" name, read once so that
// every run reads from the page cache.
struct BenchFiles {
  std::string dir, bin, mp3;
  BenchFiles() {
    dir = (std::filesystem::temp_directory_path() / "sha1bench-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place, so the two file names can be built only after this
    // call.
    if (!mkdtemp(dir.data())) std::abort();
    bin = dir + "/data.bin";
    mp3 = dir + "/data.mp3";
    std::vector<uint8_t> data(kFileSize);
    // Bits 25 to 32 of the product become the byte, giving a repeatable fill: i = 1, 2, 3, 4 yield
    // 79, 158, 237 and 60 (316 - 256).
    for (std::size_t i = 0; i < data.size(); ++i)
      data[i] = static_cast<uint8_t>((i * 2654435761u) >> 25);
    // The header FF FB 90 00 means 128 kbit/s at 44.1 kHz without padding, so a frame takes 144 *
    // 128000 / 44100 = 417 bytes, rounded down. Step and header must change together. 643730
    // frames fit, and the last 46 bytes keep the fill.
    for (std::size_t at = 0; at + 417 <= data.size(); at += 417) {
      data[at] = 0xFF;
      data[at + 1] = 0xFB;
      data[at + 2] = 0x90;
      data[at + 3] = 0x00;
    }
    FILE* f = std::fopen(bin.c_str(), "wb");
    // fclose is checked too, because buffered bytes may reach the file only then.
    if (!f || std::fwrite(data.data(), 1, data.size(), f) != data.size() || std::fclose(f) != 0)
      std::abort();
    // A link rather than a second file, so both names share the same cached pages.
    std::filesystem::create_symlink(bin, mp3);
    uint8_t a[20], b[20];
    fileDigests(std::wstring(bin.begin(), bin.end()), a, b);
  }
  ~BenchFiles() {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(dir, ec);
  }
};

BenchFiles& files() {
  static BenchFiles f;
  return f;
}

void BM_FileDigests(benchmark::State& state) {
  const std::string& path = files().bin;
  // Widens byte by byte, which gives the right name as long as the temporary path is ASCII.
  const std::wstring wide(path.begin(), path.end());
  uint8_t file[20], audio[20];
  for (auto _ : state) {
    benchmark::DoNotOptimize(fileDigests(wide, file, audio));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileSize));
}
BENCHMARK(BM_FileDigests)->Unit(benchmark::kMillisecond);

// Arg 0: the portable block code, 1: the fastest this processor runs.
Sha1BlockFunction blocksFor(benchmark::State& state) {
  // Without SHA instructions, argument 1 is labelled "portable" as well.
  const bool best = state.range(0) != 0;
  state.SetLabel(best && sha1HasShaInstructions() ? "SHA instructions" : "portable");
  return best ? sha1BestBlockFunction() : sha1BlocksPortable;
}

void BM_FileDigestsMp3(benchmark::State& state) {
  const std::string& path = files().mp3;
  const std::wstring wide(path.begin(), path.end());
  const Sha1BlockFunction blocks = blocksFor(state);
  uint8_t file[20], audio[20];
  for (auto _ : state) {
    benchmark::DoNotOptimize(fileDigests(wide, file, audio, blocks));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileSize));
}
BENCHMARK(BM_FileDigestsMp3)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_FileDigestsPortable(benchmark::State& state) {
  const std::string& path = files().bin;
  const std::wstring wide(path.begin(), path.end());
  uint8_t file[20], audio[20];
  for (auto _ : state) {
    benchmark::DoNotOptimize(fileDigests(wide, file, audio, sha1BlocksPortable));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileSize));
  state.SetLabel("portable");
}
BENCHMARK(BM_FileDigestsPortable)->Unit(benchmark::kMillisecond);

// The same file hashed by OpenSSL, read in blocks of the argument's size:
// 131072 bytes as fileDigests reads, and 8192.
void BM_OpenSSLFile(benchmark::State& state) {
  const std::string& path = files().bin;
  std::vector<uint8_t> block(static_cast<size_t>(state.range(0)));
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  unsigned char digest[EVP_MAX_MD_SIZE];
  for (auto _ : state) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    // Starts a new digest in the same context, so the context is allocated once, outside the
    // timing.
    EVP_DigestInit_ex(ctx, EVP_sha1(), nullptr);
    for (ssize_t n; (n = ::read(fd, block.data(), block.size())) > 0;) {
      EVP_DigestUpdate(ctx, block.data(), static_cast<size_t>(n));
    }
    // The length pointer may be null, since a SHA-1 digest has a fixed 20 bytes.
    EVP_DigestFinal_ex(ctx, digest, nullptr);
    ::close(fd);
    benchmark::DoNotOptimize(digest);
  }
  EVP_MD_CTX_free(ctx);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileSize));
}
BENCHMARK(BM_OpenSSLFile)->Arg(131072)->Arg(8192)->Unit(benchmark::kMillisecond);

// Hashing alone, from memory.
void BM_Sha1Memory(benchmark::State& state) {
  std::vector<uint8_t> data(std::size_t{1} << 20, 0x5A);
  uint8_t digest[20];
  for (auto _ : state) {
    Sha1Context c;
    sha1Start(c);
    // Set after sha1Start, so that starting the context can't replace the choice. With argument 1
    // the context keeps the block function it has at this point.
    if (state.range(0) == 0) c.blocks = sha1BlocksPortable;
    sha1Update(c, data.data(), data.size());
    sha1Finish(c, digest);
    benchmark::DoNotOptimize(digest);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
  state.SetLabel(state.range(0) == 0
                     ? "portable"
                     : (sha1HasShaInstructions() ? "SHA instructions" : "portable"));
}
BENCHMARK(BM_Sha1Memory)->Arg(0)->Arg(1);

// Two streams of the same length at once (the MP3 pass's two digests);
// bytes counts both.
void BM_Sha1PairMemory(benchmark::State& state) {
  std::vector<uint8_t> first(std::size_t{1} << 20, 0x5A), second(first.size(), 0xA5);
  const Sha1BlockFunction blocks = blocksFor(state);
  uint8_t digest[20];
  for (auto _ : state) {
    Sha1Context a, b;
    sha1Start(a);
    sha1Start(b);
    a.blocks = b.blocks = blocks;
    sha1UpdatePair(a, first.data(), first.size(), b, second.data(), second.size());
    sha1Finish(a, digest);
    // Overwrites the first digest; both are computed for their cost and not compared.
    sha1Finish(b, digest);
    benchmark::DoNotOptimize(digest);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * 2 * first.size()));
}
BENCHMARK(BM_Sha1PairMemory)->Arg(0)->Arg(1);

void BM_OpenSSLMemory(benchmark::State& state) {
  std::vector<uint8_t> data(std::size_t{1} << 20, 0x5A);
  unsigned char digest[EVP_MAX_MD_SIZE];
  for (auto _ : state) {
    unsigned int length = 0;
    // The one-shot call sets up its own context, so that cost is part of each iteration.
    EVP_Digest(data.data(), data.size(), digest, &length, EVP_sha1(), nullptr);
    benchmark::DoNotOptimize(digest);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
}
BENCHMARK(BM_OpenSSLMemory);

}  // namespace

BENCHMARK_MAIN();
