#pragma once

#include <array>
#include <cstddef>
#include <vector>

namespace dareroz {

// Halves the sample rate of a mono stream: a Kaiser-windowed half-band
// low-pass (every other tap zero, so half the work of a plain filter), then
// every other sample. The common 44.1 kHz input reaches the analysis rate
// this way for a fraction of a general resampler's cost.
class HalfBandDecimator {
 public:
  // Taps on each side of the centre that are not zero.
  static constexpr int kSideTaps = 12;

  HalfBandDecimator();

  // Appends to out the samples these inputs complete.
  void push(const float* in, size_t count, std::vector<float>& out);
  // Appends the samples still held back by the filter's delay.
  void flush(std::vector<float>& out);

 private:
  void emit(std::vector<float>& out);

  std::array<float, kSideTaps> taps_{};
  // Input split by parity; odd_ starts with kSideTaps samples of history.
  std::vector<float> even_;
  std::vector<float> odd_;
  bool nextOdd_ = false;
};

}  // namespace dareroz
