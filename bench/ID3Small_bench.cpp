// Tags-only reading of many small tagged MP3 files, beside TagLib reading
// the same files (TagLib is only the yardstick here).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <taglib/fileref.h>
#include <taglib/mpegfile.h>
#include <taglib/tag.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/WideString.h"
#include "tags/formats/id3/ID3Reader.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Writes 10000 small tagged MP3 files into a new temporary folder, then times two readers fetching
// the title of each. Whichever benchmark runs first creates the files and the other reuses them;
// the same paths are kept narrow for TagLib and wide for the other reader. main deletes the files
// after the runs, then the folder.
constexpr int kFiles = 10000;

void frame(Bytes& out, const std::string& id, const std::string& value) {
  out.insert(out.end(), id.begin(), id.end());
  // The size covers the encoding byte as well as the text: "1999" gives 5, written as 0 0 0 5.
  const auto n = uint32_t(value.size() + 1);
  for (int i = 3; i >= 0; --i) out.push_back(uint8_t(n >> (8 * i)));
  out.push_back(0);
  out.push_back(0);
  out.push_back(0);  // ISO-8859-1
  out.insert(out.end(), value.begin(), value.end());
}

Bytes makeFile(int k) {
  Bytes body;
  frame(body, "TIT2", "Song number " + std::to_string(k));
  frame(body, "TPE1", "Artist " + std::to_string(k % 97));
  frame(body, "TALB", "Album " + std::to_string(k % 311));
  frame(body, "TCON", "(17)");
  frame(body, "TRCK", std::to_string(k % 20 + 1));
  frame(body, "TYER", "1999");
  // The zero padding belongs to the tag, so it must be added before the tag size is taken.
  body.resize(body.size() + 256, 0);
  Bytes file = {'I', 'D', '3', 3, 0, 0};
  const auto n = uint32_t(body.size());
  // The tag size holds seven bits to a byte and leaves out the ten-byte header. For k = 0 the
  // frames take 103 bytes and the padding 256, so 359 is written as 0 0 2 103.
  for (int i = 3; i >= 0; --i) file.push_back(uint8_t((n >> (7 * i)) & 0x7F));
  file.insert(file.end(), body.begin(), body.end());
  // A few silent MPEG-1 layer III frames at 128 kbit/s, 44100 Hz.
  for (int f = 0; f < 16; ++f) {
    const size_t at = file.size();
    // 1152 * 128000 / (8 * 44100) is 417.96, cut to 417 because the header's padding bit is clear.
    file.resize(at + 417, 0);
    file[at] = 0xFF;
    file[at + 1] = 0xFB;
    file[at + 2] = 0x90;
    file[at + 3] = 0x40;
  }
  return file;
}

std::string folder;
std::vector<std::string> written;
std::vector<std::wstring> widePaths;

void makeFolder() {
  if (!written.empty()) return;
  const char* base = std::getenv("TMPDIR");
  folder = std::string(base && *base ? base : "/tmp") + "/id3small-XXXXXX";
  // mkdtemp replaces the X's in place, so folder then holds the real name that main removes.
  if (!::mkdtemp(folder.data())) std::abort();
  for (int k = 0; k < kFiles; ++k) {
    const std::string path = folder + "/song" + std::to_string(k) + ".mp3";
    const Bytes content = makeFile(k);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // A short write counts as a failure too, since a truncated file would distort the timings.
    if (fd < 0 || ::write(fd, content.data(), content.size()) != ssize_t(content.size()))
      std::abort();
    ::close(fd);
    written.push_back(path);
    widePaths.push_back(Corvanta::toWideString(path));
  }
}

void BM_OurReaderTagsOnly(benchmark::State& state) {
  makeFolder();
  for (auto _ : state) {
    for (const auto& path : widePaths) {
      Corvanta::ID3Reader reader(path, true);
      benchmark::DoNotOptimize(reader.getTitle());
    }
  }
  state.SetItemsProcessed(state.iterations() * int64_t(widePaths.size()));
}
BENCHMARK(BM_OurReaderTagsOnly)->Unit(benchmark::kMillisecond);

void BM_TagLibTagsOnly(benchmark::State& state) {
  makeFolder();
  for (auto _ : state) {
    for (const auto& path : written) {
      // false turns off reading of the audio properties, so that TagLib also does tag work only.
      TagLib::MPEG::File file(path.c_str(), false);
      benchmark::DoNotOptimize(file.tag()->title());
    }
  }
  state.SetItemsProcessed(state.iterations() * int64_t(written.size()));
}
BENCHMARK(BM_TagLibTagsOnly)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // rmdir takes only an empty folder, so the files go first. Both lists are empty if a filter left
  // no benchmark to run.
  for (const std::string& path : written) ::unlink(path.c_str());
  if (!folder.empty()) ::rmdir(folder.c_str());
  return 0;
}
