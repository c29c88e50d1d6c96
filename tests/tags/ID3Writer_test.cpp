/*
 * Builds small MP3-like files from byte fixtures, changes their fields through an ID3Reader,
 * saves, and compares the resulting bytes or the re-read fields with the expected ones. The reader
 * holds both the parsed tag and the pending changes; savePendingChanges writes them to the file it
 * was opened on, savePendingChangesTo to another path. A reader describes the file as it was when
 * read, so a fixture is written before its reader is made, and checking what a save stored takes a
 * new reader. Further tests call ID3Writer's static functions directly to pin down frame bytes,
 * text encodings, lengths and image types.
 */
#include "tags/formats/id3/ID3Writer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/WideString.h"
#include "support/WavFixtures.h"
#include "tags/TagWriter.h"
#include "tags/formats/id3/ID3Reader.h"

namespace Corvanta {
namespace {

using wavfix::Bytes;
using wavfix::concat;
using wavfix::filler;
using wavfix::id3Frame;
using wavfix::id3Tag;
using wavfix::latin1Text;
using wavfix::TempDir;

std::wstring wide(const std::string& s) { return toWideString(s); }

ID3Reader readerFor(const std::string& path) { return ID3Reader(wide(path), true); }

// Builds a version 3 text frame of 10 header bytes, one encoding byte and the Latin-1 text, so
// "Old title" takes 20 bytes and "New" takes 14. The padding sums in the tests rest on this
// arithmetic.
Bytes text23(const std::string& id, const std::string& value, uint16_t flags = 0) {
  return id3Frame(3, id, latin1Text(value), flags);
}

// Copies by the string's own length, so zero bytes survive as long as the caller built the string
// with an explicit length; a bare literal would stop at its first zero.
Bytes bytesOf(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Whole seconds only, which is why setMtime sets zero microseconds: the two can then be compared
// exactly.
time_t mtimeOf(const std::string& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  return st.st_mtime;
}

void setMtime(const std::string& path, time_t when) {
  // The first entry is the access time, the second the modification time.
  struct timeval times[2] = {{when, 0}, {when, 0}};
  ::utimes(path.c_str(), times);
}

// Uses stat, so a folder counts as existing as well as a file.
bool exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

// A v2.3 file: title, artist and a frame the reader does not know, then audio.
struct SmallMp3 {
  Bytes audio = filler(700);
  // The explicit length 12 (5 + 1 + 6) keeps the zero byte between owner and data inside the
  // frame.
  Bytes priv = id3Frame(3, "PRIV", bytesOf(std::string("owner\0secret", 12)));
  // Lays out title, artist, PRIV, padding, audio in that fixed order. The same call therefore
  // gives both the input and the expected output, and a comparison fails if the writer moves a
  // frame, drops PRIV or touches the audio. An empty artist leaves the frame out instead of
  // writing an empty one.
  Bytes file(const std::string& title, size_t padding, const std::string& artist = "Artist") const {
    std::vector<Bytes> frames = {text23("TIT2", title)};
    if (!artist.empty()) frames.push_back(text23("TPE1", artist));
    frames.push_back(priv);
    return concat({id3Tag(3, frames, padding), audio});
  }
};

TEST(ID3WriterSave, SameSizeTagIsRewrittenInPlaceKeepingOtherFrames) {
  TempDir dir;
  const std::string path = dir.file("song.mp3");
  SmallMp3 mp3;
  wavfix::writeBytes(path, mp3.file("Old title", 100));
  {
    ID3Reader reader = readerFor(path);
    // ASSERT, because a title that was not read correctly would make the comparisons below
    // meaningless.
    ASSERT_EQ(reader.getTitle(), L"Old title");
    EXPECT_TRUE(reader.setTitle(L"New"));
    EXPECT_EQ(reader.savePendingChanges(false), TagResult::kSaved);
  }
  // The frame shrank by 6 bytes; the padding takes them up.
  EXPECT_EQ(wavfix::readBytes(path), mp3.file("New", 106));
  // A leftover here would mean a temporary copy was not cleaned up.
  EXPECT_FALSE(exists(path + ".tmp"));

  // An emptied field drops its frame.
  {
    ID3Reader reader = readerFor(path);
    reader.setArtist(L"");
    EXPECT_EQ(reader.savePendingChanges(false), TagResult::kSaved);
  }
  // Works on the result of the first save: the 17 bytes of the artist frame (10 + 1 + 6) join the
  // 106 of padding, giving 123, so the file length still does not change.
  EXPECT_EQ(wavfix::readBytes(path), mp3.file("New", 106 + text23("TPE1", "Artist").size(), ""));
}

TEST(ID3WriterSave, LargerTagRewritesTheFileWithExactlyTheNeededSize) {
  TempDir dir;
  const std::string path = dir.file("song.mp3");
  SmallMp3 mp3;
  // Only 4 bytes of padding, while the title grows from 3 to 19 characters. The 16 extra bytes do
  // not fit, which forces the audio to move.
  wavfix::writeBytes(path, mp3.file("Old", 4));
  ID3Reader reader = readerFor(path);
  reader.setTitle(L"A much longer title");
  EXPECT_EQ(reader.savePendingChanges(false), TagResult::kSaved);
  // No padding is added on a rewrite of an existing tag: the new tag ends where its last frame
  // ends.
  EXPECT_EQ(wavfix::readBytes(path), mp3.file("A much longer title", 0));
  EXPECT_FALSE(exists(path + ".tmp"));
}

TEST(ID3WriterSave, ReplacementKeepsThePermissionsOfTheFile) {
  TempDir dir;
  const std::string path = dir.file("song.mp3");
  SmallMp3 mp3;
  // Zero padding makes the 9 extra title bytes force a rewrite. An in-place save would keep the
  // mode by itself and prove nothing about a replacement.
  wavfix::writeBytes(path, mp3.file("Old", 0));
  ::chmod(path.c_str(), 0644);
  ID3Reader reader = readerFor(path);
  reader.setTitle(L"Longer title");
  ASSERT_EQ(reader.savePendingChanges(false), TagResult::kSaved);
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // The mask drops the file type bits and keeps the permission bits together with setuid, setgid
  // and sticky.
  EXPECT_EQ(st.st_mode & 07777, 0644u);
}

TEST(ID3WriterSave, FileWithoutTagGetsANewVersion3TagOfAtLeast2048Bytes) {
  TempDir dir;
  const std::string path = dir.file("bare.mp3");
  const Bytes audio = filler(3000);
  wavfix::writeBytes(path, audio);
  ID3Reader reader = readerFor(path);
  // Artist is set before title on purpose: the expected frames have the title first, so the order
  // of the setter calls must not decide the order in the tag.
  reader.setArtist(L"Someone");
  reader.setTitle(L"Song");
  ASSERT_EQ(reader.savePendingChanges(false), TagResult::kSaved);

  // Kind order; the length text the reader computed is written too.
  const std::vector<Bytes> frames = {text23("TIT2", "Song"), text23("TPE1", "Someone"),
                                     text23("TLEN", "0")};
  size_t used = 0;
  for (const Bytes& f : frames) used += f.size();
  // The 2048 bytes count frames and padding but not the 10-byte tag header. Here the frames take
  // 15 + 18 + 12 = 45 bytes, leaving 2003 of padding.
  EXPECT_EQ(wavfix::readBytes(path), concat({id3Tag(3, frames, 2048 - used), audio}));
}

// Each case damages a tag in one way and expects the save to refuse. Writing a fresh tag in front
// would hide the frames already there, and replacing the tag would lose them, so the file must
// stay byte for byte as it was.
TEST(ID3WriterSave, TagThatCannotBeReadIsNeitherReplacedNorHiddenBehindANewOne) {
  TempDir dir;
  struct Case {
    const char* name;
    Bytes tag;
  };
  const Case cases[] = {
      {"version5",
       [] {
         Bytes t = id3Tag(3, {text23("TIT2", "Hidden")}, 30);
         // Byte 3 of the tag header is the major version.
         t[3] = 5;
         return t;
       }()},
      {"undefined flag", id3Tag(3, {text23("TIT2", "Hidden")}, 30, 0x01)},
      {"frame beyond the body",
       [] {
         Bytes t = id3Tag(3, {text23("TIT2", "Hidden"), text23("TPE1", "Artist")}, 0);
         // 10 is the tag header, 17 the whole title frame (10 + 1 + 6), and 7 the last size byte
         // within the artist frame's header. Its content size goes from 7 to 127.
         t[10 + 17 + 7] = 0x7F;  // the artist frame's size runs past the tag
         return t;
       }()},
      {"frame one byte beyond the body",
       [] {
         Bytes t = id3Tag(3, {text23("TIT2", "Hidden"), text23("TPE1", "Artist")}, 0);
         // The boundary case: the size goes from 7 to 8 in a tag without padding, so the frame
         // overshoots the body by exactly one byte. An off-by-one in the range check would let it
         // through.
         ++t[10 + 17 + 7];
         return t;
       }()},
      {"frame header at the end of the body",
       [] {
         // The second entry is a bare 10-byte header announcing 4 content bytes, and the body ends
         // right behind it.
         Bytes t =
             id3Tag(3, {text23("TIT2", "Hidden"), Bytes{'T', 'P', 'E', '1', 0, 0, 0, 4, 0, 0}}, 0);
         return t;
       }()},
  };
  for (const Case& c : cases) {
    const std::string path = dir.file(std::string(c.name) + ".mp3");
    const Bytes original = concat({c.tag, filler(900)});
    wavfix::writeBytes(path, original);
    ID3Reader reader = readerFor(path);
    // canRewriteTag already says no before anything is changed; the save must then agree with it
    // even though a change is pending.
    EXPECT_FALSE(reader.canRewriteTag()) << c.name;
    reader.setTitle(L"Visible");
    EXPECT_EQ(reader.savePendingChanges(false), TagResult::kCannotRead) << c.name;
    EXPECT_EQ(wavfix::readBytes(path), original) << c.name;
  }
}

TEST(ID3WriterSave, FieldsFromTheID3v1TagMoveIntoTheRebuiltTagAndTheBlockIsRewritten) {
  TempDir dir;
  const std::string path = dir.file("v1.mp3");
  // The 600 bytes of padding leave room for the title, artist, year, comment, track and genre
  // frames that the save adds, so the audio keeps its offset.
  const Bytes v2 = id3Tag(3, {text23("TALB", "Album")}, 600);
  const Bytes audio = filler(500);
  wavfix::writeBytes(
      path, concat({v2, audio,
                    wavfix::id3v1Block("V1 Title", "V1 Artist", "Old", "1999", "note", 5, 17)}));
  {
    ID3Reader reader = readerFor(path);
    ASSERT_EQ(reader.getTitle(), L"V1 Title");
    // The ID3v2 tag holds only an album, so the title falls back to the ID3v1 block. For the album
    // the ID3v2 value wins over the block's "Old".
    ASSERT_TRUE(reader.isFromID3v1(ID3v1Field::kTitle));
    reader.setAlbum(L"New Album");
    ASSERT_EQ(reader.savePendingChanges(false), TagResult::kSaved);
  }
  const Bytes saved = wavfix::readBytes(path);
  ASSERT_EQ(saved.size(), v2.size() + audio.size() + 128);  // it fitted the padding
  EXPECT_EQ(wavfix::slice(saved, v2.size(), long(audio.size())), audio);
  // The changed album is copied into the block, while the values that came from it return
  // unchanged, track 5 and genre 17 included.
  EXPECT_EQ(wavfix::slice(saved, saved.size() - 128),
            wavfix::id3v1Block("V1 Title", "V1 Artist", "New Album", "1999", "note", 5, 17));

  // Now every field stands in the ID3v2 tag: a second reader takes none from ID3v1.
  ID3Reader again = readerFor(path);
  EXPECT_EQ(again.getTitle(), L"V1 Title");
  EXPECT_EQ(again.getArtist(), L"V1 Artist");
  EXPECT_EQ(again.getAlbum(), L"New Album");
  // Genre number 17 of the block has become text in the ID3v2 tag.
  EXPECT_EQ(again.getGenre(), L"Rock");
  EXPECT_EQ(again.getYearText(), L"1999");
  EXPECT_EQ(again.getTrack(), L"5");
  EXPECT_EQ(again.getComment(), L"note");
  for (int field = 0; field < ID3v1Field::kCount; ++field)
    EXPECT_FALSE(again.isFromID3v1(field)) << field;
}

// Two rules for the trailing block: a field nobody changed keeps its raw bytes, and its comment
// follows the ID3v2 comment only if that one has no description.
TEST(ID3WriterSave, ID3v1BlockKeepsItsOwnValuesAndTakesOnlyAPlainComment) {
  TempDir dir;
  // The literal is split because "\03" would be read as one octal escape. The length 29 is 1
  // encoding byte, 3 of language, 23 of description, a zero and the digit.
  const Bytes described = id3Frame(3, "COMM",
                                   bytesOf(std::string("\0engiTunes_CDDB_TrackNumber\0"
                                                       "3",
                                                       29)));
  // The zero after "eng" ends an empty description; that is what makes this comment plain.
  const Bytes plain = id3Frame(3, "COMM", bytesOf(std::string("\0eng\0Plain note", 15)));
  // An artist in Latin-1 that has no ASCII form of its own.
  Bytes v1 = wavfix::id3v1Block("V1 Title", "Caf?", "V1 Album", "2001", "V1 comment", 5, 17);
  // The artist starts at offset 33 (3 for "TAG", 30 for the title), so this replaces the '?' with
  // the Latin-1 byte for an accented e. Rebuilding the field from decoded text would fold it to a
  // plain 'e', which the comparison would catch.
  v1[33 + 3] = 0xE9;
  struct Case {
    const char* name;
    std::vector<Bytes> frames;
    // Tells whether the comment is set as well; the title changes in every case, so that there is
    // something to save.
    bool setComment;
    std::string comment;  // the block's comment after the save
  };
  const Case cases[] = {
      {"only a described comment", {text23("TIT2", "Title"), described}, false, "V1 comment"},
      {"a plain comment behind it",
       {text23("TIT2", "Title"), described, plain},
       false,
       "Plain note"},
      {"the plain comment changed", {text23("TIT2", "Title"), plain}, true, "Changed"},
      {"the described comment changed", {text23("TIT2", "Title"), described}, true, "V1 comment"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.file("v1.mp3");
    wavfix::writeBytes(path, concat({id3Tag(3, c.frames, 600), filler(500), v1}));
    {
      ID3Reader reader = readerFor(path);
      reader.setTitle(L"New title");
      // setComment changes the comment the tag already has and keeps its description. In the last
      // case the changed comment is therefore still a described one, and the block keeps "V1
      // comment".
      if (c.setComment) reader.setComment(L"Changed");
      ASSERT_EQ(reader.savePendingChanges(false), TagResult::kSaved);
    }
    const Bytes saved = wavfix::readBytes(path);
    Bytes expected = wavfix::id3v1Block("New title", "Caf?", "V1 Album", "2001", c.comment, 5, 17);
    expected[33 + 3] = 0xE9;
    EXPECT_EQ(wavfix::slice(saved, saved.size() - 128), expected);
  }
}

// An ID3v1 text field has a fixed width and one byte per character. Accented letters lose their
// accent; a single character without an ASCII form blanks the whole field, as "Almost" plus a
// Japanese character shows, rather than leaving half a title; 31 characters are cut to 30.
TEST(ID3WriterSave, ID3v1BlockFoldsAccentsAndBlanksWhatHasNoAsciiForm) {
  TempDir dir;
  struct Case {
    std::wstring title;
    std::string expected;
  };
  const Case cases[] = {{L"Caf\u00e9 \u00c0 la \u00fcber", "Cafe A la uber"},
                        {L"\u65e5\u672c", ""},
                        {L"Almost \u65e5", ""},
                        {L"Thirty-one characters long, yes", "Thirty-one characters long, ye"}};
  for (const Case& c : cases) {
    const std::string path = dir.file("fold.mp3");
    // The block starts with genre 255, so the expected 8 can only come from the genre set below.
    wavfix::writeBytes(path, concat({id3Tag(3, {text23("TIT2", "x")}, 200), filler(300),
                                     wavfix::id3v1Block("x", "", "", "", "", 0, 255)}));
    ID3Reader reader = readerFor(path);
    reader.setTitle(c.title);
    reader.setGenre(L"jazz");  // matched without letter case: number 8
    ASSERT_EQ(reader.savePendingChanges(false), TagResult::kSaved);
    const Bytes saved = wavfix::readBytes(path);
    const Bytes block = wavfix::slice(saved, saved.size() - 128);
    EXPECT_EQ(block, wavfix::id3v1Block(c.expected, "", "", "", "", 0, 8));
  }
}

// In version 4 frame sizes are syncsafe, 7 bits to a byte, but this PRIV frame carries a plain
// size. The reader has to notice that, and the save has to correct it although only the title was
// changed.
TEST(ID3WriterSave, Version4TagsWriteUtf8AndSyncsafeSizesAndMendPlainSizes) {
  TempDir dir;
  const std::string path = dir.file("v4.mp3");
  // 200 bytes: the size's low byte has its top bit set, so it was written plain.
  const Bytes privData = bytesOf(std::string("me\0", 3) + std::string(197, 'p'));
  const Bytes audio = filler(400);
  // Builds input and expected output alike; plainPriv chooses between the plain and the syncsafe
  // size for PRIV.
  const auto file = [&](const Bytes& title, bool plainPriv, size_t padding) {
    return concat(
        {id3Tag(4, {id3Frame(4, "TIT2", title), id3Frame(4, "PRIV", privData, 0, plainPriv)},
                padding),
         audio});
  };
  wavfix::writeBytes(path, file(latin1Text("Old title"), true, 64));
  ID3Reader reader = readerFor(path);
  // One frame with a plain size, one recorded position: the title frame must not be counted.
  ASSERT_EQ(reader.getPlainSizePositions().size(), 1u);
  reader.setTitle(L"\u00dcber");
  ASSERT_EQ(reader.savePendingChanges(false), TagResult::kSaved);
  // 3 is the encoding byte for UTF-8.
  Bytes utf8Title = {3};
  // Split because a hex escape takes as many hex digits as follow, so "\x9cber" would swallow the
  // 'b' and the 'e'.
  for (char c : std::string("\xc3\x9c"
                            "ber"))
    utf8Title.push_back(uint8_t(c));
  // "Old title" (9) became 5 bytes of UTF-8: 4 more bytes of padding.
  EXPECT_EQ(wavfix::readBytes(path), file(utf8Title, false, 68));
}

// Setters that have nothing to do must still return true and leave their kind clean; otherwise a
// save would rewrite frames for no reason.
TEST(ID3WriterSave, ReadOnlyFramesAndUnchangedValuesStayClean) {
  TempDir dir;
  const std::string path = dir.file("ro.mp3");
  const std::string zynt = "0123abcd-0000-1111-2222-33334444aaaa";
  const Bytes zyntFrame =
      id3Frame(3, "TXXX", concat({latin1Text(std::string("Velmora ZYNT\0", 13) + zynt)}));
  // 0x2000 is the read-only bit in the flags of a version 3 frame.
  const Bytes original =
      concat({id3Tag(3, {text23("TIT2", "Locked", 0x2000), zyntFrame}, 50), filler(200)});
  wavfix::writeBytes(path, original);
  ID3Reader reader = readerFor(path);
  ASSERT_EQ(reader.getZyntText(), zynt);
  // A locked frame is not an error for the caller: the setter returns true and the old value
  // stays.
  EXPECT_TRUE(reader.setTitle(L"Changed"));
  EXPECT_EQ(reader.getTitle(), L"Locked");
  EXPECT_FALSE(reader.isDirty(ID3Kind::kTitle));
  // The same value without dashes and in capitals. The comparison ignores both, so the stored
  // spelling is kept.
  EXPECT_TRUE(reader.setZyntText("0123ABCD00001111222233334444AAAA"));
  EXPECT_FALSE(reader.isDirty(ID3Kind::kZynt));
  EXPECT_TRUE(reader.setExtDataText(""));
  EXPECT_FALSE(reader.isDirty(ID3Kind::kExtData));
  EXPECT_TRUE(reader.setAnalysisData(nullptr, 0));  // nothing stored, nothing removed
  EXPECT_FALSE(reader.isDirty(ID3Kind::kAnalysis));
  // With nothing dirty the save still answers kSaved.
  ASSERT_EQ(reader.savePendingChanges(false), TagResult::kSaved);
  EXPECT_EQ(wavfix::readBytes(path), original);
}

TEST(ID3WriterSave, TargetGetsTheTaggedCopyAndTheFileStaysUnchanged) {
  TempDir dir;
  const std::string path = dir.file("song.mp3");
  SmallMp3 mp3;
  const Bytes original = mp3.file("Old", 100);
  wavfix::writeBytes(path, original);
  ID3Reader reader = readerFor(path);
  reader.setTitle(L"Copy");
  // Neither "made" nor "below" exists yet; the save has to create both folders.
  const std::string target = dir.file("made/below/copy.mp3");
  ASSERT_EQ(reader.savePendingChangesTo(wide(target), false), TagResult::kSaved);
  EXPECT_EQ(wavfix::readBytes(path), original);
  // Written out whole; the rebuilt tag keeps the old size.
  EXPECT_EQ(wavfix::readBytes(target), mp3.file("Copy", 99));

  // A target that names the file itself saves into it instead of deleting it.
  ID3Reader same = readerFor(path);
  same.setTitle(L"Self");
  ASSERT_EQ(same.savePendingChangesTo(wide(path), false), TagResult::kSaved);
  EXPECT_EQ(wavfix::readBytes(path), mp3.file("Self", 99));
}

TEST(ID3WriterSave, KeepTimesRestoresTheModificationTime) {
  TempDir dir;
  SmallMp3 mp3;
  // A date long past, so a time set by the save itself cannot equal it by chance.
  const time_t past = 1000000000;
  struct Case {
    const char* name;
    size_t padding;
    bool keepTimes;
  };
  // The new title needs 19 more bytes: 100 bytes of padding take them in place, zero padding
  // forces a replacement. The third case shows that the time does move when it is not kept,
  // without which the other two would prove little.
  const Case cases[] = {{"inplace", 100, true}, {"replaced", 0, true}, {"notkept", 100, false}};
  for (const Case& c : cases) {
    const std::string path = dir.file(std::string(c.name) + ".mp3");
    wavfix::writeBytes(path, mp3.file("Old", c.padding));
    // Must come after writeBytes, which would set the time to now.
    setMtime(path, past);
    ID3Reader reader = readerFor(path);
    reader.setTitle(L"A new and longer title");
    ASSERT_EQ(reader.savePendingChanges(c.keepTimes), TagResult::kSaved) << c.name;
    EXPECT_EQ(mtimeOf(path) == past, c.keepTimes) << c.name;
  }
}

TEST(ID3WriterSave, FailuresAnswerTheirCodesAndLeaveTheFileAlone) {
  TempDir dir;
  SmallMp3 mp3;
  const Bytes original = mp3.file("Old", 10);

  ID3Reader missing(wide(dir.file("missing.mp3")), true);
  // Setting a field on a reader without a file does not fail; the missing file shows up only when
  // saving.
  missing.setTitle(L"x");
  EXPECT_EQ(missing.savePendingChanges(false), TagResult::kCannotOpen);

  const std::string path = dir.file("song.mp3");
  wavfix::writeBytes(path, original);
  {
    ID3Reader reader = readerFor(path);
    reader.setTitle(L"x");
    // Folders of the target cannot be made below a plain file.
    EXPECT_EQ(reader.savePendingChangesTo(wide(path + "/sub/copy.mp3"), false),
              TagResult::kCannotOpen);
    // The target is a folder: the copy cannot be created.
    const std::string folder = dir.file("folder.mp3");
    ::mkdir(folder.c_str(), 0755);
    EXPECT_EQ(reader.savePendingChangesTo(wide(folder), false), TagResult::kWriteFailed);
    EXPECT_EQ(wavfix::readBytes(path), original);
  }
  {
    ID3Reader reader = readerFor(path);
    reader.setTitle(L"x");
    // The file lost its tag after it was read.
    wavfix::writeBytes(path, wavfix::slice(original, 0, 12));
    EXPECT_EQ(reader.savePendingChanges(false), TagResult::kCannotRead);
    // As long as the file that was read but without a tag header, so comparing sizes alone would
    // not notice the change.
    wavfix::writeBytes(path, concat({Bytes(original.size(), 'z')}));
    EXPECT_EQ(reader.savePendingChanges(false), TagResult::kCannotRead);
    EXPECT_EQ(wavfix::readBytes(path), Bytes(original.size(), 'z'));
  }
}

// Replaces the file between reading and saving. The offsets the reader holds no longer match, so
// the save must compare the file with what was read before it writes anything.
TEST(ID3WriterSave, FileChangedSinceReadingAnswersThreeAndIsLeftAlone) {
  // Another tagger removed the ID3v1 block, or added one, after the file was
  // read: a save would write 128 bytes of ID3v1 over the audio, or drop them.
  TempDir dir;
  SmallMp3 mp3;
  const Bytes v1 = wavfix::id3v1Block("Old", "Artist", "", "", "", 1, 12);
  // withV1 is withoutV1 plus the 128-byte block, so removing or adding the block changes the size;
  // otherTail covers the case where it does not.
  const Bytes withV1 = concat({mp3.file("Old", 10), v1});
  const Bytes withoutV1 = mp3.file("Old", 10);
  struct Case {
    const char* name;
    Bytes read, now;
    // "New" is as long as "Old" and fits as it is; 200 characters need 197 more bytes against 10
    // of padding.
    std::string title;  // fits the padding (in place) or not (a rewrite)
  };
  const Bytes otherTail = concat({mp3.file("Old", 10), filler(128, 7)});  // same size, no "TAG"
  const std::vector<Case> cases = {
      {"v1 removed, in place", withV1, withoutV1, "New"},
      {"v1 removed, rewrite", withV1, withoutV1, std::string(200, 'n')},
      {"v1 added", withoutV1, withV1, "New"},
      {"v1 replaced by audio of the same size", withV1, otherTail, "New"},
      {"file grew", withoutV1, concat({withoutV1, filler(10)}), std::string(200, 'n')},
      // Another tagger rewrote the tag header, the size staying the same.
      {"tag header changed", withoutV1,
       [&mp3] {
         Bytes t = mp3.file("Old", 10);
         // Byte 5 of the tag header holds the flags.
         t[5] = 0x20;  // the experimental flag
         return t;
       }(),
       "New"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.file("changed.mp3");
    wavfix::writeBytes(path, c.read);
    ID3Reader reader = readerFor(path);
    ASSERT_TRUE(reader.setTitle(wide(c.title)));
    wavfix::writeBytes(path, c.now);
    EXPECT_EQ(reader.savePendingChanges(false), TagResult::kCannotRead);
    EXPECT_EQ(wavfix::readBytes(path), c.now);
  }
}

TEST(ID3WriterSave, SaveKeepsTheCoverWhenAnEmptyPictureFollowsIt) {
  // A cover in UTF-16 (rewritten on every save of a version 3 tag) and then
  // an empty picture of a lower type: the cover survives any save.
  TempDir dir;
  // Content in order: encoding 1, the MIME type and its zero, picture type 3, then a byte order
  // mark, "F" and a two-byte terminator as the UTF-16 description, then the image data.
  const Bytes cover =
      id3Frame(3, "APIC",
               concat({Bytes{1}, bytesOf("image/png"), Bytes{0, 3, 0xFF, 0xFE, 'F', 0, 0, 0},
                       bytesOf("\x89PNG cover bytes")}));
  // Type 0, an empty description and no image data at all. If it were preferred for its lower
  // type, the save could drop the real cover.
  const Bytes empty = id3Frame(3, "APIC", concat({Bytes{0}, bytesOf("image/png"), Bytes{0, 0, 0}}));
  const std::string path = dir.file("cover.mp3");
  wavfix::writeBytes(path,
                     concat({id3Tag(3, {text23("TIT2", "Song"), cover, empty}, 50), filler(500)}));
  {
    ID3Reader reader = readerFor(path);
    ASSERT_TRUE(reader.hasImage());
    reader.setZyntText("1234");  // what archiving adds
    ASSERT_EQ(reader.savePendingChanges(false), TagResult::kSaved);
  }
  ID3Reader reread = readerFor(path);
  EXPECT_EQ(reread.getZyntText(), "1234");
  ASSERT_TRUE(reread.hasImage());
  int32_t size = 0;
  std::string mime;
  const auto image = reread.getImage(size, mime);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(image.get()), size_t(size)),
            "\x89PNG cover bytes");
  // Type 3 proves that the chosen picture is the cover and not the empty one.
  EXPECT_EQ(reread.getPictureType(), 3);
}

// Track 0 stands for "no track", so it must be read as empty text and not be written as a TRCK
// frame reading "0".
TEST(ID3WriterSave, ZeroTrackOfAnID3v1BlockWritesNoTrackFrame) {
  // id3v2 writes track byte 0 into an ID3v1.1 block that has no track.
  TempDir dir;
  const std::string path = dir.file("v1only.mp3");
  wavfix::writeBytes(
      path, concat({filler(600), wavfix::id3v1Block("Title", "Artist", "", "", "", 0, 255)}));
  {
    ID3Reader reader = readerFor(path);
    EXPECT_EQ(reader.getTrack(), L"");
    reader.setZyntText("1234");
    ASSERT_EQ(reader.savePendingChanges(false), TagResult::kSaved);
  }
  const Bytes saved = wavfix::readBytes(path);
  const Bytes trck = bytesOf("TRCK");
  // Searches the whole saved file, so a TRCK frame would be found at whatever position it was
  // written.
  EXPECT_EQ(std::search(saved.begin(), saved.end(), trck.begin(), trck.end()), saved.end());
  ID3Reader reread = readerFor(path);
  EXPECT_EQ(reread.getTitle(), L"Title");
  EXPECT_EQ(reread.getTrack(), L"");
  // Counted from the end: the last byte is the genre, the one before it the track.
  EXPECT_EQ(saved[saved.size() - 2], 0);  // the block still says no track
}

// Sets nearly every field at once, on a tag without padding, and reads them back with a new
// reader. The values are mixed on purpose: ASCII, accents, and characters beyond the 16-bit range.
TEST(ID3WriterSave, WrittenFieldsReadBack) {
  TempDir dir;
  const std::string path = dir.file("round.mp3");
  wavfix::writeBytes(path, concat({id3Tag(3, {text23("TIT2", "t")}, 0), filler(256)}));
  // The capital extension checks that the MIME type is found without regard to letter case.
  const std::string image = dir.file("cover.PNG");
  wavfix::writeBytes(image, {0x89, 'P', 'N', 'G', 1, 2, 3});

  // Description, zero byte and value form one buffer, and getAnalysisData must return it in the
  // same form.
  const std::string analysis = std::string(kAnalysisDescription) + '\0' + "values";
  const std::string print = std::string(kFingerprintDescription) + '\0' + "AAAA";
  {
    ID3Reader reader = readerFor(path);
    reader.setTitle(L"T\u00eftle \u263a");  // beyond Latin-1: UTF-16
    reader.setArtist(L"Artist");
    reader.setAlbum(L"Alb\u00fcm");
    reader.setGenre(L"Own Genre");
    reader.setTrack(L"3/12");
    reader.setYear(L"2004");
    reader.setLyrics(L"la la \U0001F600");
    reader.setComposer(L"Composer");
    reader.setLyricist(L"Lyricist");
    reader.setOrchestra(L"Band");
    reader.setConductor(L"Conductor");
    reader.setPublisher(L"Label");
    reader.setPartOfSet(L"1/2");
    reader.setComment(L"A \u00e9 comment");
    // The setters take a bare buffer with a separate length, so zero bytes inside the data count
    // like others.
    auto bytes = [](const std::string& s) {
      auto p = std::make_unique<uint8_t[]>(s.size());
      std::memcpy(p.get(), s.data(), s.size());
      return p;
    };
    reader.setAnalysisData(bytes(analysis), int32_t(analysis.size()));
    reader.setFingerprintData(bytes(print), int32_t(print.size()));
    reader.setExtDataText("VlMdata");
    reader.setZyntText("00112233-4455-6677-8899-aabbccddeeff");
    ASSERT_TRUE(reader.setImage(wide(image)));
    const std::string email = "me@example.org";
    const uint8_t rating = 196;
    // More than 16 bits can hold, so a counter cut to two bytes would show.
    const uint32_t plays = 70000;
    reader.setPopularimeter(&email, &rating, &plays);
    ASSERT_EQ(reader.savePendingChanges(false), TagResult::kSaved);
  }
  ID3Reader back = readerFor(path);
  EXPECT_EQ(back.getTitle(), L"T\u00eftle \u263a");
  EXPECT_EQ(back.getArtist(), L"Artist");
  EXPECT_EQ(back.getAlbum(), L"Alb\u00fcm");
  EXPECT_EQ(back.getGenre(), L"Own Genre");
  EXPECT_EQ(back.getTrack(), L"3/12");
  EXPECT_EQ(back.getTrackNumber(), 3);
  EXPECT_EQ(back.getYear(), 2004);
  EXPECT_EQ(back.getLyrics(), L"la la \U0001F600");
  EXPECT_EQ(back.getComposer(), L"Composer");
  EXPECT_EQ(back.getLyricist(), L"Lyricist");
  EXPECT_EQ(back.getOrchestra(), L"Band");
  EXPECT_EQ(back.getConductor(), L"Conductor");
  EXPECT_EQ(back.getPublisher(), L"Label");
  EXPECT_EQ(back.getPartOfSet(), L"1/2");
  EXPECT_EQ(back.getComment(), L"A \u00e9 comment");
  EXPECT_EQ(back.getCommentLanguage(), "eng");
  const uint8_t* data = nullptr;
  int32_t length = 0;
  bool zeroSeparated = false;
  ASSERT_TRUE(back.getAnalysisData(data, length, zeroSeparated));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(data), size_t(length)), analysis);
  ASSERT_TRUE(back.getFingerprintData(data, length, zeroSeparated));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(data), size_t(length)), print);
  EXPECT_EQ(back.getExtDataText(), "VlMdata");
  EXPECT_EQ(back.getZyntText(), "00112233-4455-6677-8899-aabbccddeeff");
  int32_t size = 0;
  std::string mime;
  auto picture = back.getImage(size, mime);
  ASSERT_EQ(size, 7);
  EXPECT_EQ(mime, "image/png");
  EXPECT_EQ(picture[0], 0x89);
  // setImage is given no picture type, and the frame ends up with type 0.
  EXPECT_EQ(back.getPictureType(), 0);
  std::string email;
  uint8_t rating = 0;
  uint32_t plays = 0;
  back.getPopularimeter(email, rating, plays);
  EXPECT_EQ(email, "me@example.org");
  EXPECT_EQ(rating, 196);
  EXPECT_EQ(plays, 70000u);

  // Removing the picture and the analysis drops their frames.
  back.clearImages();
  // The same call that changes nothing when no analysis is stored removes it here. The fingerprint
  // is checked below because it must not go with it.
  back.setAnalysisData(nullptr, 0);
  ASSERT_EQ(back.savePendingChanges(false), TagResult::kSaved);
  ID3Reader cleared = readerFor(path);
  EXPECT_FALSE(cleared.hasImage());
  EXPECT_FALSE(cleared.hasAnalysisData());
  EXPECT_TRUE(cleared.hasFingerprintData());
}

// Frames as written, byte for byte.
TEST(ID3WriterFrames, GoldenFrames) {
  TempDir dir;
  const std::string v3 = dir.file("v3.mp3");
  const std::string v2 = dir.file("v2.mp3");
  wavfix::writeBytes(v3, concat({id3Tag(3, {text23("TIT2", "x")}, 0), filler(64)}));
  wavfix::writeBytes(v2, concat({id3Tag(2, {id3Frame(2, "TT2", latin1Text("x"))}, 0), filler(64)}));

  ID3Reader r3 = readerFor(v3);
  // Content is 11 bytes: the encoding byte, a 2-byte order mark and four 2-byte characters. With
  // the 10-byte header that makes the 21 that frameSize must report below.
  r3.setTitle(L"Caf\u00e9");
  EXPECT_EQ(ID3Writer::buildFrame(r3, ID3Kind::kTitle),
            concat({bytesOf("TIT2"),
                    {0, 0, 0, 11, 0, 0},
                    {1, 0xFF, 0xFE, 'C', 0, 'a', 0, 'f', 0, 0xE9, 0}}));
  // Comment: the description chooses, the text widens.
  r3.setComment(L"\u00e9");
  EXPECT_EQ(ID3Writer::buildFrame(r3, ID3Kind::kComment),
            concat({bytesOf("COMM"),
                    {0, 0, 0, 12, 0, 0},
                    {1, 'e', 'n', 'g', 0xFF, 0xFE, 0, 0, 0xFF, 0xFE, 0xE9, 0}}));
  // Year, track and part of set: encoding 0 with UTF-8 bytes.
  r3.setYear(L"2\u00e9");
  EXPECT_EQ(ID3Writer::buildFrame(r3, ID3Kind::kYear),
            concat({bytesOf("TYER"), {0, 0, 0, 4, 0, 0}, {0, '2', 0xC3, 0xA9}}));
  r3.setZyntText("ab");
  EXPECT_EQ(ID3Writer::buildFrame(r3, ID3Kind::kZynt),
            concat({bytesOf("TXXX"),
                    {0, 0, 0, 16, 0, 0},
                    {0},
                    bytesOf(std::string("Velmora ZYNT\0ab", 15))}));
  // An empty field yields no bytes at all, not a frame with empty text.
  r3.setTrack(L"");
  EXPECT_TRUE(ID3Writer::buildFrame(r3, ID3Kind::kTrack).empty());
  EXPECT_EQ(ID3Writer::frameSize(r3, ID3Kind::kTitle), 21);

  // ID3v2.2: three-character ids and 3-byte sizes.
  ID3Reader r2 = readerFor(v2);
  r2.setArtist(L"Ab");
  EXPECT_EQ(ID3Writer::buildFrame(r2, ID3Kind::kArtist),
            concat({bytesOf("TP1"), {0, 0, 3}, {0, 'A', 'b'}}));
  const std::string popEmail = "e";
  const uint8_t popRating = 1;
  // A null play count is written as four zero bytes: 1 for the address, 1 zero, 1 rating and 4
  // counter bytes make 7.
  r2.setPopularimeter(&popEmail, &popRating, nullptr);
  EXPECT_EQ(ID3Writer::buildFrame(r2, ID3Kind::kPopularimeter),
            concat({bytesOf("POP"), {0, 0, 7}, {'e', 0, 1, 0, 0, 0, 0}}));
}

// The encoding numbers are the ones stored in a frame: 0 Latin-1, 1 UTF-16 with order mark, 3
// UTF-8. An accented e would fit Latin-1, yet version 3 gets UTF-16 for it, so 0 is chosen here
// only for ASCII.
TEST(ID3WriterText, EncodingChoiceAndLengths) {
  EXPECT_EQ(ID3Writer::chooseTextEncoding(L"plain", 3), 0);
  EXPECT_EQ(ID3Writer::chooseTextEncoding(L"\u00e9", 3), 1);
  EXPECT_EQ(ID3Writer::chooseTextEncoding(L"plain", 4), 3);
  EXPECT_EQ(ID3Writer::widenTextEncoding(0, L"\u00e9"), 1);
  EXPECT_EQ(ID3Writer::widenTextEncoding(0, L"e"), 0);
  // UTF-8 can hold every character, so it has no need to widen.
  EXPECT_EQ(ID3Writer::widenTextEncoding(3, L"\u00e9"), 3);

  struct Case {
    std::wstring text;
    int encoding;
    int64_t bare;  // without terminator
  };
  // Empty UTF-16 text still costs 2 bytes for the order mark. The emoji takes 6 in UTF-16, the
  // mark plus a surrogate pair, and 4 in UTF-8.
  const Case cases[] = {{L"", 0, 0},          {L"abc", 0, 3},        {L"", 1, 2},
                        {L"a\u00e9", 1, 6},   {L"\U0001F600", 1, 6}, {L"a\u00e9", 3, 3},
                        {L"\U0001F600", 3, 4}};
  for (const Case& c : cases) {
    std::vector<uint8_t> bare, terminated;
    ID3Writer::encodeText(bare, c.text, c.encoding, false);
    ID3Writer::encodeText(terminated, c.text, c.encoding, true);
    EXPECT_EQ(int64_t(bare.size()), c.bare) << c.encoding;
    // encodedTextLength must agree with what encodeText really writes; a frame size computed from
    // a wrong length would misplace whatever follows the frame.
    EXPECT_EQ(ID3Writer::encodedTextLength(c.text, c.encoding, false), c.bare) << c.encoding;
    EXPECT_EQ(ID3Writer::encodedTextLength(c.text, c.encoding, true), int64_t(terminated.size()));
  }
  std::vector<uint8_t> out;
  EXPECT_THROW(ID3Writer::encodeText(out, L"x", 2, false), std::exception);
  EXPECT_THROW(ID3Writer::encodedTextLength(L"x", 7, false), std::exception);
}

TEST(ID3WriterImages, MimeTypeFromTheExtensionAndUnreadableFiles) {
  struct Case {
    const wchar_t* path;
    const char* mime;
  };
  // The type follows the extension literally, so "jpg" and "jpeg" give different strings. A name
  // that is only an extension, or has no dot, gives null.
  const Case cases[] = {{L"a.jpg", "image/jpg"}, {L"a.JPEG", "image/jpeg"},
                        {L"a.gif", "image/gif"}, {L"/x/a.Png", "image/png"},
                        {L"a.bmp", "image/bmp"}, {L".jpg", nullptr},
                        {L"a.tiff", nullptr},    {L"jpg", nullptr}};
  for (const Case& c : cases) {
    const char* mime = ID3Writer::imageMimeTypeForFile(c.path);
    if (c.mime == nullptr)
      EXPECT_EQ(mime, nullptr);
    else
      EXPECT_STREQ(mime, c.mime);
  }

  TempDir dir;
  const std::string path = dir.file("song.mp3");
  wavfix::writeBytes(path, concat({id3Tag(3, {text23("TIT2", "x")}, 0), filler(64)}));
  wavfix::writeBytes(dir.file("empty.jpg"), {});
  wavfix::writeBytes(dir.file("cover.tif"), {1, 2, 3});
  ID3Reader reader = readerFor(path);
  // Three refusals: no content, an extension without a MIME type, and no such file. None of them
  // may mark the picture dirty, or the next save would act on a picture that was never loaded.
  EXPECT_FALSE(reader.setImage(wide(dir.file("empty.jpg"))));
  EXPECT_FALSE(reader.setImage(wide(dir.file("cover.tif"))));
  EXPECT_FALSE(reader.setImage(wide(dir.file("none.jpg"))));
  EXPECT_FALSE(reader.isDirty(ID3Kind::kPicture));
}

// Tags written by another tagger are kept and changed as expected.
TEST(ID3WriterInterop, FileTaggedById3v2) {
  // Skips rather than fails, since the external program is not part of the build.
  if (!wavfix::haveProgram("id3v2")) GTEST_SKIP() << "id3v2 not installed";
  TempDir dir;
  const std::string path = dir.file("tagged.mp3");
  wavfix::writeBytes(path, filler(4000));
  // The path stands in single quotes so that the shell passes it on as one argument.
  const std::string tag =
      "id3v2 -a 'The Artist' -A 'The Album' -t 'First' -y 1998 -T 4 -c 'Nice' '" + path +
      "' >/dev/null 2>&1";
  ASSERT_EQ(std::system(tag.c_str()), 0);
  {
    ID3Reader reader = readerFor(path);
    ASSERT_EQ(reader.getTitle(), L"First");
    ASSERT_EQ(reader.getArtist(), L"The Artist");
    reader.setTitle(L"A considerably longer second title that needs more room");
    reader.setComposer(L"Composer \u00e9");
    ASSERT_EQ(reader.savePendingChanges(false), TagResult::kSaved);
  }
  ID3Reader back = readerFor(path);
  EXPECT_EQ(back.getTitle(), L"A considerably longer second title that needs more room");
  EXPECT_EQ(back.getComposer(), L"Composer \u00e9");
  EXPECT_EQ(back.getArtist(), L"The Artist");
  EXPECT_EQ(back.getAlbum(), L"The Album");
  EXPECT_EQ(back.getYearText(), L"1998");
  EXPECT_EQ(back.getTrack(), L"4");
  EXPECT_EQ(back.getComment(), L"Nice");

  const std::string list = dir.file("list.txt");
  // Lets the other program read the result back, which catches a tag that only this reader would
  // accept.
  ASSERT_EQ(std::system(("id3v2 -l '" + path + "' > '" + list + "' 2>&1").c_str()), 0);
  const Bytes listed = wavfix::readBytes(list);
  const std::string text(listed.begin(), listed.end());
  EXPECT_NE(text.find("A considerably longer second title"), std::string::npos) << text;
  EXPECT_NE(text.find("The Album"), std::string::npos) << text;
  // The audio is kept whole between the tags.
  const Bytes saved = wavfix::readBytes(path);
  // Searched for rather than compared at an offset, because the size of the tag in front depends
  // on the external program.
  const Bytes audio = filler(4000);
  EXPECT_NE(std::search(saved.begin(), saved.end(), audio.begin(), audio.end()), saved.end());
}

}  // namespace
}  // namespace Corvanta
