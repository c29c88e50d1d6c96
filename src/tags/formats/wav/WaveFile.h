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

inline constexpr std::size_t kWaveHeaderSize = 44;

// The canonical 44-byte header of a 16-bit PCM file.
void buildWaveHeader(uint8_t out[kWaveHeaderSize], bool stereo, uint32_t sampleRate,
                     uint32_t dataBytes);
// Builds the header and writes it; answers the number of bytes written.
std::size_t writeWaveHeader(FILE* stream, bool stereo, uint32_t sampleRate, uint32_t dataBytes);

}  // namespace Corvanta
