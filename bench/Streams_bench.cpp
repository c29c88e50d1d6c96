// Round trips of song-like records through the memory streams, and modified
// UTF-8 encoding and decoding of ASCII-heavy and accented text.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "base/DataInput.h"
#include "base/DataOutput.h"
#include "base/StringTable.h"

namespace {

using namespace Corvanta;

struct SongLike {
  std::wstring title, artist, album, folder, fileName;
  int track, year, flags;
  int64_t size, modified;
  double gain;
};

std::vector<SongLike> makeSongs(int n) {
  std::vector<SongLike> songs;
  songs.reserve(n);
  for (int k = 0; k < n; ++k) {
    songs.push_back({L"Song number " + std::to_wstring(k) + L" (Live at the Caf\u00E9)",
                     L"The Artist " + std::to_wstring(k % 97), L"Album " + std::to_wstring(k % 301),
                     L"/home/user/Music/Artist " + std::to_wstring(k % 97) + L"/Album " +
                         std::to_wstring(k % 301),
                     std::to_wstring(k) + L" - track.mp3", k % 20, 1970 + k % 50, k, 4000000 + k,
                     1700000000 + k, -6.5 + k % 7});
  }
  return songs;
}

// The order and width of these writes are the whole record layout, so a change here needs the same
// change in the reading loop of BM_SongRecordRoundTrip. The table lives for one call, and a reader
// must likewise start with an empty one.
void writeSongs(BufferDataOutput& out, const std::vector<SongLike>& songs) {
  StringTable table;
  for (const auto& s : songs) {
    out.writeByte(36);
    out.writeUTF(s.title);
    out.writeUTF(s.artist);
    // c_str() never returns null, so only the case of a present text is measured.
    writeNullableUTF(out, s.album.c_str());
    writeStringRef(out, s.folder, table);
    writeStringRef(out, s.fileName, table);
    out.writeShort(static_cast<unsigned short>(s.track));
    out.writeInt(s.year);
    out.writeInt(s.flags);
    out.writeLong(s.size);
    out.writeLong(s.modified);
    out.writeDouble(s.gain);
  }
}

void BM_SongRecordRoundTrip(benchmark::State& state) {
  auto songs = makeSongs(1000);
  // Written once outside the timing, just to learn the size of the data for the byte count.
  BufferDataOutput sizing;
  writeSongs(sizing, songs);
  for (auto _ : state) {
    BufferDataOutput out;
    writeSongs(out, songs);
    BufferDataInput in("", out.bytes());
    StringTable table;
    bool error = false;
    std::wstring title, artist;
    // Collects the numbers read, so that the compiler can't drop the reads as unused.
    int64_t sum = 0;
    for (size_t k = 0; k < songs.size(); ++k) {
      sum += in.readByte(&error);
      in.readUTF(title, &error);
      in.readUTF(artist, &error);
      auto album = readNullableUTF(in, &error);
      const wchar_t* folder = readStringRef(in, table, &error);
      const wchar_t* file = readStringRef(in, table, &error);
      sum += in.readShort(&error) + in.readInt(&error) + in.readInt(&error);
      sum += in.readLong(&error) + in.readLong(&error);
      sum += static_cast<int64_t>(in.readDouble(&error));
      benchmark::DoNotOptimize(album);
      benchmark::DoNotOptimize(folder);
      benchmark::DoNotOptimize(file);
    }
    benchmark::DoNotOptimize(sum);
  }
  // Doubled because every byte is written once and read once per iteration.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(sizing.size()) * 2);
}
BENCHMARK(BM_SongRecordRoundTrip);

std::wstring makeText(bool accented) {
  std::wstring s;
  // Stops at the first whole phrase that reaches 20000 characters. The plain phrase has 31, so 646
  // copies give 20026 characters and as many bytes. The accented one has 28 characters but 33
  // bytes, so 715 copies give 20020 characters and 23595 bytes.
  while (s.size() < 20000) {
    s += accented ? L"Bj\u00F6rk \u2013 J\u00F3ga (Caf\u00E9 del Mar) " : L"The quick brown fox jumps over ";
  }
  return s;
}

void BM_EncodeUTF(benchmark::State& state) {
  std::wstring text = makeText(state.range(0) != 0);
  BufferDataOutput out;
  for (auto _ : state) {
    // Clearing keeps the vector's capacity, so later iterations don't pay for growth. Doing it at
    // the start also leaves exactly one encoded text in the buffer, which out.size() below relies
    // on.
    out.bytes().clear();
    out.writeUTF(text);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(out.size()));
}
BENCHMARK(BM_EncodeUTF)->Arg(0)->Arg(1);

void BM_DecodeUTF(benchmark::State& state) {
  BufferDataOutput out;
  out.writeUTF(makeText(state.range(0) != 0));
  std::wstring text;
  for (auto _ : state) {
    // A new input per iteration starts again at the first byte; the encoded bytes were made before
    // the timing.
    BufferDataInput in("", out.bytes());
    bool error = false;
    in.readUTF(text, &error);
    benchmark::DoNotOptimize(text.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(out.size()));
}
BENCHMARK(BM_DecodeUTF)->Arg(0)->Arg(1);

}  // namespace

BENCHMARK_MAIN();
