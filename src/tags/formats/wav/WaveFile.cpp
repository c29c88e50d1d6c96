#include "tags/formats/wav/WaveFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "base/FileUtils.h"

namespace Corvanta {

namespace {

uint32_t readLE32(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
uint16_t readLE16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }

void putLE32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v >> 16);
  p[3] = uint8_t(v >> 24);
}
void putId(uint8_t* p, const char (&id)[5]) { std::copy_n(id, 4, p); }
void putLE16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}

}  // namespace

WaveFile::~WaveFile() { close(); }

bool WaveFile::open(const char* path) {
  close();
  if (path == nullptr) return false;
  fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  if (::lseek(fd, 0, SEEK_SET) != 0) return false;

  uint8_t header[36];
  if (!readFully(fd, header, sizeof header)) return false;
  if (std::memcmp(header, "RIFF", 4) != 0 || std::memcmp(header + 8, "WAVE", 4) != 0 ||
      std::memcmp(header + 12, "fmt ", 4) != 0)
    return false;
  if (readLE16(header + 20) != 1) return false;  // PCM only
  const uint16_t channelCount = readLE16(header + 22);
  if (channelCount != 1 && channelCount != 2) return false;
  channels = channelCount;
  stereo = channelCount == 2;
  sampleRate = static_cast<int32_t>(readLE32(header + 24));
  if (readLE16(header + 34) != 16) return false;

  const off_t next = off_t(20) + off_t(readLE32(header + 16));
  if (::lseek(fd, next, SEEK_SET) != next) return false;
  for (;;) {
    uint8_t chunk[8];
    if (!readFully(fd, chunk, sizeof chunk)) return false;
    const uint32_t size = readLE32(chunk + 4);
    if (chunk[0] == 'f') {
      if (std::memcmp(chunk, "fact", 4) != 0) return false;
      // Sizes are skipped as given, without padding to an even size.
      if (::lseek(fd, off_t(size), SEEK_CUR) < 0) return false;
      continue;
    }
    if (std::memcmp(chunk, "data", 4) != 0) return false;
    sampleCount = static_cast<int32_t>(size / 2);
    return true;
  }
}

bool WaveFile::read(int16_t* buffer) {
  if (fd < 0 || buffer == nullptr) return false;
  return readFully(fd, buffer, std::int64_t(sampleCount) * 2);
}

void WaveFile::close() {
  if (fd != -1) {
    ::close(fd);
    fd = -1;
  }
}

void buildWaveHeader(uint8_t out[kWaveHeaderSize], bool stereo, uint32_t sampleRate,
                     uint32_t dataBytes) {
  putId(out, "RIFF");
  putLE32(out + 4, dataBytes + 36);
  putId(out + 8, "WAVE");
  putId(out + 12, "fmt ");
  putLE32(out + 16, 16);
  putLE16(out + 20, 1);
  putLE16(out + 22, stereo ? 2 : 1);
  putLE32(out + 24, sampleRate);
  putLE32(out + 28, sampleRate * (stereo ? 4 : 2));
  putLE16(out + 32, stereo ? 4 : 2);
  putLE16(out + 34, 16);
  putId(out + 36, "data");
  putLE32(out + 40, dataBytes);
}

std::size_t writeWaveHeader(FILE* stream, bool stereo, uint32_t sampleRate, uint32_t dataBytes) {
  if (stream == nullptr) return 0;
  uint8_t header[kWaveHeaderSize];
  buildWaveHeader(header, stereo, sampleRate, dataBytes);
  return std::fwrite(header, 1, sizeof header, stream);
}

}  // namespace Corvanta
