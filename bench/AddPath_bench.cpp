// Engine::addPath over a folder tree of 10,000 small MP3, FLAC and Ogg
// Vorbis files (copies of one generated file per format), read from the
// page cache: folder walk, format look-up, tag reading and song linking.
// Also: the same files named one by one (as command-line arguments or M3U
// entries) in one run and in a run each, the 100 album folders as roots of
// one run, and a second walk over songs the library already holds.
// Needs sox, flac and oggenc for the FLAC and Ogg files.

#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/TempFolder.h"
#include "base/WideString.h"
#include "library/Engine.h"
#include "library/Song.h"
#include "tags/FormatEntries.h"
#include "tags/formats/id3/ID3Reader.h"

namespace {

namespace fs = std::filesystem;

constexpr int kFolders = 100;
constexpr int kFilesPerFolder = 100;

using Bytes = std::vector<unsigned char>;

void append32(Bytes& out, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<unsigned char>(v >> s));
}

Bytes textFrame(const char* id, const std::string& text) {
  Bytes out(id, id + 4);
  append32(out, static_cast<uint32_t>(text.size() + 1));
  out.push_back(0);
  out.push_back(0);
  out.push_back(0);  // Latin-1
  out.insert(out.end(), text.begin(), text.end());
  return out;
}

// An ID3v2.3 tag with title, artist and album, then 200 frames of 128 kbit/s
// MPEG-1 Layer III audio (about five seconds).
Bytes mp3File() {
  Bytes frames;
  for (const auto& f : {textFrame("TIT2", "A Title"), textFrame("TPE1", "An Artist"),
                        textFrame("TALB", "An Album"), textFrame("TCON", "Rock")})
    frames.insert(frames.end(), f.begin(), f.end());
  frames.resize(frames.size() + 256, 0);  // padding
  Bytes out{'I', 'D', '3', 3, 0, 0};
  const auto size = static_cast<uint32_t>(frames.size());
  for (int s = 21; s >= 0; s -= 7) out.push_back(static_cast<unsigned char>((size >> s) & 0x7F));
  out.insert(out.end(), frames.begin(), frames.end());
  const int frameLength = 144 * 128000 / 44100;  // 417, no padding
  for (int i = 0; i < 200; ++i) {
    const size_t at = out.size();
    out.resize(at + frameLength, 0);
    out[at] = 0xFF;
    out[at + 1] = 0xFB;
    out[at + 2] = 0x90;
    out[at + 3] = 0x64;
  }
  return out;
}

bool run(const std::string& command) {
  return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

Bytes readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

// The generated tree, made once per process and removed at exit.
struct Tree {
  std::string root;
  int files = 0;
  std::vector<std::wstring> filePaths;
  std::vector<std::wstring> albumFolders;

  Tree() {
    char pattern[] = "/tmp/kestrune-addpath-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) return;
    root = pattern;
    const std::string wav = root + "/src.wav";
    std::vector<std::pair<std::string, Bytes>> kinds{{"mp3", mp3File()}};
    if (run("sox -n -r 22050 -c 1 -b 16 " + wav + " synth 2 sine 440")) {
      if (run("flac -s -f --tag=TITLE=T --tag=ARTIST=A --tag=ALBUM=B -o " + root + "/src.flac " +
              wav))
        kinds.emplace_back("flac", readFile(root + "/src.flac"));
      if (run("oggenc -Q -t T -a A -l B -o " + root + "/src.ogg " + wav))
        kinds.emplace_back("ogg", readFile(root + "/src.ogg"));
    }
    fs::remove(wav);
    fs::remove(root + "/src.flac");
    fs::remove(root + "/src.ogg");
    for (int f = 0; f < kFolders; ++f) {
      const std::string folder =
          root + "/artist" + std::to_string(f / 10) + "/album" + std::to_string(f);
      fs::create_directories(folder);
      albumFolders.push_back(Corvanta::toWideString(folder));
      for (int i = 0; i < kFilesPerFolder; ++i) {
        const auto& kind = kinds[static_cast<size_t>(i) % kinds.size()];
        const std::string path = folder + "/track" + std::to_string(i) + "." + kind.first;
        writeFile(path, kind.second);
        filePaths.push_back(Corvanta::toWideString(path));
        ++files;
      }
    }
  }
  ~Tree() {
    if (!root.empty()) fs::remove_all(root);
  }
};

Tree& tree() {
  static Tree t;
  return t;
}

// The tree, the formats registered and the page cache filled; null when
// the tree could not be made.
Tree* readyTree(benchmark::State& state) {
  Tree& t = tree();
  if (t.root.empty()) {
    state.SkipWithError("no temporary folder");
    return nullptr;
  }
  static const bool ready = [&t] {
    Corvanta::setTempFolder(L"/tmp");
    Corvanta::registerToolFormats(L"/nonexistent");
    Corvanta::exactDuration = true;  // as the tool runs
    Corvanta::Engine warm;
    warm.addPath(Corvanta::toWideString(t.root), nullptr, nullptr, nullptr, nullptr, 0);
    return true;
  }();
  (void)ready;
  return &t;
}

void countSongs(benchmark::State& state, size_t songs, const Tree& t) {
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(songs));
  state.counters["songs"] = static_cast<double>(songs);
  state.counters["files"] = t.files;
}

void BM_AddPath(benchmark::State& state) {
  Tree* tp = readyTree(state);
  if (!tp) return;
  Tree& t = *tp;
  const std::wstring root = Corvanta::toWideString(t.root);
  size_t songs = 0;
  for (auto _ : state) {
    Corvanta::Engine library;
    library.addPath(root, nullptr, nullptr, nullptr, nullptr, 0);
    songs = library.songs.size();
    benchmark::DoNotOptimize(songs);
  }
  countSongs(state, songs, t);
}
BENCHMARK(BM_AddPath)->Unit(benchmark::kMillisecond)->Iterations(3);

// Every file named on its own, as the tool adds its arguments: one run
// (range 1) or a run each (range 0, each addition merged into the song list
// and the location index built again).
void BM_AddPathFileArguments(benchmark::State& state) {
  Tree* t = readyTree(state);
  if (!t) return;
  const bool oneRun = state.range(0) != 0;
  size_t songs = 0;
  for (auto _ : state) {
    Corvanta::Engine library;
    std::vector<Corvanta::Song*> collected;
    if (oneRun) library.beginAdding();
    for (const std::wstring& path : t->filePaths)
      library.addPath(path, &collected, nullptr, nullptr, nullptr, 0);
    if (oneRun) library.finishAdding(0);
    songs = library.songs.size();
    benchmark::DoNotOptimize(songs);
  }
  countSongs(state, songs, *t);
}
BENCHMARK(BM_AddPathFileArguments)
    ->ArgName("oneRun")
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// The 100 album folders as roots of one run ("-r *").
void BM_AddPathFolderArguments(benchmark::State& state) {
  Tree* t = readyTree(state);
  if (!t) return;
  size_t songs = 0;
  for (auto _ : state) {
    Corvanta::Engine library;
    std::vector<Corvanta::Song*> collected;
    library.beginAdding();
    for (const std::wstring& folder : t->albumFolders)
      library.addPath(folder, &collected, nullptr, nullptr, nullptr, 0);
    library.finishAdding(0);
    songs = library.songs.size();
    benchmark::DoNotOptimize(songs);
  }
  countSongs(state, songs, *t);
}
BENCHMARK(BM_AddPathFolderArguments)->Unit(benchmark::kMillisecond)->Iterations(3);

// A second walk over files the library holds, all unchanged: one status
// look each, no file read.
void BM_AddPathKnownFiles(benchmark::State& state) {
  Tree* t = readyTree(state);
  if (!t) return;
  const std::wstring root = Corvanta::toWideString(t->root);
  Corvanta::Engine library;
  library.addPath(root, nullptr, nullptr, nullptr, nullptr, 0);
  for (auto _ : state) {
    std::vector<Corvanta::Song*> seen;
    library.addPath(root, &seen, nullptr, nullptr, nullptr, 0);
    benchmark::DoNotOptimize(seen.size());
  }
  countSongs(state, library.songs.size(), *t);
}
BENCHMARK(BM_AddPathKnownFiles)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
