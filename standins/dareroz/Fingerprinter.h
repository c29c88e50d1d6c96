#pragma once

#include <array>
#include <cstdint>

#include "FrameAnalysis.h"

namespace dareroz {

inline constexpr int kFingerprintRows = kFingerprintBands;
inline constexpr int kFingerprintColumns = 40;
inline constexpr int kCategoryCount = 4;

// Rows are seven log-spaced bands from 100 Hz to 5 kHz (where lossy coding
// keeps levels well), columns forty stretches of the sounding part of the
// track; each value is the band's level there against the track's mean
// level, from -20 dB to +10 dB over the 16-bit range. The category bytes
// are four coarse classes of the whole track, one per byte range, so they
// sort into fixed positions.
struct FingerprintValues {
  std::array<std::array<int16_t, kFingerprintColumns>, kFingerprintRows> values{};
  std::array<uint8_t, kCategoryCount> categories{};  // descending
};

FingerprintValues makeFingerprint(const FrameAnalysis& analysis);

}  // namespace dareroz
