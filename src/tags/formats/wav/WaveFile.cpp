/*
 * Parses the fmt and data chunks of a WAV file into a WaveAudioFormat, reads 16-bit PCM samples
 * through WaveFile, and builds the 44-byte header for writing such a file. The path overload of
 * readWaveAudioFormat and WaveFile::open both go through the descriptor overload; open then
 * narrows the result to plain 16-bit PCM. open has to succeed before read, since read takes its
 * bytes from the position that open leaves at the samples.
 */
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
// The parameter type admits only arrays of five characters, so a literal must have exactly four
// letters; its terminating zero is not copied.
void putId(uint8_t* p, const char (&id)[5]) { std::copy_n(id, 4, p); }
void putLE16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}

constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kFormatFloat = 3;
constexpr uint16_t kFormatExtensible = 0xFFFE;

}  // namespace

bool readWaveAudioFormat(int fd, WaveAudioFormat& format) {
  struct stat status {};
  if (::fstat(fd, &status) != 0) return false;
  // Chunks in any order; unknown ones (LIST, fact, junk) are passed over.
  const RiffLayout layout = readRiffLayout(fd, status.st_size);
  if (!layout.valid) return false;
  const RiffChunk* fmtChunk = layout.find("fmt ");
  uint8_t fmt[40] = {};
  if (fmtChunk == nullptr || fmtChunk->size < 16) return false;
  // At most 40 bytes are read, whatever size the chunk claims; the fields used below all lie
  // within them.
  const size_t fmtBytes = std::min<size_t>(sizeof fmt, fmtChunk->size);
  if (::lseek(fd, off_t(fmtChunk->body()), SEEK_SET) != off_t(fmtChunk->body()) ||
      !readFully(fd, fmt, int64_t(fmtBytes)))
    return false;
  format.formatTag = readLE16(fmt);
  format.channels = readLE16(fmt + 2);
  format.sampleRate = readLE32(fmt + 4);
  format.bitsPerSample = readLE16(fmt + 14);
  // Holds for plain headers; an extensible one replaces it below, with 0 when its extension is too
  // short, which hasKnownDuration then refuses.
  format.sampleFormat = format.formatTag;
  // An extensible header names its sample format in the first two bytes of
  // the sub-format GUID, behind an extension of at least 22 bytes.
  if (format.formatTag == kFormatExtensible)
    format.sampleFormat = fmtBytes >= 40 && readLE16(fmt + 16) >= 22 ? readLE16(fmt + 24) : 0;

  const RiffChunk* data = layout.find("data");
  // The fmt fields are filled in by now, so a false answer can leave format partly changed.
  if (data == nullptr) return false;
  // This is the size the chunk claims, not checked against the file; a file cut short shows up
  // only when WaveFile::read runs out of bytes.
  format.dataBytes = data->size;
  format.dataOffset = data->body();
  return true;
}

bool readWaveAudioFormat(const char* path, WaveAudioFormat& format) {
  if (path == nullptr) return false;
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool read = readWaveAudioFormat(fd, format);
  ::close(fd);
  return read;
}

bool WaveAudioFormat::hasKnownDuration() const {
  if (channels != 1 && channels != 2) return false;
  if (sampleFormat == kFormatPcm)
    return bitsPerSample == 8 || bitsPerSample == 16 || bitsPerSample == 24 || bitsPerSample == 32;
  if (sampleFormat == kFormatFloat) return bitsPerSample == 32 || bitsPerSample == 64;
  return false;
}

int32_t WaveAudioFormat::durationSeconds() const {
  // The 64-bit factor comes first so that the product is not cut to 32 bits. 16-bit stereo at
  // 44100 Hz gives 2 * 44100 * 2 = 176400, so 1000000 data bytes last 5 seconds.
  const int64_t bytesPerSecond = int64_t(channels) * sampleRate * (bitsPerSample / 8);
  // Guards the division: a rate of 0, no channels, or fewer than 8 bits per sample all end here.
  if (bytesPerSecond <= 0) return 0;
  return static_cast<int32_t>(int64_t(dataBytes) / bytesPerSecond);
}

WaveFile::~WaveFile() { close(); }

bool WaveFile::open(const char* path) {
  // Lets one object open several files in turn without leaking the earlier descriptor.
  close();
  if (path == nullptr) return false;
  fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  WaveAudioFormat format;
  if (!readWaveAudioFormat(fd, format)) return false;
  // Tests the stored tag, not sampleFormat, so an extensible header around 16-bit PCM is refused
  // here although its duration can be told.
  if (format.formatTag != kFormatPcm) return false;
  if (format.channels != 1 && format.channels != 2) return false;
  channels = format.channels;
  stereo = format.channels == 2;
  sampleRate = static_cast<int32_t>(format.sampleRate);
  if (format.bitsPerSample != 16) return false;
  // Counts single samples over all channels: 400 data bytes are 200 samples, or 100 stereo pairs.
  sampleCount = static_cast<int32_t>(format.dataBytes / 2);
  return ::lseek(fd, off_t(format.dataOffset), SEEK_SET) == off_t(format.dataOffset);
}

bool WaveFile::read(int16_t* buffer) {
  if (fd < 0 || buffer == nullptr) return false;
  // Reads on from the current position without rewinding, so a second pass over the samples needs
  // a new open. The buffer must have room for sampleCount values.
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
  // The RIFF size leaves out its own 8-byte header: 44 - 8 = 36, so 1000 data bytes store 1036.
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
  // A result below kWaveHeaderSize means that the header was not written whole.
  return std::fwrite(header, 1, sizeof header, stream);
}

}  // namespace Corvanta
