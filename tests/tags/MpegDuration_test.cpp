#include "tags/formats/id3/MpegDuration.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/WideString.h"
#include "support/AudioFixtures.h"
#include "support/ChildProcess.h"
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
      {{0xFF, 0xE3, 0x90, 0x44}, true},   // MPEG-2.5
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
    int32_t bitrate, sampleRate, samples, length;
  };
  MpegSpec padded = spec(9);
  padded.padding = true;
  const auto at = [](int bitrateIndex, int version, int sampleRateIndex) {
    MpegSpec s = spec(bitrateIndex, version);
    s.sampleRateIndex = sampleRateIndex;
    return s;
  };
  // MPEG-2 and MPEG-2.5 Layer III frames hold 576 samples.
  const std::vector<Case> cases = {
      {spec(1), 32000, 44100, 1152, 104},      {spec(14), 320000, 44100, 1152, 1044},
      {spec(9), 128000, 44100, 1152, 417},     {padded, 128000, 44100, 1152, 418},
      {at(9, 1, 1), 128000, 48000, 1152, 384}, {at(9, 1, 2), 128000, 32000, 1152, 576},
      {spec(1, 2), 8000, 22050, 576, 26},      {at(14, 2, 1), 160000, 24000, 576, 480},
      {at(14, 2, 2), 160000, 16000, 576, 720}, {at(1, 25, 0), 8000, 11025, 576, 52},
      {at(4, 25, 1), 32000, 12000, 576, 192},  {at(1, 25, 2), 8000, 8000, 576, 72},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "version " << c.spec.version << " bitrate "
                                    << c.spec.bitrateIndex << " rate " << c.spec.sampleRateIndex);
    const Bytes h = audiofix::mpegHeader(c.spec);
    ASSERT_TRUE(isFrameHeader(h.data(), 0, 4));
    EXPECT_EQ(mpegFrameBitrate(h.data()), c.bitrate);
    EXPECT_EQ(mpegFrameSampleRate(h.data()), c.sampleRate);
    EXPECT_EQ(mpegFrameSamples(h.data()), c.samples);
    EXPECT_EQ(mpegFrameLength(h.data()), c.length);
    EXPECT_EQ(mpegFrameLength(h.data()), audiofix::frameLength(c.spec, c.samples));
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

TEST_F(MpegDurationTest, ShortFilesAreScannedAsFarAsTheyGo) {
  // The first window is cut where the last 128 bytes begin, so files shorter
  // than it are scanned too.
  struct Case {
    const char* name;
    int frames;  // 128 kbit/s MPEG-1 frames of 417 bytes
    int64_t size;
  };
  const std::vector<Case> cases = {
      {"25 frames in 10128 bytes", 25, 10128},
      {"10 frames and a trailer", 10, 10 * 417 + 128},
      {"one frame", 1, 417 + 128},
      {"a header just before the trailer", 1, 4 + 128},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = read(audiofix::mpegFrames(spec(9), c.frames), c.size);
    EXPECT_EQ(r->getBitrate(), 128000);
    EXPECT_EQ(r->getSampleRate(), 44100);
    EXPECT_EQ(r->getDurationMs(), int32_t((c.size - 128) / 16));
    EXPECT_FALSE(r->isVariableBitrate());
  }
  // A short file behind a tag.
  const Bytes tag = wavfix::id3Tag(3, {wavfix::id3Frame(3, "TIT2", wavfix::latin1Text("T"))}, 64);
  const int64_t body = int64_t(tag.size()) - 10;
  auto tagged =
      read(concat({tag, audiofix::mpegFrames(spec(9), 3)}), int64_t(tag.size()) + 3 * 417 + 128);
  EXPECT_EQ(tagged->getDurationMs(), int32_t((10 + 3 * 417) / 16));
  EXPECT_EQ(tagged->getFileSize() - body - 128, 10 + 3 * 417);
}

TEST_F(MpegDurationTest, FilesWithoutFramesAreNotScanned) {
  struct Case {
    const char* name;
    Bytes head;
    int64_t size;
  };
  const Bytes header = audiofix::mpegHeader(spec(9));
  const std::vector<Case> cases = {
      {"no frames at all", wavfix::filler(300000), 300000},
      {"empty file", {}, 0},
      {"shorter than the trailer", audiofix::mpegFrames(spec(9), 1), 100},
      // The only header ends inside the last 128 bytes.
      {"a header reaching into the trailer", concat({Bytes(97, 0), header}), 97 + 3 + 128},
      {"a header inside the trailer", concat({Bytes(100, 0), header}), 100 + 128},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = read(c.head, c.size);
    EXPECT_EQ(r->getBitrate(), 0);
    EXPECT_EQ(r->getSampleRate(), 0);
    EXPECT_EQ(r->getDurationMs(), 0);
    EXPECT_EQ(r->getLengthText(), L"0");
  }
}

TEST_F(MpegDurationTest, SyncSearchReachesTheLastHeaderOfEachWindow) {
  // A 128 kbit/s frame, then 160 kbit/s frames: the bitrate found tells which
  // frame the search met first. The first window holds 10000 bytes, the
  // second the 20000 behind it, read in blocks of 16 KiB that overlap by 3.
  const auto firstFound = [this](int64_t at) {
    const Bytes head = concat(
        {Bytes(size_t(at), 0), audiofix::mpegFrame(spec(9)), audiofix::mpegFrames(spec(10), 40)});
    return read(head, 200000)->getBitrate();
  };
  EXPECT_EQ(firstFound(0), 128000);
  EXPECT_EQ(firstFound(9996), 128000);   // the last place in the first window
  EXPECT_EQ(firstFound(9997), 160000);   // straddles the windows: the next frame is found
  EXPECT_EQ(firstFound(10000), 128000);  // first place of the second window
  EXPECT_EQ(firstFound(10000 + 16384 - 3), 128000);  // straddles two blocks of one window
  EXPECT_EQ(firstFound(10000 + 16384 - 1), 128000);
  EXPECT_EQ(firstFound(29996), 128000);  // the last place in the second window
  EXPECT_EQ(firstFound(29997), 160000);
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

// MPEG-2 and MPEG-2.5 Layer III frames hold 576 samples, MPEG-1 frames 1152.
int samplesOf(const MpegSpec& s) { return s.version == 1 ? 1152 : 576; }

MpegSpec lowRate(int bitrateIndex, int version, int sampleRateIndex) {
  MpegSpec s = spec(bitrateIndex, version);
  s.sampleRateIndex = sampleRateIndex;
  return s;
}

// A first frame with a Xing or Info header behind the side information.
Bytes xingFrameOf(const MpegSpec& s, const char* mark, uint32_t frames, uint32_t bytes) {
  Bytes out = audiofix::mpegFrame(s, samplesOf(s));
  const auto put32 = [&out](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + size_t(i)] = uint8_t(v >> (24 - 8 * i));
  };
  const size_t at = s.version == 1 ? 36 : 21;
  std::copy_n(mark, 4, out.begin() + long(at));
  put32(at + 4, 3);
  put32(at + 8, frames);
  put32(at + 12, bytes);
  return out;
}

TEST_F(MpegDurationTest, EveryVersionCountsTheSamplesOfItsFrames) {
  struct Case {
    const char* name;
    MpegSpec spec;
  };
  const std::vector<Case> cases = {
      {"MPEG-1 44100 Hz", lowRate(9, 1, 0)},    {"MPEG-1 32000 Hz", lowRate(9, 1, 2)},
      {"MPEG-2 22050 Hz", lowRate(8, 2, 0)},    {"MPEG-2 16000 Hz", lowRate(8, 2, 2)},
      {"MPEG-2.5 11025 Hz", lowRate(4, 25, 0)}, {"MPEG-2.5 12000 Hz", lowRate(4, 25, 1)},
      {"MPEG-2.5 8000 Hz", lowRate(4, 25, 2)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const MpegSpec& s = c.spec;
    const int samples = samplesOf(s);
    const int rate = audiofix::sampleRateOf(s);
    const int bitrate = audiofix::bitrateOf(s);
    const int64_t size = 400000;

    // Constant bitrate: from the file size, whatever the frame holds.
    auto cbr = read(audiofix::mpegFrames(s, 100, samples), size);
    EXPECT_EQ(cbr->getBitrate(), bitrate);
    EXPECT_EQ(cbr->getSampleRate(), rate);
    EXPECT_EQ(cbr->getDurationMs(), int32_t((size - 128) / (bitrate / 8000)));
    EXPECT_FALSE(cbr->isVariableBitrate());

    // A Xing header's frame count.
    const Bytes xing =
        concat({xingFrameOf(s, "Xing", 1000, 300000), audiofix::mpegFrames(s, 30, samples)});
    const auto xingMs = int32_t(1000.0 * samples / rate * 1000.0);
    auto vbr = read(xing, size);
    EXPECT_TRUE(vbr->isVariableBitrate());
    EXPECT_EQ(vbr->getDurationMs(), xingMs);
    EXPECT_EQ(vbr->getBitrate(), 300000 / xingMs * 8000);

    // Every frame walked: the Xing frame and 299 more, and nothing behind them.
    exactDuration = true;
    const int count = 300;
    const Bytes walked =
        concat({xingFrameOf(s, "Info", 1000, 300000), audiofix::mpegFrames(s, count - 1, samples)});
    const int64_t walkedSize = int64_t(walked.size()) + 128;
    auto exact = read(walked, walkedSize);
    const int64_t total = int64_t(count) * samples;
    EXPECT_EQ(exact->getDurationMs(), int32_t(total / (rate / 1000)));
    EXPECT_EQ(exact->getBitrate(), int32_t((walkedSize - 128) / (total / rate) * 8));
    exactDuration = false;
  }
}

TEST_F(MpegDurationTest, ScanReportsWhatItFound) {
  // The dump prints the audio fields only after a scan that found frames.
  const auto dumped = [this](const Bytes& head, int64_t size) {
    dumpTags = true;
    testing::internal::CaptureStdout();
    read(head, size);
    dumpTags = false;
    return testing::internal::GetCapturedStdout();
  };
  const std::string cbr = dumped(audiofix::mpegFrames(spec(9), 40), 100000);
  EXPECT_NE(cbr.find("Bitrate:     128000 bps CBR\nSample rate: 44100 samples/sec\n"
                     "Duration:    6242 ms\n"),
            std::string::npos)
      << cbr;
  const std::string small = dumped(audiofix::mpegFrames(spec(9), 2), 2 * 417 + 128);
  EXPECT_NE(small.find("Duration:    52 ms"), std::string::npos) << small;
  EXPECT_EQ(dumped(wavfix::filler(50000), 50000).find("Bitrate:"), std::string::npos);
}

TEST_F(MpegDurationTest, FramesEndingBeforeTheEndOfTheAudio) {
  // Frames, then bytes that hold none (another tag, damage): the frames found
  // give the bitrate, the file size the duration.
  const Bytes frames = audiofix::mpegFrames(spec(9), 10);
  struct Case {
    const char* name;
    int64_t size;
  };
  for (const Case& c : {Case{"in a short file", int64_t(frames.size()) + 300 + 128},
                        Case{"in a long file", 200000}}) {
    SCOPED_TRACE(c.name);
    auto r = read(concat({frames, wavfix::filler(300)}), c.size);
    EXPECT_EQ(r->getBitrate(), 128000);
    EXPECT_EQ(r->getDurationMs(), int32_t((c.size - 128) / 16));
  }
}

TEST_F(MpegDurationTest, XingHeaderAnywhereInAFirstFrameThatFillsTheAudio) {
  const int32_t xingMs = int32_t(1000.0 * 1152 / 44100 * 1000.0);
  // The frame is all the audio there is, and the mark stands at the last
  // place that leaves room for the counts.
  Bytes frame = audiofix::mpegFrame(spec(9));
  const size_t at = frame.size() - 16;
  const Bytes fields = {'X', 'i', 'n', 'g', 0, 0, 0, 1, 0, 0, 0x03, 0xE8, 0, 0, 0, 0};
  std::copy(fields.begin(), fields.end(), frame.begin() + long(at));
  auto r = read(frame, int64_t(frame.size()) + 128);
  EXPECT_TRUE(r->isVariableBitrate());
  EXPECT_EQ(r->getDurationMs(), xingMs);
}

TEST_F(MpegDurationTest, FrameWalkResynchronisesAndStopsBeforeTheLastBytes) {
  // Alternating bitrates, a gap of zeros far behind the first window, more
  // frames, and frames in the last 128 bytes, which are not counted.
  Bytes head;
  const auto add = [&head](int count) {
    for (int i = 0; i < count; ++i) {
      const Bytes f = audiofix::mpegFrame(spec(i % 2 ? 10 : 9));
      head.insert(head.end(), f.begin(), f.end());
    }
  };
  add(80);  // about 37000 bytes
  head.resize(head.size() + 100, 0);
  add(40);
  const int64_t scanned = 120;
  add(1);  // its header lies 100 bytes before the end
  const Bytes last = audiofix::mpegFrame(spec(9));
  head.resize(head.size() - last.size() + 100);
  exactDuration = true;
  auto r = read(head);
  const int64_t samples = scanned * 1152;
  EXPECT_EQ(r->getDurationMs(), int32_t(samples / 44));
  EXPECT_EQ(r->getBitrate(), int32_t((int64_t(head.size()) - 128) / (samples / 44100) * 8));
}

// Files made by encoders, measured against ffprobe. The reader counts the
// last 128 bytes as a tag and the whole first frame as audio, and ffprobe
// leaves out the encoder's delay and padding, so the two may differ by a few
// frames and by what 128 bytes hold at the file's bitrate.
TEST(MpegDurationInterop, EncodedFilesAgreeWithFfprobe) {
  for (const char* tool : {"lame", "ffmpeg", "ffprobe", "sox"})
    if (!testproc::haveProgram(tool)) GTEST_SKIP() << tool << " not installed";
  wavfix::TempDir dir;
  const auto q = [](const std::string& s) { return testproc::shellQuoted(s); };
  const auto tone = [&](const std::string& name, int rate, int channels, int seconds) {
    const std::string path = dir.file(name);
    EXPECT_TRUE(testproc::shell("sox -n -r " + std::to_string(rate) + " -c " +
                                std::to_string(channels) + " -b 16 " + q(path) + " synth " +
                                std::to_string(seconds) + " sine 440 >/dev/null 2>&1"));
    return path;
  };
  const std::string mono16k = tone("mono16k.wav", 16000, 1, 6);
  const std::string mono8k = tone("mono8k.wav", 8000, 1, 6);
  const std::string stereo44k = tone("stereo44k.wav", 44100, 2, 2);

  struct Case {
    const char* name;
    std::string command;  // writes OUT
    int version;          // 1, 2 or 25, checked on the first frame's rate
    int sampleRate;
  };
  const std::vector<Case> cases = {
      {"lame 8 kbit/s 8 kHz", "lame --quiet -b 8 " + q(mono8k) + " OUT", 25, 8000},
      {"lame 8 kbit/s from 16 kHz", "lame --quiet -b 8 " + q(mono16k) + " OUT", 25, 8000},
      {"lame 32 kbit/s 2 s", "lame --quiet -b 32 " + q(stereo44k) + " OUT", 2, 16000},
      {"lame 32 kbit/s 2 s with tags",
       "lame --quiet -b 32 --tt Tone --ta Maker --add-id3v2 " + q(stereo44k) + " OUT", 2, 16000},
      {"lame VBR 8 kHz", "lame --quiet -V 9 " + q(mono8k) + " OUT", 25, 8000},
      {"lame VBR 44.1 kHz", "lame --quiet -V 5 " + q(stereo44k) + " OUT", 1, 44100},
      {"ffmpeg 8 kbit/s MPEG-2", "ffmpeg -v error -i " + q(mono16k) + " -b:a 8k OUT", 2, 16000},
      {"ffmpeg 32 kbit/s", "ffmpeg -v error -i " + q(stereo44k) + " -b:a 32k OUT", 1, 44100},
      {"ffmpeg 11025 Hz", "ffmpeg -v error -i " + q(stereo44k) + " -ar 11025 -b:a 16k OUT", 25,
       11025},
      {"ffmpeg 12000 Hz without Xing",
       "ffmpeg -v error -i " + q(stereo44k) + " -ar 12000 -b:a 16k -write_xing 0 OUT", 25, 12000},
      {"ffmpeg 22050 Hz", "ffmpeg -v error -i " + q(stereo44k) + " -ar 22050 -b:a 24k OUT", 2,
       22050},
  };
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.file("enc" + std::to_string(index++) + ".mp3");
    std::string command = c.command;
    command.replace(command.find("OUT"), 3, q(path));
    ASSERT_TRUE(testproc::shell(command + " >/dev/null 2>&1"));
    int status = 0;
    const std::string probed = testproc::shellOutput(
        "ffprobe -v error -show_entries format=duration -of csv=p=0 " + q(path), &status);
    ASSERT_EQ(status, 0);
    const double expected = std::atof(probed.c_str()) * 1000.0;
    ASSERT_GT(expected, 1000.0);

    for (bool exact : {false, true}) {
      SCOPED_TRACE(exact ? "every frame walked" : "from the headers");
      exactDuration = exact;
      ID3Reader r(toWideString(path), false);
      exactDuration = false;
      EXPECT_EQ(r.getSampleRate(), c.sampleRate);
      const double frameMs = (c.version == 1 ? 1152.0 : 576.0) / c.sampleRate * 1000.0;
      const double trailerMs = r.getBitrate() > 0 ? 128.0 * 8000.0 / r.getBitrate() : 0.0;
      EXPECT_NEAR(r.getDurationMs(), expected, 3 * frameMs + trailerMs)
          << "bitrate " << r.getBitrate();
      EXPECT_GT(r.getBitrate(), 0);
    }
  }
}

}  // namespace
}  // namespace Corvanta
