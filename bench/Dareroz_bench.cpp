// End-to-end cost of one fingerprint job: starting the analyser on a
// four-minute MP3 until its result file is written.

#include <unistd.h>

#include <benchmark/benchmark.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

// Header-only: benchmarks do not link the test support library.
#include "../tests/support/ChildProcess.h"

namespace {

using testproc::run;

// The analyser lives in <build>/bin, the benchmarks in <build>/bench.
std::string analyserPath() {
  char self[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return "dareroz";
  std::string dir(self, static_cast<size_t>(n));
  dir = dir.substr(0, dir.rfind('/'));
  return dir.substr(0, dir.rfind('/')) + "/bin/dareroz";
}

struct Fixture {
  std::string dir;
  std::string mp3;
  bool ready = false;

  Fixture() {
    const char* base = std::getenv("TMPDIR");
    std::string tmpl = std::string(base && *base ? base : "/tmp") + "/dareroz-bench-XXXXXX";
    if (!mkdtemp(tmpl.data())) return;
    dir = tmpl;
    const std::string wav = dir + "/song.wav";
    mp3 = dir + "/song.mp3";
    // Pulsing noise under a slow sweep: four minutes of changing sound.
    ready = run({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", wav, "synth", "240", "pinknoise", "vol", "0.3",
                 "tremolo", "2", "60"}) == 0 &&
            run({"lame", "--quiet", "-b", "128", wav, mp3}) == 0;
    unlink(wav.c_str());
  }
  ~Fixture() {
    if (!dir.empty()) run({"rm", "-rf", dir});
  }
};

void BM_FingerprintFourMinuteMp3(benchmark::State& state) {
  static Fixture fixture;
  const std::string analyser = analyserPath();
  if (!fixture.ready || access(analyser.c_str(), X_OK) != 0) {
    state.SkipWithError("needs sox, lame and the built dareroz");
    return;
  }
  const std::string result = fixture.dir + "/result.tmp";
  for (auto _ : state) {
    if (run({analyser, "fp", fixture.mp3, result}) != 0) {
      state.SkipWithError("dareroz failed");
      break;
    }
    unlink(result.c_str());
  }
}
BENCHMARK(BM_FingerprintFourMinuteMp3)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
