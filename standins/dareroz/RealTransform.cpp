/*
 * Gets the bin powers of a frame of real samples from a complex FFT of half the length. Even
 * samples act as real parts and odd ones as imaginary parts; powers() then separates the two
 * spectra and joins them with the constructor's twiddles. The caller fills the input buffer before
 * each powers() call and receives unscaled squared magnitudes.
 */
#include "RealTransform.h"

#include <cmath>
#include <new>

extern "C" {
#include <libavutil/mem.h>
}

namespace dareroz {

RealTransform::RealTransform() {
  const float scale = 1.0f;
  in_ = static_cast<float*>(av_malloc(sizeof(float) * kFrameSize));
  out_ = static_cast<AVComplexFloat*>(av_malloc(sizeof(AVComplexFloat) * kHalf));
  if (!in_ || !out_ || av_tx_init(&ctx_, &fn_, AV_TX_FLOAT_FFT, 0, kHalf, &scale, 0) < 0) {
    // The destructor does not run when the constructor throws, so partial allocations are freed
    // here.
    release();
    throw std::bad_alloc();
  }
  for (int k = 0; k < kHalf; ++k) {
    twiddleRe_[k] = static_cast<float>(std::cos(-2.0 * M_PI * k / kFrameSize));
    twiddleIm_[k] = static_cast<float>(std::sin(-2.0 * M_PI * k / kFrameSize));
  }
}

RealTransform::~RealTransform() { release(); }

void RealTransform::release() {
  av_tx_uninit(&ctx_);
  av_freep(&in_);
  av_freep(&out_);
}

void RealTransform::powers(float* __restrict p) {
  fn_(ctx_, out_, reinterpret_cast<AVComplexFloat*>(in_), sizeof(AVComplexFloat));
  const AVComplexFloat* __restrict z = out_;
  const float* __restrict wr = twiddleRe_.data();
  const float* __restrict wi = twiddleIm_.data();
  // The even and odd sums meet here without a twiddle: z[0] = 3 + 1i gives 16 at 0 Hz and 4 at
  // Nyquist.
  p[0] = (z[0].re + z[0].im) * (z[0].re + z[0].im);
  p[kHalf] = (z[0].re - z[0].im) * (z[0].re - z[0].im);
  // Bin k pairs z[k] with z[kHalf - k]: a reversed copy keeps the loop
  // below a straight vector loop.
  const float* __restrict zf = reinterpret_cast<const float*>(z);
  float* __restrict rf = reinterpret_cast<float*>(mirror_.data());
  for (int k = 1; k < kHalf; ++k) {
    rf[2 * k] = zf[2 * (kHalf - k)];
    rf[2 * k + 1] = zf[2 * (kHalf - k) + 1];
  }
  const AVComplexFloat* __restrict r = mirror_.data();
  for (int k = 1; k < kHalf; ++k) {
    const float ar = z[k].re;
    const float ai = z[k].im;
    const float br = r[k].re;
    const float bi = -r[k].im;
    // Half the sum with the conjugated mirror bin is the even samples' spectrum; half the
    // difference, divided by i, is the odd samples'.
    const float er = 0.5f * (ar + br);
    const float ei = 0.5f * (ai + bi);
    const float oRe = 0.5f * (ai - bi);
    const float oIm = -0.5f * (ar - br);
    const float xr = er + wr[k] * oRe - wi[k] * oIm;
    const float xi = ei + wr[k] * oIm + wi[k] * oRe;
    p[k] = xr * xr + xi * xi;
  }
}

}  // namespace dareroz
