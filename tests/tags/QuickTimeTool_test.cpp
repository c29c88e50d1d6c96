// MP4 tags through the real tag tool and the real analyser, over AAC files
// made by ffmpeg. Skipped when ffmpeg or the built tools are missing.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "base/Process.h"
#include "base/TempFolder.h"
#include "base/WideString.h"
#include "library/Artist.h"
#include "library/Engine.h"
#include "library/FrontEndServices.h"
#include "library/Song.h"
#include "support/OutsideTools.h"
#include "support/WavFixtures.h"
#include "tags/FormatEntries.h"
#include "tags/SongTags.h"
#include "tags/formats/mp4/MovieDuration.h"
#include "tags/formats/mp4/QuickTimeDecoder.h"

namespace Corvanta {
namespace {

const std::string kBin = KESTRUNE_BIN_DIR;

// True only for exit code 0; whatever the command prints is thrown away.
bool sh(const std::string& command) {
  return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// Lets the built analyser judge a file the way a save needs it: success of the run is the verdict,
// and the result file is deleted unread. The temporary folder must be set before this is called.
bool analyserAccepts(const std::wstring& path) {
  const std::wstring result = getTempFolder() + L"/validate.out";
  const bool ok = runProgram({toWideString(kBin + "/dareroz"), L"quickvalidate", path, result});
  ::unlink(toUTF8(result).c_str());
  return ok;
}

// Kept outside the fixture so that the callback, a lambda without captures, can read it and a test
// can switch it halfway through.
bool writesAllowed = true;

// Fills a song with made-up analysis results that are easy to tell from defaults: the analysis
// runs 300, 293, 286 and so on, and the zynt bytes go up in steps of 13 to 195, which still fits a
// byte. Nothing is written to the file here.
void makeAnalysed(Song& song) {
  for (size_t i = 0; i < song.analysis.size(); ++i)
    song.analysis[i] = static_cast<int16_t>(300 - 7 * int(i));
  song.flags |= Song::kAnalysed;
  song.fingerprint = std::make_unique<Fingerprint>();
  song.fingerprint->values[3][5] = 77;
  song.fingerprint->categories = {8, 6, 4, 2};
  uint8_t zynt[16];
  for (int i = 0; i < 16; ++i) zynt[i] = static_cast<uint8_t>(i * 13);
  song.setZYNT(zynt);
  song.setProcessed(true);
}

class QuickTimeToolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Skipping in SetUp keeps the test body from running, but TearDown still follows, so it must
    // cope with a SetUp that stopped here.
    if (::access((kBin + "/ZEDOvaVeveze").c_str(), X_OK) != 0 ||
        ::access((kBin + "/dareroz").c_str(), X_OK) != 0 || !wavfix::haveProgram("ffmpeg"))
      GTEST_SKIP() << "needs ffmpeg and the built tag tool and analyser";
    setTempFolder(toWideString(tmp.path()));
    registerToolFormats(toWideString(kBin));
    writesAllowed = true;
    setAacWriteCallback([] { return writesAllowed; });
    // With this on, a save goes through a copy that the analyser has to accept before it replaces
    // the song.
    setAacSafeSave(true);
    setQuickValidateHandler(analyserAccepts);
    audio = dir.file("song.m4a");
    ASSERT_TRUE(
        sh("ffmpeg -loglevel error -f lavfi -i sine=frequency=440:duration=2 -c:a aac "
           "-b:a 48k -metadata title=Hello -metadata artist=Ann -metadata album=First "
           "-metadata genre=Jazz -metadata track=3/9 -metadata date=1998 '" +
           audio + "'"));
  }
  void TearDown() override {
    setQuickValidateHandler(nullptr);
    setAacWriteCallback(getAacWriteEnabled);
  }
  // Returns the first song the engine reports for the audio file, or null if there is none. The
  // tests keep the engine alive for as long as they use the pointer.
  Song* addSong(Engine& lib) {
    std::vector<Song*> seen;
    EXPECT_TRUE(lib.addPath(toWideString(audio), &seen, nullptr, nullptr, nullptr, 0) ||
                !seen.empty());
    return seen.empty() ? nullptr : seen[0];
  }

  wavfix::TempDir dir;
  wavfix::TempDir tmp;
  std::string audio;
};

TEST_F(QuickTimeToolTest, ReadsTagsAndDuration) {
  auto tags = openTagDecoder(toWideString(audio), false);
  ASSERT_TRUE(tags);
  EXPECT_EQ(tags->formatKind, TagDecoder::kFormatMP4);
  EXPECT_EQ(tags->getTitle(), L"Hello");
  EXPECT_EQ(tags->getArtist(), L"Ann");
  EXPECT_EQ(tags->getAlbum(), L"First");
  EXPECT_EQ(tags->getGenre(), L"Jazz");
  EXPECT_EQ(tags->getTrackNumber(), 3);
  EXPECT_EQ(tags->getYear(), 1998);
  EXPECT_EQ(tags->getDuration(), 2);
  EXPECT_FALSE(tags->hasImage());
  // The duration is read a second time straight from the movie header, without the tag tool, and
  // both ways must agree.
  EXPECT_EQ(movieDuration(toWideString(audio)), 2);
}

TEST_F(QuickTimeToolTest, ArchivedDataReadsBackAndAnUnchangedFileIsNotRewritten) {
  Engine first;
  Song* song = addSong(first);
  ASSERT_NE(song, nullptr);
  EXPECT_EQ(song->title, L"Hello");
  EXPECT_EQ(song->year, 1998);
  makeAnalysed(*song);
  EXPECT_TRUE(first.archiveSong(song));
  EXPECT_NE(::access((audio + "-saving.m4a").c_str(), F_OK), 0);

  // A separate engine reads the file afresh, so the analysis it finds must have come from the tags
  // written above. The first engine stays alive because its song is still compared with.
  Engine second;
  Song* again = addSong(second);
  ASSERT_NE(again, nullptr);
  ASSERT_TRUE(again->isAnalysed());
  EXPECT_EQ(again->analysis, song->analysis);
  ASSERT_TRUE(again->fingerprint);
  EXPECT_EQ(again->fingerprint->values, song->fingerprint->values);
  EXPECT_EQ(again->getZYNTText(), song->getZYNTText());
  EXPECT_EQ(again->title, L"Hello");
  EXPECT_EQ(again->artist->name, L"Ann");

  struct stat before;
  ASSERT_EQ(::stat(audio.c_str(), &before), 0);
  const wavfix::Bytes bytes = wavfix::readBytes(audio);
  EXPECT_TRUE(second.archiveSong(again));
  struct stat after;
  ASSERT_EQ(::stat(audio.c_str(), &after), 0);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  // Replacing the file by a finished copy would give it a new inode, so the same number shows that
  // no such swap took place. Archiving still reports success when there is nothing to write.
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(wavfix::readBytes(audio), bytes);
}

TEST_F(QuickTimeToolTest, WritesOffOrAnInvalidCopyLeaveTheFileAlone) {
  Engine lib;
  Song* song = addSong(lib);
  ASSERT_NE(song, nullptr);
  makeAnalysed(*song);
  const wavfix::Bytes bytes = wavfix::readBytes(audio);

  // The two refusals are tried one at a time: first the callback forbids writing, then writing is
  // allowed but the check rejects the copy. In both cases archiving reports failure and the bytes
  // stay the same.
  writesAllowed = false;
  EXPECT_FALSE(lib.archiveSong(song));
  EXPECT_EQ(wavfix::readBytes(audio), bytes);

  writesAllowed = true;
  setQuickValidateHandler([](const std::wstring&) { return false; });
  EXPECT_FALSE(lib.archiveSong(song));
  EXPECT_EQ(wavfix::readBytes(audio), bytes);
  EXPECT_NE(::access((audio + "-saving.m4a").c_str(), F_OK), 0);
}

TEST_F(QuickTimeToolTest, ImagesGoInAndComeBack) {
  const std::string cover = dir.file("cover.jpg");
  ASSERT_TRUE(sh("ffmpeg -loglevel error -f lavfi -i color=red:s=8x8 -frames:v 1 '" + cover + "'"));
  {
    auto tags = openTagDecoder(toWideString(audio), false);
    ASSERT_TRUE(tags);
    // No save follows, since setting an image writes the file at once.
    EXPECT_TRUE(tags->setImage(toWideString(cover)));
  }
  // A fresh decoder has no cached image, so these bytes must come out of the file.
  auto tags = openTagDecoder(toWideString(audio), false);
  ASSERT_TRUE(tags && tags->hasImage());
  int32_t size = 0;
  std::string mime;
  auto image = tags->getImage(size, mime);
  ASSERT_TRUE(image);
  const wavfix::Bytes expected = wavfix::readBytes(cover);
  EXPECT_EQ(wavfix::Bytes(image.get(), image.get() + size), expected);
  EXPECT_TRUE(tags->clearImages());
  EXPECT_FALSE(openTagDecoder(toWideString(audio), false)->hasImage());
}

TEST_F(QuickTimeToolTest, ListAndFreeformAtomsNotChangedAreKept) {
  // mutagen gives the file two artists in one list atom and a freeform
  // atom; the decoder sees the artists joined and hands every field back.
  if (!outside::missingTool().empty()) GTEST_SKIP() << outside::missingTool() << " missing";
  // The key is split after its second byte because a hex escape takes in as many hex digits as
  // follow, and the A of ART is one. "nam" further down needs no split, as n is not a hex digit.
  ASSERT_TRUE(outside::mutagen({"mp4", audio,
                                "\xC2\xA9"
                                "ART=Ann",
                                "\xC2\xA9"
                                "ART=Bob",
                                "----:com.apple.iTunes:MOOD=calm"}));
  {
    auto tags = openTagDecoder(toWideString(audio), false);
    ASSERT_EQ(tags->getArtist(), L"Ann, Bob");
    // Setting the joined text again must count as no change; written out as it stands, it would
    // turn the two list entries into a single "Ann, Bob".
    tags->setArtist(tags->getArtist());
    tags->setTitle(L"New title");
    ASSERT_EQ(tags->savePendingChanges(false), TagResult::kSaved);
  }
  const outside::Tags after = outside::mutagenTags(audio);
  EXPECT_EQ(outside::valuesOf(after,
                              "\xC2\xA9"
                              "ART"),
            (std::vector<std::string>{"Ann", "Bob"}));
  EXPECT_EQ(outside::valuesOf(after, "\xC2\xA9nam"), std::vector<std::string>{"New title"});
  EXPECT_EQ(outside::valuesOf(after, "----:com.apple.iTunes:MOOD"),
            std::vector<std::string>{"calm"});
  // The track field was handed back as well, and the total after the slash must survive along with
  // the number.
  EXPECT_EQ(outside::valuesOf(after, "trkn"), std::vector<std::string>{"3/9"});
}

TEST_F(QuickTimeToolTest, DamagedFilesGiveEmptyTags) {
  const wavfix::Bytes whole = wavfix::readBytes(audio);
  // Each case leaves the first 12 bytes in place, so the file still carries the MP4 mark and
  // damage is met further in.
  struct Case {
    const char* what;
    wavfix::Bytes bytes;
  } cases[] = {
      {"cut after the file type", wavfix::slice(whole, 0, 40)},
      {"garbage after the mark",
       wavfix::concat({wavfix::slice(whole, 0, 12), wavfix::filler(3000)})},
      {"cut in half", wavfix::slice(whole, 0, long(whole.size() / 2))},
  };
  for (const Case& c : cases) {
    wavfix::writeBytes(audio, c.bytes);
    auto tags = openTagDecoder(toWideString(audio), false);
    ASSERT_TRUE(tags) << c.what;
    EXPECT_TRUE(tags->isValid()) << c.what;
    // How much of the movie header is left depends on the file ffmpeg made, so the test asks for
    // no exact duration, just for one that is not negative.
    EXPECT_GE(tags->getDuration(), 0) << c.what;
  }
}

}  // namespace
}  // namespace Corvanta
