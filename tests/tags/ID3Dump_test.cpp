/*
 * Checks what ID3Reader prints and logs while it reads a file, and the MP3 excerpts it cuts from
 * one. Small files are built in memory and written to a temporary folder, a reader is made from
 * the path, and captured standard output is compared with the exact text. The dump and report
 * switches are globals that act while the reader is constructed, so a test sets them first and
 * TearDown clears them. Excerpts need the bitrate, which a reader made with tagsOnly does not
 * have.
 */
#include "tags/formats/id3/ID3Dump.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/Log.h"
#include "base/WideString.h"
#include "support/AudioFixtures.h"
#include "support/WavFixtures.h"
#include "tags/formats/id3/ID3Reader.h"

namespace Corvanta {
namespace {

using audiofix::bytes;
using wavfix::Bytes;
using wavfix::concat;
using wavfix::id3Frame;
using wavfix::id3Tag;
using wavfix::latin1Text;

std::wstring wide(const std::string& s) { return toWideString(s); }

// Ends the capture as well as reading it, so each call needs its own CaptureStdout before it.
std::string captured() {
  std::fflush(stdout);
  return testing::internal::GetCapturedStdout();
}

class ID3DumpTest : public ::testing::Test {
 protected:
  void SetUp() override { setLogFilePath(wide(dir.file("log.txt"))); }
  // The switches are global, so one left on would make later tests print. The log path is reset
  // while dir still exists, and the cast settles on the pointer type, since a bare nullptr could
  // also convert to std::wstring.
  void TearDown() override {
    dumpTags = false;
    reportEmptyFrames = false;
    reportPrivateFrames = false;
    setLogFilePath(static_cast<const wchar_t*>(nullptr));
  }
  std::string write(const Bytes& content, const std::string& name = "song.mp3") {
    std::string path = dir.file(name);
    wavfix::writeBytes(path, content);
    return path;
  }
  std::string log() const {
    std::ifstream in(dir.file("log.txt"));
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  wavfix::TempDir dir;
};

TEST_F(ID3DumpTest, DumpPrintsWhatReadingMeets) {
  // The explicit lengths keep the embedded zero bytes, which would otherwise end the strings
  // early. The POPM body is the address m with its zero byte, rating 7 and a four-byte big-endian
  // counter of 9.
  const Bytes tag =
      id3Tag(3,
             {id3Frame(3, "TIT2", latin1Text("Title")), id3Frame(3, "TCON", latin1Text("(17)")),
              id3Frame(3, "PRIV", bytes("ab")), id3Frame(3, "ZZZZ", bytes("x")),
              id3Frame(3, "TXXX", latin1Text(std::string("Velmora ZYNT\0zz", 15))),
              id3Frame(3, "TXXX", latin1Text(std::string("Corvanta Data\0AB", 16))),
              id3Frame(3, "COMM", latin1Text(std::string("eng\0Hi", 6))),
              id3Frame(3, "POPM", bytes(std::string("m\0\x07\0\0\0\x09", 7)))},
             20);
  const Bytes audio = audiofix::mpegFrames({}, 40);
  const Bytes v1 = wavfix::id3v1Block("V1", "A", "B", "1999", "C", 5, 17);
  const std::string path = write(concat({tag, audio, v1}));
  // The size stored in the tag leaves out its own ten-byte header.
  const int32_t body = int32_t(tag.size()) - 10;
  // At 128 kbit/s a millisecond takes 16 bytes. The 128 bytes of the v1 block cancel out and ten
  // bytes stay: 40 frames of 417 bytes give 16680, plus 10 is 16690, and a sixteenth of that is
  // 1043.
  const int32_t duration = int32_t(audio.size() + v1.size() + 10 - 128) / 16;

  testing::internal::CaptureStdout();
  ID3Reader quiet(wide(path), false);
  EXPECT_EQ(captured(), "");

  dumpTags = true;
  testing::internal::CaptureStdout();
  ID3Reader dumped(wide(path), false);
  const std::string expected =
      "\nID3v2.3 Tags\nHeader size: " + std::to_string(body) +
      " bytes\n"
      "Title:\tTitle\n"
      "Genre:\t(17)\n"
      "PRIV [size=2]\tab\n"
      "ZZZZ [size=1]\tx\n"
      "zynt:\tzz\n"
      "Corvanta Data:\tAB\n"
      "Comments:\tHi\n"
      "Rating:\t 7\n"
      "Play Count:\t 9\n"
      "\nBitrate:     128000 bps CBR\nSample rate: 44100 samples/sec\nDuration:    " +
      std::to_string(duration) +
      " ms\n"
      "\nID3v1.1 Tags\nTitle:   V1\nArtist:  A\nAlbum:   B\nYear:    1999\nComment: C\n"
      "Track:   5\nGenre:   Rock\n";
  EXPECT_EQ(captured(), expected);
  // ZZZZ is dumped like a known frame but also logged, and just once although two readers have
  // read the file.
  EXPECT_EQ(log(), path + "\n  - invalid id3v2 tag: ZZZZ\n");

  // The dump changes nothing that is read.
  EXPECT_EQ(dumped.getTitle(), quiet.getTitle());
  // The dump shows the raw (17), while the getter turns it into the genre's name.
  EXPECT_EQ(dumped.getGenre(), L"Rock");
  EXPECT_EQ(dumped.getZyntText(), quiet.getZyntText());
  EXPECT_EQ(dumped.getDurationMs(), quiet.getDurationMs());
  EXPECT_EQ(dumped.getTagUsed(), quiet.getTagUsed());
}

TEST_F(ID3DumpTest, DumpOfVersion10TagAndReplayGain) {
  // The 12 stands in a literal of its own because \0 directly followed by 12 would be read as the
  // octal escape \012, a single character.
  const Bytes tag =
      id3Tag(4,
             {id3Frame(4, "TXXX", latin1Text(std::string("replaygain_track_gain\0-1.5", 26))),
              id3Frame(4, "TXXX",
                       latin1Text(std::string("play_count\0"
                                              "12",
                                              13)))},
             0);
  // No Track or Genre line is expected for this block: version 1.0 has no track number, and genre
  // 200 prints nothing.
  const std::string path = write(
      concat({tag, wavfix::filler(50), audiofix::id3v10Block("T", "", "", "", "Comment", 200)}));
  dumpTags = true;
  testing::internal::CaptureStdout();
  ID3Reader r(wide(path), true);
  EXPECT_EQ(captured(), "\nID3v2.4 Tags\nHeader size: " + std::to_string(tag.size() - 10) +
                            " bytes\n"
                            "Track gain:\t-1.500000\n"
                            "Play count:\t12\n"
                            "\nID3v1.0 Tags\nTitle:   T\nArtist:  \nAlbum:   \nYear:    \n"
                            "Comment: Comment\n");
}

TEST_F(ID3DumpTest, ReportsNameTheFileOnceAndGiveOffsets) {
  reportEmptyFrames = true;
  reportPrivateFrames = true;
  const Bytes emptyComment = id3Frame(3, "COMM", Bytes{0, 'e', 'n', 'g', 0});
  const Bytes emptyLyrics = id3Frame(3, "USLT", Bytes{0, 'e', 'n', 'g', 0});
  const std::vector<Bytes> privateFrames = {
      id3Frame(3, "TXXX", latin1Text(std::string("Corvanta Data\0a", 15))),
      id3Frame(3, "TXXX", latin1Text(std::string("Corvanta Fingerprint\0b", 22))),
      id3Frame(3, "TXXX", latin1Text(std::string("Velmora Data\0c", 14))),
      id3Frame(3, "TXXX", latin1Text(std::string("Velmora ZYNT\0d", 14)))};
  const std::string first = write(id3Tag(3, {emptyComment, emptyLyrics}, 10), "first.mp3");
  const std::string second = write(id3Tag(3, privateFrames, 10), "second.mp3");

  testing::internal::CaptureStdout();
  ID3Reader a(wide(first), true);
  ID3Reader b(wide(second), true);
  const std::string out = captured();
  // Offsets count from the first frame, after the tag header. The frame at 0 is printed without an
  // @ part; the empty lyrics frame follows a comment frame of 10 + 5 bytes and so shows @15.
  int32_t at = 0;
  std::vector<int32_t> offsets;
  for (const Bytes& f : privateFrames) {
    offsets.push_back(at);
    at += int32_t(f.size());
  }
  // A heading is printed once per process, before the first report.
  std::string expected = "    Empty comments frame\n    Empty lyrics frame @" +
                         std::to_string(emptyComment.size()) + "\n";
  expected += "    Corvanta Analysis data is stored\n";
  expected += "    Corvanta Fingerprint data is stored @" + std::to_string(offsets[1]) + "\n";
  expected += "    Velmora Data is stored @" + std::to_string(offsets[2]) + "\n";
  expected += "    Velmora ZYNT is stored @" + std::to_string(offsets[3]) + "\n";
  const std::string heading = "1. " + first + "\n";
  // Has to be an ASSERT: the substr on the next line throws if out is shorter than the heading.
  ASSERT_EQ(out.substr(0, heading.size()), heading);
  EXPECT_EQ(out.substr(heading.size()), expected);
  EXPECT_EQ(a.getComment(), L"");
}

class ExcerptTest : public ID3DumpTest {
 protected:
  // A 128 kbit/s file of 417-byte frames whose payloads number the frames.
  Bytes audio(int frames, int channelMode = 1) {
    audiofix::MpegSpec s;
    s.channelMode = channelMode;
    Bytes out;
    for (int i = 0; i < frames; ++i) {
      Bytes f = audiofix::mpegFrame(s);
      // The four header bytes stay intact. Numbering the payload makes a slice taken from the
      // wrong place differ, and with up to 200 frames the value stays below 0xFF, so payload
      // cannot pass for a frame sync.
      for (size_t k = 4; k < f.size(); ++k) f[k] = uint8_t(i);
      out.insert(out.end(), f.begin(), f.end());
    }
    return out;
  }
};

TEST_F(ExcerptTest, CopiesTagAndTimeSliceUpToTheNextFrame) {
  struct Case {
    const char* name;
    bool tagged;
    int channelMode;
    int32_t bytesPerMs;
  };
  const std::vector<Case> cases = {
      {"no tag", false, 1, 16}, {"tagged", true, 1, 16}, {"mono halves the rate", false, 3, 8}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes tag =
        c.tagged ? id3Tag(3, {id3Frame(3, "TIT2", latin1Text("Excerpt"))}, 30) : Bytes{};
    const Bytes frames = audio(200, c.channelMode);
    const Bytes file = concat({tag, frames});
    const std::string path = write(file);
    const std::string target = dir.file("out/excerpt.mp3");
    std::remove(target.c_str());
    ID3Reader r(wide(path), false);

    testing::internal::CaptureStdout();
    EXPECT_TRUE(r.writeExcerpt(wide(target), 100, 200));
    EXPECT_EQ(captured(), "SUCCESS: " + target + "\n");

    // The arguments are start and length: 100 and 200 ms cover bytes 1600 to 4800 at 16 bytes per
    // ms. 4800 / 417 is 11, so the copy runs on to 12 * 417 = 5004 and holds 3404 audio bytes. The
    // start is not moved to a frame header, and offsets count from the end of the tag.
    const size_t first = size_t(100) * size_t(c.bytesPerMs);
    const size_t last = size_t(300) * size_t(c.bytesPerMs);
    const size_t frameEnd = (last / 417 + 1) * 417;  // the next frame header
    const Bytes expected = concat({tag, wavfix::slice(frames, first, long(frameEnd - first))});
    EXPECT_EQ(wavfix::readBytes(target), expected);
  }
}

TEST_F(ExcerptTest, Failures) {
  const std::string path = write(audio(100));
  const std::string target = dir.file("excerpt.mp3");
  ID3Reader r(wide(path), false);
  testing::internal::CaptureStdout();
  // 100 frames hold 41700 bytes, while a start at 100000 ms would be byte 1600000, far past the
  // end.
  EXPECT_FALSE(r.writeExcerpt(wide(target), 100000, 1000));
  EXPECT_EQ(captured(), "FAILED: " + target + "\n");

  // Made with tagsOnly: no bitrate, so nothing but the empty target.
  std::remove(target.c_str());
  ID3Reader tagsOnly(wide(path), true);
  testing::internal::CaptureStdout();
  EXPECT_FALSE(tagsOnly.writeExcerpt(wide(target), 0, 1000));
  EXPECT_EQ(captured(), "FAILED: " + target + "\n");
  EXPECT_EQ(wavfix::readBytes(target), Bytes{});

  ID3Reader missing(wide(dir.file("missing.mp3")), false);
  testing::internal::CaptureStdout();
  EXPECT_FALSE(missing.writeExcerpt(wide(target), 0, 1000));
  EXPECT_EQ(captured(), "Unable to open file: " + dir.file("missing.mp3") + "\n");

  // The source itself, by its own path or by another name, is never the target.
  const Bytes source = wavfix::readBytes(path);
  const std::string hardLink = dir.file("same.mp3");
  const std::string softLink = dir.file("link.mp3");
  ASSERT_EQ(::link(path.c_str(), hardLink.c_str()), 0);
  ASSERT_EQ(::symlink(path.c_str(), softLink.c_str()), 0);
  // Opening the target for writing would empty the source, so the same file must be recognised
  // under its path, a hard link and a symbolic link. Comparing the bytes after each call shows
  // that it was left alone.
  for (const std::string& self : {path, hardLink, softLink}) {
    testing::internal::CaptureStdout();
    EXPECT_FALSE(r.writeExcerpt(wide(self), 0, 1000)) << self;
    EXPECT_EQ(captured(), "Unable to open file: " + self + "\n");
    EXPECT_EQ(wavfix::readBytes(path), source) << self;
  }

  // A file stands where the target's folder should be.
  testing::internal::CaptureStdout();
  EXPECT_FALSE(r.writeExcerpt(wide(path + "/excerpt.mp3"), 0, 1000));
  EXPECT_EQ(captured(), "Unable to create parent directory for file: " + path + "/excerpt.mp3\n");
}

}  // namespace
}  // namespace Corvanta
