#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "Decoder.h"

namespace dareroz {

class RealTransform;

inline constexpr int kFrameSize = 2048;
// Half-overlapping Hann frames weigh every sample evenly; 46 ms apart they
// still follow onsets closely enough for the rhythm measures.
inline constexpr int kHop = 1024;
inline constexpr double kFramesPerSecond = static_cast<double>(Decoder::kSampleRate) / kHop;
inline constexpr int kFingerprintBands = 7;
inline constexpr int kPitchClasses = 12;
inline constexpr int kMaxDominantHz = 2000;
// Frames below -60 dBFS are silent.
inline constexpr double kSilentPower = 1e-6;
inline constexpr int kEnvelopeBlock = 64;

// What later stages need of each frame; the rest is summed on the way.
struct Frame {
  float power = 0;  // mean square of the frame
  std::array<float, kFingerprintBands> bands{};
  float flux = 0;  // mean rise in dB over the onset bands since the frame before
};

// Track-wide sums. Per-frame measures are summed over the frames that are
// not silent; band energies over every frame.
struct TrackSums {
  int64_t frames = 0;
  int64_t silentFrames = 0;
  // Sounding frames that gave the spectral shape measures (every other).
  int64_t shapeFrames = 0;

  double rolloff = 0;
  double centroid = 0;
  double spread = 0;
  double flatness = 0;
  double flux = 0;
  double entropy = 0;
  double tonalShare = 0;
  double lowCentroid = 0;
  int64_t lowCentroidFrames = 0;
  double chromaStability = 0;
  int64_t chromaPairs = 0;
  std::array<double, kPitchClasses> chroma{};
  std::array<int64_t, kMaxDominantHz + 1> dominant{};  // histogram in Hz

  // Summed frame band powers.
  double total = 0;
  double sub = 0;       // 20-60 Hz
  double bass = 0;      // 20-250 Hz
  double lowMid = 0;    // 250-2000 Hz
  double mid = 0;       // 250-4000 Hz
  double treble = 0;    // 4000 Hz up
  double above2k = 0;   // 2000 Hz up
  double above6k = 0;   // 6000 Hz up
  double low100 = 0;    // 100-500 Hz
  double high500 = 0;   // 500-5000 Hz
  double top1600 = 0;   // 1600-5000 Hz
  double core = 0;      // 100-5000 Hz
  double coreFreq = 0;  // frequency-weighted 100-5000 Hz

  // Samples.
  int64_t samples = 0;
  double sumSquares = 0;
  float peak = 0;
  int64_t zeroCrossings = 0;
  int64_t clipped = 0;
};

// Cuts the mono signal into Hann-windowed frames of kFrameSize every hop()
// samples and measures each one.
class FrameAnalysis : public PcmSink {
 public:
  // Fingerprint: only frame powers, band levels, onset flux and the band
  // energy sums; Full: every measure of the analysis as well.
  enum class Detail { Fingerprint, Full };

  explicit FrameAnalysis(Detail detail);
  ~FrameAnalysis() override;
  FrameAnalysis(const FrameAnalysis&) = delete;
  FrameAnalysis& operator=(const FrameAnalysis&) = delete;

  void push(const float* samples, size_t count) override;
  // Measures the tail, padded with silence.
  void finish();

  const std::vector<Frame>& frames() const { return frames_; }
  const TrackSums& sums() const { return sums_; }
  // Fingerprint detail: the peak of each run of kEnvelopeBlock samples,
  // where the sounding part of the track starts and ends is read from.
  const std::vector<float>& envelope() const { return envelope_; }

 private:
  struct Range {
    int lo = 0;
    int hi = 0;  // exclusive
  };

  Range bins(double loHz, double hiHz) const;
  void measure(const float* frame);
  void countSamples(const float* samples, size_t count);

  void measureFull(Frame& f, double total);

  bool full_;
  std::unique_ptr<RealTransform> fft_;
  std::vector<float> window_;
  double powerScale_ = 0;
  std::vector<float> pending_;
  size_t pos_ = 0;

  std::vector<double> power_;
  std::vector<double> prefix_;   // running sums of the bin powers
  std::vector<double> prefixK_;  // the same weighted by the bin number
  std::vector<float> spectrum_;  // unscaled bin powers of the frame
  std::array<Range, kFingerprintBands> fpBands_{};
  std::vector<Range> fluxBands_;
  std::vector<double> fluxDb_;
  bool haveFluxDb_ = false;
  std::vector<int> pitchClass_;  // per bin, -1 outside the chroma range
  int64_t frameCount_ = 0;
  // Pitch-class shares of the last second of shape frames, a ring.
  std::vector<std::array<double, kPitchClasses>> chromaHistory_;
  std::vector<bool> chromaFilled_;
  size_t chromaNext_ = 0;
  int zeroSign_ = 0;

  Range all_, sub_, bass_, lowMid_, mid_, treble_, above2k_, above6k_, low100_, high500_, top1600_,
      core_;
  Range flat_, dominantRange_, lowCentroidRange_, chromaRange_;

  std::vector<Frame> frames_;
  TrackSums sums_;
  std::vector<float> envelope_;
  size_t envelopeFill_ = 0;  // samples in the last block
};

}  // namespace dareroz
