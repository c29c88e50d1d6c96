// Reading tags and the exact duration of MP3 files from the page cache: a
// folder of generated 4 MB variable-bitrate files with a tag and a cover.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/WideString.h"
#include "tags/formats/id3/ID3Reader.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Times the tag reader over 16 generated files of 4 MB, once asking for the duration and once for
// the title alone. files() creates them on its first call and gives both benchmarks the same wide
// paths, while the narrow ones are kept for main to delete at the end. Each benchmark calls it
// ahead of its timed loop, so generation is not measured.
constexpr int kFiles = 16;
constexpr size_t kFileSize = 4u << 20;

void frame(Bytes& out, const std::string& id, const Bytes& data) {
  out.insert(out.end(), id.begin(), id.end());
  // Nothing is added to the size here: the data already starts with its encoding byte, from text()
  // or from the picture's own layout.
  const auto n = uint32_t(data.size());
  for (int i = 3; i >= 0; --i) out.push_back(uint8_t(n >> (8 * i)));
  out.push_back(0);
  out.push_back(0);
  out.insert(out.end(), data.begin(), data.end());
}

Bytes text(const std::string& s) {
  Bytes out = {0};
  out.insert(out.end(), s.begin(), s.end());
  return out;
}

Bytes makeFile(int k) {
  Bytes body;
  frame(body, "TIT2", text("Song number " + std::to_string(k)));
  frame(body, "TPE1", text("The Artist"));
  frame(body, "TALB", text("The Album"));
  frame(body, "TCON", text("(17)"));
  frame(body, "TRCK", text("3/12"));
  // The length 13 keeps the zero byte that parts the description from the value; without it the
  // string would end before that byte.
  frame(body, "TXXX",
        text(std::string("Velmora ZYNT\0", 13) + "0123abcd-0123-abcd-0123-0123abcd0123"));
  Bytes picture = {0};
  const std::string mime = "image/jpeg";
  picture.insert(picture.end(), mime.begin(), mime.end());
  // The zero that ends the MIME type, picture type 3 (front cover), and the zero that ends an
  // empty description.
  picture.insert(picture.end(), {0, 3, 0});
  picture.resize(picture.size() + 64 * 1024, 0x55);
  frame(body, "APIC", picture);
  body.resize(body.size() + 1024, 0);
  Bytes file = {'I', 'D', '3', 3, 0, 0};
  const auto n = uint32_t(body.size());
  for (int i = 3; i >= 0; --i) file.push_back(uint8_t((n >> (7 * i)) & 0x7F));
  file.insert(file.end(), body.begin(), body.end());
  // Frames at 128, 160 and 192 kbit/s in turn (44100 Hz, joint stereo).
  const uint8_t indexes[3] = {9, 10, 11};
  // The longest frame is 626 bytes, so stopping 1500 bytes early keeps the last one clear of the
  // final 128 bytes.
  for (int f = 0; file.size() < kFileSize - 128 - 1500; ++f) {
    const uint8_t index = indexes[f % 3];
    const int rates[3] = {128000, 160000, 192000};
    // Rounds down to 417, 522 and 626 bytes for the three rates, matching headers whose padding
    // bit is clear.
    const size_t length = size_t(1152 * rates[f % 3] / (44100 * 8));
    const size_t at = file.size();
    file.resize(at + length, 0);
    file[at] = 0xFF;
    file[at + 1] = 0xFB;
    // The bitrate index fills the upper four bits, so 9 gives 0x90; the zero bits below mean 44100
    // Hz without padding.
    file[at + 2] = uint8_t(index << 4);
    file[at + 3] = 0x40;
  }
  // Only ever grows the file, filling the gap after the last frame with zeros.
  file.resize(kFileSize - 128, 0);
  const char v1[] = "TAG";
  file.insert(file.end(), v1, v1 + 3);
  // An ID3v1 tag is the last 128 bytes of a file: here "TAG" and 125 zeros, so its fields are
  // blank.
  file.resize(kFileSize, 0);
  return file;
}

// The generated folder; removed when the program ends.
std::string folder;
std::vector<std::string> written;

const std::vector<std::wstring>& files() {
  // The initialiser runs once, on the first call; later calls return the same list.
  static const std::vector<std::wstring> paths = [] {
    const char* base = std::getenv("TMPDIR");
    folder = std::string(base && *base ? base : "/tmp") + "/id3bench-XXXXXX";
    if (!::mkdtemp(folder.data())) std::abort();
    std::vector<std::wstring> out;
    for (int k = 0; k < kFiles; ++k) {
      const std::string path = folder + "/song" + std::to_string(k) + ".mp3";
      // Recorded before the file is opened, in the narrow form that unlink needs.
      written.push_back(path);
      const Bytes content = makeFile(k);
      const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (fd < 0 || ::write(fd, content.data(), content.size()) != ssize_t(content.size()))
        std::abort();
      ::close(fd);
      out.push_back(Corvanta::toWideString(path));
    }
    return out;
  }();
  return paths;
}

void BM_ReadTagsAndExactDuration(benchmark::State& state) {
  // This setting is global and is not put back afterwards.
  Corvanta::exactDuration = true;
  const auto& paths = files();
  int64_t total = 0;
  for (auto _ : state) {
    for (const auto& path : paths) {
      Corvanta::ID3Reader reader(path, false);
      benchmark::DoNotOptimize(reader.getDurationMs());
      total += reader.getFileSize();
    }
  }
  // total already grows with every iteration, so unlike the item count it is not multiplied by the
  // iterations.
  state.SetBytesProcessed(total);
  state.SetItemsProcessed(state.iterations() * int64_t(paths.size()));
}
BENCHMARK(BM_ReadTagsAndExactDuration)->Unit(benchmark::kMillisecond);

void BM_ReadTagsOnly(benchmark::State& state) {
  const auto& paths = files();
  for (auto _ : state) {
    for (const auto& path : paths) {
      Corvanta::ID3Reader reader(path, true);
      benchmark::DoNotOptimize(reader.getTitle());
    }
  }
  state.SetItemsProcessed(state.iterations() * int64_t(paths.size()));
}
BENCHMARK(BM_ReadTagsOnly)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Returning here leaves nothing behind, as no benchmark has created the folder yet.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  for (const std::string& path : written) ::unlink(path.c_str());
  if (!folder.empty()) ::rmdir(folder.c_str());
  return 0;
}
