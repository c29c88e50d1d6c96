/*
 * Builds tags and audio files byte by byte, opens them with ID3Reader and checks the decoded
 * fields, frame positions, marks for rewriting and logged messages. Most tests go through the
 * fixture's read(), which writes one tag and some filler to song.mp3 in a temporary folder,
 * replacing what an earlier call wrote there. The log path, preferVersion3 and exactDuration are
 * global: whoever changes them must put them back, or later tests see the change. The last group
 * runs real encoders and taggers and is skipped when sox or lame is not installed.
 */
#include "tags/formats/id3/ID3Reader.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/Log.h"
#include "base/WideString.h"
#include "support/AudioFixtures.h"
#include "support/WavFixtures.h"
#include "tags/FileFormat.h"

namespace Corvanta {
namespace {

using audiofix::bytes;
using audiofix::utf16;
using audiofix::withEncoding;
using wavfix::Bytes;
using wavfix::concat;
using wavfix::id3Frame;
using wavfix::id3Tag;
using wavfix::TempDir;

std::wstring wide(const std::string& s) { return toWideString(s); }

// Puts encoding byte 0 before the text. Texts with zero bytes inside are passed as std::string
// with an explicit length, since a bare literal would end at the first zero.
Bytes latin1(const std::string& s) { return withEncoding(0, bytes(s)); }

// A temporary folder with the program log pointed into it.
class ID3ReaderTest : public ::testing::Test {
 protected:
  void SetUp() override { setLogFilePath(wide(dir.file("log.txt"))); }
  // Runs before dir is destroyed, so the log no longer points into the folder by then. The cast
  // gives the null a definite pointer type.
  void TearDown() override { setLogFilePath(static_cast<const wchar_t*>(nullptr)); }

  // The default name is shared, so a second call in the same test overwrites the first file.
  std::string write(const Bytes& content, const std::string& name = "song.mp3") {
    std::string path = dir.file(name);
    wavfix::writeBytes(path, content);
    return path;
  }
  // A log file that does not exist reads as "", which lets a test remove the file and then treat
  // an empty result as nothing logged.
  std::string log() const {
    std::ifstream in(dir.file("log.txt"));
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // An MP3 file whose ID3v2 tag of the version holds the frames.
  std::unique_ptr<ID3Reader> read(int version, const std::vector<Bytes>& frames,
                                  size_t padding = 16, const Bytes& after = wavfix::filler(300)) {
    // The bytes behind the tag stand in for audio and make the file longer than the tag. The
    // reader is opened for tags only, so they are not measured for a duration.
    const std::string path = write(concat({id3Tag(version, frames, padding), after}));
    return std::make_unique<ID3Reader>(wide(path), true);
  }

  TempDir dir;
};

// The byte in front of the text picks the decoding: 0 Latin-1, 1 UTF-16 with a byte order mark, 2
// big-endian UTF-16, 3 UTF-8. The three flags of utf16() are big-endian, mark and zero terminator,
// in that order.
TEST_F(ID3ReaderTest, TextFramesDecodeEveryEncoding) {
  struct Case {
    const char* name;
    Bytes data;
    std::wstring title;
    const char* logged;  // a message the log must hold, or null for none
  };
  // Without a mark the first two bytes decide: 48 00 is little-endian, 00 48 big-endian. When both
  // are set, as in 41 42, the text is read little-endian as U+4241 and a message is logged. Split
  // literals such as "\xFF\xFE" "A" keep the A from being taken as another digit of the escape.
  const std::vector<Case> cases = {
      {"latin1", latin1("Caf\xE9"), L"Caf\u00E9", nullptr},
      {"latin1 ends at zero", latin1(std::string("A\0B", 3)), L"A", nullptr},
      {"utf8", withEncoding(3, bytes("Caf\xC3\xA9")), L"Caf\u00E9", nullptr},
      // Neither a byte that is not UTF-8 nor a lone surrogate survives as
      // such: either would reach outputs as bytes that are not UTF-8.
      {"utf8 with a stray byte", withEncoding(3, bytes("Caf\xE9!")), L"Caf\uFFFD!", nullptr},
      {"utf16 lone surrogates",
       withEncoding(1, utf16(u"A\xD800"
                             u"B\xDC80",
                             false, true, false)),
       L"A\uFFFDB\uFFFD", nullptr},
      {"utf16 little-endian mark", withEncoding(1, utf16(u"H\u00E9", false, true, false)),
       L"H\u00E9", nullptr},
      {"utf16 big-endian mark", withEncoding(1, utf16(u"H\u00E9", true, true, true)), L"H\u00E9",
       nullptr},
      {"utf16 surrogate pair", withEncoding(1, utf16(u"\U0001F600", false, true, false)),
       L"\U0001F600", nullptr},
      {"no mark, letter then zero", withEncoding(1, utf16(u"Hi", false, false, false)), L"Hi",
       nullptr},
      {"no mark, zero first", withEncoding(1, utf16(u"Hi", true, false, false)), L"Hi", nullptr},
      {"no mark, both bytes set", withEncoding(1, bytes("AB")), L"\u4241",
       "Error decoding ID3 tag (Missing BOM)"},
      {"odd byte count",
       withEncoding(1, bytes("\xFF\xFE"
                             "A")),
       L"", "Error decoding ID3 tag (invalid encoding)"},
      {"utf16 big-endian", withEncoding(2, utf16(u"Hi", true, false, true)), L"Hi", nullptr},
      {"encoding above 3 is latin1", withEncoding(7, bytes("Plain")), L"Plain", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears what an earlier case logged; otherwise its message could satisfy this case or spoil
    // the check for an empty log.
    std::remove(dir.file("log.txt").c_str());
    auto r = read(3, {id3Frame(3, "TIT2", c.data)});
    EXPECT_EQ(r->getTitle(), c.title);
    if (c.logged) {
      EXPECT_NE(log().find(c.logged), std::string::npos) << log();
      // The message must also name the file, so that a user can tell which one is faulty.
      EXPECT_NE(log().find(dir.file("song.mp3")), std::string::npos);
    } else {
      EXPECT_EQ(log(), "");
    }
  }
}

TEST_F(ID3ReaderTest, FirstFrameOfAKindWinsAndPositionsAreKept) {
  const Bytes one = id3Frame(3, "TIT2", latin1("One"));
  const Bytes two = id3Frame(3, "TIT2", latin1("Two"));
  const Bytes priv = id3Frame(3, "PRIV", bytes("owner"));
  const Bytes artist = id3Frame(3, "TPE1", latin1("Art"));
  auto r = read(3, {one, two, priv, artist}, 40);
  EXPECT_EQ(r->getTitle(), L"One");
  EXPECT_EQ(r->getArtist(), L"Art");
  EXPECT_TRUE(r->foundID3v2());
  EXPECT_EQ(r->getID3v2Version(), 3);
  // Used bytes are the frames without padding; the tag size adds the padding, and neither counts
  // the tag header. Here the frames take 14 + 14 + 15 + 14 = 57 bytes and the tag size is 97.
  const int32_t used = int32_t(one.size() + two.size() + priv.size() + artist.size());
  EXPECT_EQ(r->getTagSize(), used + 40);
  EXPECT_EQ(r->getTagUsed(), used);
  // Positions count the 10-byte tag header.
  EXPECT_EQ(r->getFrameStart(ID3Kind::kTitle), 10);
  // The last position is inclusive, hence the -1: the 14-byte first title covers 10 to 23.
  EXPECT_EQ(r->getFrameLast(ID3Kind::kTitle), 10 + int32_t(one.size()) - 1);
  // The second title and the PRIV frame give no field but still take room, so the artist starts at
  // 10 + 14 + 14 + 15 = 53 and ends at 66.
  const int32_t artistAt = 10 + int32_t(one.size() + two.size() + priv.size());
  EXPECT_EQ(r->getFrameStart(ID3Kind::kArtist), artistAt);
  EXPECT_EQ(r->getFrameLast(ID3Kind::kArtist), artistAt + int32_t(artist.size()) - 1);
  // -1 stands for a kind of frame the tag does not hold.
  EXPECT_EQ(r->getFrameStart(ID3Kind::kAlbum), -1);
  EXPECT_FALSE(r->isDirty(ID3Kind::kTitle));
}

// A number in brackets is looked up first and the text behind it dropped: "(17)Anything" gives
// Rock. If the list has no such number, the text behind it counts, so "(255)Custom" gives Custom;
// with nothing behind it the field stays as written.
TEST_F(ID3ReaderTest, GenreResolution) {
  // The list ends at 147, so 147 and 148 test its edge. The 14-digit numbers must not wrap round
  // into the list's range, and a bare number counts just when the whole trimmed field is digits,
  // which "17 Rock", "-1" and "1a" are not.
  const std::vector<std::pair<std::string, std::wstring>> cases = {
      {"(17)", L"Rock"},
      {"(17)Anything", L"Rock"},
      {"  (0) ", L"Blues"},
      {"(255)", L"(255)"},
      {"(255)Custom", L"Custom"},
      {"(RX)", L"(RX)"},
      {"(RX)Remix", L"Remix"},
      {"()Pop", L"Pop"},
      {"Rock  ", L"Rock"},
      // A bare number in the list's range is read as "(17)" is.
      {" 17 ", L"Rock"},
      {"35", L"House"},
      {"0", L"Blues"},
      {"017", L"Rock"},
      {"147", L"SynthPop"},
      {"148", L"148"},
      {"255", L"255"},
      {"99999999999999", L"99999999999999"},
      {"17 Rock", L"17 Rock"},
      {"-1", L"-1"},
      {"1a", L"1a"},
      {"(148)", L"(148)"},
      {"(147)", L"SynthPop"},
      {"(40)", L"AlternRock"},
      {"(67)", L"Psychadelic"},
      {"(85)", L"Bebob"},
      {"(123)", L"A capella"},
      {"(125)", L"Dance Hall"},
      {"(133)", L"Negerpunk"},
      {"(145)", L"Anime"},
      {"(146)", L"JPop"},
      {"(99999999999999)", L"(99999999999999)"},
  };
  for (const auto& [text, genre] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(read(3, {id3Frame(3, "TCON", latin1(text))})->getGenre(), genre);
  }
  // ID3v2.4 keeps numbers bare, several values apart by zeros: the first
  // value is read.
  EXPECT_EQ(read(4, {id3Frame(4, "TCON", withEncoding(3, bytes("13")))})->getGenre(), L"Pop");
  // The count 7 takes in the zero and the word behind it: 2 + 1 + 4 bytes.
  EXPECT_EQ(read(4, {id3Frame(4, "TCON", withEncoding(3, bytes(std::string("35\0Deep", 7))))})
                ->getGenre(),
            L"House");
}

TEST_F(ID3ReaderTest, Version24PlainSizesAreDetectedAndRemembered) {
  // A 256-byte text whose size is stored plain (00 00 01 00): read syncsafe
  // it would be 128, which lands inside the text.
  const Bytes title = id3Frame(4, "TIT2", withEncoding(3, Bytes(255, 'a')), 0, true);
  // A size with a top bit set (00 00 00 80) can only be plain.
  const Bytes composer = id3Frame(4, "TCOM", withEncoding(3, Bytes(127, 'c')), 0, true);
  // Below 128 plain and syncsafe sizes look alike, so this frame tells nothing about the form and
  // is not listed among the plain ones. It is found only if both sizes before it were walked
  // correctly.
  const Bytes artist = id3Frame(4, "TPE1", withEncoding(3, bytes("Art")));
  auto r = read(4, {title, composer, artist});
  EXPECT_EQ(r->getTitle(), std::wstring(255, L'a'));
  EXPECT_EQ(r->getComposer(), std::wstring(127, L'c'));
  EXPECT_EQ(r->getArtist(), L"Art");
  // These positions point at the size field, 4 bytes into a frame, and count from behind the tag
  // header, unlike getFrameStart. The title takes 10 + 256 = 266 bytes, so the second entry is
  // 270.
  const std::vector<int32_t> expected = {4, int32_t(title.size()) + 4};
  EXPECT_EQ(r->getPlainSizePositions(), expected);
  EXPECT_FALSE(r->isDirty(ID3Kind::kTitle));  // version 4 keeps its UTF-8
}

// A refused tag must look like no tag at all: version and size stay 0 and the title stays empty,
// with nothing kept from a half-read header.
TEST_F(ID3ReaderTest, RefusedTagsLeaveNoTag) {
  const Bytes title = id3Frame(3, "TIT2", latin1("T"));
  struct Case {
    const char* name;
    Bytes tag;
  };
  Bytes hugeSize = id3Tag(3, {title}, 10);
  hugeSize[6] = hugeSize[7] = hugeSize[8] = hugeSize[9] = 0xFF;  // plain 4 GiB
  // The size becomes 127 * 128 + 22 = 16278, while the file has 132 bytes.
  Bytes beyondFile = id3Tag(3, {title}, 10);
  beyondFile[8] = 0x7F;  // syncsafe, far more than the file holds
  // A well-formed header that announces an empty body; this too counts as no tag.
  Bytes zeroSize = {'I', 'D', '3', 3, 0, 0, 0, 0, 0, 0};
  const std::vector<Case> cases = {
      {"version 5", id3Tag(5, {title}, 10)},
      {"footer flag in version 3", id3Tag(3, {title}, 10, 0x10)},
      {"low flag bit", id3Tag(3, {title}, 10, 0x01)},
      {"low flag bit in version 4", id3Tag(4, {title}, 10, 0x01)},
      {"plain size beyond 2 GiB", hugeSize},
      {"size beyond the file", beyondFile},
      {"size 0", zeroSize},
      {"not ID3", concat({bytes("ID4"), Bytes(7, 0)})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The filler gives the tags of ordinary size room enough, so they are refused for their
    // version, flags or mark and not because the file ends early.
    const std::string path = write(concat({c.tag, wavfix::filler(100)}));
    ID3Reader r(wide(path), true);
    EXPECT_FALSE(r.foundID3v2());
    EXPECT_EQ(r.getTitle(), L"");
    EXPECT_EQ(r.getTagSize(), 0);
    EXPECT_EQ(r.getID3v2Version(), 0);
  }
}

TEST_F(ID3ReaderTest, ExtendedHeaderIsSkippedBySize) {
  // The 10-byte ID3v2.3 extended header (size 6) is not read as a frame.
  const Bytes extended = {0, 0, 0, 6, 0, 0, 0, 0, 0, 0};
  // 0x40 announces the extended header and 0x80 unsynchronisation. The bytes hold no 0xFF, so
  // undoing the latter changes nothing, but both flags must be gone from the plain form.
  Bytes tag = id3Tag(3, {extended, id3Frame(3, "TIT2", latin1("Title"))}, 8, 0x40 | 0x80);
  auto r = std::make_unique<ID3Reader>(wide(write(concat({tag, wavfix::filler(50)}))), true);
  EXPECT_TRUE(r->foundID3v2());
  EXPECT_EQ(r->getTitle(), L"Title");
  // The reader works on a converted copy of this tag. In the file the title frame starts at 20,
  // behind tag header and extended header; the position checked next belongs to the copy.
  EXPECT_TRUE(r->keepsPlainTag());
  EXPECT_EQ(r->getFrameStart(ID3Kind::kTitle), 10);  // in the plain tag, behind its header
}

TEST_F(ID3ReaderTest, CommentAndLyricsFrames) {
  // Behind the encoding byte come three language bytes, the description, a zero and the text: 3 +
  // 4 + 1 + 4 = 12 bytes.
  const Bytes comment = id3Frame(3, "COMM", latin1(std::string("deuDesc\0Text", 12)));
  const Bytes second = id3Frame(3, "COMM", latin1(std::string("engOther\0Later", 14)));
  // The language stays three single bytes even when the strings are UTF-16, and description and
  // text have a mark of their own.
  const Bytes lyrics =
      id3Frame(3, "USLT",
               withEncoding(1, concat({bytes("fra"), utf16(u"D\u00E9", false, true, true),
                                       utf16(u"Paroles", false, true, false)})));
  // Two comments with different languages: the first supplies text, description and language
  // together, and nothing of the second is mixed in.
  auto r = read(3, {comment, second, lyrics});
  EXPECT_EQ(r->getComment(), L"Text");
  EXPECT_EQ(r->getCommentDescription(), L"Desc");
  EXPECT_EQ(r->getCommentLanguage(), "deu");
  EXPECT_EQ(r->getLyrics(), L"Paroles");
  EXPECT_EQ(r->getLyricsDescription(), L"D\u00E9");
  EXPECT_EQ(r->getLyricsLanguage(), "fra");
  EXPECT_TRUE(r->isDirty(ID3Kind::kLyrics));  // UTF-16 in a version 3 tag is written anew

  // The language is always three bytes, kept as stored, even when it
  // starts with a zero byte; the description follows it.
  auto noLanguage = read(3, {id3Frame(3, "COMM", latin1(std::string("\0xyD\0Hello", 10)))});
  EXPECT_EQ(noLanguage->getComment(), L"Hello");
  EXPECT_EQ(noLanguage->getCommentLanguage(), std::string("\0xy", 3));
  EXPECT_EQ(noLanguage->getCommentDescription(), L"D");
  // Three zero bytes (id3lib's blank language), then description and text.
  auto blank = read(3, {id3Frame(3, "COMM", latin1(std::string("\0\0\0\0A comment", 13)))});
  EXPECT_EQ(blank->getComment(), L"A comment");
  EXPECT_EQ(blank->getCommentLanguage(), std::string(3, '\0'));
  // UTF-16 as one ripper writes it: language 00 65 00.
  const Bytes ripped = withEncoding(1, concat({Bytes{0, 'e', 0}, utf16(u"", false, true, true),
                                               utf16(u"Ripped by X", false, true, false)}));
  // Taking exactly three bytes for the language, zeros included, puts the decoder on the
  // description's mark. Stopping at the first zero would shift the UTF-16 text by two bytes.
  auto utf16Comment = read(3, {id3Frame(3, "COMM", ripped)});
  EXPECT_EQ(utf16Comment->getComment(), L"Ripped by X");
  EXPECT_EQ(utf16Comment->getCommentDescription(), L"");

  // No terminator behind the description, or fewer than 3 bytes: not taken.
  auto unterminated =
      read(3, {id3Frame(3, "COMM", latin1("engDescText")), id3Frame(3, "COMM", latin1("en"))});
  // Neither frame yields text, and neither is recorded as the comment frame, so its position stays
  // -1.
  EXPECT_EQ(unterminated->getComment(), L"");
  EXPECT_EQ(unterminated->getFrameStart(ID3Kind::kComment), -1);
}

// The frame has a version 3 header, so it belongs in a version 3 tag. The image is appended
// without a length of its own; it runs to the frame's end.
Bytes apic(int8_t type, const std::string& mime, const Bytes& image) {
  // Encoding 0, MIME type, picture type, description "d", image bytes.
  return id3Frame(3, "APIC",
                  concat({Bytes{0}, bytes(mime), Bytes{0, uint8_t(type), 'd', 0}, image}));
}

TEST_F(ID3ReaderTest, LowestPictureTypeWinsInEitherOrder) {
  const Bytes front = apic(3, "image/jpeg", bytes("FRONT"));
  const Bytes other = apic(0, "png", bytes("OTHER!"));
  // Both orders are tried so that neither the first nor the last frame can win by its place alone.
  // The images are 5 and 6 bytes long, which would show a size kept from the wrong picture.
  for (const auto& frames : {std::vector<Bytes>{front, other}, std::vector<Bytes>{other, front}}) {
    auto r = read(3, frames);
    int32_t size = -1;
    std::string mime;
    auto image = r->getImage(size, mime);
    ASSERT_TRUE(image);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(image.get()), size_t(size)), "OTHER!");
    // The frame says just "png"; a type without its first part gets "image/" put in front.
    EXPECT_EQ(mime, "image/png");
    EXPECT_EQ(r->getPictureType(), 0);
    EXPECT_EQ(r->getImageDescription(), L"d");
    EXPECT_TRUE(r->hasImage());
  }
}

TEST_F(ID3ReaderTest, LinksAndEmptyPicturesHoldNoImage) {
  {
    // The MIME type "-->" means the data is a link and not an image. Together with a picture of no
    // bytes, the tag holds two picture frames and still no image.
    auto r = read(3, {apic(2, "-->", bytes("http://x")), apic(1, "image/png", {})});
    int32_t size = -1;
    std::string mime = "unchanged";
    EXPECT_FALSE(r->getImage(size, mime));
    // The size is set to 0 although no image is returned, so the -1 from above must not survive.
    EXPECT_EQ(size, 0);
    EXPECT_FALSE(r->hasImage());
    EXPECT_EQ(r->getPictureType(), -1);
    EXPECT_EQ(r->getFrameStart(ID3Kind::kPicture), -1);
  }
  // An empty picture of a lower type, before or behind the real cover, takes
  // nothing from it: the cover is held and its frame is the one kept.
  const Bytes cover = apic(3, "image/png", bytes("IMG"));
  for (bool emptyFirst : {true, false}) {
    SCOPED_TRACE(emptyFirst ? "empty first" : "empty behind");
    const Bytes empty = apic(0, "image/png", {});
    auto r =
        read(3, emptyFirst ? std::vector<Bytes>{empty, cover} : std::vector<Bytes>{cover, empty});
    EXPECT_TRUE(r->hasImage());
    EXPECT_EQ(r->getPictureType(), 3);
    // The empty frame takes 10 + 1 + 9 + 4 = 24 bytes, so a cover behind it starts at 34, and a
    // cover in front of it at 10.
    EXPECT_EQ(r->getFrameStart(ID3Kind::kPicture), emptyFirst ? 10 + int32_t(empty.size()) : 10);
  }
}

// The ID3v2 title must win over the block's "T", while artist, year and the other fields absent
// from the tag come from the block. isFromID3v1 tells the two sources apart field by field.
TEST_F(ID3ReaderTest, Id3v1FieldsFillWhatTheId3v2TagLeftEmpty) {
  struct Case {
    const char* name;
    Bytes block;
    std::wstring track, comment, genre;
    int minor;
  };
  // In version 1.1 a zero byte and a track byte take the last two of the comment's 30 bytes; a
  // comment that fills all 30 makes the block version 1.0 and leaves no track. Track 200 must be
  // read unsigned, and genre 255 has no name, so the genre stays empty.
  const std::vector<Case> cases = {
      // Track byte 0 is how taggers write a block without a track: no track.
      {"v1.1 track 0", wavfix::id3v1Block("T", "A", "B", "1999", "Short", 0, 17), L"", L"Short",
       L"Rock", 1},
      {"v1.1 track 200", wavfix::id3v1Block("T", "A", "B", "1999", "Short", 200, 255), L"200",
       L"Short", L"", 1},
      {"v1.0", audiofix::id3v10Block("T", "A", "B", "1999", std::string(30, 'c'), 147), L"",
       std::wstring(30, L'c'), L"SynthPop", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = write(concat(
        {id3Tag(3, {id3Frame(3, "TIT2", latin1("Version 2"))}, 0), wavfix::filler(200), c.block}));
    ID3Reader r(wide(path), true);
    EXPECT_TRUE(r.foundID3v1());
    EXPECT_EQ(r.getID3v1Minor(), c.minor);
    EXPECT_EQ(r.getTitle(), L"Version 2");
    EXPECT_FALSE(r.isFromID3v1(ID3v1Field::kTitle));
    EXPECT_EQ(r.getArtist(), L"A");
    EXPECT_TRUE(r.isFromID3v1(ID3v1Field::kArtist));
    EXPECT_EQ(r.getYear(), 1999);
    EXPECT_EQ(r.getTrack(), c.track);
    // An empty field does not count as taken from the block, even though the block was found.
    EXPECT_EQ(r.isFromID3v1(ID3v1Field::kTrack), !c.track.empty());
    EXPECT_EQ(r.getComment(), c.comment);
    EXPECT_EQ(r.getGenre(), c.genre);
    EXPECT_EQ(r.isFromID3v1(ID3v1Field::kGenre), !c.genre.empty());
    // The raw last byte of the 128 is reported even when, like 255, it gives no genre name.
    EXPECT_EQ(r.getID3v1Genre(), c.block[127]);
  }
}

// Text in an ID3v1 block is decoded as UTF-8, so the single byte E9 becomes U+FFFD, whereas a
// frame with encoding 0 reads the same byte as é. The file is nothing but the block, which must be
// enough for the reader.
TEST_F(ID3ReaderTest, Id3v1BytesThatAreNotUtf8) {
  const std::string path = write(wavfix::id3v1Block("Caf\xE9", "A", "B", "1999", "Short", 0, 17));
  ID3Reader r(wide(path), true);
  EXPECT_EQ(r.getTitle(), L"Caf\uFFFD");
}

// The text is kept whole while the number stops at the first character that is no digit: "3/12"
// gives 3 and "2001-05" gives 2001.
TEST_F(ID3ReaderTest, TrackAndYearNumbers) {
  auto r = read(3, {id3Frame(3, "TRCK", latin1("3/12")), id3Frame(3, "TYER", latin1("2001-05"))});
  EXPECT_EQ(r->getTrack(), L"3/12");
  EXPECT_EQ(r->getTrackNumber(), 3);
  EXPECT_EQ(r->getYearText(), L"2001-05");
  EXPECT_EQ(r->getYear(), 2001);
}

TEST_F(ID3ReaderTest, ShortLengthTextIsReplacedByTheComputedDuration) {
  // Frames followed by zeros give the scan a bit rate to find and enough bytes for a duration
  // worth comparing.
  const Bytes audio = concat({audiofix::mpegFrames({}, 40), Bytes(20000, 0)});
  // 128 kbit/s: (file - tag body - 128) / 16 milliseconds.
  const int32_t scanned = (int32_t(audio.size()) + 10 - 128) / 16;
  struct Case {
    std::string tlen;
    bool tagsOnly;
    std::wstring lengthText;
    int32_t seconds;
  };
  // The stored 500 gives way to the scanned duration, while 1500 is kept as text although the
  // seconds still come from the scan. For tags only nothing is scanned: 500 is then replaced by 0,
  // and 61000 itself supplies the 61 seconds.
  const std::vector<Case> cases = {{"500", false, std::to_wstring(scanned), scanned / 1000},
                                   {"1500", false, L"1500", scanned / 1000},
                                   {"500", true, L"0", 0},
                                   {"61000", true, L"61000", 61}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tlen);
    const Bytes tag = id3Tag(3, {id3Frame(3, "TLEN", latin1(c.tlen))}, 0);
    ID3Reader r(wide(write(concat({tag, audio}))), c.tagsOnly);
    EXPECT_EQ(r.getDurationMs(), c.tagsOnly ? 0 : scanned);
    EXPECT_EQ(r.getLengthText(), c.lengthText);
    EXPECT_EQ(r.getDuration(), c.seconds);
  }
}

// The payload holds the description, its terminator and the value; both strings follow the one
// encoding byte.
Bytes txxx(uint8_t encoding, const Bytes& payload) {
  return id3Frame(3, "TXXX", withEncoding(encoding, payload));
}

TEST_F(ID3ReaderTest, SystemDataInUserTextFrames) {
  // The counts cover description, zero and value: 13 + 1 + 4 = 18 here and 20 + 1 + 4 = 25 for the
  // fingerprint.
  const Bytes analysis = bytes(std::string("Corvanta Data\0AAAA", 18));
  const Bytes fingerprint = bytes(std::string("Corvanta Fingerprint\0FFFF", 25));
  auto r = read(3, {txxx(0, analysis), txxx(3, fingerprint),
                    txxx(0, bytes(std::string("Velmora Data\0VkxN\0junk", 22))),
                    txxx(3, bytes(std::string("Velmora ZYNT\0old", 16))),
                    txxx(1, concat({utf16(u"Velmora ZYNT", false, true, true),
                                    utf16(u"0123abcd-new", false, true, false)}))});
  const uint8_t* data = nullptr;
  int32_t length = 0;
  bool zeroSeparated = false;
  ASSERT_TRUE(r->getAnalysisData(data, length, zeroSeparated));
  EXPECT_TRUE(zeroSeparated);
  // The data handed out is the whole payload behind the encoding byte, description and zero
  // included, not just the value.
  EXPECT_EQ(Bytes(data, data + length), analysis);
  ASSERT_TRUE(r->getFingerprintData(data, length, zeroSeparated));
  EXPECT_EQ(Bytes(data, data + length), fingerprint);
  // The value ends at its own zero, so the "junk" behind it is left out.
  EXPECT_EQ(r->getExtDataText(), "VkxN");
  EXPECT_EQ(r->getZyntText(), "0123abcd-new");  // a later frame replaces the value
  const int32_t zyntAt = r->getFrameStart(ID3Kind::kZynt);
  EXPECT_GT(zyntAt, r->getFrameStart(ID3Kind::kExtData));
  // The frame that supplied the value is UTF-16, which a version 3 tag gets written anew; the
  // Latin-1 analysis frame can stay as it is.
  EXPECT_TRUE(r->isDirty(ID3Kind::kZynt));
  EXPECT_FALSE(r->isDirty(ID3Kind::kAnalysis));
}

TEST_F(ID3ReaderTest, UserTextDescriptionsAndValues) {
  // UTF-16 analysis data becomes the description, a zero byte and UTF-8.
  auto r = read(3, {txxx(1, concat({utf16(u"Corvanta Data", false, true, true),
                                    utf16(u"v\u00E9", false, true, true)}))});
  const uint8_t* data = nullptr;
  int32_t length = 0;
  bool zeroSeparated = false;
  ASSERT_TRUE(r->getAnalysisData(data, length, zeroSeparated));
  // The expected length is 13 + 1 + 3 = 17 bytes, because the é turns into two bytes of UTF-8.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(data), size_t(length)),
            std::string("Corvanta Data\0v\xC3\xA9", 17));

  // Byte-wise matching compares the description's characters only.
  auto longer = read(3, {txxx(0, bytes(std::string("Corvanta DataX\0v", 16)))});
  // The description here is one character longer than the known name and still matches, since its
  // start is all that is compared.
  EXPECT_TRUE(longer->hasAnalysisData());
  // The description alone, with neither a zero nor a value behind it, does not count as data.
  auto tooShort = read(3, {txxx(0, bytes("Corvanta Data"))});
  EXPECT_FALSE(tooShort->hasAnalysisData());
  EXPECT_FALSE(tooShort->getAnalysisData(data, length, zeroSeparated));

  // Named values yield no frame bookkeeping.
  auto values = read(3, {txxx(0, bytes(std::string("play_count\0"
                                                   "42",
                                                   13))),
                         txxx(0, bytes(std::string("replaygain_track_gain\0-6.50 dB", 30))),
                         txxx(1, concat({utf16(u"replaygain_album_peak", false, true, true),
                                         utf16(u"0.988", false, true, false)})),
                         txxx(0, bytes(std::string("Other\0x", 7)))});
  // The literal above is split after its zero because "\042" would be read as one octal escape; 10
  // + 1 + 2 bytes make up the 13.
  EXPECT_EQ(values->getPlayCount(), 42u);
  // The unit behind the number is ignored, so "-6.50 dB" gives -6.5. The track peak, which the tag
  // lacks, reads as 0.
  EXPECT_DOUBLE_EQ(values->getTrackGain(), -6.5);
  EXPECT_DOUBLE_EQ(values->getAlbumPeak(), 0.988);
  EXPECT_DOUBLE_EQ(values->getTrackPeak(), 0.0);
  EXPECT_EQ(values->getFrameStart(ID3Kind::kAnalysis), -1);
}

TEST_F(ID3ReaderTest, FaultyUserTextPairsAreLoggedAndSkipped) {
  // In order: a description and value with opposite marks, a description without terminator, a
  // value that is a mark and nothing more, and an odd number of bytes. The frame yields no value,
  // and the log tells which fault it was.
  const std::vector<std::pair<Bytes, const char*>> cases = {
      {concat({utf16(u"Velmora ZYNT", false, true, true), utf16(u"x", true, true, false)}),
       "Error decoding ID3 tag (mismatched BOM)"},
      {utf16(u"Velmora ZYNT", false, true, false), "Error decoding ID3 tag (missing null)"},
      {concat({utf16(u"Velmora ZYNT", false, true, true), bytes("\xFF\xFE")}),
       "Error decoding ID3 tag (missing null)"},
      {bytes("\xFF\xFE"
             "A"),
       "Error decoding ID3 tag (invalid encoding)"},
  };
  for (const auto& [payload, message] : cases) {
    SCOPED_TRACE(message);
    // The second and third case share a message, so without this the third could pass on what the
    // second logged.
    std::remove(dir.file("log.txt").c_str());
    auto r = read(3, {txxx(1, payload)});
    EXPECT_EQ(r->getZyntText(), "");
    EXPECT_EQ(r->getFrameStart(ID3Kind::kZynt), -1);
    EXPECT_NE(log().find(message), std::string::npos) << log();
  }
}

TEST_F(ID3ReaderTest, PopularimeterFirstFrameOnly) {
  // The bytes are the address, a zero, the rating C4 and a big-endian counter: 00 00 01 02 is 258.
  const Bytes popm = id3Frame(3, "POPM", bytes(std::string("a@b.c\0\xC4\x00\x00\x01\x02", 11)));
  const Bytes later = id3Frame(3, "POPM", bytes(std::string("z@z\0\x01", 5)));
  auto r = read(3, {popm, later});
  std::string email;
  uint8_t rating = 0;
  uint32_t count = 0;
  EXPECT_TRUE(r->getPopularimeter(email, rating, count));
  EXPECT_EQ(email, "a@b.c");
  EXPECT_EQ(rating, 0xC4);
  EXPECT_EQ(count, 0x102u);
  EXPECT_EQ(r->getFrameStart(ID3Kind::kPopularimeter), 10);

  // Cut short: no counter, no rating byte, no terminator at all.
  for (const std::string& data :
       {std::string("m@x\0\x05\x01", 6), std::string("m@x\0", 4), std::string("m@x")}) {
    // email, rating and count still hold the values of the call before, so these checks also prove
    // that the getter overwrites them when the frame lacks a part.
    auto s = read(3, {id3Frame(3, "POPM", bytes(data))});
    EXPECT_TRUE(s->getPopularimeter(email, rating, count));
    EXPECT_EQ(email, "m@x");
    EXPECT_EQ(rating, data.size() > 4 ? 5 : 0);
    // In the longest of the three one counter byte is present; that is too few for a counter, so
    // the count is 0 and not 1.
    EXPECT_EQ(count, 0u);
  }
}

// Version 2.2 has three-letter ids and 6-byte frame headers without flags. The unknown XYZ frame
// stands in the middle, so the picture and the user text behind it are found only if it is skipped
// by its size.
TEST_F(ID3ReaderTest, Version22Frames) {
  auto r = read(
      2, {id3Frame(2, "TT2", latin1("Title")),
          id3Frame(2, "TP1", withEncoding(1, utf16(u"Art", false, true, true))),
          id3Frame(2, "TCO", latin1("(17)")), id3Frame(2, "COM", latin1(std::string("engd\0c", 6))),
          id3Frame(2, "XYZ", latin1("unknown")),
          id3Frame(2, "PIC", bytes(std::string("\0PNG\0\x03\0IMG", 10))),
          id3Frame(2, "TXX", latin1(std::string("Velmora ZYNT\0zz", 15)))});
  EXPECT_EQ(r->getID3v2Version(), 2);
  EXPECT_EQ(r->getTitle(), L"Title");
  EXPECT_EQ(r->getArtist(), L"Art");
  EXPECT_TRUE(r->isDirty(ID3Kind::kArtist));
  EXPECT_EQ(r->getGenre(), L"Rock");
  EXPECT_EQ(r->getComment(), L"c");
  // This version stores a three-letter format without terminator in place of a MIME type; it is
  // put behind "image/" with its case kept.
  EXPECT_EQ(r->getImageMimeType(), "image/PNG");
  EXPECT_TRUE(r->hasImage());
  EXPECT_EQ(r->getZyntText(), "zz");
  // Frame positions count 6-byte frame headers.
  EXPECT_EQ(r->getFrameStart(ID3Kind::kTitle), 10);
  // 6 bytes of frame header and 6 of data put the last byte at 21.
  EXPECT_EQ(r->getFrameLast(ID3Kind::kTitle), 10 + 6 + 6 - 1);
}

TEST_F(ID3ReaderTest, DirtyMarksFollowVersionEncodingAndSetting) {
  struct Case {
    int version;
    uint8_t encoding;
    bool prefer;
    bool dirty;
  };
  // With the setting on, text in a form that a version 3 tag is not to keep is marked: UTF-16 and
  // UTF-8 in version 3, UTF-16 in version 2. Latin-1 is left alone, as is UTF-8 in version 4, and
  // the last case shows that turning the setting off clears the mark for UTF-16.
  const std::vector<Case> cases = {{3, 1, true, true},  {3, 0, true, false}, {3, 3, true, true},
                                   {4, 3, true, false}, {2, 2, true, true},  {3, 1, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.version << "/" << int(c.encoding) << "/" << c.prefer);
    // Has to be set before the reader is built, since the frames are decoded in its constructor.
    preferVersion3 = c.prefer;
    const Bytes text =
        c.encoding == 0 || c.encoding == 3 ? bytes("X") : utf16(u"X", true, c.encoding == 1, false);
    const std::string id = c.version == 2 ? "TT2" : "TIT2";
    auto r = read(c.version, {id3Frame(c.version, id, withEncoding(c.encoding, text))});
    EXPECT_EQ(r->getTitle(), L"X");
    EXPECT_EQ(r->isDirty(ID3Kind::kTitle), c.dirty);
  }
  // Puts the global back for later tests. The checks in the loop are EXPECTs, so a failed one does
  // not return before this line.
  preferVersion3 = true;
}

// The second frame sets the neighbouring bit, 0x4000, which has another meaning in version 3; a
// mask that is too wide would mark the artist as well.
TEST_F(ID3ReaderTest, ReadOnlyFlagIsBit13) {
  auto r =
      read(3, {id3Frame(3, "TIT2", latin1("T"), 0x2000), id3Frame(3, "TPE1", latin1("A"), 0x4000)});
  EXPECT_TRUE(r->isReadOnlyFrame(ID3Kind::kTitle));
  EXPECT_FALSE(r->isReadOnlyFrame(ID3Kind::kArtist));
}

TEST_F(ID3ReaderTest, HostileSizesStopTheWalkWithoutHarm) {
  const Bytes title = id3Frame(3, "TIT2", latin1("Kept"));
  struct Case {
    const char* name;
    Bytes frame;
  };
  // Bytes 4 to 7 hold the frame size, plain in version 3. 7F FF FF FF overflows a signed 32-bit
  // sum once the 10 header bytes are added, and FF FF FF FF is -1 when taken as signed.
  Bytes huge = id3Frame(3, "TALB", latin1("x"));
  huge[4] = 0x7F;
  huge[5] = huge[6] = huge[7] = 0xFF;
  Bytes wrap = huge;
  wrap[4] = 0xFF;
  // The remaining cases have a correct frame size but end before a part the frame must have, so
  // each part has to be checked against the frame's end before it is read.
  const std::vector<Case> cases = {
      {"size near 2^31", huge},
      {"size 2^32 - 1", wrap},
      {"picture without terminator", id3Frame(3, "APIC", concat({Bytes{0}, bytes("image/png")}))},
      {"picture without type byte", id3Frame(3, "APIC", bytes(std::string("\0image/png\0", 11)))},
      {"encoding byte only", id3Frame(3, "TXXX", Bytes{1})},
      {"empty comment", id3Frame(3, "COMM", Bytes{0})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The good title comes first, so it must survive whatever the faulty frame behind it does. The
    // 4 bytes of padding are too few for another frame header.
    auto r = read(3, {title, c.frame}, 4);
    EXPECT_EQ(r->getTitle(), L"Kept");
    EXPECT_EQ(r->getAlbum(), L"");
    EXPECT_FALSE(r->hasImage());
  }
  // A size-0 frame skips only its header; an unknown id is skipped by its size.
  auto r = read(3, {id3Frame(3, "TPE2", {}), id3Frame(3, "ZZZZ", bytes("abc")), title});
  // The title stands last here, so it is read only if both frames before it are stepped over by
  // the right number of bytes.
  EXPECT_EQ(r->getTitle(), L"Kept");
}

TEST_F(ID3ReaderTest, UnreadableFilesGiveEmptyReaders) {
  // A missing file, an empty one, one that ends inside the tag header, and a folder. Opening them
  // with tagsOnly false makes the audio scan face them too.
  const std::vector<std::string> paths = {dir.file("missing.mp3"), write({}, "empty.mp3"),
                                          write(bytes("ID3"), "short.mp3"), dir.path()};
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    ID3Reader r(wide(path), false);
    // The path is kept even when nothing could be read from it.
    EXPECT_EQ(r.getPath(), wide(path));
    EXPECT_EQ(r.getTitle(), L"");
    EXPECT_EQ(r.getDurationMs(), 0);
    EXPECT_FALSE(r.foundID3v2());
    EXPECT_FALSE(r.foundID3v1());
    EXPECT_FALSE(r.hasAnalysisData());
    EXPECT_EQ(r.formatKind, TagDecoder::kFormatID3);
  }
}

TEST_F(ID3ReaderTest, WaveFileWithAppendedTag) {
  const Bytes tag = id3Tag(3, {id3Frame(3, "TIT2", latin1("Wave title"))}, 10);
  wavfix::WavSpec spec;
  spec.dataBytes = 88200;  // half a second of 16-bit stereo at 44100 Hz
  struct Case {
    const char* name;
    Bytes after;
    int64_t tagAt;  // behind the data chunk
  };
  // The false mark has 8 bytes and 20 of filler behind it, which puts the real tag at 28. Its
  // version byte 9 is not one the reader takes, so the search has to go on past it.
  const std::vector<Case> cases = {
      {"directly behind", tag, 0},
      {"behind a false mark", concat({bytes("xxID3\x09zz"), wavfix::filler(20), tag}), 28},
      {"mark across two windows", concat({wavfix::filler(4093), tag}), 4093},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    spec.after = c.after;
    const std::string path = write(wavfix::buildWav(spec), "sound.wav");
    ID3Reader r(wide(path), false);
    EXPECT_TRUE(r.foundID3v2());
    EXPECT_FALSE(r.foundID3v1());
    EXPECT_EQ(r.getTitle(), L"Wave title");
    // 44 bytes of WAV headers come before the data.
    EXPECT_EQ(r.getAppendedTagOffset(), 44 + 88200 + c.tagAt);
    EXPECT_EQ(r.getBitrate(), 44100 * 4 * 8);
    EXPECT_EQ(r.getChannels(), 2);
    EXPECT_EQ(r.getSampleRate(), 44100);
    // The bit rate, 1411200, divided by 8000 and rounded down gives 176 bytes per millisecond, so
    // half a second comes out as 501 ms and not 500.
    EXPECT_EQ(r.getDurationMs(), 88200 / 176);
  }
}

TEST_F(ID3ReaderTest, WaveFileWithoutTagOrWithAChunkBeforeTheData) {
  wavfix::WavSpec spec;
  spec.dataBytes = 1000;
  spec.chunksBeforeData = {{"LIST", Bytes(26, 'L')}};
  spec.after = wavfix::filler(100);
  // The upper-case extension must be recognised as well.
  const std::string path = write(wavfix::buildWav(spec), "sound.WAVE");
  // The offset expected below adds the RIFF header, the fmt chunk, the LIST chunk of 8 + 26 bytes,
  // the data header and the data: 12 + 24 + 34 + 8 + 1000 = 1078.
  ID3Reader r(wide(path), false);
  EXPECT_FALSE(r.foundID3v2());
  // The chunks are walked past the LIST chunk to the data chunk; a failed
  // search leaves the offset where the tag was sought, behind the data.
  EXPECT_EQ(r.getAppendedTagOffset(), 12 + 24 + 34 + 8 + 1000);
  EXPECT_EQ(r.getDurationMs(), 1000 / 176);
}

TEST_F(ID3ReaderTest, WaveChunksInAnyOrderWithPadBytesAndAnId3Chunk) {
  // fmt, an odd LIST chunk with its pad byte, the data, then the tag in an
  // "id3 " chunk as mutagen and ffmpeg write it; a data chunk first works too.
  const Bytes tag = id3Tag(3, {id3Frame(3, "TIT2", latin1("Chunked"))}, 7);
  // The size field counts the body without its pad byte; a reader that trusts it alone would land
  // one byte short of the next chunk after an odd body.
  const auto chunk = [](const std::string& id, const Bytes& body) {
    Bytes out = bytes(id);
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(body.size() >> (8 * i)));
    out.insert(out.end(), body.begin(), body.end());
    if (body.size() % 2 != 0) out.push_back(0);
    return out;
  };
  // Cuts the 16 format bytes from a default WAV file, behind the 12-byte RIFF header and the
  // 8-byte chunk header.
  const Bytes fmt = wavfix::slice(wavfix::buildWav({}), 20, 16);
  const Bytes data(44100 * 4, 0x11);  // a second of 16-bit stereo
  // The RIFF size counts the four letters of WAVE and the chunks, but not its own 8-byte header.
  const auto riff = [](const Bytes& chunks) {
    Bytes out = bytes("RIFF");
    const uint32_t size = uint32_t(chunks.size() + 4);
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(size >> (8 * i)));
    return concat({out, bytes("WAVE"), chunks});
  };
  // 4 + 4 + 4 + 5 = 17 bytes, an odd size, so this chunk gets a pad byte.
  const Bytes list = chunk("LIST", bytes(std::string("INFOISFT\x05\0\0\0Lavf\0", 17)));
  struct Case {
    const char* name;
    Bytes file;
  };
  // In the second file the tag stands between data and fmt, so finding the tag must not end the
  // walk, or the channels and duration would stay unknown.
  const std::vector<Case> cases = {
      {"fmt LIST data id3",
       riff(concat({chunk("fmt ", fmt), list, chunk("data", data), chunk("id3 ", tag)}))},
      {"data first", riff(concat({chunk("data", data), chunk("ID3 ", tag), chunk("fmt ", fmt)}))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = write(c.file, "chunks.wav");
    ID3Reader r(wide(path), false);
    EXPECT_TRUE(r.foundID3v2());
    EXPECT_EQ(r.getTitle(), L"Chunked");
    EXPECT_EQ(r.getDurationMs(), 44100 * 4 / 176);  // bytes / (bit rate / 8000)
    EXPECT_EQ(r.getChannels(), 2);
    const Bytes all = wavfix::readBytes(path);
    // The offset points at the tag itself and not at the header of the chunk around it.
    EXPECT_EQ(wavfix::slice(all, size_t(r.getAppendedTagOffset()), 3), bytes("ID3"));
  }
}

// The registry reaches the reader for ".mp3" through a format of the test's own.
class Mp3TestFormat : public FileFormat {
 public:
  const wchar_t* getName() const override { return L"MP3 test"; }
  const wchar_t* const* getExtensions() const override {
    // Static because the caller gets a pointer to it; the null ends the list.
    static const wchar_t* const kExtensions[] = {L".mp3", nullptr};
    return kExtensions;
  }
  bool acceptsPath(const wchar_t* path, int32_t length) const override {
    return pathHasExtension(path, length, L".mp3");
  }
  std::unique_ptr<TagWriter> createDecoder(const std::wstring& path, bool tagsOnly) override {
    return newID3Reader(path, tagsOnly);
  }
  bool canWriteCopy() const override { return false; }
  bool callFormatHook(void*, const std::wstring&, void*) override { return false; }
};

TEST_F(ID3ReaderTest, RegisteredFormatMakesReaders) {
  // The registry hands back this very address, and nothing here takes the format out again, so the
  // object must outlive the test.
  static Mp3TestFormat format;
  registerFileFormat(nullptr, &format);
  // The upper-case extension shows that the lookup by path ignores case.
  const std::string path = write(id3Tag(3, {id3Frame(3, "TIT2", latin1("Reg"))}, 4), "Song.MP3");
  FileFormat* found = getFileFormat(wide(path).c_str());
  ASSERT_EQ(found, &format);
  std::unique_ptr<TagWriter> decoder = found->createDecoder(wide(path), true);
  EXPECT_EQ(decoder->formatKind, TagDecoder::kFormatID3);
  EXPECT_EQ(decoder->getTitle(), L"Reg");
  EXPECT_FALSE(decoder->usesVorbisComments());
  EXPECT_FALSE(decoder->isProtected());
  EXPECT_TRUE(decoder->isValid());
  // Gives the decoder back through the format that made it, with ownership moved along.
  found->destroyDecoder(std::move(decoder));
}

// Files made by real encoders and taggers.
class ID3Interop : public ID3ReaderTest {
 protected:
  // The base class goes first so that the log is set up. A skip here returns at once and the test
  // body does not run, so wav is never used unset.
  void SetUp() override {
    ID3ReaderTest::SetUp();
    for (const char* tool : {"sox", "lame"}) {
      if (!wavfix::haveProgram(tool)) GTEST_SKIP() << tool << " not installed";
    }
    wav = dir.file("tone.wav");
    // Two seconds of a stereo tone at 44100 Hz, the source of the 2000 ms expected below.
    ASSERT_EQ(run("sox -n -r 44100 -c 2 -b 16 '" + wav + "' synth 2 sine 440"), 0);
  }
  // Returns the status of the shell command, 0 for success, and throws its output away. Paths are
  // put in single quotes by the callers.
  static int run(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str());
  }

  std::string wav;
};

TEST_F(ID3Interop, LameConstantBitrateWithItsOwnTags) {
  const std::string mp3 = dir.file("lame.mp3");
  // The added option makes lame write an ID3v2 tag even though these short fields would fit an
  // ID3v1 block.
  ASSERT_EQ(run("lame -b 128 --tt 'Lame Title' --ta 'Lame Artist' --tl Album --ty 2004 --tn 7 "
                "--tg Rock --add-id3v2 '" +
                wav + "' '" + mp3 + "'"),
            0);
  ID3Reader r(wide(mp3), false);
  EXPECT_EQ(r.getTitle(), L"Lame Title");
  EXPECT_EQ(r.getArtist(), L"Lame Artist");
  EXPECT_EQ(r.getAlbum(), L"Album");
  EXPECT_EQ(r.getYear(), 2004);
  EXPECT_EQ(r.getTrackNumber(), 7);
  EXPECT_EQ(r.getGenre(), L"Rock");
  EXPECT_TRUE(r.foundID3v2());
  EXPECT_EQ(r.getSampleRate(), 44100);
  EXPECT_EQ(r.getChannels(), 2);
  // The tolerance leaves room for the whole frames and the padding an MP3 encoder adds around the
  // tone.
  EXPECT_NEAR(r.getDurationMs(), 2000, 100);
  EXPECT_NEAR(r.getBitrate(), 128000, 8000);
}

TEST_F(ID3Interop, LameVariableBitrateWalkedFrameByFrame) {
  const std::string mp3 = dir.file("vbr.mp3");
  ASSERT_EQ(run("lame -V 2 -m m '" + wav + "' '" + mp3 + "'"), 0);
  // Built while exactDuration is off, so it serves as the quick estimate that the full walk is
  // held against; both must land near 2000 ms.
  ID3Reader fromHeader(wide(mp3), false);
  EXPECT_TRUE(fromHeader.isVariableBitrate());
  EXPECT_EQ(fromHeader.getChannels(), 1);
  // Switched on for the one reader built next and off again before any check, so a failure cannot
  // leave it on for other tests.
  exactDuration = true;
  ID3Reader walked(wide(mp3), false);
  exactDuration = false;
  EXPECT_TRUE(walked.isVariableBitrate());
  EXPECT_NEAR(fromHeader.getDurationMs(), 2000, 100);
  EXPECT_NEAR(walked.getDurationMs(), 2000, 100);
  EXPECT_GT(walked.getBitrate(), 0);
}

// The two taggers are optional and tested one by one; with neither installed just the encoding
// step is checked.
TEST_F(ID3Interop, TagsWrittenByTaggers) {
  const std::string mp3 = dir.file("tagged.mp3");
  ASSERT_EQ(run("lame -b 96 '" + wav + "' '" + mp3 + "'"), 0);
  if (wavfix::haveProgram("id3v2")) {
    ASSERT_EQ(
        run("id3v2 -t 'Id3v2 Title' -a Artist -A Album -y 1999 -T 3/12 -g 17 -c 'A comment' '" +
            mp3 + "'"),
        0);
    ID3Reader r(wide(mp3), true);
    EXPECT_EQ(r.getID3v2Version(), 3);
    EXPECT_EQ(r.getTitle(), L"Id3v2 Title");
    EXPECT_EQ(r.getTrack(), L"3/12");
    // The genre was given as the number 17 and must come back as a name.
    EXPECT_EQ(r.getGenre(), L"Rock");
    EXPECT_EQ(r.getComment(), L"A comment");
    EXPECT_TRUE(r.foundID3v1());
  }
  if (wavfix::haveProgram("mid3v2")) {
    // Removes the tags of the first part, so what is read below can come from this tagger alone.
    ASSERT_EQ(run("mid3v2 --delete-all '" + mp3 + "'"), 0);
    // The escapes are the UTF-8 bytes of the title and artist; in a user text option the part
    // before the colon is the description.
    ASSERT_EQ(run("mid3v2 -t 'T\xC3\xAFtle' -a '\xE6\x97\xA5\xE6\x9C\xAC' -g Jazz "
                  "--TXXX 'Velmora ZYNT:0123abcd' --TXXX 'replaygain_track_gain:-3.25 dB' '" +
                  mp3 + "'"),
              0);
    ID3Reader r(wide(mp3), true);
    // This tagger writes version 2.4 where the first wrote 2.3, so real files of both versions are
    // read.
    EXPECT_EQ(r.getID3v2Version(), 4);
    EXPECT_EQ(r.getTitle(), L"T\u00EFtle");
    EXPECT_EQ(r.getArtist(), L"\u65E5\u672C");
    EXPECT_EQ(r.getGenre(), L"Jazz");
    EXPECT_EQ(r.getZyntText(), "0123abcd");
    EXPECT_DOUBLE_EQ(r.getTrackGain(), -3.25);
  }
}

}  // namespace
}  // namespace Corvanta
