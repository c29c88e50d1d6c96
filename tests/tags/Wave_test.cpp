#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/WavFixtures.h"
#include "tags/formats/wav/WaveFile.h"

namespace Corvanta {
namespace {

using wavfix::Bytes;
using wavfix::buildWav;
using wavfix::TempDir;
using wavfix::WavSpec;

TEST(WaveFileHeader, AcceptsPcm16MonoAndStereoAndSkipsFactChunks) {
  TempDir dir;
  struct Case {
    const char* name;
    WavSpec spec;
    bool stereo;
    int32_t samples;
  };
  WavSpec stereo;
  stereo.dataBytes = 4000;
  WavSpec mono = stereo;
  mono.channels = 1;
  mono.sampleRate = 22050;
  WavSpec withFact = stereo;
  withFact.chunksBeforeData = {{"fact", {1, 2, 3, 4}}, {"fact", {9}}};  // odd size: no pad byte
  WavSpec longFmt = stereo;
  longFmt.fmtSize = 18;
  const Case cases[] = {{"stereo", stereo, true, 2000},
                        {"mono", mono, false, 2000},
                        {"fact", withFact, true, 2000},
                        {"fmt18", longFmt, true, 2000}};
  for (const Case& c : cases) {
    const std::string path = dir.file(std::string(c.name) + ".wav");
    wavfix::writeBytes(path, buildWav(c.spec));
    WaveFile file;
    ASSERT_TRUE(file.open(path.c_str())) << c.name;
    EXPECT_EQ(file.isStereo(), c.stereo) << c.name;
    EXPECT_EQ(file.getChannels(), c.stereo ? 2 : 1) << c.name;
    EXPECT_EQ(file.getSampleRate(), int32_t(c.spec.sampleRate)) << c.name;
    EXPECT_EQ(file.getSampleCount(), c.samples) << c.name;
    // The position is left at the samples.
    std::vector<int16_t> samples(size_t(file.getSampleCount()));
    ASSERT_TRUE(file.read(samples.data())) << c.name;
    const Bytes all = wavfix::readBytes(path);
    const Bytes tail = wavfix::slice(all, all.size() - c.spec.dataBytes);
    EXPECT_EQ(0, std::memcmp(samples.data(), tail.data(), tail.size())) << c.name;
    file.close();
    file.close();  // a second close is harmless
  }
}

TEST(WaveFileHeader, RefusesWhatIsNotSixteenBitPcmWithOnlyFactChunks) {
  TempDir dir;
  struct Case {
    const char* name;
    WavSpec spec;
  };
  WavSpec base;
  base.dataBytes = 64;
  WavSpec eightBit = base;
  eightBit.bitsPerSample = 8;
  WavSpec twentyFour = base;
  twentyFour.bitsPerSample = 24;
  WavSpec floating = base;
  floating.formatTag = 3;
  floating.bitsPerSample = 32;
  WavSpec surround = base;
  surround.channels = 6;
  WavSpec silentChannels = base;
  silentChannels.channels = 0;
  WavSpec listChunk = base;
  listChunk.chunksBeforeData = {{"LIST", {'I', 'N', 'F', 'O'}}};
  WavSpec fakeFact = base;
  fakeFact.chunksBeforeData = {{"fmtX", {}}};
  const Case cases[] = {{"8bit", eightBit},  {"24bit", twentyFour},   {"float", floating},
                        {"6ch", surround},   {"0ch", silentChannels}, {"list", listChunk},
                        {"f-chunk", fakeFact}};
  for (const Case& c : cases) {
    const std::string path = dir.file(std::string(c.name) + ".wav");
    wavfix::writeBytes(path, buildWav(c.spec));
    WaveFile file;
    EXPECT_FALSE(file.open(path.c_str())) << c.name;
  }

  // Damaged marks and short files.
  Bytes good = buildWav(base);
  for (size_t at : {size_t(0), size_t(8), size_t(12)}) {
    Bytes bad = good;
    bad[at] ^= 0x20;
    const std::string path = dir.file("mark" + std::to_string(at) + ".wav");
    wavfix::writeBytes(path, bad);
    WaveFile file;
    EXPECT_FALSE(file.open(path.c_str())) << at;
  }
  for (size_t length : {size_t(0), size_t(35), size_t(40)}) {
    const std::string path = dir.file("short" + std::to_string(length) + ".wav");
    wavfix::writeBytes(path, wavfix::slice(good, 0, long(length)));
    WaveFile file;
    EXPECT_FALSE(file.open(path.c_str())) << length;
  }
  WaveFile missing;
  EXPECT_FALSE(missing.open(dir.file("none.wav").c_str()));
  EXPECT_FALSE(missing.open(nullptr));
}

TEST(WaveFileHeader, ReadFailsWhenTheDataChunkIsShorterThanItsSize) {
  TempDir dir;
  WavSpec spec;
  spec.dataBytes = 100;
  Bytes bytes = buildWav(spec);
  bytes.resize(bytes.size() - 10);
  const std::string path = dir.file("cut.wav");
  wavfix::writeBytes(path, bytes);
  WaveFile file;
  ASSERT_TRUE(file.open(path.c_str()));
  std::vector<int16_t> samples(size_t(file.getSampleCount()));
  EXPECT_FALSE(file.read(samples.data()));
}

TEST(WaveHeaderWriter, GoldenBytes) {
  const uint8_t stereo22050[kWaveHeaderSize] = {
      'R', 'I', 'F', 'F', 36, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ',
      16,  0,   0,   0,   1,  0, 2, 0, 0x22, 0x56, 0, 0,  0x88, 0x58, 1, 0,  // 22050, 88200
      4,   0,   16,  0,   'd', 'a', 't', 'a', 0, 0, 0, 0};
  uint8_t out[kWaveHeaderSize];
  buildWaveHeader(out, true, 22050, 0);
  EXPECT_EQ(0, std::memcmp(out, stereo22050, kWaveHeaderSize));

  buildWaveHeader(out, false, 8000, 0x01020304);
  const uint8_t mono8000[kWaveHeaderSize] = {
      'R', 'I', 'F', 'F', 0x28, 0x03, 0x02, 0x01, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ',
      16,  0,   0,   0,   1,    0,    1,    0,    0x40, 0x1F, 0, 0,  0x80, 0x3E, 0, 0,
      2,   0,   16,  0,   'd',  'a',  't',  'a',  4, 3, 2, 1};
  EXPECT_EQ(0, std::memcmp(out, mono8000, kWaveHeaderSize));

  // The written header is read back by the header reader.
  TempDir dir;
  const std::string path = dir.file("written.wav");
  FILE* stream = std::fopen(path.c_str(), "wb");
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(writeWaveHeader(stream, true, 22050, 8), kWaveHeaderSize);
  const int16_t samples[4] = {1, -1, 2, -2};
  std::fwrite(samples, 1, sizeof samples, stream);
  std::fclose(stream);
  WaveFile file;
  ASSERT_TRUE(file.open(path.c_str()));
  EXPECT_TRUE(file.isStereo());
  EXPECT_EQ(file.getSampleRate(), 22050);
  EXPECT_EQ(file.getSampleCount(), 4);
}

}  // namespace
}  // namespace Corvanta
