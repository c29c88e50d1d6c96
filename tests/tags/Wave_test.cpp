/*
 * Checks WAV handling at three levels: the sample reader WaveFile, the header writer, and
 * WaveDecoder, which takes duration, rate and channels from the header and text from an ID3 tag in
 * the file. Test files are put together in memory, written to a TempDir and run through the code;
 * saved files are then compared byte for byte with a freshly built expectation. The interop tests
 * use files made by sox and ffmpeg instead, and skip when a tool is not installed. WaveFile takes
 * only plain 16-bit PCM in mono or stereo, while WaveDecoder also measures other depths and float,
 * so one may refuse a file that the other accepts.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "base/WideString.h"
#include "support/ChildProcess.h"
#include "support/WavFixtures.h"
#include "tags/FileFormat.h"
#include "tags/TagWriter.h"
#include "tags/formats/wav/WaveDecoder.h"
#include "tags/formats/wav/WaveFile.h"
#include "tags/formats/wav/WaveFormat.h"

namespace Corvanta {
namespace {

using wavfix::buildWav;
using wavfix::Bytes;
using wavfix::TempDir;
using wavfix::WavSpec;

// The sample count covers all channels together and is not a count of frames: 4000 data bytes at 2
// bytes each give 2000 for stereo and mono alike.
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
  // Other chunks before the data (ffmpeg writes a LIST chunk there) are
  // passed over, with the pad byte behind an odd size or without it.
  WavSpec listChunk = stereo;
  listChunk.chunksBeforeData = {{"LIST", {'I', 'N', 'F', 'O'}}, {"junk", {0, 0, 0, 0, 0, 0}}};
  WavSpec padded = stereo;
  padded.chunksBeforeData = {{"LIST", {'I', 'N', 'F', 'O', 'x', 0}}};  // 5 bytes and a pad
  WavSpec otherChunk = stereo;
  // Shares three letters with the real format chunk and has no body; it must be passed over like
  // any other chunk.
  otherChunk.chunksBeforeData = {{"fmtX", {}}};
  const Case cases[] = {{"stereo", stereo, true, 2000},  {"mono", mono, false, 2000},
                        {"fact", withFact, true, 2000},  {"fmt18", longFmt, true, 2000},
                        {"list", listChunk, true, 2000}, {"f-chunk", otherChunk, true, 2000},
                        {"pad byte", padded, true, 2000}};
  for (const Case& c : cases) {
    const std::string path = dir.file(std::string(c.name) + ".wav");
    Bytes bytes = buildWav(c.spec);
    // Offset 40 is the low byte of that size: 12 bytes of RIFF header, 24 of the fmt chunk and 4
    // of the LIST id. Lowering it from 6 to 5 turns the last body byte into the pad byte without
    // moving anything.
    if (std::string(c.name) == "pad byte") bytes[12 + 24 + 4] = 5;  // the LIST chunk's size
    wavfix::writeBytes(path, bytes);
    WaveFile file;
    ASSERT_TRUE(file.open(path.c_str())) << c.name;
    EXPECT_EQ(file.isStereo(), c.stereo) << c.name;
    EXPECT_EQ(file.getChannels(), c.stereo ? 2 : 1) << c.name;
    EXPECT_EQ(file.getSampleRate(), int32_t(c.spec.sampleRate)) << c.name;
    EXPECT_EQ(file.getSampleCount(), c.samples) << c.name;
    // The position is left at the samples.
    std::vector<int16_t> samples(size_t(file.getSampleCount()));
    // read() is given no length, so the buffer must hold getSampleCount() values beforehand.
    ASSERT_TRUE(file.read(samples.data())) << c.name;
    const Bytes all = wavfix::readBytes(path);
    // Nothing follows the data in these specs, so the last dataBytes bytes of the file are the
    // samples.
    const Bytes tail = wavfix::slice(all, all.size() - c.spec.dataBytes);
    EXPECT_EQ(0, std::memcmp(samples.data(), tail.data(), tail.size())) << c.name;
    file.close();
    file.close();  // a second close is harmless
  }
}

// Every spec starts from a valid 64-byte file and changes only format values, so a refusal can
// come from nothing else.
TEST(WaveFileHeader, RefusesWhatIsNotSixteenBitPcm) {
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
  const Case cases[] = {{"8bit", eightBit},
                        {"24bit", twentyFour},
                        {"float", floating},
                        {"6ch", surround},
                        {"0ch", silentChannels}};
  for (const Case& c : cases) {
    const std::string path = dir.file(std::string(c.name) + ".wav");
    wavfix::writeBytes(path, buildWav(c.spec));
    WaveFile file;
    EXPECT_FALSE(file.open(path.c_str())) << c.name;
  }

  // Damaged marks and short files.
  Bytes good = buildWav(base);
  // These offsets hold the first letters of RIFF, WAVE and the fmt id. Flipping bit 0x20 only
  // changes the letter's case, so R becomes r: the marks must match exactly.
  for (size_t at : {size_t(0), size_t(8), size_t(12)}) {
    Bytes bad = good;
    bad[at] ^= 0x20;
    const std::string path = dir.file("mark" + std::to_string(at) + ".wav");
    wavfix::writeBytes(path, bad);
    WaveFile file;
    EXPECT_FALSE(file.open(path.c_str())) << at;
  }
  // A full header takes 44 bytes. Length 35 ends one byte before the fmt body does, and 40 ends
  // right behind the data id, before its size.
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

// open() goes by the declared size, so it succeeds and reports 50 samples for 100 bytes. Only
// read() meets the missing 10 bytes, and it must return false instead of passing off a partial
// buffer as complete.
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

// The RIFF size is the data size plus 36, the header without its first 8 bytes, so empty data
// gives 36. The byte rate is rate times frame size: 22050 * 4 = 88200 for stereo and 8000 * 2 =
// 16000 for mono.
TEST(WaveHeaderWriter, GoldenBytes) {
  const uint8_t stereo22050[kWaveHeaderSize] = {
      'R', 'I', 'F', 'F', 36,  0,   0,   0,    'W',  'A', 'V', 'E',  'f',  'm', 't', ' ', 16,
      0,   0,   0,   1,   0,   2,   0,   0x22, 0x56, 0,   0,   0x88, 0x58, 1,   0,  // 22050, 88200
      4,   0,   16,  0,   'd', 'a', 't', 'a',  0,    0,   0,   0};
  uint8_t out[kWaveHeaderSize];
  buildWaveHeader(out, true, 22050, 0);
  EXPECT_EQ(0, std::memcmp(out, stereo22050, kWaveHeaderSize));

  // Four different bytes in the size show up any mistake in byte order: 0x01020304 is stored as 4,
  // 3, 2, 1, and the RIFF size 0x01020328 begins with 0x28.
  buildWaveHeader(out, false, 8000, 0x01020304);
  const uint8_t mono8000[kWaveHeaderSize] = {
      'R', 'I', 'F', 'F', 0x28, 0x03, 0x02, 0x01, 'W', 'A',  'V',  'E', 'f', 'm',  't',
      ' ', 16,  0,   0,   0,    1,    0,    1,    0,   0x40, 0x1F, 0,   0,   0x80, 0x3E,
      0,   0,   2,   0,   16,   0,    'd',  'a',  't', 'a',  4,    3,   2,   1};
  EXPECT_EQ(0, std::memcmp(out, mono8000, kWaveHeaderSize));

  // The written header is read back by the header reader.
  TempDir dir;
  const std::string path = dir.file("written.wav");
  FILE* stream = std::fopen(path.c_str(), "wb");
  ASSERT_NE(stream, nullptr);
  // The header is written ahead of the samples, so the data size must be known by then: 8 bytes
  // for the four values below.
  EXPECT_EQ(writeWaveHeader(stream, true, 22050, 8), kWaveHeaderSize);
  const int16_t samples[4] = {1, -1, 2, -2};
  std::fwrite(samples, 1, sizeof samples, stream);
  // Closing flushes the buffered bytes; the file is opened again by path right after.
  std::fclose(stream);
  WaveFile file;
  ASSERT_TRUE(file.open(path.c_str()));
  EXPECT_TRUE(file.isStereo());
  EXPECT_EQ(file.getSampleRate(), 22050);
  EXPECT_EQ(file.getSampleCount(), 4);
}

std::wstring wide(const std::string& s) { return toWideString(s); }

// The 3 must agree with the version given to id3Tag around the frame, because frame layout differs
// between ID3v2 versions.
Bytes text23(const std::string& id, const std::string& value) {
  return wavfix::id3Frame(3, id, wavfix::latin1Text(value));
}

// The duration is data bytes divided by bytes per second, with the fraction cut off. For 16-bit
// stereo that is 1764000 / (44100 * 2 * 2) = 10, and for 24-bit stereo 1764000 / 264600 = 6.67, so
// 6. A refused header leaves duration, rate and channels at 0.
TEST(WaveDecoderAudio, DurationRateAndChannelsFromTheHeader) {
  TempDir dir;
  struct Case {
    const char* name;
    uint16_t formatTag, channels, bits;
    int32_t duration, rate, channelsSeen;  // 0, 0, 0: the header is refused
  };
  // 1,764,000 data bytes at 44100 samples per second.
  const Case cases[] = {
      {"16-bit stereo", 1, 2, 16, 10, 44100, 2},
      {"16-bit mono", 1, 1, 16, 20, 44100, 1},
      {"8-bit stereo", 1, 2, 8, 20, 44100, 2},
      {"8-bit mono", 1, 1, 8, 40, 44100, 1},
      {"24-bit stereo", 1, 2, 24, 6, 44100, 2},  // 6.67 s
      {"32-bit stereo", 1, 2, 32, 5, 44100, 2},
      {"32-bit float mono", 3, 1, 32, 10, 44100, 1},
      {"64-bit float stereo", 3, 2, 64, 2, 44100, 2},  // 2.5 s
      {"12-bit", 1, 2, 12, 0, 0, 0},
      {"48-bit float", 3, 2, 48, 0, 0, 0},
      {"ADPCM", 2, 2, 4, 0, 0, 0},
      {"6 channels", 1, 6, 16, 0, 0, 0},
      {"no channels", 1, 0, 16, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WavSpec spec;
    spec.formatTag = c.formatTag;
    spec.channels = c.channels;
    spec.bitsPerSample = c.bits;
    spec.dataBytes = 1764000;
    // The tag sits behind the data, and the rows with a refused header must find it too, so
    // reading tags cannot depend on the audio format being accepted.
    spec.after = wavfix::id3Tag(3, {text23("TIT2", "Kept")}, 16);
    const std::string path = dir.file(std::string(c.name) + ".wav");
    wavfix::writeBytes(path, buildWav(spec));
    WaveDecoder decoder(wide(path), false);
    EXPECT_EQ(decoder.formatKind, TagDecoder::kFormatWave);
    EXPECT_EQ(decoder.getDuration(), c.duration);
    EXPECT_EQ(decoder.getBitrate(), c.rate);  // the sample rate
    EXPECT_EQ(decoder.getChannels(), c.channelsSeen);
    EXPECT_FALSE(decoder.isVariableBitrate());
    EXPECT_FALSE(decoder.isProtected());
    EXPECT_FALSE(decoder.usesVorbisComments());
    EXPECT_EQ(decoder.getTitle(), L"Kept");  // tags are read either way
    EXPECT_EQ(decoder.getPath(), wide(path));
  }
  // A file that cannot be opened still gives a usable decoder, with zero numbers and empty text.
  WaveDecoder missing(wide(dir.file("missing.wav")), false);
  EXPECT_EQ(missing.getDuration(), 0);
  EXPECT_EQ(missing.getTitle(), L"");

  // A rate of 0: rate and channels, no duration.
  WavSpec still;
  // With a rate of 0 the bytes per second are 0 as well, so the duration has to be settled without
  // dividing by them.
  still.sampleRate = 0;
  still.dataBytes = 400;
  wavfix::writeBytes(dir.file("still.wav"), buildWav(still));
  WaveDecoder zero(wide(dir.file("still.wav")), false);
  EXPECT_EQ(zero.getDuration(), 0);
  EXPECT_EQ(zero.getChannels(), 2);
}

TEST(WaveDecoderTags, FileWithoutID3TagAnswersEmptyFieldsAndSix) {
  TempDir dir;
  WavSpec spec;
  spec.dataBytes = 400;
  const Bytes original = buildWav(spec);
  const std::string path = dir.file("plain.wav");
  wavfix::writeBytes(path, original);
  WaveDecoder decoder(wide(path), true);
  for (const std::wstring& text :
       {decoder.getTitle(), decoder.getArtist(), decoder.getAlbum(), decoder.getGenre(),
        decoder.getComment(), decoder.getTrack(), decoder.getYearText(), decoder.getComposer()})
    EXPECT_EQ(text, L"");
  EXPECT_EQ(decoder.getZyntText(), "");
  // The setter works in memory and succeeds even without a tag. The lack of one is reported only
  // on saving, by kNoTag, and neither save call adds a tag to the source.
  EXPECT_TRUE(decoder.setTitle(L"New"));
  EXPECT_EQ(decoder.savePendingChanges(false), TagResult::kNoTag);
  EXPECT_EQ(decoder.savePendingChangesTo(wide(dir.file("copy.wav")), false), TagResult::kNoTag);
  EXPECT_EQ(wavfix::readBytes(path), original);
}

// A WAV file with an appended tag (bare, as older writers left it behind the
// data) and a chunk behind it; the RIFF size covers both.
struct TaggedWav {
  WavSpec spec;
  // The size 4 counts just the letters INFO. Every save must keep this chunk directly behind the
  // tag, even when the tag grows.
  Bytes trailer = {'L', 'I', 'S', 'T', 4, 0, 0, 0, 'I', 'N', 'F', 'O'};
  explicit TaggedWav(uint32_t dataBytes) { spec.dataBytes = dataBytes; }
  // Builds the whole expected file for a given title and padding, so a test can name the result it
  // wants. Frame order counts as well, since the comparison covers every byte.
  Bytes file(const std::string& title, size_t padding) const {
    WavSpec s = spec;
    s.after = wavfix::concat(
        {wavfix::id3Tag(3, {text23("TIT2", title), text23("TPE1", "Artist")}, padding), trailer});
    return buildWav(s);
  }
};

// A chunk: id, size, body and the pad byte behind an odd size.
Bytes chunk(const std::string& id, const Bytes& body) {
  Bytes out(id.begin(), id.end());
  // The size goes out lowest byte first and leaves out the pad byte: a body of 3 bytes is stored
  // with size 3 but takes 8 + 3 + 1 = 12 bytes.
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(body.size() >> (8 * i)));
  out.insert(out.end(), body.begin(), body.end());
  if (body.size() % 2 != 0) out.push_back(0);
  return out;
}

// "RIFF", the size of all that follows, "WAVE" and the chunks.
Bytes riff(const Bytes& chunks) {
  Bytes out = {'R', 'I', 'F', 'F'};
  // The added 4 stands for the letters WAVE; RIFF and the size field itself are not counted.
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t((chunks.size() + 4) >> (8 * i)));
  out.insert(out.end(), {'W', 'A', 'V', 'E'});
  out.insert(out.end(), chunks.begin(), chunks.end());
  return out;
}

// Short is 4 characters less than Old title, so the padding grows from 20 to 24 and the file keeps
// its length. The last title has 48 characters, 43 more than Short, which 24 bytes of padding
// cannot hold; the tag is then written without padding and the trailer moves back.
TEST(WaveDecoderTags, AppendedTagIsSavedInPlaceOrThroughARewrite) {
  TempDir dir;
  const TaggedWav wav(1000);
  const std::string path = dir.file("tagged.wav");
  const Bytes original = wav.file("Old title", 20);
  wavfix::writeBytes(path, original);
  {
    // The inner scope destroys the decoder before the file is compared, so the test sees what is
    // left once the decoder is gone.
    WaveDecoder decoder(wide(path), true);
    ASSERT_EQ(decoder.getTitle(), L"Old title");
    decoder.setTitle(L"Short");
    EXPECT_EQ(decoder.savePendingChanges(false), TagResult::kSaved);
  }
  EXPECT_EQ(wavfix::readBytes(path), wav.file("Short", 24));
  {
    WaveDecoder decoder(wide(path), true);
    decoder.setTitle(L"A title far too long for the padding of this tag");
    EXPECT_EQ(decoder.savePendingChanges(false), TagResult::kSaved);
  }
  EXPECT_EQ(wavfix::readBytes(path),
            wav.file("A title far too long for the padding of this tag", 0));
  // The rewrite must not leave a temporary file beside the original.
  EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
}

TEST(WaveDecoderTags, TagInAnId3ChunkGrowsWithItsChunkAndTheRiffSize) {
  // fmt, LIST (odd, padded), data, the tag in an "id3 " chunk, and a chunk
  // behind it: a grown tag moves what follows, and every size adds up.
  TempDir dir;
  // The fmt body starts at offset 20, behind 12 bytes of RIFF header and the chunk's own id and
  // size. Only the 16 body bytes are taken, as chunk() adds a new id and size.
  const Bytes fmt = wavfix::slice(buildWav({}), 20, 16);
  const Bytes data(2000, 0x5A);
  const Bytes list = chunk("LIST", {'I', 'N', 'F', 'O', 'I', 'S', 'F', 'T', 1, 0, 0, 0, 'x'});
  const Bytes tail = chunk("junk", {1, 2, 3});
  // Builds the expectation from nothing for each title, so the chunk size, pad byte and RIFF size
  // come from the helpers and not from the code under test.
  const auto file = [&](const std::string& title, size_t padding) {
    const Bytes tag = wavfix::id3Tag(3, {text23("TIT2", title), text23("TPE1", "Artist")}, padding);
    return riff(
        wavfix::concat({chunk("fmt ", fmt), list, chunk("data", data), chunk("id3 ", tag), tail}));
  };
  const std::string path = dir.file("chunked.wav");
  wavfix::writeBytes(path, file("Old", 4));
  // Each step works on the file left by the one before. The tag takes 10 bytes of header, 11 plus
  // the title length for TIT2, 17 for TPE1, and the padding. A 15-character title without padding
  // gives 53, odd, so a pad byte follows; 24 characters give 62 and need none.
  struct Step {
    const char* title;
    size_t padding;
  };
  // In place; then grown to an odd size (a pad byte follows); then to an even one.
  for (const Step& step :
       {Step{"Odd", 4}, Step{"A longer title!", 0}, Step{"Even longer title here!!", 0}}) {
    SCOPED_TRACE(step.title);
    {
      WaveDecoder decoder(wide(path), false);
      ASSERT_TRUE(decoder.setTitle(wide(step.title)));
      ASSERT_EQ(decoder.savePendingChanges(false), TagResult::kSaved);
    }
    EXPECT_EQ(wavfix::readBytes(path), file(step.title, step.padding));
    WaveDecoder reread(wide(path), false);
    EXPECT_EQ(reread.getTitle(), wide(step.title));
    // 2000 data bytes last far less than a second, so 0 is the right answer here and no sign of a
    // refused header; the WaveFile check below shows that the header still reads.
    EXPECT_EQ(reread.getDuration(), 0);
    WaveFile header;
    EXPECT_TRUE(header.open(path.c_str()));
  }
}

// Saving to a target applies the new title to the copy alone. The old tag has no padding, so the
// longer title also makes the copy's tag grow and pushes its trailer back.
TEST(WaveDecoderTags, TargetReceivesTheTaggedCopy) {
  TempDir dir;
  const TaggedWav wav(600);
  const std::string path = dir.file("tagged.wav");
  const Bytes original = wav.file("Old", 0);
  wavfix::writeBytes(path, original);
  WaveDecoder decoder(wide(path), true);
  decoder.setTitle(L"Copied title");
  const std::string target = dir.file("out/copy.wav");
  ASSERT_EQ(decoder.savePendingChangesTo(wide(target), false), TagResult::kSaved);
  EXPECT_EQ(wavfix::readBytes(path), original);
  EXPECT_EQ(wavfix::readBytes(target), wav.file("Copied title", 0));
}

TEST(WaveFormatEntry, RegisteredFormatMakesWaveDecoders) {
  TempDir dir;
  WavSpec spec;
  spec.dataBytes = 88200;
  // The capital extension checks that the lookup by path does not depend on letter case.
  const std::string path = dir.file("Song.WAV");
  wavfix::writeBytes(path, buildWav(spec));
  // Registration has to come before the lookup, which is expected to find the Wave format.
  registerWaveFormat();
  FileFormat* format = getFileFormat(wide(path).c_str());
  ASSERT_NE(format, nullptr);
  EXPECT_STREQ(format->getName(), L"Wave");
  std::unique_ptr<TagWriter> decoder = format->createDecoder(wide(path), true);
  ASSERT_NE(decoder, nullptr);
  EXPECT_EQ(decoder->formatKind, TagDecoder::kFormatWave);
  EXPECT_EQ(decoder->getDuration(), 0);  // half a second
  EXPECT_EQ(decoder->getBitrate(), 44100);
  EXPECT_TRUE(decoder->isValid());
  EXPECT_FALSE(decoder->isReadOnly());
  // The caller owns the decoder and gives it up by moving it back to the format that made it; a
  // null pointer is accepted as well.
  format->destroyDecoder(std::move(decoder));
  format->destroyDecoder(nullptr);
}

TEST(WaveInterop, FileMadeBySox) {
  if (!wavfix::haveProgram("sox")) GTEST_SKIP() << "sox not installed";
  TempDir dir;
  const std::string path = dir.file("tone.wav");
  // The quotes keep a temporary path with spaces together as one shell argument.
  const std::string command = "sox -n -r 22050 -c 1 -b 16 -e signed-integer '" + path +
                              "' synth 2 sine 440 >/dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0);
  WaveDecoder decoder(wide(path), false);
  EXPECT_EQ(decoder.getDuration(), 2);
  EXPECT_EQ(decoder.getBitrate(), 22050);
  EXPECT_EQ(decoder.getChannels(), 1);
  EXPECT_EQ(decoder.savePendingChanges(false), TagResult::kNoTag);

  WaveFile file;
  ASSERT_TRUE(file.open(path.c_str()));
  // Two seconds of mono at 22050 samples per second give 44100 values.
  EXPECT_EQ(file.getSampleCount(), 44100);
}

// Overwrites n bytes from offset at, lowest first. The buffer is not enlarged, so it must already
// reach at + n, and n may be 4 at most because v has 32 bits.
void putLE(Bytes& b, size_t at, uint32_t v, int n) {
  for (int i = 0; i < n; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

TEST(WaveDecoderAudio, ExtensibleHeadersNameTheirSampleFormat) {
  // WAVE_FORMAT_EXTENSIBLE (as ffmpeg and sox write above 16 bits): the
  // sample format is the first two bytes of the sub-format GUID.
  TempDir dir;
  struct Case {
    const char* name;
    uint16_t subFormat, bits, extension;
    size_t fmtSize;
    int32_t duration;  // -1: refused
  };
  // A-law is refused for its sub-format, being neither 1 (PCM) nor 3 (float). The 18-byte chunk
  // has no room for a GUID, and the last row has the room but declares an extension of only 10
  // bytes, so the declared size counts as well as the chunk size.
  const Case cases[] = {
      {"24-bit PCM", 1, 24, 22, 40, 6},      {"32-bit float", 3, 32, 22, 40, 5},
      {"16-bit PCM", 1, 16, 22, 40, 10},     {"A-law", 6, 8, 22, 40, -1},
      {"short extension", 1, 24, 0, 18, -1}, {"extension too small", 1, 24, 10, 40, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes fmt(c.fmtSize, 0);
    putLE(fmt, 0, 0xFFFE, 2);
    putLE(fmt, 2, 2, 2);
    putLE(fmt, 4, 44100, 4);
    putLE(fmt, 8, 44100 * 2 * (c.bits / 8), 4);
    putLE(fmt, 12, 2 * (c.bits / 8), 2);
    putLE(fmt, 14, c.bits, 2);
    putLE(fmt, 16, c.extension, 2);
    // The extension fields need 18 + 22 = 40 bytes; in the 18-byte row these writes would run past
    // the end of the buffer.
    if (c.fmtSize >= 40) {
      putLE(fmt, 18, c.bits, 2);  // valid bits
      putLE(fmt, 20, 3, 4);       // front left and right
      const Bytes guid = {0,    0,    0,    0,    0x00, 0x00, 0x10, 0x00,
                          0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
      std::copy(guid.begin(), guid.end(), fmt.begin() + 24);
      // Must follow the copy, which sets these two bytes to 0.
      putLE(fmt, 24, c.subFormat, 2);
    }
    const std::string path = dir.file(std::string(c.name) + ".wav");
    wavfix::writeBytes(
        path, riff(wavfix::concat({chunk("fmt ", fmt), chunk("data", Bytes(1764000, 0))})));
    WaveDecoder decoder(wide(path), false);
    EXPECT_EQ(decoder.getDuration(), std::max(c.duration, 0));
    EXPECT_EQ(decoder.getBitrate(), c.duration < 0 ? 0 : 44100);
    EXPECT_EQ(decoder.getChannels(), c.duration < 0 ? 0 : 2);
    // The sample reader keeps to plain 16-bit PCM headers.
    WaveFile file;
    EXPECT_FALSE(file.open(path.c_str()));
  }
}

// Every file holds a tone of 3.7 seconds, so cutting the fraction gives 3 where rounding would
// give 4.
TEST(WaveInterop, DurationsOfEveryDepthAgreeWithFfprobe) {
  for (const char* tool : {"sox", "ffmpeg", "ffprobe"})
    if (!wavfix::haveProgram(tool)) GTEST_SKIP() << tool << " not installed";
  TempDir dir;
  const std::string source = dir.file("source.wav");
  ASSERT_EQ(
      std::system(("sox -n -r 22050 -c 2 -b 16 '" + source + "' synth 3.7 sine 440 >/dev/null 2>&1")
                      .c_str()),
      0);
  struct Case {
    const char* name;
    std::string command;  // writes OUT
    int32_t rate, channels;
  };
  const Case cases[] = {
      {"sox 8-bit", "sox -n -r 8000 -c 1 -b 8 -e unsigned-integer OUT synth 3.7 sine 440", 8000, 1},
      {"sox 24-bit", "sox -n -r 22050 -c 2 -b 24 OUT synth 3.7 sine 440", 22050, 2},
      {"sox 32-bit float", "sox -n -r 48000 -c 2 -b 32 -e floating-point OUT synth 3.7 sine 440",
       48000, 2},
      {"ffmpeg 8-bit", "ffmpeg -v error -i '" + source + "' -c:a pcm_u8 OUT", 22050, 2},
      {"ffmpeg 24-bit", "ffmpeg -v error -i '" + source + "' -c:a pcm_s24le OUT", 22050, 2},
      {"ffmpeg 32-bit", "ffmpeg -v error -i '" + source + "' -c:a pcm_s32le OUT", 22050, 2},
      {"ffmpeg 64-bit float", "ffmpeg -v error -i '" + source + "' -ac 1 -c:a pcm_f64le OUT", 22050,
       1},
  };
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.file("made" + std::to_string(index++) + ".wav");
    std::string command = c.command;
    // Replaces the first OUT in the command, so nothing ahead of it, the source path included, may
    // contain those letters. A command without OUT would make replace() throw.
    command.replace(command.find("OUT"), 3, "'" + path + "'");
    ASSERT_EQ(std::system((command + " >/dev/null 2>&1").c_str()), 0);
    int status = 0;
    const std::string probed = testproc::shellOutput(
        "ffprobe -v error -show_entries format=duration -of csv=p=0 '" + path + "'", &status);
    ASSERT_EQ(status, 0);
    const double seconds = std::atof(probed.c_str());
    // atof() returns 0 for text that is no number, and a refused header has duration 0 too.
    // Without this check, two failures could agree and pass.
    ASSERT_GT(seconds, 3.0);
    WaveDecoder decoder(wide(path), false);
    EXPECT_EQ(decoder.getDuration(), int32_t(seconds)) << probed;
    EXPECT_EQ(decoder.getBitrate(), c.rate);
    EXPECT_EQ(decoder.getChannels(), c.channels);
  }
}

}  // namespace
}  // namespace Corvanta
