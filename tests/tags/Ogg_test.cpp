/*
 * Encodes short Ogg Vorbis files with oggenc, edits their comments through OggDecoder, and checks
 * the outcome with vorbiscomment and oggdec, so the decoder is judged by outside programs. A
 * typical test builds a file with makeOgg, opens it, calls setters that hold the edit in memory,
 * and then saves in place or to a target. It then compares the comment list, the decoded samples
 * and what lies beside the file. The helpers write fixed names such as comments.txt and
 * decoded.raw into the test's TempDir, so a later call overwrites what an earlier one left.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/WideString.h"
#include "support/ChildProcess.h"
#include "support/WavFixtures.h"
#include "tags/formats/ogg/OggDecoder.h"

namespace {

using Corvanta::TagResult::kCannotOpen;
using Corvanta::TagResult::kCannotRead;
using Corvanta::TagResult::kSaved;
using Corvanta::TagResult::kWriteFailed;
using wavfix::Bytes;
using wavfix::TempDir;
using Comments = std::vector<std::string>;

using testproc::shell;
using testproc::shellQuoted;
std::wstring wide(const std::string& s) { return Corvanta::utf8ToWideString(s); }
bool exists(const std::string& path) { return std::filesystem::exists(path); }

// Comments written by vorbiscomment, in order, replacing oggenc's own.
void setComments(const TempDir& dir, const std::string& path, const Comments& comments) {
  const std::string list = dir.file("comments.txt");
  {
    // The inner scope closes the stream, so the whole list is on disk before vorbiscomment opens
    // it.
    std::ofstream out(list);
    for (const std::string& c : comments) out << c << "\n";
  }
  // A failed ASSERT returns from this helper alone; the caller carries on, though the test is
  // marked as failed.
  ASSERT_TRUE(shell("vorbiscomment -R -w -c " + shellQuoted(list) + " " + shellQuoted(path)));
}

// The comments as vorbiscomment reads them.
Comments commentsOf(const std::string& path) {
  return testproc::splitLines(testproc::shellOutput("vorbiscomment -R -l " + shellQuoted(path)));
}

// A second of stereo sine with noise at 44100 Hz encoded by oggenc, then tagged.
std::string makeOgg(const TempDir& dir, const std::string& name, const Comments& comments,
                    int frames = 44100) {
  const std::string raw = dir.file(name + ".raw");
  std::string path = dir.file(name + ".ogg");
  // One frame is four bytes: two channels of 16-bit samples.
  Bytes pcm(size_t(frames) * 4);
  // The seed is fixed, so each run encodes the same samples.
  uint32_t noise = 12345;
  for (int i = 0; i < frames; ++i) {
    noise = noise * 1103515245u + 12345u;  // a little noise keeps the encoder busy
    // The masked noise lies in 0..1023, so less 512 it adds -512..511 to a sine of at most 5000.
    // The sum stays within about 5512 either way and fits an int16_t.
    const auto v = int16_t(5000 * std::sin(i * 0.031) + int((noise >> 16) & 0x3FF) - 512);
    // Both channels get the same sample, low byte first, which is the layout the raw input of
    // oggenc is read in.
    pcm[size_t(i) * 4] = pcm[size_t(i) * 4 + 2] = uint8_t(v & 0xFF);
    pcm[size_t(i) * 4 + 1] = pcm[size_t(i) * 4 + 3] = uint8_t((v >> 8) & 0xFF);
  }
  wavfix::writeBytes(raw, pcm);
  // EXPECT is used because ASSERT needs a function that returns void, and this one returns the
  // path.
  EXPECT_TRUE(shell("oggenc -Q -r -B 16 -C 2 -R 44100 -q 1 -o " + shellQuoted(path) + " " +
                    shellQuoted(raw)));
  setComments(dir, path, comments);
  return path;
}

// The decoded samples, by oggdec.
Bytes decoded(const TempDir& dir, const std::string& path) {
  // The name is the same for each call, so the samples are handed back in memory; that lets a test
  // compare the audio before and after a save.
  const std::string raw = dir.file("decoded.raw");
  EXPECT_TRUE(shell("oggdec -Q -R -o " + shellQuoted(raw) + " " + shellQuoted(path)));
  return wavfix::readBytes(raw);
}

bool haveTools() {
  return wavfix::haveProgram("oggenc") && wavfix::haveProgram("vorbiscomment") &&
         wavfix::haveProgram("oggdec");
}
// A macro, because GTEST_SKIP returns from the function it stands in; inside a helper function it
// would leave the helper and the test would run on.
#define REQUIRE_TOOLS() \
  if (!haveTools()) GTEST_SKIP() << "oggenc, oggdec and vorbiscomment are needed"

TEST(OggDecoder, ReadsWhatVorbiscommentWrote) {
  REQUIRE_TOOLS();
  TempDir dir;
  const std::string path =
      makeOgg(dir, "tagged",
              {"TITLE=Song", "artist=Ann", "ARTIST=Bob", "ALBUM=Caf\xC3\xA9", "DATE=1999",
               "TRACKNUMBER=2/9", "ENSEMBLE=Band", "REPLAYGAIN_TRACK_GAIN=-3.5 dB",
               "VELMORA_DATA=newest", "VELMORA_DATA=older", "COVERART=AQID"});
  OggDecoder d(wide(path));
  EXPECT_EQ(d.formatKind, Corvanta::TagDecoder::kFormatOgg);
  EXPECT_EQ(d.getTitle(), L"Song");
  // ARTIST was written in two spellings; names match without regard to case, and the values are
  // joined with ";" in file order.
  EXPECT_EQ(d.getArtist(), L"Ann;Bob");
  EXPECT_TRUE(d.isReadOnly());
  EXPECT_EQ(d.getAlbum(), L"Caf\u00E9");
  EXPECT_EQ(d.getYear(), 1999);
  EXPECT_EQ(d.getTrackNumber(), 2);
  EXPECT_EQ(d.getOrchestra(), L"");  // ENSEMBLE is read from FLAC files only
  EXPECT_DOUBLE_EQ(d.getTrackGain(), -3.5);
  EXPECT_EQ(d.getExtDataText(), "newest");  // older Ogg writers put the new copy first
  int32_t size = 0;
  std::string mime;
  EXPECT_NE(d.getImage(size, mime), nullptr);
  // Four base64 characters without padding carry three bytes.
  EXPECT_EQ(size, 3);
  // 44100 frames at 44100 Hz make one second.
  EXPECT_EQ(d.getDuration(), 1);
  EXPECT_EQ(d.getChannels(), 2);
  EXPECT_GT(d.getBitrate(), 0);
  EXPECT_FALSE(d.isVariableBitrate());
  EXPECT_TRUE(d.usesVorbisComments());
}

TEST(OggDecoder, InPlaceSavesRewriteTheCommentListAndKeepTheAudio) {
  REQUIRE_TOOLS();
  TempDir dir;
  struct Case {
    const char* name;
    Comments before;
    // A plain function pointer takes only lambdas without captures, so the temporary folder is
    // passed in as an argument.
    void (*edit)(OggDecoder&, const TempDir&);
    Comments after;
  };
  // The expected lists pin the order too: the decoder's fields, then the system's keys, then the
  // rest. In the first case FOO stood before ANALYSIS and ends up behind it. With no field edited,
  // TITLE stays among the rest, as the second case shows.
  const Case cases[] = {
      {"new title",
       {"TITLE=Old", "ARTIST=A", "FOO=bar", "ANALYSIS=y"},
       [](OggDecoder& d, const TempDir&) { d.setTitle(L"New"); },
       {"TITLE=New", "ARTIST=A", "ANALYSIS=y", "FOO=bar"}},
      {"nothing changed: only the system's keys move",
       {"FOO=bar", "FINGERPRINT=f", "TITLE=T", "ANALYSIS=y"},
       [](OggDecoder&, const TempDir&) {},
       {"ANALYSIS=y", "FINGERPRINT=f", "FOO=bar", "TITLE=T"}},
      {"empty fields are dropped, partOfSet is never written",
       {"title=Old", "GENRE=G", "ensemble=E"},
       [](OggDecoder& d, const TempDir&) {
         // An empty text removes the comment, and the name is matched without regard to case, so
         // "title=Old" is gone afterwards.
         d.setTitle(L"");
         d.setPartOfSet(L"1");
         d.setComposer(L"C \u00E9");
       },
       {"COMPOSER=C \xC3\xA9", "GENRE=G", "ensemble=E"}},
      {"cover art cleared",
       {"COVERART=AQID", "X=1"},
       [](OggDecoder& d, const TempDir&) { d.clearImages(); },
       {"X=1"}},
      {"cover art set",
       {"coverart=AQID", "X=1"},
       [](OggDecoder& d, const TempDir& dir) {
         // Four bytes become eight base64 characters with padding, and the new COVERART takes the
         // place of the lower-case one.
         wavfix::writeBytes(dir.file("img.png"), {9, 8, 7, 6});
         ASSERT_TRUE(d.setImage(wide(dir.file("img.png"))));
       },
       {"COVERART=CQgHBg==", "X=1"}},
      {"system keys: one copy each, following the decoder",
       {"VELMORA_DATA=new", "X=1", "VELMORA_DATA=old", "VELMORA_ZYNT=z0", "FINGERPRINT=f"},
       [](OggDecoder& d, const TempDir&) {
         d.setZyntText("z1");
         // Null data of length zero removes the FINGERPRINT comment, while of the two VELMORA_DATA
         // copies the first one is kept.
         d.setFingerprintData(nullptr, 0);
       },
       {"VELMORA_DATA=new", "VELMORA_ZYNT=z1", "X=1"}},
  };
  for (const Case& c : cases) {
    const std::string path = makeOgg(dir, "edit", c.before);
    // The samples are taken before the save, since the save rewrites the same path.
    const Bytes audio = decoded(dir, path);
    OggDecoder d(wide(path));
    c.edit(d, dir);
    EXPECT_EQ(d.savePendingChanges(false), kSaved) << c.name;
    EXPECT_EQ(commentsOf(path), c.after) << c.name;
    EXPECT_FALSE(exists(path + ".tmp")) << c.name;
    EXPECT_EQ(decoded(dir, path), audio) << c.name;
    // Saving again writes the same list.
    EXPECT_EQ(d.savePendingChanges(false), kSaved) << c.name;
    // The decoder is still the one that made the first save, so its own state must match the file
    // it has just written.
    EXPECT_EQ(commentsOf(path), c.after) << c.name;
  }
}

TEST(OggDecoder, RepeatedCommentsOfFieldsNotChangedStayAsTheyAre) {
  REQUIRE_TOOLS();
  TempDir dir;
  const std::string path = makeOgg(
      dir, "repeats", {"TITLE=Old", "ARTIST=Ann", "ARTIST=Bob", "GENRE=Jazz", "GENRE=Blues"});
  const Bytes audio = decoded(dir, path);
  {
    OggDecoder d(wide(path));
    ASSERT_EQ(d.getArtist(), L"Ann;Bob");
    // Handing back the joined text must count as no change; otherwise the two ARTIST comments
    // would become a single "Ann;Bob".
    d.setArtist(d.getArtist());
    d.setGenre(L"Soul");
    ASSERT_EQ(d.savePendingChanges(false), kSaved);
  }
  // The decoder's fields first, then the comments kept as they were.
  EXPECT_EQ(commentsOf(path), (Comments{"TITLE=Old", "GENRE=Soul", "ARTIST=Ann", "ARTIST=Bob"}));
  EXPECT_EQ(decoded(dir, path), audio);
}

TEST(OggDecoder, ATargetReceivesATaggedCopyAndTheFileStays) {
  REQUIRE_TOOLS();
  TempDir dir;
  const std::string path = makeOgg(dir, "source", {"TITLE=Old"});
  const Bytes before = wavfix::readBytes(path);
  OggDecoder d(wide(path));
  d.setTitle(L"Copy");
  // Neither folder exists yet, so the save has to create both.
  const std::string target = dir.file("new/folder/copy.ogg");
  ASSERT_EQ(d.savePendingChangesTo(wide(target), false), kSaved);
  EXPECT_EQ(wavfix::readBytes(path), before);
  EXPECT_EQ(commentsOf(target), Comments{"TITLE=Copy"});
  EXPECT_EQ(decoded(dir, target), decoded(dir, path));

  // A target that names the file itself is an in-place save, not a truncation.
  ASSERT_EQ(d.savePendingChangesTo(wide(dir.path() + "/new/../source.ogg"), false), kSaved);
  // The title set before the first save still reaches the source here, so saving to a target does
  // not use up the edit.
  EXPECT_EQ(commentsOf(path), Comments{"TITLE=Copy"});
  EXPECT_FALSE(exists(path + ".tmp"));
}

TEST(OggDecoder, SaveFailuresLeaveTheFileAndNoLeftovers) {
  REQUIRE_TOOLS();
  TempDir dir;
  const std::string good = makeOgg(dir, "good", {"TITLE=A"});
  const Bytes goodBytes = wavfix::readBytes(good);
  {
    // The target's folder would have to be made inside a plain file.
    OggDecoder d(wide(good));
    d.setTitle(L"B");
    EXPECT_EQ(d.savePendingChangesTo(wide(good + "/sub/copy.ogg"), false), kCannotOpen);
    // The target is a folder: the output cannot be made.
    std::filesystem::create_directory(dir.file("folder.ogg"));
    EXPECT_EQ(d.savePendingChangesTo(wide(dir.file("folder.ogg")), false), kWriteFailed);
    EXPECT_EQ(wavfix::readBytes(good), goodBytes);
  }
  struct Case {
    const char* name;
    Bytes content;
  };
  const Case cases[] = {
      {"not Ogg", wavfix::filler(6000)},
      {"empty", {}},
      {"cut in the headers", wavfix::slice(goodBytes, 0, 200)},
  };
  for (const Case& c : cases) {
    const std::string path = dir.file("bad.ogg");
    wavfix::writeBytes(path, c.content);
    OggDecoder d(wide(path));
    EXPECT_EQ(d.getTitle(), L"") << c.name;
    EXPECT_EQ(d.getDuration(), 0) << c.name;
    // An edit is pending, so the refusal below cannot come from having nothing to write.
    d.setTitle(L"X");
    EXPECT_EQ(d.savePendingChanges(false), kCannotRead) << c.name;
    EXPECT_EQ(wavfix::readBytes(path), c.content) << c.name;
    EXPECT_FALSE(exists(path + ".tmp")) << c.name;
  }
  OggDecoder missing(wide(dir.file("missing.ogg")));
  EXPECT_EQ(missing.getBitrate(), 0);
  EXPECT_EQ(missing.savePendingChanges(false), kCannotRead);
  EXPECT_FALSE(exists(dir.file("missing.ogg.tmp")));
}

TEST(OggDecoder, DamagedAudioNeverCrashesReadingOrSaving) {
  REQUIRE_TOOLS();
  TempDir dir;
  const Bytes good = wavfix::readBytes(makeOgg(dir, "good", {"TITLE=A"}));
  // The damage falls in the middle, close to the end, and at two places near the start, where the
  // headers are.
  for (const size_t at : {good.size() / 2, good.size() - 30, size_t(60), size_t(120)}) {
    Bytes damaged = good;
    // XOR with a nonzero value changes each byte it touches, and the bound keeps the loop inside
    // the buffer.
    for (size_t i = at; i < std::min(damaged.size(), at + 16); ++i) damaged[i] ^= 0x5A;
    const std::string path = dir.file("damaged.ogg");
    wavfix::writeBytes(path, damaged);
    OggDecoder d(wide(path));
    d.setTitle(L"B");
    const int32_t result = d.savePendingChanges(false);
    // Which result comes back depends on what the damage hit, so any of the three will do; a
    // leftover temporary file will not.
    EXPECT_TRUE(result == kSaved || result == kCannotRead || result == kWriteFailed) << at;
    EXPECT_FALSE(exists(path + ".tmp")) << at;
  }
}

TEST(OggDecoder, KeepTimesAndPermissionsSurviveTheRename) {
  REQUIRE_TOOLS();
  TempDir dir;
  const std::string path = makeOgg(dir, "times", {"TITLE=A"});
  // A time far in the past makes a save that does not keep it easy to tell apart.
  ASSERT_TRUE(shell("touch -m -d '2001-02-03 04:05:06' " + shellQuoted(path)));
  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
  struct stat before {};
  ASSERT_EQ(::stat(path.c_str(), &before), 0);
  OggDecoder d(wide(path));
  d.setTitle(L"B");
  ASSERT_EQ(d.savePendingChanges(true), kSaved);
  struct stat after {};
  ASSERT_EQ(::stat(path.c_str(), &after), 0);
  EXPECT_EQ(after.st_mtime, before.st_mtime);
  // The mask drops the file type bits and leaves the permissions.
  EXPECT_EQ(after.st_mode & 07777, 0640u);
  ASSERT_EQ(d.savePendingChanges(false), kSaved);
  ASSERT_EQ(::stat(path.c_str(), &after), 0);
  EXPECT_NE(after.st_mtime, before.st_mtime);
}

}  // namespace
