#include "HalfBand.h"

#include <cmath>

namespace dareroz {

namespace {

constexpr double kBeta = 7.0;  // about 70 dB of stop-band attenuation

double besselI0(double x) {
  double term = 1.0;
  double sum = 1.0;
  for (int k = 1; k < 50; ++k) {
    term *= (x / (2.0 * k)) * (x / (2.0 * k));
    sum += term;
  }
  return sum;
}

}  // namespace

HalfBandDecimator::HalfBandDecimator() : odd_(kSideTaps, 0.0f) {
  const double reach = 2.0 * kSideTaps;
  std::array<double, kSideTaps> raw{};
  double sum = 0;
  for (int j = 0; j < kSideTaps; ++j) {
    const double n = 2.0 * j + 1.0;
    const double r = n / reach;
    const double window = besselI0(kBeta * std::sqrt(1.0 - r * r)) / besselI0(kBeta);
    raw[j] = (j % 2 == 0 ? 1.0 : -1.0) / (M_PI * n) * window;
    sum += raw[j];
  }
  // Unit gain at 0 Hz: the centre tap is 0.5, each side sums to 0.25.
  for (int j = 0; j < kSideTaps; ++j) taps_[j] = static_cast<float>(raw[j] * 0.25 / sum);
}

void HalfBandDecimator::push(const float* in, size_t count, std::vector<float>& out) {
  size_t i = 0;
  if (nextOdd_ && count > 0) {
    odd_.push_back(in[0]);
    i = 1;
    nextOdd_ = false;
  }
  const size_t pairs = (count - i) / 2;
  const size_t e0 = even_.size();
  const size_t o0 = odd_.size();
  even_.resize(e0 + pairs);
  odd_.resize(o0 + pairs);
  float* __restrict e = even_.data() + e0;
  float* __restrict o = odd_.data() + o0;
  const float* __restrict x = in + i;
  for (size_t p = 0; p < pairs; ++p) {
    e[p] = x[2 * p];
    o[p] = x[2 * p + 1];
  }
  if (i + 2 * pairs < count) {
    even_.push_back(in[count - 1]);
    nextOdd_ = true;
  }
  emit(out);
}

void HalfBandDecimator::flush(std::vector<float>& out) {
  if (even_.empty()) return;
  odd_.resize(even_.size() + 2 * kSideTaps - 1, 0.0f);
  emit(out);
}

void HalfBandDecimator::emit(std::vector<float>& out) {
  // Output i is centred on even_[i]; its odd neighbours are
  // odd_[i .. i + 2 kSideTaps - 1].
  const size_t have = odd_.size() + 1 >= 2 * kSideTaps ? odd_.size() + 1 - 2 * kSideTaps : 0;
  const size_t n = std::min(even_.size(), have);
  if (n == 0) return;
  const size_t at = out.size();
  out.resize(at + n);
  float* __restrict y = out.data() + at;
  const float* __restrict e = even_.data();
  const float* __restrict o = odd_.data();
  std::array<float, kSideTaps> g = taps_;
  // One output at a time, all taps in registers: the loop over outputs
  // is the vector loop.
  for (size_t i = 0; i < n; ++i) {
    float acc = 0.5f * e[i];
    for (int j = 0; j < kSideTaps; ++j) acc += g[j] * (o[i + kSideTaps - 1 - j] + o[i + kSideTaps + j]);
    y[i] = acc;
  }
  even_.erase(even_.begin(), even_.begin() + static_cast<std::ptrdiff_t>(n));
  odd_.erase(odd_.begin(), odd_.begin() + static_cast<std::ptrdiff_t>(n));
}

}  // namespace dareroz
