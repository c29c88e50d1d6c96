#include "FrameAnalysis.h"

#include <algorithm>
#include <cmath>

#include "RealTransform.h"

namespace dareroz {

namespace {

constexpr int kBins = kFrameSize / 2 + 1;
constexpr double kBinHz = static_cast<double>(Decoder::kSampleRate) / kFrameSize;
constexpr double kNyquist = Decoder::kSampleRate / 2.0;
constexpr int kFluxBandCount = 24;
constexpr double kFluxLoHz = 60.0;
constexpr double kFluxHiHz = 8000.0;
// Band powers below -100 dBFS count as -100 dBFS, so that noise in quiet
// passages does not read as onsets.
constexpr double kFloorPower = 1e-10;
// Tonal peaks stand this far above the mean of the 16 bins around them.
constexpr double kPeakRatio = 4.0;
constexpr int kPeakNeighbours = 8;
constexpr float kClipLevel = 0.98f;
constexpr float kZeroHysteresis = 1e-4f;

// Compacting the sample buffer once this much has been consumed.
constexpr size_t kCompactAt = 1 << 16;

double sumRange(const std::vector<double>& prefix, int lo, int hi) {
  return hi > lo ? prefix[hi] - prefix[lo] : 0.0;
}

}  // namespace

FrameAnalysis::FrameAnalysis(Detail detail)
    : full_(detail == Detail::Full),
      fft_(std::make_unique<RealTransform>()),
      window_(kFrameSize),
      power_(kBins, 0.0),
      prefix_(kBins + 1, 0.0),
      prefixK_(kBins + 1, 0.0),
      spectrum_(kBins, 0.0f),
      pitchClass_(kBins, -1),
      chromaHistory_(static_cast<size_t>(std::lround(kFramesPerSecond / 2))),
      chromaFilled_(chromaHistory_.size(), false) {
  // The analysis looks at peaks and needs the Hann window's low leakage.
  // The fingerprint sums band energies: the sine window's square adds up
  // to a constant over half-overlapping frames, so every sample weighs
  // the same whatever its place in the frame grid.
  double sumW2 = 0;
  for (int i = 0; i < kFrameSize; ++i) {
    const double w = full_ ? 0.5 - 0.5 * std::cos(2.0 * M_PI * i / kFrameSize)
                           : std::sin(M_PI * (i + 0.5) / kFrameSize);
    window_[i] = static_cast<float>(w);
    sumW2 += w * w;
  }
  // One-sided bin powers then add up to the mean square of the signal.
  powerScale_ = 2.0 / (kFrameSize * sumW2);

  for (int b = 0; b < kFingerprintBands; ++b) {
    const double lo = 100.0 * std::pow(50.0, static_cast<double>(b) / kFingerprintBands);
    const double hi = 100.0 * std::pow(50.0, static_cast<double>(b + 1) / kFingerprintBands);
    fpBands_[b] = bins(lo, hi);
  }
  int next = bins(kFluxLoHz, kFluxHiHz).lo;
  for (int b = 0; b < kFluxBandCount; ++b) {
    const double hi =
        kFluxLoHz * std::pow(kFluxHiHz / kFluxLoHz, static_cast<double>(b + 1) / kFluxBandCount);
    Range r{next, std::max(next + 1, bins(0, hi).hi)};
    fluxBands_.push_back(r);
    next = r.hi;
  }
  fluxDb_.assign(fluxBands_.size(), 0.0);

  const double top = kNyquist + kBinHz;
  all_ = bins(1.0, top);
  sub_ = bins(20, 60);
  bass_ = bins(20, 250);
  lowMid_ = bins(250, 2000);
  mid_ = bins(250, 4000);
  treble_ = bins(4000, top);
  above2k_ = bins(2000, top);
  above6k_ = bins(6000, top);
  low100_ = bins(100, 500);
  high500_ = bins(500, 5000);
  top1600_ = bins(1600, 5000);
  core_ = bins(100, 5000);
  flat_ = bins(100, 8000);
  dominantRange_ = bins(40, kMaxDominantHz);
  lowCentroidRange_ = bins(20, 1000);
  chromaRange_ = bins(55, 2000 + kBinHz);

  for (int k = chromaRange_.lo; k < chromaRange_.hi; ++k) {
    const double f = k * kBinHz;
    if (f < 55.0 || f > 2000.0) continue;
    const long semis = std::lround(12.0 * std::log2(f / 440.0));
    pitchClass_[k] = static_cast<int>(((semis % kPitchClasses) + kPitchClasses) % kPitchClasses);
  }
}

FrameAnalysis::~FrameAnalysis() = default;

FrameAnalysis::Range FrameAnalysis::bins(double loHz, double hiHz) const {
  auto bin = [](double hz) {
    return std::clamp(static_cast<int>(std::ceil(hz / kBinHz)), 1, kBins);
  };
  return Range{bin(loHz), std::max(bin(loHz), bin(hiHz))};
}

void FrameAnalysis::push(const float* samples, size_t count) {
  countSamples(samples, count);
  pending_.insert(pending_.end(), samples, samples + count);
  while (pending_.size() - pos_ >= static_cast<size_t>(kFrameSize)) {
    measure(pending_.data() + pos_);
    pos_ += static_cast<size_t>(kHop);
  }
  if (pos_ >= kCompactAt) {
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(pos_));
    pos_ = 0;
  }
}

void FrameAnalysis::finish() {
  // Every frame that starts on a sample is measured, padded with silence,
  // so a track that ends abruptly has the same last frames as one followed
  // by silence.
  std::vector<float> padded(kFrameSize);
  while (pos_ < pending_.size()) {
    const size_t left = std::min(pending_.size() - pos_, static_cast<size_t>(kFrameSize));
    std::fill(padded.begin(), padded.end(), 0.0f);
    std::copy_n(pending_.data() + pos_, left, padded.begin());
    measure(padded.data());
    pos_ += static_cast<size_t>(kHop);
  }
  pending_.clear();
  pos_ = 0;
}

void FrameAnalysis::countSamples(const float* samples, size_t count) {
  TrackSums& s = sums_;
  s.samples += static_cast<int64_t>(count);
  if (!full_) {
    for (size_t i = 0; i < count;) {
      if (envelopeFill_ == 0 || envelopeFill_ == kEnvelopeBlock) {
        envelope_.push_back(0.0f);
        envelopeFill_ = 0;
      }
      const size_t take = std::min(count - i, static_cast<size_t>(kEnvelopeBlock) - envelopeFill_);
      float peak = envelope_.back();
      for (size_t k = i; k < i + take; ++k) peak = std::max(peak, std::fabs(samples[k]));
      envelope_.back() = peak;
      envelopeFill_ += take;
      i += take;
    }
    return;
  }
  // The energy and the clipped samples as one vector loop; the peak and the
  // zero crossings, which follow the sign from sample to sample, as one
  // loop without branches.
  double sq = 0;
  int64_t clipped = 0;
#pragma omp simd reduction(+ : sq, clipped)
  for (size_t i = 0; i < count; ++i) {
    sq += static_cast<double>(samples[i]) * samples[i];
    clipped += std::fabs(samples[i]) >= kClipLevel ? 1 : 0;
  }
  s.clipped += clipped;
  float peak = s.peak;
  for (size_t i = 0; i < count; ++i) peak = std::max(peak, std::fabs(samples[i]));
  s.peak = peak;
  // A run of samples none of which lies inside the hysteresis band crosses
  // wherever two neighbours differ in sign: a vector loop. Runs with such
  // a sample follow the sign one sample at a time.
  constexpr size_t kRun = 64;
  int sign = zeroSign_;
  int64_t crossings = 0;
  for (size_t at = 0; at < count; at += kRun) {
    const size_t end = std::min(count, at + kRun);
    int inside = 0;
    int changes = 0;
#pragma omp simd reduction(+ : inside, changes)
    for (size_t i = at + 1; i < end; ++i) {
      inside += std::fabs(samples[i]) <= kZeroHysteresis ? 1 : 0;
      changes += (samples[i] > 0.0f) != (samples[i - 1] > 0.0f) ? 1 : 0;
    }
    const float x0 = samples[at];
    if (inside == 0 && std::fabs(x0) > kZeroHysteresis) {
      const int first = x0 > 0.0f ? 1 : -1;
      crossings += changes + ((sign != 0) & (sign != first));
      sign = samples[end - 1] > 0.0f ? 1 : -1;
      continue;
    }
    for (size_t i = at; i < end; ++i) {
      const float x = samples[i];
      const int now = (x > kZeroHysteresis) - (x < -kZeroHysteresis);
      crossings += (now != 0) & (sign != 0) & (now != sign);
      sign = now != 0 ? now : sign;
    }
  }
  zeroSign_ = sign;
  s.zeroCrossings += crossings;
  s.sumSquares += sq;
}

void FrameAnalysis::measure(const float* frame) {
  for (int i = 0; i < kFrameSize; ++i) fft_->input()[i] = frame[i] * window_[i];
  fft_->powers(spectrum_.data());

  prefix_[0] = 0;
  prefix_[1] = 0;
  prefixK_[0] = 0;
  prefixK_[1] = 0;
  power_[0] = 0;
  double* __restrict pw = power_.data();
  const float* __restrict sp = spectrum_.data();
  for (int k = 1; k < kBins; ++k) pw[k] = sp[k] * powerScale_;
  // Running sums four bins at a time, so the chain of additions is a
  // quarter as long.
  double sum = 0;
  double sumK = 0;
  int k = 1;
  for (; k + 4 <= kBins; k += 4) {
    const double a = pw[k], b = pw[k + 1], c = pw[k + 2], d = pw[k + 3];
    const double ak = a * k, bk = b * (k + 1), ck = c * (k + 2), dk = d * (k + 3);
    const double ab = a + b, abk = ak + bk;
    prefix_[k + 1] = sum + a;
    prefix_[k + 2] = sum + ab;
    prefix_[k + 3] = sum + (ab + c);
    prefixK_[k + 1] = sumK + ak;
    prefixK_[k + 2] = sumK + abk;
    prefixK_[k + 3] = sumK + (abk + ck);
    sum += ab + (c + d);
    sumK += abk + (ck + dk);
    prefix_[k + 4] = sum;
    prefixK_[k + 4] = sumK;
  }
  for (; k < kBins; ++k) {
    sum += pw[k];
    sumK += pw[k] * k;
    prefix_[k + 1] = sum;
    prefixK_[k + 1] = sumK;
  }
  auto band = [&](const Range& r) { return sumRange(prefix_, r.lo, r.hi); };

  Frame f;
  const double total = band(all_);
  f.power = static_cast<float>(total);
  for (int b = 0; b < kFingerprintBands; ++b) f.bands[b] = static_cast<float>(band(fpBands_[b]));

  TrackSums& s = sums_;
  ++s.frames;
  s.total += total;
  s.sub += band(sub_);
  s.bass += band(bass_);
  s.lowMid += band(lowMid_);
  s.mid += band(mid_);
  s.treble += band(treble_);
  s.above2k += band(above2k_);
  s.above6k += band(above6k_);
  s.low100 += band(low100_);
  s.high500 += band(high500_);
  s.top1600 += band(top1600_);
  s.core += band(core_);
  s.coreFreq += sumRange(prefixK_, core_.lo, core_.hi) * kBinHz;
  if (total < kSilentPower) ++s.silentFrames;

  if (full_) measureFull(f, total);
  frames_.push_back(f);
}

void FrameAnalysis::measureFull(Frame& f, double total) {
  TrackSums& s = sums_;
  auto band = [&](const Range& r) { return sumRange(prefix_, r.lo, r.hi); };

  // Onset flux and band entropy over the log-spaced bands.
  double flux = 0;
  double fluxTotal = 0;
  double entropy = 0;
  for (const Range& r : fluxBands_) fluxTotal += band(r);
  for (size_t b = 0; b < fluxBands_.size(); ++b) {
    const double e = band(fluxBands_[b]);
    const double db = 10.0f * std::log10(static_cast<float>(std::max(e, kFloorPower)));
    if (haveFluxDb_ && db > fluxDb_[b]) flux += db - fluxDb_[b];
    fluxDb_[b] = db;
    if (fluxTotal > 0 && e > 0) {
      const double p = e / fluxTotal;
      entropy -= p * std::log2(static_cast<float>(p));
    }
  }
  haveFluxDb_ = true;
  flux /= static_cast<double>(fluxBands_.size());
  f.flux = static_cast<float>(flux);

  // The spectral shape measures are averages over the whole track: every
  // other frame gives them, at half the cost.
  const bool shapeTurn = (frameCount_++ % 2) == 0;
  if (total < kSilentPower) {
    if (shapeTurn) {
      chromaFilled_[chromaNext_] = false;
      chromaNext_ = (chromaNext_ + 1) % chromaHistory_.size();
    }
    return;
  }
  s.flux += flux;
  s.entropy += entropy;
  if (!shapeTurn) return;
  ++s.shapeFrames;

  // Centroid, spread and 95 % roll-off, from the running sums.
  const double weighted = sumRange(prefixK_, all_.lo, all_.hi) * kBinHz;
  const double centroid = weighted / total;
  double moment2 = 0;
#pragma omp simd reduction(+ : moment2)
  for (int k = all_.lo; k < all_.hi; ++k) moment2 += power_[k] * static_cast<double>(k) * k;
  moment2 *= kBinHz * kBinHz;
  const double var =
      std::max(0.0, moment2 - 2.0 * centroid * weighted + centroid * centroid * total);
  const double target = prefix_[all_.lo] + 0.95 * total;
  const auto end = prefix_.begin() + all_.hi + 1;
  const auto at = std::lower_bound(prefix_.begin() + all_.lo + 1, end, target);
  const double rolloff = at == end ? 0.0 : static_cast<double>(at - prefix_.begin() - 1) * kBinHz;
  s.centroid += centroid;
  s.spread += std::sqrt(var / total);
  s.rolloff += rolloff;

  // Flatness and tonal share between 100 Hz and 8 kHz.
  // The log of the product, kept as mantissa and binary exponent and
  // renormalised every few bins: few logarithms per frame, no underflow.
  double mantissa = 1.0;
  long exponent = 0;
  const double flatPower = band(flat_);
  constexpr int kProductRun = 16;
  for (int k = flat_.lo; k < flat_.hi; k += kProductRun) {
    const int end = std::min(k + kProductRun, flat_.hi);
    double run = 1.0;
#pragma omp simd reduction(* : run)
    for (int i = k; i < end; ++i) run *= power_[i] + 1e-14;
    mantissa *= run;
    int e = 0;
    mantissa = std::frexp(mantissa, &e);
    exponent += e;
  }
  double tonal = 0;
  const int peakLo = std::max(flat_.lo, 1 + kPeakNeighbours);
  const int peakHi = std::min(flat_.hi, kBins - kPeakNeighbours - 1);
  const double* __restrict pw = power_.data();
  const double* __restrict pre = prefix_.data();
#pragma omp simd reduction(+ : tonal)
  for (int k = peakLo; k < peakHi; ++k) {
    const double p = pw[k];
    const double around = (pre[k + kPeakNeighbours + 1] - pre[k - kPeakNeighbours] - p) *
                          (1.0 / (2 * kPeakNeighbours));
    // 1 at a peak, else 0, without branches.
    const double peak = static_cast<double>(p >= pw[k - 1]) * static_cast<double>(p >= pw[k + 1]) *
                        static_cast<double>(p > kPeakRatio * around);
    tonal += peak * (pw[k - 1] + p + pw[k + 1]);
  }
  const int flatBins = flat_.hi - flat_.lo;
  if (flatBins > 0) {
    const double logSum = std::log(mantissa) + static_cast<double>(exponent) * M_LN2;
    const double geo = std::exp(logSum / flatBins);
    s.flatness += std::min(1.0, geo / (flatPower / flatBins + 1e-14));
  }
  if (flatPower > 0) s.tonalShare += std::min(1.0, tonal / flatPower);

  // Strongest partial below 2 kHz, refined between bins.
  int best = dominantRange_.lo;
  for (int k = dominantRange_.lo; k < dominantRange_.hi; ++k)
    if (power_[k] > power_[best]) best = k;
  double offset = 0;
  if (best > 1 && best + 1 < kBins && power_[best] > 0) {
    const double a = std::log(power_[best - 1] + 1e-14);
    const double b = std::log(power_[best] + 1e-14);
    const double c = std::log(power_[best + 1] + 1e-14);
    const double den = a - 2 * b + c;
    if (den < 0) offset = std::clamp(0.5 * (a - c) / den, -0.5, 0.5);
  }
  const long hz = std::lround((best + offset) * kBinHz);
  ++s.dominant[static_cast<size_t>(std::clamp<long>(hz, 0, kMaxDominantHz))];

  const double lowPower = band(lowCentroidRange_);
  if (lowPower > kSilentPower * 1e-3) {
    s.lowCentroid +=
        sumRange(prefixK_, lowCentroidRange_.lo, lowCentroidRange_.hi) * kBinHz / lowPower;
    ++s.lowCentroidFrames;
  }

  // Pitch classes: the frame's share of each, and how it follows the last.
  std::array<double, kPitchClasses> chroma{};
  double chromaSum = 0;
  for (int k = chromaRange_.lo; k < chromaRange_.hi; ++k) {
    const int pc = pitchClass_[k];
    if (pc < 0) continue;
    chroma[pc] += power_[k];
    chromaSum += power_[k];
  }
  // Compared with the frame a second earlier: how long the harmony holds.
  std::array<double, kPitchClasses>& then = chromaHistory_[chromaNext_];
  const bool haveThen = chromaFilled_[chromaNext_];
  if (chromaSum > 0) {
    double dot = 0;
    double na = 0;
    double nb = 0;
    for (int p = 0; p < kPitchClasses; ++p) {
      chroma[p] /= chromaSum;
      s.chroma[p] += chroma[p];
      dot += chroma[p] * then[p];
      na += chroma[p] * chroma[p];
      nb += then[p] * then[p];
    }
    if (haveThen && na > 0 && nb > 0) {
      s.chromaStability += dot / std::sqrt(na * nb);
      ++s.chromaPairs;
    }
  }
  then = chroma;
  chromaFilled_[chromaNext_] = chromaSum > 0;
  chromaNext_ = (chromaNext_ + 1) % chromaHistory_.size();
}

}  // namespace dareroz
