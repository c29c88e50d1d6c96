/*
 * Runs FLACDecoder on real files made by the flac encoder and tagged by metaflac, then reads the
 * results back with the same tools, so the decoder is not judged by its own output. A typical test
 * builds a file with makeFlac, edits it through a decoder, saves, and compares the comment list
 * from tagsOf with the expected one, order included. audioIntact then confirms that the sound
 * still decodes. The later tests feed cut or damaged files and check that a refused save leaves
 * every byte as it was. Tests that need the tools are skipped where these are not installed.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "base/WideString.h"
#include "support/ChildProcess.h"
#include "support/WavFixtures.h"
#include "tags/formats/flac/FLACDecoder.h"

namespace {

using Corvanta::TagResult::kCannotRead;
using Corvanta::TagResult::kNoTargetSave;
using Corvanta::TagResult::kSaved;
using wavfix::Bytes;
using wavfix::TempDir;

using testproc::shell;
using testproc::shellQuoted;

// 16-bit stereo PCM at 44100 Hz: a quiet sine, or silence.
Bytes pcm(int frames, bool silent) {
  // One frame is two channels of two bytes, hence four bytes, and zeros are silence.
  Bytes b(size_t(frames) * 4, 0);
  if (silent) return b;
  for (int i = 0; i < frames; ++i) {
    // The step of 0.0627 radians per frame gives 0.0627 * 44100 / 6.2832, about 440 Hz. The value
    // is stored low byte first, matching the --endian=little option given to the encoder.
    const auto v = int16_t(3000 * std::sin(i * 0.0627));
    for (int c = 0; c < 2; ++c) {
      b[size_t(i) * 4 + size_t(c) * 2] = uint8_t(v & 0xFF);
      b[size_t(i) * 4 + size_t(c) * 2 + 1] = uint8_t((v >> 8) & 0xFF);
    }
  }
  return b;
}

// A FLAC file made by the flac encoder, its comments then set by metaflac,
// in order (metaflac is an independent tagger).
std::string makeFlac(const TempDir& dir, const std::string& name,
                     const std::vector<std::string>& comments, int frames = 44100,
                     bool silent = false, const std::string& options = "") {
  const std::string raw = dir.file(name + ".raw");
  std::string path = dir.file(name + ".flac");
  wavfix::writeBytes(raw, pcm(frames, silent));
  // EXPECT is used because the ASSERT macros return without a value, which a function returning a
  // string does not allow.
  EXPECT_TRUE(
      shell("flac -s -f --force-raw-format --endian=little --sign=signed --channels=2 "
            "--bps=16 --sample-rate=44100 " +
            options + " -o " + shellQuoted(path) + " " + shellQuoted(raw)));
  if (!comments.empty()) {
    const std::string list = dir.file(name + ".tags");
    // The stream is a temporary that closes at the end of this statement, so the list is fully on
    // disk before metaflac opens it.
    std::ofstream(list) << [&] {
      std::string s;
      for (const std::string& c : comments) s += c + "\n";
      return s;
    }();
    EXPECT_TRUE(shell("metaflac --no-utf8-convert --import-tags-from=" + shellQuoted(list) + " " +
                      shellQuoted(path)));
  }
  return path;
}

// The comments as metaflac reads them back.
std::vector<std::string> tagsOf(const std::string& path) {
  return testproc::splitLines(
      testproc::shellOutput("metaflac --no-utf8-convert --export-tags-to=- " + shellQuoted(path)));
}

// In test mode flac decodes the whole file and writes nothing; its exit status tells whether that
// worked.
bool audioIntact(const std::string& path) { return shell("flac -s -t " + shellQuoted(path)); }

std::wstring wide(const std::string& s) { return Corvanta::utf8ToWideString(s); }

bool haveTools() { return wavfix::haveProgram("flac") && wavfix::haveProgram("metaflac"); }

// This has to be a macro: GTEST_SKIP returns from the function it stands in, so inside a helper it
// would leave the test running.
#define REQUIRE_TOOLS() \
  if (!haveTools()) GTEST_SKIP() << "flac and metaflac are needed"

TEST(FLACDecoder, ReadsWhatMetaflacWrote) {
  REQUIRE_TOOLS();
  TempDir dir;
  const std::string path =
      makeFlac(dir, "tagged",
               {"title=Song", "ARTIST=Ann", "ARTIST=Bob", "ALBUM=Caf\xC3\xA9", "GENRE=Jazz",
                "DATE=2001", "TRACKNUMBER=4/12", "ENSEMBLE=Band", "PERFORMER=Nobody",
                "DESCRIPTION=Note", "REPLAYGAIN_TRACK_GAIN=-6.20 dB", "REPLAYGAIN_ALBUM_PEAK=0.98",
                "VELMORA_ZYNT=first", "VELMORA_ZYNT=last"});
  FLACDecoder d(wide(path));
  EXPECT_EQ(d.formatKind, Corvanta::TagDecoder::kFormatFLAC);
  EXPECT_EQ(d.getTitle(), L"Song");
  // Repeated artists are joined with a semicolon, and PERFORMER is not taken for an artist.
  EXPECT_EQ(d.getArtist(), L"Ann;Bob");
  EXPECT_TRUE(d.isReadOnly());  // the repeated artist
  EXPECT_EQ(d.getAlbum(), L"Caf\u00E9");
  EXPECT_EQ(d.getGenre(), L"Jazz");
  EXPECT_EQ(d.getYear(), 2001);
  EXPECT_EQ(d.getTrack(), L"4/12");
  // The text keeps the total, "4/12", while the number is the part before the slash.
  EXPECT_EQ(d.getTrackNumber(), 4);
  EXPECT_EQ(d.getOrchestra(), L"Band");
  EXPECT_EQ(d.getComment(), L"Note");
  EXPECT_DOUBLE_EQ(d.getTrackGain(), -6.2);
  EXPECT_DOUBLE_EQ(d.getAlbumPeak(), 0.98);
  EXPECT_EQ(d.getZyntText(), "last");  // older writers appended newer copies
  // 44100 frames at 44100 Hz last one second, so the bitrate below is simply the file size in
  // bits.
  EXPECT_EQ(d.getDuration(), 1);
  EXPECT_EQ(d.getChannels(), 2);
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(d.getBitrate(), int32_t(st.st_size * 8));
  EXPECT_TRUE(d.isVariableBitrate());
  EXPECT_TRUE(d.usesVorbisComments());
  EXPECT_EQ(d.getPath(), wide(path));
}

TEST(FLACDecoder, BitrateIsTheFileSizeOverTheWholeSeconds) {
  REQUIRE_TOOLS();
  TempDir dir;
  // Silence compresses to a small file, which leaves room to pad it up to an exact size.
  const std::string path = makeFlac(dir, "ten", {}, 441000, true, "--no-padding");
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // The new block adds its own 4-byte header, so that is taken off the padding to land on 2500000
  // bytes exactly.
  const long padding = 2500000L - long(st.st_size) - 4;  // a block header is 4 bytes
  ASSERT_GT(padding, 0);
  ASSERT_TRUE(shell("metaflac --add-padding=" + std::to_string(padding) + " " + shellQuoted(path)));
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  ASSERT_EQ(st.st_size, 2500000);
  FLACDecoder d(wide(path));
  EXPECT_EQ(d.getDuration(), 10);
  // 2500000 bytes * 8 / 10 seconds = 2000000 bits per second; padding counts like any other byte.
  EXPECT_EQ(d.getBitrate(), 2000000);
}

TEST(FLACDecoder, SavesOnlyWhatDiffersAndKeepsOtherComments) {
  REQUIRE_TOOLS();
  TempDir dir;
  // Each case names the comments before, one edit, and the comments expected after, in file order.
  struct Case {
    const char* name;
    std::vector<std::string> before;
    void (*edit)(FLACDecoder&);
    std::vector<std::string> after;
  };
  const Case cases[] = {
      {"same title, same text: nothing written",
       {"TITLE=Song", "PUBLISHER=P"},
       [](FLACDecoder& d) { d.setTitle(L"Song"); },
       {"TITLE=Song", "PUBLISHER=P"}},
      {"lower-case key rewritten",
       {"title=Song", "PUBLISHER=P"},
       [](FLACDecoder& d) { d.setTitle(L"Song"); },
       {"TITLE=Song", "PUBLISHER=P"}},
      {"new title in place, publisher and performer stay",
       {"PERFORMER=X", "TITLE=Old", "PUBLISHER=P"},
       [](FLACDecoder& d) { d.setTitle(L"New \u00C5"); },
       {"PERFORMER=X", "TITLE=New \xC3\x85", "PUBLISHER=P"}},
      {"empty title removes every copy, adjacent ones too",
       {"TITLE=A", "TITLE=B", "ALBUM=Keep", "TITLE=C"},
       [](FLACDecoder& d) { d.setTitle(L""); },
       {"ALBUM=Keep"}},
      {"ensemble keeps its key",
       {"ENSEMBLE=A"},
       [](FLACDecoder& d) { d.setOrchestra(L"B"); },
       {"ENSEMBLE=B"}},
      {"new fields appended in write order",
       {"FOO=bar"},
       [](FLACDecoder& d) {
         // The setters are called in a different order from the expected result, which shows that
         // the decoder's own write order decides.
         d.setTrack(L"7");
         d.setArtist(L"Ann");
         d.setTitle(L"T");
         d.setPartOfSet(L"1/2");  // never written
       },
       {"FOO=bar", "TITLE=T", "ARTIST=Ann", "TRACKNUMBER=7"}},
      {"a further copy of a set field goes",
       {"TITLE=", "TITLE=B"},
       [](FLACDecoder& d) { d.setTitle(L"C"); },
       {"TITLE=C"}},
  };
  for (const Case& c : cases) {
    // Each case reuses the same name; the encoder's -f option overwrites the file left by the
    // previous one.
    const std::string path = makeFlac(dir, "edit", c.before);
    const Bytes original = wavfix::readBytes(path);
    FLACDecoder d(wide(path));
    c.edit(d);
    EXPECT_EQ(d.savePendingChanges(false), kSaved) << c.name;
    EXPECT_EQ(tagsOf(path), c.after) << c.name;
    // Equal lists would also result from rewriting the same comments, so the whole file is
    // compared to show that nothing was written.
    if (c.before == c.after) {
      EXPECT_EQ(wavfix::readBytes(path), original) << c.name;
    }
    EXPECT_TRUE(audioIntact(path)) << c.name;
    // A second save finds nothing to change.
    const Bytes saved = wavfix::readBytes(path);
    // The decoder must take the saved state as its new starting point, or this second save would
    // write again.
    EXPECT_EQ(d.savePendingChanges(false), kSaved) << c.name;
    EXPECT_EQ(wavfix::readBytes(path), saved) << c.name;
  }
}

TEST(FLACDecoder, RepeatedCommentsOfFieldsNotChangedStayAsTheyAre) {
  // Every text field is handed back to the decoder (archiving, tag edits);
  // the ones whose value stayed keep their comments, repeats included.
  REQUIRE_TOOLS();
  TempDir dir;
  const std::vector<std::string> comments = {"TITLE=Old",    "ARTIST=Ann",  "ARTIST=Bob",
                                             "GENRE=Jazz",   "GENRE=Blues", "ENSEMBLE=Band",
                                             "ORCHESTRA=Or", "TITLE=Second"};
  const std::string path = makeFlac(dir, "repeats", comments);
  {
    FLACDecoder d(wide(path));
    ASSERT_EQ(d.getArtist(), L"Ann;Bob");
    // Writing the joined text "Ann;Bob" back would merge two comments into one. The decoder has to
    // notice that the value equals what it read and leave both alone.
    d.setArtist(d.getArtist());
    d.setGenre(d.getGenre());
    d.setOrchestra(d.getOrchestra());
    d.setTitle(d.getTitle());
    d.setAlbum(L"New album");
    ASSERT_EQ(d.savePendingChanges(false), kSaved);
  }
  std::vector<std::string> expected = comments;
  // A field that had no comment before is appended at the end.
  expected.push_back("ALBUM=New album");
  EXPECT_EQ(tagsOf(path), expected);
  EXPECT_TRUE(audioIntact(path));

  // A changed field is written as one comment in place of its repeats.
  {
    FLACDecoder d(wide(path));
    // The new artist takes the place of the first ARTIST comment and the second is removed; the
    // repeated GENRE and TITLE comments were not set and stay.
    d.setArtist(L"Carl");
    ASSERT_EQ(d.savePendingChanges(false), kSaved);
  }
  EXPECT_EQ(tagsOf(path), (std::vector<std::string>{"TITLE=Old", "ARTIST=Carl", "GENRE=Jazz",
                                                    "GENRE=Blues", "ENSEMBLE=Band", "ORCHESTRA=Or",
                                                    "TITLE=Second", "ALBUM=New album"}));
}

TEST(FLACDecoder, SystemKeysKeepOneCopyThatFollowsTheDecoder) {
  REQUIRE_TOOLS();
  TempDir dir;
  const std::string path =
      makeFlac(dir, "system",
               {"ANALYSIS=old", "VELMORA_DATA=v1", "TITLE=T", "VELMORA_DATA=v2", "FINGERPRINT=fp"});
  {
    FLACDecoder d(wide(path));
    // Of several copies the last one counts. On saving, its value moves into the position of the
    // first copy and the other goes, even though this test never sets that field.
    EXPECT_EQ(d.getExtDataText(), "v2");
    auto analysis = std::make_unique<uint8_t[]>(3);
    std::memcpy(analysis.get(), "new", 3);
    // Ownership of the array passes to the decoder. The three bytes have no terminator, so the
    // length has to be given.
    d.setAnalysisData(std::move(analysis), 3);
    // A null array of length zero removes the comment.
    d.setFingerprintData(nullptr, 0);
    d.setZyntText("zz");
    ASSERT_EQ(d.savePendingChanges(false), kSaved);
  }
  EXPECT_EQ(tagsOf(path), (std::vector<std::string>{"ANALYSIS=new", "VELMORA_DATA=v2", "TITLE=T",
                                                    "VELMORA_ZYNT=zz"}));
  FLACDecoder again(wide(path));
  const uint8_t* data = nullptr;
  int32_t length = 0;
  // Starts as true, so the check below proves that the call itself sets it to false.
  bool zeroSeparated = true;
  ASSERT_TRUE(again.getAnalysisData(data, length, zeroSeparated));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(data), size_t(length)), "new");
  EXPECT_FALSE(zeroSeparated);
  EXPECT_FALSE(again.hasFingerprintData());
  EXPECT_EQ(again.getZyntText(), "zz");
}

TEST(FLACDecoder, CoverArtCommentFollowsTheImage) {
  REQUIRE_TOOLS();
  TempDir dir;
  const std::string image = dir.file("cover.png");
  // The content is not a real picture, and setImage still accepts it. Bytes 1, 2, 3 regroup into
  // the six-bit values 0, 16, 8, 3, which base64 writes as AQID.
  wavfix::writeBytes(image, {1, 2, 3});
  const std::string path = makeFlac(dir, "cover", {"COVERART=b2xk", "coverart=dHdv"});
  {
    FLACDecoder d(wide(path));
    ASSERT_TRUE(d.setImage(wide(image)));
    ASSERT_EQ(d.savePendingChanges(false), kSaved);
  }
  // Both old comments, whichever case their keys use, give way to one.
  EXPECT_EQ(tagsOf(path), std::vector<std::string>{"COVERART=AQID"});
  {
    FLACDecoder d(wide(path));
    d.clearImages();
    ASSERT_EQ(d.savePendingChanges(false), kSaved);
  }
  EXPECT_TRUE(tagsOf(path).empty());
}

TEST(FLACDecoder, AFileWithoutACommentBlockGetsOneOnlyWhenSomethingIsWritten) {
  REQUIRE_TOOLS();
  TempDir dir;
  const std::string path = makeFlac(dir, "bare", {});
  // The encoder writes a comment block even when no comments are given, so it has to be removed to
  // get a file without one.
  ASSERT_TRUE(shell("metaflac --remove --block-type=VORBIS_COMMENT " + shellQuoted(path)));
  const Bytes bare = wavfix::readBytes(path);
  {
    FLACDecoder d(wide(path));
    EXPECT_EQ(d.getTitle(), L"");
    // A save with nothing pending succeeds without adding a block.
    EXPECT_EQ(d.savePendingChanges(false), kSaved);
    EXPECT_EQ(wavfix::readBytes(path), bare);
    d.setTitle(L"Now");
    EXPECT_EQ(d.savePendingChanges(false), kSaved);
  }
  EXPECT_EQ(tagsOf(path), std::vector<std::string>{"TITLE=Now"});
  EXPECT_TRUE(audioIntact(path));
  EXPECT_EQ(FLACDecoder(wide(path)).getTitle(), L"Now");
}

TEST(FLACDecoder, SavingToATargetIsNotSupported) {
  REQUIRE_TOOLS();
  TempDir dir;
  const std::string path = makeFlac(dir, "src", {"TITLE=A"});
  const Bytes before = wavfix::readBytes(path);
  FLACDecoder d(wide(path));
  d.setTitle(L"B");
  // The call is refused for a real target and for an empty one alike: the pending title does not
  // reach the source file, and no target file appears.
  EXPECT_EQ(d.savePendingChangesTo(wide(dir.file("copy.flac")), false), kNoTargetSave);
  EXPECT_EQ(d.savePendingChangesTo(L"", false), kNoTargetSave);
  EXPECT_EQ(wavfix::readBytes(path), before);
  struct stat st {};
  EXPECT_NE(::stat(dir.file("copy.flac").c_str(), &st), 0);
}

TEST(FLACDecoder, KeepTimesPutsTheModificationTimeBack) {
  REQUIRE_TOOLS();
  TempDir dir;
  const std::string path = makeFlac(dir, "times", {"TITLE=A"});
  // A date far in the past keeps the later comparison clear, since st_mtime counts whole seconds
  // and a save made now cannot match it.
  ASSERT_TRUE(shell("touch -m -d '2001-02-03 04:05:06' " + shellQuoted(path)));
  struct stat before {};
  ASSERT_EQ(::stat(path.c_str(), &before), 0);
  FLACDecoder d(wide(path));
  d.setTitle(L"B");
  ASSERT_EQ(d.savePendingChanges(true), kSaved);
  struct stat after {};
  ASSERT_EQ(::stat(path.c_str(), &after), 0);
  EXPECT_EQ(after.st_mtime, before.st_mtime);
  // The same decoder saves again without keeping times, and the file then takes a new time.
  d.setTitle(L"C");
  ASSERT_EQ(d.savePendingChanges(false), kSaved);
  ASSERT_EQ(::stat(path.c_str(), &after), 0);
  EXPECT_NE(after.st_mtime, before.st_mtime);
}

TEST(FLACDecoder, UnreadableFilesGiveEmptyDecodersAndFailedSaves) {
  REQUIRE_TOOLS();
  TempDir dir;
  const std::string good = makeFlac(dir, "good", {"TITLE=A", "ARTIST=B"});
  const Bytes bytes = wavfix::readBytes(good);
  struct Case {
    const char* name;
    Bytes content;
  };
  Bytes noMarker = bytes;
  noMarker[0] = 'X';
  // The marker and the stream info block take 4 + 4 + 34 = 42 bytes, so a cut at 60 falls in the
  // metadata after them. Duration is still expected to be 0: a partly read file gives no values.
  const Case cases[] = {
      {"empty", {}},
      {"marker only", Bytes{'f', 'L', 'a', 'C'}},
      {"cut in the metadata", wavfix::slice(bytes, 0, 60)},
      {"no marker", noMarker},
      {"noise", wavfix::filler(5000)},
  };
  for (const Case& c : cases) {
    const std::string path = dir.file("bad.flac");
    wavfix::writeBytes(path, c.content);
    FLACDecoder d(wide(path));
    // The decoder object counts as valid even here; the failure shows in the empty values and in
    // the save result.
    EXPECT_TRUE(d.isValid()) << c.name;
    EXPECT_EQ(d.getTitle(), L"") << c.name;
    EXPECT_EQ(d.getDuration(), 0) << c.name;
    EXPECT_EQ(d.getBitrate(), 0) << c.name;
    d.setTitle(L"X");
    EXPECT_EQ(d.savePendingChanges(false), kCannotRead) << c.name;
    EXPECT_EQ(wavfix::readBytes(path), c.content) << c.name;
  }
  FLACDecoder missing(wide(dir.file("missing.flac")));
  EXPECT_EQ(missing.getDuration(), 0);
  EXPECT_EQ(missing.savePendingChanges(false), kCannotRead);
}

TEST(FLACDecoder, DamagedCommentBlocksNeverCostTheAudio) {
  REQUIRE_TOOLS();
  TempDir dir;
  const Bytes bytes = wavfix::readBytes(makeFlac(dir, "good", {"TITLE=A", "ARTIST=B"}));
  const std::string vendor = "reference libFLAC";
  const auto at = std::search(bytes.begin(), bytes.end(), vendor.begin(), vendor.end());
  ASSERT_NE(at, bytes.end());
  // The vendor text follows its own 4-byte length, so this position minus 4 is the low byte of
  // that length and minus 1 is the high byte.
  const size_t vendorAt = size_t(at - bytes.begin());
  // The comment count follows the vendor text. Two length bytes are enough here, low byte first,
  // because the text is far shorter than 65536. The count takes 4 bytes, so the first comment's
  // length starts at countAt + 4 and has its high byte at countAt + 7.
  const size_t countAt =
      vendorAt + (size_t(bytes[vendorAt - 4]) | size_t(bytes[vendorAt - 3]) << 8);
  // The high bytes of the vendor length, the comment count and the first
  // comment's length: each far more than the block holds.
  for (const size_t offset : {vendorAt - 1, countAt + 3, countAt + 7}) {
    Bytes damaged = bytes;
    ASSERT_LT(offset, damaged.size());
    damaged[offset] = 0x7F;
    const std::string path = dir.file("damaged.flac");
    wavfix::writeBytes(path, damaged);
    FLACDecoder d(wide(path));
    d.setTitle(L"New");
    d.setZyntText("z");
    const int32_t result = d.savePendingChanges(false);
    // Either outcome is accepted: a save that reports success must leave audio that decodes, and
    // one that reports failure must leave the file byte for byte.
    if (result == kSaved) {
      EXPECT_TRUE(audioIntact(path)) << offset;
    } else {
      EXPECT_EQ(wavfix::readBytes(path), damaged) << offset;
    }
  }
}

TEST(FLACDecoder, ACommentBlockShorterThanItsCommentsIsNeverRewritten) {
  REQUIRE_TOOLS();
  TempDir dir;
  Bytes bytes = wavfix::readBytes(
      makeFlac(dir, "short", {"TITLE=Old", "ARTIST=Someone"}, 44100, false, "--no-padding"));
  // The comment block's stated length loses 10 bytes: libFLAC then reads
  // the first comment only, other readers read both.
  size_t at = 4;
  bool found = false;
  while (at + 4 <= bytes.size()) {
    const size_t length = size_t(bytes[at + 1]) << 16 | size_t(bytes[at + 2]) << 8 | bytes[at + 3];
    // The low seven bits are the block type, and 4 is the comment block. The top bit marks the
    // last metadata block, where the search ends.
    if ((bytes[at] & 0x7F) == 4) {
      // "ARTIST=Someone" is 14 bytes long, so 4 of them stay inside the shortened block and 10
      // fall outside it.
      const size_t shorter = length - 10;
      bytes[at + 1] = uint8_t(shorter >> 16);
      bytes[at + 2] = uint8_t(shorter >> 8);
      bytes[at + 3] = uint8_t(shorter);
      found = true;
      break;
    }
    if (bytes[at] & 0x80) break;
    at += 4 + length;
  }
  ASSERT_TRUE(found);
  const std::string path = dir.file("damaged.flac");
  wavfix::writeBytes(path, bytes);
  FLACDecoder d(wide(path));
  d.setTitle(L"New");
  d.setZyntText("z");
  // Rewriting from what libFLAC read would lose the artist comment, so the save has to be refused
  // and the file left alone.
  EXPECT_EQ(d.savePendingChanges(false), kCannotRead);
  EXPECT_EQ(wavfix::readBytes(path), bytes);
}

}  // namespace
