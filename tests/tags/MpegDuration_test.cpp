#include "tags/formats/id3/MpegDuration.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "base/WideString.h"
#include "support/AudioFixtures.h"
#include "support/WavFixtures.h"
#include "tags/formats/id3/ID3Reader.h"

namespace Corvanta {
namespace {

using audiofix::MpegSpec;
using wavfix::Bytes;
using wavfix::concat;

MpegSpec spec(int bitrateIndex, int version = 1, int channelMode = 1) {
  MpegSpec s;
  s.version = version;
  s.bitrateIndex = bitrateIndex;
  s.channelMode = channelMode;
  return s;
}

class MpegDurationTest : public ::testing::Test {
 protected:
  void TearDown() override { exactDuration = false; }

  // Reads a file of size bytes that begins with head (zeros beyond it).
  std::unique_ptr<ID3Reader> read(const Bytes& head, int64_t size, bool tagsOnly = false) {
    const std::string path = dir.file("audio.mp3");
    audiofix::writeSparse(path, head, size);
    return std::make_unique<ID3Reader>(toWideString(path), tagsOnly);
  }
  std::unique_ptr<ID3Reader> read(const Bytes& content) {
    return read(content, int64_t(content.size()));
  }

  wavfix::TempDir dir;
};

TEST(MpegFrameHeader, HeaderTest) {
  struct Case {
    Bytes header;
    bool valid;
  };
  const std::vector<Case> cases = {
      {{0xFF, 0xFB, 0x90, 0x44}, true},   // MPEG-1 Layer III 128 kbit/s 44100 Hz
      {{0xFF, 0xF3, 0x90, 0x44}, true},   // MPEG-2
      {{0xFF, 0xE3, 0x90, 0x44}, false},  // MPEG-2.5
      {{0xFF, 0xEB, 0x90, 0x44}, false},  // reserved version
      {{0xFF, 0xFD, 0x90, 0x44}, false},  // Layer II
      {{0xFF, 0xFB, 0x00, 0x44}, false},  // free bitrate
      {{0xFF, 0xFB, 0xF0, 0x44}, false},  // bitrate index 15
      {{0xFF, 0xFB, 0x9C, 0x44}, false},  // sample-rate index 3
      {{0xFF, 0xFB, 0x90, 0x46}, false},  // emphasis 2
      {{0xFF, 0xFB, 0x90, 0x47}, true},   // emphasis 3 passes
      {{0xFE, 0xFB, 0x90, 0x44}, false}, {{0xFF, 0xDB, 0x90, 0x44}, false},  // sync bits incomplete
  };
  for (const Case& c : cases) {
    EXPECT_EQ(isFrameHeader(c.header.data(), 0, 4), c.valid)
        << std::hex << int(c.header[1]) << " " << int(c.header[2]) << " " << int(c.header[3]);
  }
  // The header must start before length - 3.
  const Bytes h = {0, 0xFF, 0xFB, 0x90, 0x44};
  EXPECT_TRUE(isFrameHeader(h.data(), 1, 5));
  EXPECT_FALSE(isFrameHeader(h.data(), 1, 4));
}

TEST(MpegFrameHeader, TablesAndFrameLength) {
  struct Case {
    MpegSpec spec;
    int32_t bitrate, sampleRate, length1152;
  };
  MpegSpec padded = spec(9);
  padded.padding = true;
  MpegSpec mpeg2 = spec(14, 2);
  mpeg2.sampleRateIndex = 2;
  const std::vector<Case> cases = {
      {spec(1), 32000, 44100, 104}, {spec(14), 320000, 44100, 1044}, {spec(9), 128000, 44100, 417},
      {padded, 128000, 44100, 418}, {spec(1, 2), 8000, 22050, 52},   {mpeg2, 160000, 16000, 1440},
  };
  for (const Case& c : cases) {
    const Bytes h = audiofix::mpegHeader(c.spec);
    EXPECT_EQ(mpegFrameBitrate(h.data()), c.bitrate);
    EXPECT_EQ(mpegFrameSampleRate(h.data()), c.sampleRate);
    EXPECT_EQ(mpegFrameLength(h.data(), 1152), c.length1152);
    EXPECT_EQ(mpegFrameLength(h.data(), 1152), audiofix::frameLength(c.spec));
  }
}

TEST_F(MpegDurationTest, ConstantBitrateFromFileSize) {
  // 4,800,000 audio bytes (file - tag body - 128) at 128 kbit/s: 300 s.
  const Bytes tag = wavfix::id3Tag(3, {wavfix::id3Frame(3, "TIT2", wavfix::latin1Text("T"))}, 500);
  const int32_t body = int32_t(tag.size()) - 10;
  auto r = read(concat({tag, audiofix::mpegFrames(spec(9), 40)}), body + 4800000 + 128);
  EXPECT_EQ(r->getDurationMs(), 300000);
  EXPECT_EQ(r->getDuration(), 300);
  EXPECT_EQ(r->getBitrate(), 128000);
  EXPECT_EQ(r->getSampleRate(), 44100);
  EXPECT_FALSE(r->isVariableBitrate());

  // The same with exactDuration on: constant files are never walked.
  exactDuration = true;
  EXPECT_EQ(read(audiofix::mpegFrames(spec(9), 40), 4800000 + 128)->getDurationMs(), 300000);
}

TEST_F(MpegDurationTest, FilesBeyondFourGigabytes) {
  const int64_t audio = 5'000'000'000LL;
  auto r = read(audiofix::mpegFrames(spec(9), 40), audio + 128);
  EXPECT_EQ(r->getFileSize(), audio + 128);
  EXPECT_EQ(r->getDurationMs(), int32_t(audio / 16));
}

TEST_F(MpegDurationTest, ChannelModes) {
  for (int mode = 0; mode < 4; ++mode) {
    auto r = read(audiofix::mpegFrames(spec(9, 1, mode), 40), 100000);
    EXPECT_EQ(r->getChannels(), mode == 3 ? 1 : 2) << mode;
  }
}

TEST_F(MpegDurationTest, FilesTooSmallOrWithoutFramesAreNotScanned) {
  struct Case {
    const char* name;
    Bytes head;
    int64_t size;
    bool scanned;
  };
  MpegSpec mpeg25 = spec(9, 25);
  // Frames fill the first window (frames that stop inside it send the scan on
  // to a second, larger window).
  const Bytes frames = audiofix::mpegFrames(spec(9), 25);
  const std::vector<Case> cases = {
      {"10128 bytes", frames, 10128, false},
      {"10129 bytes", frames, 10129, true},
      {"MPEG-2.5 frames", audiofix::mpegFrames(mpeg25, 100), 200000, false},
      {"no frames at all", wavfix::filler(300000), 300000, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = read(c.head, c.size);
    EXPECT_EQ(r->getBitrate() != 0, c.scanned);
    EXPECT_EQ(r->getDurationMs() != 0, c.scanned);
    if (!c.scanned) {
      EXPECT_EQ(r->getLengthText(), L"0");
    }
  }
}

TEST_F(MpegDurationTest, TagsOnlySkipsTheScan) {
  auto r = read(audiofix::mpegFrames(spec(9), 40), 100000, true);
  EXPECT_EQ(r->getBitrate(), 0);
  EXPECT_EQ(r->getSampleRate(), 0);
  EXPECT_EQ(r->getChannels(), 0);
  EXPECT_EQ(r->getDurationMs(), 0);
}

TEST_F(MpegDurationTest, XingAndInfoHeaders) {
  struct Case {
    const char* mark;
    uint32_t flags, frames, bytes;
    int32_t duration, bitrate;
  };
  const int32_t d = int32_t(1000.0 * 1152 / 44100 * 1000.0);  // 26122
  const int64_t audioBytes = 200000 - 128;
  const std::vector<Case> cases = {
      {"Xing", 3, 1000, 400000, d, (400000 / d) * 8000},
      {"Info", 3, 1000, 400000, d, (400000 / d) * 8000},
      // Without a byte count the bitrate comes from the file size.
      {"Xing", 1, 1000, 0, d, int32_t(audioBytes / d * 8000)},
      // Without a frame count there is no duration, and the bitrate is cleared.
      {"Xing", 2, 0, 400000, 0, 0},
      // A frame count no file can hold is clamped.
      {"Xing", 1, 0xFFFFFFFFu, 0, INT_MAX, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.mark << " flags " << c.flags << " frames " << c.frames);
    const Bytes head = concat({audiofix::xingFrame(spec(9), c.mark, c.flags, c.frames, c.bytes),
                               audiofix::mpegFrames(spec(11), 30)});
    auto r = read(head, 200000);
    EXPECT_TRUE(r->isVariableBitrate());
    EXPECT_EQ(r->getDurationMs(), c.duration);
    EXPECT_EQ(r->getBitrate(), c.bitrate);
  }
}

TEST_F(MpegDurationTest, VariableBitrateWithoutXingHeader) {
  // Alternating 128 and 160 kbit/s frames, then zeros.
  Bytes frames;
  const int count = 60;
  for (int i = 0; i < count; ++i) {
    const Bytes f = audiofix::mpegFrame(spec(i % 2 ? 10 : 9));
    frames.insert(frames.end(), f.begin(), f.end());
  }
  const int64_t size = 200000;
  const int64_t audioBytes = size - 128;

  // Not walked, no length text: the first frame's bitrate as if constant.
  auto r = read(frames, size);
  EXPECT_TRUE(r->isVariableBitrate());
  EXPECT_EQ(r->getBitrate(), 128000);
  EXPECT_EQ(r->getDurationMs(), int32_t(audioBytes / 16));

  // Not walked, with a length text: that length, and a bitrate from it.
  const Bytes tag = wavfix::id3Tag(3, {wavfix::id3Frame(3, "TLEN", wavfix::latin1Text("1600"))}, 0);
  const int64_t body = int64_t(tag.size()) - 10;
  auto withLength = read(concat({tag, frames}), size);
  EXPECT_EQ(withLength->getDurationMs(), 1600);
  EXPECT_EQ(withLength->getBitrate(), int32_t((size - body - 128) / 1600 * 8000));

  // Walked: every frame counted at 1152 samples, 44 samples per millisecond.
  exactDuration = true;
  auto walked = read(frames, size);
  const int64_t samples = int64_t(count) * 1152;
  EXPECT_EQ(walked->getDurationMs(), int32_t(samples / 44));
  EXPECT_EQ(walked->getBitrate(), int32_t(audioBytes / (samples / 44100) * 8));
  EXPECT_TRUE(walked->isVariableBitrate());
}

TEST_F(MpegDurationTest, WalkedXingFileCountsItsFrames) {
  // The Xing frame counts as a frame of the walk; its duration is replaced.
  const int count = 50;
  const Bytes head = concat({audiofix::xingFrame(spec(9), "Xing", 3, 1000, 400000),
                             audiofix::mpegFrames(spec(9), count - 1)});
  exactDuration = true;
  auto r = read(head, 150000);
  const int64_t samples = int64_t(count) * 1152;
  EXPECT_EQ(r->getDurationMs(), int32_t(samples / 44));
  EXPECT_EQ(r->getBitrate(), int32_t((150000 - 128) / (samples / 44100) * 8));

  // Too few samples for a second: the Xing duration stays.
  auto shortWalk = read(audiofix::xingFrame(spec(9), "Xing", 3, 1000, 400000), 150000);
  EXPECT_EQ(shortWalk->getDurationMs(), int32_t(1000.0 * 1152 / 44100 * 1000.0));
}

TEST_F(MpegDurationTest, Mpeg2ConstantBitrate) {
  // MPEG-2 frames hold 576 samples; the duration of a constant file depends
  // only on the first frame's bitrate.
  MpegSpec s = spec(8, 2);  // 64 kbit/s, 22050 Hz
  auto r = read(audiofix::mpegFrames(s, 200, 576), 400000);
  EXPECT_EQ(r->getBitrate(), 64000);
  EXPECT_EQ(r->getSampleRate(), 22050);
  EXPECT_EQ(r->getDurationMs(), int32_t((400000 - 128) / 8));
}

}  // namespace
}  // namespace Corvanta
