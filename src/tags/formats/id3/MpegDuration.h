#pragma once

#include <cstdint>
#include <string>

namespace Corvanta {

class AudioFileReader;

// What the audio scan of an MP3 file yields (the reader's audio fields).
struct MpegAudioProperties {
  int32_t durationMs = 0;
  int32_t bitrate = 0;     // bits per second
  int32_t sampleRate = 0;  // samples per second
  int32_t channels = 0;
  bool variableBitrate = false;
};

// MPEG-1, MPEG-2 or MPEG-2.5 Layer III frame header at position of a buffer
// holding length bytes (the position must lie before length - 3).
bool isFrameHeader(const uint8_t* buffer, int64_t position, int64_t length);

// For 4 bytes that passed isFrameHeader.
int32_t mpegFrameBitrate(const uint8_t* header);
int32_t mpegFrameSampleRate(const uint8_t* header);
int32_t mpegFrameChannels(const uint8_t* header);
// 1152 for MPEG-1, 576 for MPEG-2 and MPEG-2.5.
int32_t mpegFrameSamples(const uint8_t* header);
// samples per frame x bitrate / (sample rate x 8), plus the padding byte.
int32_t mpegFrameLength(const uint8_t* header);

// Scans the audio behind an ID3v2 tag body of tagSize bytes (the scan starts
// at offset tagSize) and updates props. The last 128 bytes of the file are
// never scanned; a file shorter than the first window is scanned as far as
// it goes. lengthText (milliseconds) stands in for a variable-bitrate
// duration when exactDuration is off and no Xing or Info header gave one.
// Each frame counts the samples its version holds. False when the scan
// found no usable start; props keep what the failed scan set.
bool scanAudio(AudioFileReader& file, int64_t fileSize, int32_t tagSize,
               const std::wstring& lengthText, MpegAudioProperties& props);

}  // namespace Corvanta
