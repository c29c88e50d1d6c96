#include "tags/formats/wav/WaveFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "base/FileUtils.h"
#include "tags/formats/wav/RiffChunks.h"

namespace Corvanta {

namespace {

uint32_t readLE32(const uint8_t* p) { return riffLE32(p); }
uint16_t readLE16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }

void putLE32(uint8_t* p, uint32_t v) { putRiffLE32(p, v); }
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
  struct stat status {};
  if (::fstat(fd, &status) != 0) return false;

  // Chunks in any order; unknown ones (LIST, fact, junk) are passed over.
  const RiffLayout layout = readRiffLayout(fd, status.st_size);
  if (!layout.valid) return false;
  const RiffChunk* format = layout.find("fmt ");
  uint8_t fmt[16];
  if (format == nullptr || format->size < sizeof fmt) return false;
  if (::lseek(fd, off_t(format->body()), SEEK_SET) != off_t(format->body()) ||
      !readFully(fd, fmt, sizeof fmt))
    return false;
  if (readLE16(fmt) != 1) return false;  // PCM only
  const uint16_t channelCount = readLE16(fmt + 2);
  if (channelCount != 1 && channelCount != 2) return false;
  channels = channelCount;
  stereo = channelCount == 2;
  sampleRate = static_cast<int32_t>(readLE32(fmt + 4));
  if (readLE16(fmt + 14) != 16) return false;

  const RiffChunk* data = layout.find("data");
  if (data == nullptr) return false;
  sampleCount = static_cast<int32_t>(data->size / 2);
  return ::lseek(fd, off_t(data->body()), SEEK_SET) == off_t(data->body());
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
