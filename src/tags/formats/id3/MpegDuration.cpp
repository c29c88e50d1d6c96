#include "tags/formats/id3/MpegDuration.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "base/TextUtils.h"
#include "tags/formats/id3/AudioFileReader.h"
#include "tags/formats/id3/ID3Reader.h"

namespace Corvanta {

namespace {

// Layer III bitrates by index 1-14 (index 0 and 15 never pass the header test).
constexpr int32_t kBitratesMpeg1[16] = {0,      32000,  40000,  48000,  56000,  64000,
                                        80000,  96000,  112000, 128000, 160000, 192000,
                                        224000, 256000, 320000, 0};
// MPEG-2 and MPEG-2.5 (the lower sampling frequencies) share one table.
constexpr int32_t kBitratesMpeg2[16] = {0,     8000,  16000, 24000,  32000,  40000,  48000,  56000,
                                        64000, 80000, 96000, 112000, 128000, 144000, 160000, 0};
constexpr int32_t kSampleRatesMpeg1[3] = {44100, 48000, 32000};
constexpr int32_t kSampleRatesMpeg2[3] = {22050, 24000, 16000};
constexpr int32_t kSampleRatesMpeg25[3] = {11025, 12000, 8000};

constexpr int64_t kSearchChunk = int64_t{16} * 1024;
// The last bytes of a file are taken to be an ID3v1 tag and never scanned.
constexpr int64_t kTrailerBytes = 128;

// Version bits (byte 1, mask 0x18): 0x18 MPEG-1, 0x10 MPEG-2, 0x00 MPEG-2.5,
// 0x08 reserved.
int versionBits(const uint8_t* h) { return h[1] & 0x18; }
bool isMpeg1(const uint8_t* h) { return versionBits(h) == 0x18; }

bool headerAt(const uint8_t* h) {
  return h[0] == 0xFF && (h[1] & 0xE0) == 0xE0 && versionBits(h) != 0x08 && (h[1] & 0x06) == 0x02 &&
         (h[2] >> 4) >= 1 && (h[2] >> 4) <= 14 && ((h[2] >> 2) & 3) != 3 && (h[3] & 3) != 2;
}

int32_t clampInt32(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

uint32_t be32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

// One scan of a file. Counts are 64-bit so that very long files cannot
// overflow them; results are clamped into the 32-bit fields.
class MpegScan {
 public:
  MpegScan(AudioFileReader& file, int64_t fileSize, MpegAudioProperties& props)
      : file_(file), audioEnd_(fileSize - kTrailerBytes), p_(props) {}

  bool run(int64_t tagSize, const std::wstring& lengthText);

 private:
  int64_t scanFrameWindow(int64_t start, int64_t length);
  int64_t nextFrame(int64_t position);
  // First frame header in [start, start + length): its window offset, -1 when
  // there is none, -2 when the bytes cannot be read.
  int64_t findHeader(int64_t start, int64_t length);
  // A Xing or Info header inside the first frame, at [start, start + length):
  // sets the variable-bitrate fields and answers true.
  bool readXingHeader(int64_t start, int32_t length, int32_t samplesPerFrame);

  AudioFileReader& file_;
  int64_t audioEnd_;  // the first byte never scanned
  MpegAudioProperties& p_;
  int64_t sampleCount_ = 0;
};

int64_t MpegScan::findHeader(int64_t start, int64_t length) {
  int64_t p = 0;
  while (p < length - 3) {
    const int64_t n = std::min(kSearchChunk, length - p);
    const uint8_t* d = file_.view(start + p, static_cast<int32_t>(n));
    if (!d) return -2;
    for (int64_t i = 0; i < n - 3; ++i) {
      if (d[i] == 0xFF && headerAt(d + i)) return p + i;
    }
    // The next chunk repeats the last three bytes: a header may straddle.
    p += n - 3;
  }
  return -1;
}

bool MpegScan::readXingHeader(int64_t start, int32_t length, int32_t samplesPerFrame) {
  const uint8_t* f = file_.view(start, length);
  if (!f) return false;
  for (int32_t q = 0; q <= length - 16; ++q) {
    if (std::memcmp(f + q, "Xing", 4) != 0 && std::memcmp(f + q, "Info", 4) != 0) continue;
    p_.variableBitrate = true;
    const uint8_t flags = f[q + 7];
    if ((flags & 1) && p_.sampleRate > 0) {
      const double frames = be32(f + q + 8);
      const double ms = frames * samplesPerFrame / p_.sampleRate * 1000.0;
      p_.durationMs = ms >= static_cast<double>(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(ms);
    }
    if ((flags & 2) && p_.durationMs >= 1) {
      p_.bitrate = clampInt32(static_cast<int64_t>(be32(f + q + 12) / p_.durationMs) * 8000);
    } else {
      p_.bitrate = 0;
    }
    return true;
  }
  return false;
}

int64_t MpegScan::scanFrameWindow(int64_t start, int64_t length) {
  // A window without a frame continues in the next, twice as large, window.
  // A window is cut where the scanned bytes end, so a short file is scanned
  // as far as it goes.
  for (;;) {
    if (length <= 0 || start < 0 || start >= audioEnd_) return -1;
    length = std::min(length, audioEnd_ - start);
    if (length < 4) return -1;
    const bool last = start + length >= audioEnd_;
    const int64_t p = findHeader(start, length);
    if (p == -2) return -1;
    if (p == -1) {
      if (sampleCount_ != 0) return start + length - 3;
      start += length;
      length *= 2;
      continue;
    }
    const uint8_t* h = file_.view(start + p, 4);
    if (!h) return -1;
    const bool firstFrame = p_.bitrate == 0 && p_.sampleRate == 0;
    p_.bitrate = mpegFrameBitrate(h);
    p_.sampleRate = mpegFrameSampleRate(h);
    p_.channels = mpegFrameChannels(h);
    const int32_t samplesPerFrame = mpegFrameSamples(h);
    sampleCount_ += samplesPerFrame;
    const int32_t frameLength = mpegFrameLength(h);

    if (firstFrame && p + frameLength <= length &&
        readXingHeader(start + p, frameLength, samplesPerFrame))
      return start + p + frameLength;

    int64_t position = p + frameLength;
    bool broken = false;
    while (position < length - 3) {
      const uint8_t* g = file_.view(start + position, 4);
      if (!g) return -1;
      if (!headerAt(g)) {
        broken = true;
        break;
      }
      if (mpegFrameBitrate(g) != p_.bitrate) p_.variableBitrate = true;
      p_.sampleRate = mpegFrameSampleRate(g);
      sampleCount_ += mpegFrameSamples(g);
      position += mpegFrameLength(g);
    }
    // Frames that stop before the end of what may be scanned (a damaged
    // frame, another tag) end the scan where they stop.
    if (!broken || last) return start + position;
    start += length;
    length *= 2;
  }
}

int64_t MpegScan::nextFrame(int64_t position) {
  if (position < 0 || position >= audioEnd_ + kTrailerBytes) return -1;
  const uint8_t* h = file_.view(position, 4);
  if (!h) return -1;
  if (headerAt(h)) {
    const int32_t rate = mpegFrameBitrate(h);
    if (rate != p_.bitrate) p_.variableBitrate = true;
    p_.bitrate = rate;
    p_.sampleRate = mpegFrameSampleRate(h);
    sampleCount_ += mpegFrameSamples(h);
    return position + mpegFrameLength(h);
  }
  return scanFrameWindow(position + 4, 2000);
}

bool MpegScan::run(int64_t tagSize, const std::wstring& lengthText) {
  sampleCount_ = 0;
  int64_t position = scanFrameWindow(tagSize, 10000);
  if (position < 0) return false;
  const int64_t audioBytes = audioEnd_ - tagSize;
  bool constant = !p_.variableBitrate;
  if (p_.variableBitrate) {
    if (exactDuration) {
      while (position >= 0 && position < audioEnd_) position = nextFrame(position);
      if (p_.sampleRate > 1000 && p_.sampleRate < sampleCount_) {
        p_.durationMs = clampInt32(sampleCount_ / (p_.sampleRate / 1000));
        p_.bitrate = clampInt32(audioBytes / (sampleCount_ / p_.sampleRate) * 8);
      }
    } else if (p_.durationMs > 0) {
      if (p_.bitrate == 0) p_.bitrate = clampInt32(audioBytes / p_.durationMs * 8000);
    } else if (!lengthText.empty()) {
      p_.durationMs = numberBeforeSlash(lengthText);
      if (p_.durationMs > 0) p_.bitrate = clampInt32(audioBytes / p_.durationMs * 8000);
    } else {
      constant = true;
    }
  }
  if (constant && p_.bitrate / 8000 > 0)
    p_.durationMs = clampInt32(audioBytes / (p_.bitrate / 8000));
  return true;
}

}  // namespace

bool isFrameHeader(const uint8_t* buffer, int64_t position, int64_t length) {
  return position >= 0 && position < length - 3 && headerAt(buffer + position);
}

int32_t mpegFrameBitrate(const uint8_t* h) {
  return (isMpeg1(h) ? kBitratesMpeg1 : kBitratesMpeg2)[h[2] >> 4];
}

int32_t mpegFrameSampleRate(const uint8_t* h) {
  const int index = (h[2] >> 2) & 3;
  if (index == 3) return 0;
  switch (versionBits(h)) {
    case 0x18:
      return kSampleRatesMpeg1[index];
    case 0x10:
      return kSampleRatesMpeg2[index];
    case 0x00:
      return kSampleRatesMpeg25[index];
    default:
      return 0;
  }
}

int32_t mpegFrameChannels(const uint8_t* h) { return (h[3] >> 6) == 3 ? 1 : 2; }

// A Layer III frame of the lower sampling frequencies holds one granule.
int32_t mpegFrameSamples(const uint8_t* h) { return isMpeg1(h) ? 1152 : 576; }

int32_t mpegFrameLength(const uint8_t* h) {
  const int32_t rate = mpegFrameSampleRate(h);
  if (rate == 0) return 0;
  return mpegFrameSamples(h) * mpegFrameBitrate(h) / (rate * 8) + ((h[2] & 0x02) ? 1 : 0);
}

bool scanAudio(AudioFileReader& file, int64_t fileSize, int32_t tagSize,
               const std::wstring& lengthText, MpegAudioProperties& props) {
  MpegScan scan(file, fileSize, props);
  return scan.run(tagSize, lengthText);
}

}  // namespace Corvanta
