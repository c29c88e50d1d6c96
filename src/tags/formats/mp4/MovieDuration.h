#pragma once

#include <cstdint>
#include <string>

namespace Corvanta {

// Whole seconds of an MP4 file from its movie header ("moov"/"mvhd"
// duration divided by its time scale, truncated); 0 when the file cannot be
// read, has no usable header or reports an unknown duration.
int32_t movieDuration(const std::wstring& path);

// The same over bytes already in memory (the start of a file).
int32_t movieDurationOf(const uint8_t* data, int64_t size);

}  // namespace Corvanta
