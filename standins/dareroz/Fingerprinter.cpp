#include "Fingerprinter.h"

#include <algorithm>
#include <cmath>

namespace dareroz {

namespace {

// Levels from kFloorDb to kCeilingDb around the mean level fill the 16-bit
// range; everything under the floor reads the same. The range is narrow
// enough that the library's own distance threshold (about 1.2 dB RMS over
// a row on this scale) tells close melodies apart, while lossy copies stay
// within a few tenths of a dB.
constexpr double kFloorDb = -20.0;
constexpr double kCeilingDb = 10.0;
constexpr double kUnitsPerDb = 65535.0 / (kCeilingDb - kFloorDb);
constexpr double kTiny = 1e-12;
// Samples from 40 dB below the track's mean level up sound, and none below
// -100 dBFS.
constexpr double kSoundingShare = 1e-4;
constexpr double kAudiblePower = 1e-10;
constexpr double kSmoothing = 1.5;

double db(double power) { return 10.0 * std::log10(power + kTiny); }

int16_t toValue(double level) {
  const double l = std::clamp(level, kFloorDb, kCeilingDb);
  return static_cast<int16_t>(
      std::clamp<long>(std::lround((l - kFloorDb) * kUnitsPerDb) - 32768, -32768, 32767));
}

uint8_t category(int slot, double value) {
  const long cls = std::clamp<long>(static_cast<long>(std::floor(value)), 0, 63);
  return static_cast<uint8_t>(slot * 64 + cls);
}

// Classes are wide against what lossy coding changes in these whole-track
// measures; bytes run from the slot of the fourth class down.
void setCategories(FingerprintValues& out, const TrackSums& s, double levelSpread) {
  const double centroid = s.core > 0 ? s.coreFreq / s.core : 100.0;
  const double balance = db(s.low100) - db(s.high500);
  const double presence = db(s.top1600) - db(s.core);

  out.categories[0] = category(3, (presence + 60.0) / 3.0);
  out.categories[1] = category(2, levelSpread / 2.0);
  out.categories[2] = category(1, (balance + 40.0) / 4.0);
  out.categories[3] = category(0, 4.0 * std::log2(std::max(centroid, 100.0) / 100.0));
}

}  // namespace

FingerprintValues makeFingerprint(const FrameAnalysis& analysis) {
  FingerprintValues out;
  const auto& frames = analysis.frames();
  const auto count = static_cast<long>(frames.size());
  if (count == 0) {
    // Nothing sounded: every band at the floor.
    for (auto& row : out.values) row.fill(-32768);
    setCategories(out, analysis.sums(), 0.0);
    return out;
  }

  // The columns span the samples from the first that sounds to the last.
  // Sounding is measured against the track's own mean level, so the span
  // is the same at any gain.
  double meanPower = 0;
  for (const Frame& f : frames) meanPower += f.power;
  meanPower /= static_cast<double>(count);
  const double threshold = std::sqrt(std::max(meanPower * kSoundingShare, kAudiblePower));
  const auto& envelope = analysis.envelope();
  const auto blocks = static_cast<long>(envelope.size());
  long firstBlock = 0;
  while (firstBlock < blocks && envelope[firstBlock] < threshold) ++firstBlock;
  long lastBlock = blocks - 1;
  while (lastBlock > firstBlock && envelope[lastBlock] < threshold) --lastBlock;
  // Frames centred inside the span count; frame f is centred on sample
  // f x kHop + kFrameSize / 2.
  const double start = static_cast<double>(firstBlock) * kEnvelopeBlock;
  const double end = static_cast<double>(lastBlock + 1) * kEnvelopeBlock;
  auto centreOf = [](long f) { return static_cast<double>(f) * kHop + kFrameSize / 2.0; };
  const long first = std::max(0L, static_cast<long>(std::ceil((start - kFrameSize / 2.0) / kHop)));
  const long last =
      std::min(count - 1, static_cast<long>(std::floor((end - kFrameSize / 2.0) / kHop)));
  if (firstBlock == blocks || last < first) {
    for (auto& row : out.values) row.fill(-32768);
    setCategories(out, analysis.sums(), 0.0);
    return out;
  }
  const double step = (end - start) / kFingerprintColumns;
  // Each column averages a triangle kSmoothing columns to each side, so the
  // column values change smoothly along the track: a copy cut or shifted by
  // a fraction of a column reads between two columns of the original.
  const double half = std::max(kSmoothing * step, static_cast<double>(kHop));

  std::array<std::array<double, kFingerprintColumns>, kFingerprintRows> energy{};
  double mean = 0;
  for (int c = 0; c < kFingerprintColumns; ++c) {
    const double centre = start + (c + 0.5) * step;
    const long lo =
        std::max(first, static_cast<long>(std::floor((centre - half - kFrameSize / 2.0) / kHop)));
    const long hi =
        std::min(last, static_cast<long>(std::ceil((centre + half - kFrameSize / 2.0) / kHop)));
    std::array<double, kFingerprintRows> sum{};
    double weights = 0;
    for (long f = lo; f <= hi; ++f) {
      const double w = 1.0 - std::fabs(centreOf(f) - centre) / half;
      if (w <= 0) continue;
      weights += w;
      for (int r = 0; r < kFingerprintRows; ++r) sum[r] += w * frames[f].bands[r];
    }
    if (weights <= 0) {
      // Fewer frames than columns: the nearest frame stands in.
      const long near =
          std::clamp<long>(std::lround((centre - kFrameSize / 2.0) / kHop), first, last);
      for (int r = 0; r < kFingerprintRows; ++r) sum[r] = frames[near].bands[r];
      weights = 1;
    }
    for (int r = 0; r < kFingerprintRows; ++r) {
      energy[r][c] = sum[r] / weights;
      mean += energy[r][c];
    }
  }
  mean /= kFingerprintRows * kFingerprintColumns;
  const double reference = db(mean);

  for (int r = 0; r < kFingerprintRows; ++r)
    for (int c = 0; c < kFingerprintColumns; ++c)
      out.values[r][c] = toValue(db(energy[r][c]) - reference);

  // Loudness movement: spread of the column levels in dB, floored 60 dB
  // below the mean so that silent columns do not dominate.
  std::array<double, kFingerprintColumns> level{};
  double levelMean = 0;
  for (int c = 0; c < kFingerprintColumns; ++c) {
    double e = 0;
    for (int r = 0; r < kFingerprintRows; ++r) e += energy[r][c];
    level[c] = std::max(db(e), reference + db(kFingerprintRows) - 60.0);
    levelMean += level[c];
  }
  levelMean /= kFingerprintColumns;
  double levelVar = 0;
  for (double l : level) levelVar += (l - levelMean) * (l - levelMean);
  const double levelSpread = std::sqrt(levelVar / kFingerprintColumns);

  setCategories(out, analysis.sums(), levelSpread);
  return out;
}

}  // namespace dareroz
