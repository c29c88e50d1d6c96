#pragma once

#include <array>
#include <cstdint>

#include "FrameAnalysis.h"

namespace dareroz {

inline constexpr int kAnalysisValues = 35;

// The 35 analysis values. Each measure is taken in its own unit (Hz, BPM,
// dB, shares) and stored as (measure + offset) x scale, the units in which
// the filter language reads acoustic values back: value 4 is the tempo in
// BPM, 11 the bass level in dBFS; 11, 18 and 23 (bass level, onset rate,
// pulse clarity) place the mood, and 12, 23, 25 and 32 (loudness, pulse
// clarity, brightness, bass power) add up to the energy.
std::array<int16_t, kAnalysisValues> makeAnalysis(const FrameAnalysis& analysis);

}  // namespace dareroz
