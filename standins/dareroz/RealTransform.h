#pragma once

#include <vector>

#include "FrameAnalysis.h"

extern "C" {
#include <libavutil/tx.h>
}

namespace dareroz {

// The power spectrum of a real frame of kFrameSize samples through a
// complex transform of half its length: even samples as real parts, odd
// ones as imaginary parts, then one pass that separates the two halves'
// spectra and joins them.
class RealTransform {
 public:
  static constexpr int kHalf = kFrameSize / 2;

  RealTransform();
  ~RealTransform();
  RealTransform(const RealTransform&) = delete;
  RealTransform& operator=(const RealTransform&) = delete;

  // The kFrameSize samples powers() reads.
  float* input() { return in_; }
  // Squared magnitudes of bins 0 to kHalf of the frame in input().
  void powers(float* __restrict p);

 private:
  void release();

  AVTXContext* ctx_ = nullptr;
  av_tx_fn fn_ = nullptr;
  float* in_ = nullptr;
  AVComplexFloat* out_ = nullptr;
  std::vector<float> twiddleRe_ = std::vector<float>(kHalf);
  std::vector<float> twiddleIm_ = std::vector<float>(kHalf);
  std::vector<AVComplexFloat> mirror_ = std::vector<AVComplexFloat>(kHalf);
};

}  // namespace dareroz
