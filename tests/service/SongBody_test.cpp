// The song body of the lookup requests: golden bytes of every flagged item,
// what the omit switches leave out, and the service's reader.

#include "service/SongBody.h"

#include <gtest/gtest.h>

#include "base/DataInput.h"
#include "base/DataOutput.h"
#include "library/Engine.h"
#include "support/HexText.h"
#include "support/LibraryDoubles.h"

using namespace Corvanta;
using Bytes = std::vector<unsigned char>;

namespace {

using testtext::hex;

Bytes body(const Song* song, bool omitFingerprint, bool omitAnalysis) {
  BufferDataOutput out;
  writeSongBody(out, song, omitFingerprint, omitAnalysis);
  // The buffer dies with this call, so its bytes are moved out instead of copied.
  return std::move(out.bytes());
}

class SongBodyTest : public ::testing::Test {
 protected:
  Song* plain() {
    doubles::SongSpec spec;
    // A name without a dot has no extension to send, which keeps the flag byte at 0 for this song.
    spec.file = L"noext";
    spec.artist = L"Ar";
    spec.album = L"Al";
    spec.genre = L"G";
    spec.track = 5;
    spec.seconds = -2;  // sign-extended into the int
    Song* song = doubles::placeSong(library, spec);
    song->title = L"T";
    song->year = 1999;
    return song;
  }
  Engine library;
};

TEST_F(SongBodyTest, PlainSongGoldenBytes) {
  Song* song = plain();
  // Version 4, year 1999 (07cf), no flags, track 5, then title, artist, album and genre, each
  // behind a two-byte length. The seconds follow as a four-byte int, and the last two bytes say
  // that neither fingerprint nor analysis comes.
  EXPECT_EQ(hex(body(song, false, false)),
            "04"
            "07cf"
            "00"
            "0005"
            "000154"
            "00024172"
            "0002416c"
            "000147"
            "fffffffe"
            "00"
            "00");
}

TEST_F(SongBodyTest, EveryFlaggedItemInOrder) {
  Song* song = plain();
  // Only what follows the last dot is sent, with its case kept: "Mp3", not "b.Mp3".
  song->fileName = library.internString(L"a.b.Mp3");
  song->setCustomPointer(Song::kComposerField, library.getArtist(L"Co", 0));
  song->setCustomPointer(Song::kConductorField, library.getArtist(L"Cd", 0));
  song->setCustomPointer(Song::kLyricistField, library.getArtist(L"Ly", 0));
  song->setCustomPointer(Song::kOrchestraField, library.getArtist(L"Or", 0));
  const uint8_t file[20] = {1}, audio[20] = {2}, zynt[16] = {3};
  song->setFileDigest(file);
  song->setAudioDigest(audio);
  song->setZYNT(zynt);
  // Each array has just its first byte set, so 19 zero bytes (38 digits) follow in a 20-byte
  // digest and 15 (30 digits) in the 16-byte item.
  const std::string z20 = std::string(38, '0');
  const std::string z16 = std::string(30, '0');
  // All eight flag bits are set (ff). The items stand between the flag byte and the track: four
  // names, the file and audio digests, the extension and the 16-byte item.
  EXPECT_EQ(hex(body(song, false, false)),
            "04"
            "07cf"
            "ff"
            "0002436f"
            "00024364"
            "00024c79"
            "00024f72"
            "01" +
                z20 + "02" + z20 +
                "00034d7033"
                "03" +
                z16 +
                "0005"
                "000154"
                "00024172"
                "0002416c"
                "000147"
                "fffffffe"
                "00"
                "00");
}

TEST_F(SongBodyTest, FingerprintAndAnalysisFollowTheOmitSwitches) {
  Song* song = plain();
  song->fingerprint = std::make_unique<Fingerprint>();
  song->fingerprint->values[0][0] = 0x1234;
  // Without this flag the analysis would stay out whatever the switches say.
  song->flags |= Song::kProcessed;
  song->analysis.fill(7);
  struct Case {
    bool omitFingerprint, omitAnalysis, print, analysis;
  };
  // The third row is the uneven one: leaving out the fingerprint drops the analysis too, even
  // though its own switch is off.
  const Case cases[] = {{false, false, true, true},
                        {false, true, true, false},
                        {true, false, false, false},
                        {true, true, false, false}};
  for (const Case& c : cases) {
    Bytes bytes = body(song, c.omitFingerprint, c.omitAnalysis);
    BufferDataInput in("test", bytes);
    bool error = false;
    SongBodyData read;
    ASSERT_TRUE(readSongBody(in, read, &error));
    // Nothing may be left over, since in a request the next item starts right where the body ends.
    EXPECT_EQ(in.remainingBytes(), 0u);
    EXPECT_EQ(read.fingerprint != nullptr, c.print);
    if (c.print) EXPECT_EQ(read.fingerprint->values[0][0], 0x1234);
    EXPECT_EQ(read.analysis.has_value(), c.analysis);
    if (c.analysis) EXPECT_EQ((*read.analysis)[34], 7);
    EXPECT_EQ(read.title, L"T");
    EXPECT_EQ(read.seconds, -2);
  }
  // An unprocessed song sends no analysis.
  song->flags &= ~Song::kProcessed;
  Bytes bytes = body(song, false, false);
  // The last byte is the one that announces the analysis. Had the values been sent, the body would
  // end in 7.
  EXPECT_EQ(bytes.back(), 0);
}

TEST_F(SongBodyTest, ReaderRefusesOtherVersionsAndShortInput) {
  Bytes bytes = body(plain(), false, false);
  bytes[0] = 3;
  BufferDataInput wrong("test", bytes);
  bool error = false;
  SongBodyData read;
  EXPECT_FALSE(readSongBody(wrong, read, &error));
  bytes[0] = 4;
  // The body has 26 bytes. Cutting 3 takes both presence bytes and the last byte of the seconds,
  // so the reader runs out in the middle of an int.
  bytes.resize(bytes.size() - 3);
  BufferDataInput cut("test", bytes);
  // Cleared so that the second read does not start with an error left by the first.
  error = false;
  EXPECT_FALSE(readSongBody(cut, read, &error));
}

}  // namespace
