/*
 * Builds in memory the bytes that MP3 and tag tests read: Layer III frames, a Xing frame, UTF-16
 * text and an ID3v1.0 block. The spec's indexes pick rates from the tables; the rates give the
 * frame length, and mpegFrame lays the header over that many zeros. mpegFrames repeats that frame,
 * and xingFrame writes its counts into one. Only writeSparse touches the disk.
 */
#include "support/AudioFixtures.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace audiofix {

namespace {

constexpr int kMpeg1Rates[15] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
constexpr int kMpeg2Rates[15] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};
constexpr int kMpeg1Samples[3] = {44100, 48000, 32000};
constexpr int kMpeg2Samples[3] = {22050, 24000, 16000};
constexpr int kMpeg25Samples[3] = {11025, 12000, 8000};

}  // namespace

int bitrateOf(const MpegSpec& spec) {
  // The tables hold kbit/s for indexes 0 to 14, so the spec must stay in that range.
  return 1000 * (spec.version == 1 ? kMpeg1Rates : kMpeg2Rates)[spec.bitrateIndex];
}

int sampleRateOf(const MpegSpec& spec) {
  const int* table = spec.version == 1   ? kMpeg1Samples
                     : spec.version == 2 ? kMpeg2Samples
                                         : kMpeg25Samples;
  return table[spec.sampleRateIndex];
}

Bytes mpegHeader(const MpegSpec& spec) {
  const uint8_t versionBits = spec.version == 1 ? 0x18 : spec.version == 2 ? 0x10 : 0x00;
  // Sync, version, Layer III (0x02), no CRC (0x01).
  const auto b1 = uint8_t(0xE0 | versionBits | 0x02 | 0x01);
  // The default spec gives 9 << 4 = 0x90 here, and the whole header is FF FB 90 40.
  const auto b2 =
      uint8_t((spec.bitrateIndex << 4) | (spec.sampleRateIndex << 2) | (spec.padding ? 0x02 : 0));
  const auto b3 = uint8_t(spec.channelMode << 6);
  return {0xFF, b1, b2, b3};
}

int frameLength(const MpegSpec& spec, int samplesPerFrame) {
  // The division drops the fraction before padding is added: 1152 samples at 128000 bit/s and
  // 44100 Hz give 417, or 418 with padding.
  return samplesPerFrame * bitrateOf(spec) / (8 * sampleRateOf(spec)) + (spec.padding ? 1 : 0);
}

Bytes mpegFrame(const MpegSpec& spec, int samplesPerFrame) {
  Bytes out(size_t(frameLength(spec, samplesPerFrame)), 0);
  const Bytes h = mpegHeader(spec);
  std::memcpy(out.data(), h.data(), 4);
  return out;
}

Bytes mpegFrames(const MpegSpec& spec, int count, int samplesPerFrame) {
  const Bytes one = mpegFrame(spec, samplesPerFrame);
  Bytes out;
  out.reserve(one.size() * size_t(count));
  for (int i = 0; i < count; ++i) out.insert(out.end(), one.begin(), one.end());
  return out;
}

Bytes xingFrame(const MpegSpec& spec, const std::string& mark, uint32_t flags, uint32_t frames,
                uint32_t bytes) {
  Bytes out = mpegFrame(spec);
  const auto put32 = [&out](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + size_t(i)] = uint8_t(v >> (24 - 8 * i));
  };
  // Offset 36 is the same for every spec: 4 header bytes plus the 32 bytes of side information in
  // a two-channel MPEG-1 frame. mark must hold at least four bytes.
  std::memcpy(out.data() + 36, mark.data(), 4);
  put32(40, flags);
  put32(44, frames);
  put32(48, bytes);
  return out;
}

Bytes utf16(const std::u16string& text, bool bigEndian, bool bom, bool terminator) {
  Bytes out;
  const auto unit = [&](char16_t u) {
    if (bigEndian) {
      out.push_back(uint8_t(u >> 8));
      out.push_back(uint8_t(u));
    } else {
      out.push_back(uint8_t(u));
      out.push_back(uint8_t(u >> 8));
    }
  };
  if (bom) unit(0xFEFF);
  for (char16_t u : text) unit(u);
  if (terminator) unit(0);
  return out;
}

Bytes bytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

Bytes withEncoding(uint8_t encoding, const Bytes& data) {
  Bytes out = {encoding};
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

Bytes id3v10Block(const std::string& title, const std::string& artist, const std::string& album,
                  const std::string& year, const std::string& comment, uint8_t genre) {
  Bytes out = wavfix::id3v1Block(title, artist, album, year, "", 0, genre);
  // The comment starts at 97, after the 3-byte mark, three 30-byte fields and the 4-byte year. It
  // is cut at 30 bytes so that the genre at 127 survives.
  std::memcpy(out.data() + 97, comment.data(), std::min<size_t>(30, comment.size()));
  // Version 1.0: byte 125 is not zero (a short comment ends at its first zero anyway).
  if (out[125] == 0) out[125] = ' ';
  return out;
}

void writeSparse(const std::string& path, const Bytes& head, int64_t size) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) throw std::runtime_error("cannot create " + path);
  // ftruncate sets the final length, so a size below head's length cuts it. The result is kept so
  // that the descriptor is closed before anything is thrown.
  const bool ok = ::write(fd, head.data(), head.size()) == ssize_t(head.size()) &&
                  ::ftruncate(fd, off_t(size)) == 0;
  ::close(fd);
  if (!ok) throw std::runtime_error("cannot write " + path);
}

}  // namespace audiofix
