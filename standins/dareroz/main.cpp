// dareroz: the analyser the tool starts per job.
//   dareroz <mode> <audio file> <result file>
// Modes: "fp" (fingerprint), "analyze" (35 analysis values), "validate" and
// "quickvalidate" (packets decoded cleanly and packets that failed). Exit
// status 0 with the result file written; 1 when the file cannot be decoded
// or the result cannot be written (then nothing is left behind); 2 on wrong
// arguments.

#include <clocale>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

extern "C" {
#include <libavutil/log.h>
}

#include "Analyser.h"
#include "Decoder.h"
#include "Fingerprinter.h"
#include "FrameAnalysis.h"
#include "ResultFile.h"

namespace {

constexpr int kFailed = 1;
constexpr int kUsage = 2;
// A quick validation looks at the first seconds only.
constexpr double kQuickSeconds = 5.0;
// Longer audio is measured over its first three hours, which keeps the
// frame store bounded.
constexpr double kMaxSeconds = 3 * 3600.0;

enum class Mode { Fingerprint, Analyze, Validate, QuickValidate };

bool parseMode(const char* text, Mode& mode) {
  if (std::strcmp(text, "fp") == 0)
    mode = Mode::Fingerprint;
  else if (std::strcmp(text, "analyze") == 0)
    mode = Mode::Analyze;
  else if (std::strcmp(text, "validate") == 0)
    mode = Mode::Validate;
  else if (std::strcmp(text, "quickvalidate") == 0)
    mode = Mode::QuickValidate;
  else
    return false;
  return true;
}

int run(Mode mode, const std::string& audio, const std::string& result) {
  dareroz::Decoder decoder;
  if (!decoder.open(audio)) {
    std::fprintf(stderr, "dareroz: cannot decode %s\n", audio.c_str());
    return kFailed;
  }
  dareroz::ResultFile out;

  if (mode == Mode::Validate || mode == Mode::QuickValidate) {
    decoder.run(nullptr, mode == Mode::QuickValidate ? kQuickSeconds : 0.0);
    out.writeLong(decoder.goodPackets());
    out.writeLong(decoder.failedPackets());
  } else {
    dareroz::FrameAnalysis frames(mode == Mode::Analyze ? dareroz::FrameAnalysis::Detail::Full
                                                        : dareroz::FrameAnalysis::Detail::Fingerprint);
    decoder.run(&frames, kMaxSeconds);
    frames.finish();
    // Nothing decoded, or more damage than audio: not an audio file.
    if (decoder.samplesOut() == 0 || decoder.goodPackets() == 0 ||
        decoder.failedPackets() > decoder.goodPackets()) {
      std::fprintf(stderr, "dareroz: cannot decode %s\n", audio.c_str());
      return kFailed;
    }
    if (mode == Mode::Fingerprint) {
      const dareroz::FingerprintValues fp = dareroz::makeFingerprint(frames);
      for (const auto& row : fp.values)
        for (int16_t v : row) out.writeShort(v);
      for (uint8_t c : fp.categories) out.writeByte(c);
    } else {
      for (int16_t v : dareroz::makeAnalysis(frames)) out.writeShort(v);
    }
  }

  if (!out.save(result)) {
    std::fprintf(stderr, "dareroz: cannot write %s\n", result.c_str());
    return kFailed;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::setlocale(LC_CTYPE, "C.UTF-8");
  Mode mode = Mode::Fingerprint;
  if (argc != 4 || !parseMode(argv[1], mode) || argv[2][0] == '\0' || argv[3][0] == '\0') {
    std::fprintf(stderr, "usage: dareroz fp|analyze|validate|quickvalidate <audio file> <result file>\n");
    return kUsage;
  }
  av_log_set_level(AV_LOG_QUIET);
  try {
    return run(mode, argv[2], argv[3]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "dareroz: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "dareroz: unexpected failure\n");
  }
  return kFailed;
}
