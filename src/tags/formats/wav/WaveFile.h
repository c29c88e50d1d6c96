#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "tags/formats/wav/SoundFile.h"

namespace Corvanta {

// Reader of the RIFF/WAVE header of 16-bit PCM files, mono or stereo.
class WaveFile : public SoundFile {
 public:
  WaveFile() = default;
  ~WaveFile() override;

  // Accepts "RIFF"/"WAVE" with a "fmt " chunk of PCM, 1 or 2 channels, 16
  // bits, and a "data" chunk; other chunks may stand anywhere.
  bool open(const char* path) override;
  bool read(int16_t* buffer) override;
  void close() override;
  int32_t getSampleCount() const override { return sampleCount; }
  int32_t getSampleRate() const override { return sampleRate; }
  void setSampleRate(int32_t rate) override { sampleRate = rate; }
  bool isStereo() const override { return stereo; }
  int32_t getChannels() const { return channels; }

 private:
  int32_t sampleRate = 0;
  int32_t sampleCount = 0;  // data bytes / 2
  int32_t channels = 1;
  bool stereo = false;
  int fd = -1;
};

// The audio of a WAV file as its fmt and data chunks describe it.
struct WaveAudioFormat {
  uint16_t formatTag = 0;     // as stored: 1 PCM, 3 floating point, 0xFFFE extensible
  uint16_t sampleFormat = 0;  // the format tag, or an extensible header's sub-format
  uint16_t channels = 0;
  uint32_t sampleRate = 0;
  uint16_t bitsPerSample = 0;
  uint32_t dataBytes = 0;
  int64_t dataOffset = 0;  // where the samples begin

  // PCM of 8, 16, 24 or 32 bits or floating point of 32 or 64 bits, in one
  // or two channels: the formats whose duration the header gives.
  bool hasKnownDuration() const;
  // Whole seconds (data bytes / bytes per second); 0 when the rate is 0.
  int32_t durationSeconds() const;
};

// Reads the fmt and data chunks of the open file; false when the RIFF/WAVE
// marks, a 16-byte fmt chunk or the data chunk are missing.
bool readWaveAudioFormat(int fd, WaveAudioFormat& format);
// The same for a file given by its UTF-8 path, opened and closed again.
bool readWaveAudioFormat(const char* path, WaveAudioFormat& format);

inline constexpr std::size_t kWaveHeaderSize = 44;

// The canonical 44-byte header of a 16-bit PCM file.
void buildWaveHeader(uint8_t out[kWaveHeaderSize], bool stereo, uint32_t sampleRate,
                     uint32_t dataBytes);
// Builds the header and writes it; answers the number of bytes written.
std::size_t writeWaveHeader(FILE* stream, bool stereo, uint32_t sampleRate, uint32_t dataBytes);

}  // namespace Corvanta
