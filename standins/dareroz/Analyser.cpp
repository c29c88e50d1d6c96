#include "Analyser.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace dareroz {

namespace {

// Stored value = (measure + offset) x scale, clamped to 16 bits; these are
// the units the filter language divides back out.
struct Unit {
  double offset;
  double scale;
};
constexpr std::array<Unit, kAnalysisValues> kUnits = {{
    {-11913.0, 2.75052463695123},               // 0 roll-off frequency, Hz
    {-1643.0394999999999, 25.769934499679717},  // 1 spectral centroid, Hz
    {-655.745, 49.96911909355009},              // 2 dominant frequency (median), Hz
    {-2918.44, 11.227573635229781},             // 3 spectral spread, Hz
    {-110.55175, 382.5898108768437},            // 4 tempo, BPM
    {-41.80955, 783.7204657787515},             // 5 mean onset strength, dB
    {-49.9091, 656.5335780448856},              // 6 frames louder than the mean, %
    {-528.095, 62.0475482630966},               // 7 centroid below 1 kHz, Hz
    {-283.5, 115.58024691358024},               // 8 spectral flatness, per mille
    {-54.91131, 627.0153346744819},  // 9 dynamic range (frames, 10th to 95th percentile), dB
    {-145.051, 225.89985591274797},  // 10 mean onset interval, cs
    {37.645799999999994, 1196.7057448595745},   // 11 bass level (20-250 Hz), dBFS
    {-26.44475, 1239.0739182635496},            // 12 loudness, dB above -60 dBFS
    {-22.839850000000002, 1631.444909420876},   // 13 crest factor, dB
    {-17.5, 1872.4},                            // 14 treble level (4 kHz up), dB above -60 dBFS
    {-43.5, 753.264367816092},                  // 15 mid level (250 Hz-4 kHz), dB above -90 dBFS
    {-9.7939361, 3354.15965494913},             // 16 mean spectral flux, dB per frame
    {-18.53566, 1223.5102762615782},            // 17 bass over treble, dB
    {-2.52493, 12977.389472183388},             // 18 onsets per second
    {-3.75151, 8734.349635213553},              // 19 band entropy, bits
    {-3.14045, 10433.855020777279},             // 20 key angle on the circle of fifths, radians
    {-7.72275, 4242.918649444822},              // 21 pitch-class peak over mean
    {-3.5, 9362.000000000002},                  // 22 spread of one-second loudness, dB
    {-0.4716449, 71344.26246641211},            // 23 pulse clarity, 0-1
    {-0.3408635, 96129.38903696055},            // 24 bass share
    {-0.4139287231184951, 80712.17472436745},   // 25 share above 2 kHz
    {-0.3210585, 102059.28203115633},           // 26 share 250 Hz-2 kHz
    {-0.44466031486499996, 73689.9581649155},   // 27 tonal share
    {-0.532917, 67734.98045490158},             // 28 zero crossings per sample
    {-0.3947955, 82997.39991970526},            // 29 pitch-class stability, 0-1
    {-0.1909794207741942, 198755.87357903857},  // 30 sub-bass share (20-60 Hz)
    {-0.137091, 239016.4197503848},             // 31 share above 6 kHz
    {-0.0059133265, 5656335.2136860285},        // 32 bass power, mean square
    {-0.487013, 67281.57153915809},             // 33 silent share
    {-0.1509435, 217081.22575665728},           // 34 share of samples near full scale
}};

constexpr double kTiny = 1e-12;
constexpr double kMinBpm = 40.0;
constexpr double kMaxBpm = 200.0;
constexpr double kPreferredBpm = 120.0;
constexpr double kTempoOctaves = 0.9;
// Local mean of the onset curve over +-0.25 s; peaks within +-0.07 s.
const long kLocalMeanFrames = std::lround(0.25 * kFramesPerSecond);
const long kPeakFrames = std::lround(0.07 * kFramesPerSecond);
constexpr double kMinOnsetDb = 1.0;

double db(double power) { return 10.0 * std::log10(power + kTiny); }

double share(double part, double whole) { return whole > 0 ? part / whole : 0.0; }

int16_t store(int index, double measure) {
  const Unit& u = kUnits[static_cast<size_t>(index)];
  const double v = (measure + u.offset) * u.scale;
  if (!std::isfinite(v)) return 0;
  return static_cast<int16_t>(std::clamp(std::lround(v), -32768L, 32767L));
}

double percentile(const std::vector<double>& sorted, double p) {
  if (sorted.empty()) return 0.0;
  const auto i = static_cast<size_t>(std::clamp(p * static_cast<double>(sorted.size() - 1), 0.0,
                                                static_cast<double>(sorted.size() - 1)));
  return sorted[i];
}

struct Rhythm {
  double bpm = 0;
  double clarity = 0;
  double onsetsPerSecond = 0;
  double onsetStrength = 0;
  double onsetIntervalCs = 0;
};

Rhythm measureRhythm(const std::vector<Frame>& frames, double seconds) {
  Rhythm r;
  const auto n = static_cast<long>(frames.size());
  if (n < 2 || seconds <= 0) return r;

  std::vector<double> prefix(static_cast<size_t>(n) + 1, 0.0);
  double sum = 0;
  double sumSq = 0;
  for (long i = 0; i < n; ++i) {
    const double o = frames[i].flux;
    prefix[i + 1] = prefix[i] + o;
    sum += o;
    sumSq += o * o;
  }
  const double mean = sum / n;
  const double sd = std::sqrt(std::max(0.0, sumSq / n - mean * mean));

  std::vector<double> envelope(static_cast<size_t>(n), 0.0);
  long onsets = 0;
  long firstOnset = -1;
  long lastOnset = -1;
  double strength = 0;
  for (long i = 0; i < n; ++i) {
    const long lo = std::max(0L, i - kLocalMeanFrames);
    const long hi = std::min(n, i + kLocalMeanFrames + 1);
    const double local = (prefix[hi] - prefix[lo]) / static_cast<double>(hi - lo);
    const double o = frames[i].flux;
    envelope[i] = std::max(0.0, o - local);
    if (o < kMinOnsetDb || o <= local + 0.5 * sd) continue;
    bool peak = true;
    for (long j = std::max(0L, i - kPeakFrames); j <= std::min(n - 1, i + kPeakFrames) && peak;
         ++j) {
      if (j < i ? frames[j].flux >= o : frames[j].flux > o) peak = false;
    }
    if (!peak) continue;
    ++onsets;
    strength += o;
    if (firstOnset < 0) firstOnset = i;
    lastOnset = i;
  }
  r.onsetsPerSecond = onsets / seconds;
  if (onsets > 0) r.onsetStrength = strength / onsets;
  if (onsets > 1)
    r.onsetIntervalCs = (lastOnset - firstOnset) / kFramesPerSecond / (onsets - 1) * 100.0;

  // Tempo: the strongest periodicity of the onset envelope between 40 and
  // 200 BPM, leaning towards 120 BPM against octave errors.
  double zero = 0;
  for (double e : envelope) zero += e * e;
  zero /= n;
  if (zero <= 0) return r;
  const long minLag = static_cast<long>(std::floor(60.0 * kFramesPerSecond / kMaxBpm));
  const long maxLag =
      std::min(n - 1, static_cast<long>(std::ceil(60.0 * kFramesPerSecond / kMinBpm)));
  if (maxLag <= minLag) return r;
  std::vector<double> score(static_cast<size_t>(maxLag + 2), 0.0);
  std::vector<double> corr(static_cast<size_t>(maxLag + 2), 0.0);
  long best = -1;
  for (long lag = minLag; lag <= maxLag; ++lag) {
    double c = 0;
    for (long i = 0; i + lag < n; ++i) c += envelope[i] * envelope[i + lag];
    c /= static_cast<double>(n - lag);
    const double bpm = 60.0 * kFramesPerSecond / lag;
    const double octaves = std::log2(bpm / kPreferredBpm) / kTempoOctaves;
    corr[lag] = c;
    score[lag] = c * std::exp(-0.5 * octaves * octaves);
    if (best < 0 || score[lag] > score[best]) best = lag;
  }
  double lag = static_cast<double>(best);
  if (best > minLag && best < maxLag) {
    const double a = score[best - 1];
    const double b = score[best];
    const double c = score[best + 1];
    const double den = a - 2 * b + c;
    if (den < 0) lag += std::clamp(0.5 * (a - c) / den, -0.5, 0.5);
  }
  r.bpm = 60.0 * kFramesPerSecond / lag;
  r.clarity = std::clamp(corr[best] / zero, 0.0, 1.0);
  return r;
}

}  // namespace

std::array<int16_t, kAnalysisValues> makeAnalysis(const FrameAnalysis& analysis) {
  const TrackSums& s = analysis.sums();
  const auto& frames = analysis.frames();
  const double seconds = static_cast<double>(s.samples) / Decoder::kSampleRate;
  const auto sounding = static_cast<double>(s.frames - s.silentFrames);
  auto perFrame = [&](double v) { return sounding > 0 ? v / sounding : 0.0; };
  const auto shapes = static_cast<double>(s.shapeFrames);
  auto perShape = [&](double v) { return shapes > 0 ? v / shapes : 0.0; };
  auto bandLevel = [&](double e) {
    return db(s.frames > 0 ? e / static_cast<double>(s.frames) : 0.0);
  };

  // Frame levels of the sounding frames.
  std::vector<double> levels;
  levels.reserve(frames.size());
  for (const Frame& f : frames)
    if (f.power >= kSilentPower) levels.push_back(db(f.power));
  double levelMean = 0;
  for (double l : levels) levelMean += l;
  if (!levels.empty()) levelMean /= static_cast<double>(levels.size());
  double loud = 0;
  for (double l : levels)
    if (l > levelMean) ++loud;
  std::vector<double> sorted = levels;
  std::sort(sorted.begin(), sorted.end());
  const double dynamicRange = percentile(sorted, 0.95) - percentile(sorted, 0.10);

  // One-second loudness.
  const auto block = static_cast<size_t>(std::lround(kFramesPerSecond));
  std::vector<double> seconds1;
  for (size_t i = 0; i + block <= frames.size(); i += block) {
    double e = 0;
    for (size_t j = i; j < i + block; ++j) e += frames[j].power;
    e /= static_cast<double>(block);
    if (e >= kSilentPower) seconds1.push_back(db(e));
  }
  double s1Mean = 0;
  for (double l : seconds1) s1Mean += l;
  double s1Spread = 0;
  if (!seconds1.empty()) {
    s1Mean /= static_cast<double>(seconds1.size());
    for (double l : seconds1) s1Spread += (l - s1Mean) * (l - s1Mean);
    s1Spread = std::sqrt(s1Spread / static_cast<double>(seconds1.size()));
  }

  // Median of the dominant frequency.
  double dominant = 0;
  int64_t seen = 0;
  const auto halfCount = static_cast<int64_t>(shapes / 2);
  for (size_t hz = 0; hz < s.dominant.size(); ++hz) {
    seen += s.dominant[hz];
    if (seen > halfCount) {
      dominant = static_cast<double>(hz);
      break;
    }
  }

  // Pitch classes: peak over mean, and the direction of the mean vector on
  // the circle of fifths.
  double chromaMax = 0;
  double chromaSum = 0;
  double x = 0;
  double y = 0;
  for (int p = 0; p < kPitchClasses; ++p) {
    const double c = s.chroma[p];
    chromaMax = std::max(chromaMax, c);
    chromaSum += c;
    const double angle = 2.0 * M_PI * ((7 * p) % kPitchClasses) / kPitchClasses;
    x += c * std::cos(angle);
    y += c * std::sin(angle);
  }
  const double chromaPeak = chromaSum > 0 ? chromaMax / (chromaSum / kPitchClasses) : 0.0;
  double key = (x != 0 || y != 0) ? std::atan2(y, x) : 0.0;
  if (key < 0) key += 2.0 * M_PI;

  const Rhythm rhythm = measureRhythm(frames, seconds);
  const double meanSquare = s.samples > 0 ? s.sumSquares / static_cast<double>(s.samples) : 0.0;
  const double rms = std::sqrt(meanSquare);
  const double crest = rms > 0 ? 20.0 * std::log10(s.peak / rms) : 0.0;
  const double bassDb = bandLevel(s.bass);
  const double trebleDb = bandLevel(s.treble);

  std::array<double, kAnalysisValues> m{};
  m[0] = perShape(s.rolloff);
  m[1] = perShape(s.centroid);
  m[2] = dominant;
  m[3] = perShape(s.spread);
  m[4] = rhythm.bpm;
  m[5] = rhythm.onsetStrength;
  m[6] = levels.empty() ? 0.0 : 100.0 * loud / static_cast<double>(levels.size());
  m[7] = s.lowCentroidFrames > 0 ? s.lowCentroid / static_cast<double>(s.lowCentroidFrames) : 0.0;
  m[8] = 1000.0 * perShape(s.flatness);
  m[9] = dynamicRange;
  m[10] = rhythm.onsetIntervalCs;
  m[11] = bassDb;
  m[12] = db(meanSquare) + 60.0;
  m[13] = crest;
  m[14] = trebleDb + 60.0;
  m[15] = bandLevel(s.mid) + 90.0;
  m[16] = perFrame(s.flux);
  m[17] = bassDb - trebleDb;
  m[18] = rhythm.onsetsPerSecond;
  m[19] = perFrame(s.entropy);
  m[20] = key;
  m[21] = chromaPeak;
  m[22] = s1Spread;
  m[23] = rhythm.clarity;
  m[24] = share(s.bass, s.total);
  m[25] = share(s.above2k, s.total);
  m[26] = share(s.lowMid, s.total);
  m[27] = perShape(s.tonalShare);
  m[28] =
      s.samples > 0 ? static_cast<double>(s.zeroCrossings) / static_cast<double>(s.samples) : 0.0;
  m[29] = s.chromaPairs > 0 ? s.chromaStability / static_cast<double>(s.chromaPairs) : 0.0;
  m[30] = share(s.sub, s.total);
  m[31] = share(s.above6k, s.total);
  m[32] = s.frames > 0 ? s.bass / static_cast<double>(s.frames) : 0.0;
  m[33] = s.frames > 0 ? static_cast<double>(s.silentFrames) / static_cast<double>(s.frames) : 0.0;
  m[34] = s.samples > 0 ? static_cast<double>(s.clipped) / static_cast<double>(s.samples) : 0.0;

  std::array<int16_t, kAnalysisValues> out{};
  for (int i = 0; i < kAnalysisValues; ++i)
    out[static_cast<size_t>(i)] = store(i, m[static_cast<size_t>(i)]);
  return out;
}

}  // namespace dareroz
