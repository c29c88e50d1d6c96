/*
 * Feeds raw comment strings through applyVorbisComment into a VorbisFields and checks what each
 * key does to the text, numbers, buffers and the readOnly mark. The later tests drive the
 * VorbisCommentDecoder setters and getters, which work on the same kind of struct, through a
 * subclass whose save calls are stubs returning 0. The flags changed and imageChanged tie the two
 * halves together: setters raise them, and the tests look at them directly. Only the cover image
 * test writes files, inside a TempDir.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/WideString.h"
#include "support/WavFixtures.h"
#include "tags/formats/vorbis/VorbisCommentDecoder.h"
#include "tags/formats/vorbis/VorbisFields.h"

namespace {

using wavfix::TempDir;

// The field operations alone; saving is the containers' business.
class FieldsOnly : public VorbisCommentDecoder {
 public:
  // The path is only a label here: the setter test expects getPath() to return it as given and
  // isValid() to hold.
  FieldsOnly() : VorbisCommentDecoder(kFormatOgg, L"/nowhere.ogg") {}
  bool isVariableBitrate() const override { return false; }
  int32_t savePendingChanges(bool) override { return 0; }
  int32_t savePendingChangesTo(const std::wstring&, bool) override { return 0; }
  // Returns the inherited fields by reference, so a test can read the change flags and also clear
  // them between two steps.
  VorbisFields& state() { return fields; }
};

// Applies the comments in vector order to one fresh struct, so each one meets what the earlier
// ones left; the tests of repeated keys depend on that.
VorbisFields read(const std::vector<std::string>& comments, bool flac = false,
                  RepeatedSystemKey repeated = RepeatedSystemKey::takeFirst) {
  VorbisFields f;
  // The length comes from the string object, not from a search for a terminator, so a comment with
  // a zero byte inside arrives whole.
  for (const std::string& c : comments)
    applyVorbisComment(f, flac, repeated, c.data(), int32_t(c.size()));
  return f;
}

// The separator is global to the process. The destructor puts the saved copy back even when an
// ASSERT leaves the test early; otherwise later tests would join values with the altered one.
struct SeparatorGuard {
  std::wstring saved = Corvanta::tagValueSeparator;
  ~SeparatorGuard() { Corvanta::tagValueSeparator = saved; }
};

// A second value for a filled key sets readOnly: a single key drops it (A, B gives A), a multi key
// joins it (Ann;Bob). An empty first value does not count as filled, so TITLE= and then TITLE=B
// gives B without the mark.
TEST(VorbisFields, KeyKindsDecideTakingJoiningAndReadOnly) {
  struct Case {
    const char* name;
    std::vector<std::string> comments;
    std::wstring VorbisFields::*field;
    std::wstring expected;
    bool readOnly;
  };
  // In the row of invalid UTF-8, the lone E9 becomes one U+FFFD, while ED A0 80, an encoded
  // surrogate, becomes three, one per byte. The zero byte row passes the length 11 because a plain
  // literal would end at the zero.
  const Case cases[] = {
      {"lower-case key", {"title=Song"}, &VorbisFields::title, L"Song", false},
      {"single repeated", {"TITLE=A", "TITLE=B"}, &VorbisFields::title, L"A", true},
      {"empty single then value", {"TITLE=", "TITLE=B"}, &VorbisFields::title, L"B", false},
      {"multi joined", {"ARTIST=Ann", "ARTIST=Bob"}, &VorbisFields::artist, L"Ann;Bob", true},
      {"genre multi", {"Genre=Rock", "GENRE=Pop"}, &VorbisFields::genre, L"Rock;Pop", true},
      {"UTF-8 value",
       {"ALBUM=Bj\xC3\xB6rk \xE2\x82\xAC"},
       &VorbisFields::album,
       L"Bj\u00F6rk \u20AC",
       false},
      // Tag text keeps no raw byte, which no output could carry.
      {"bytes that are not UTF-8",
       {"ALBUM=Caf\xE9 \xED\xA0\x80"},
       &VorbisFields::album,
       L"Caf\uFFFD \uFFFD\uFFFD\uFFFD",
       false},
      {"zero byte ends the comment",
       {std::string("TITLE=Ab\0cd", 11)},
       &VorbisFields::title,
       L"Ab",
       false},
      {"key must end in =", {"TITLEX=nope", "TITLE"}, &VorbisFields::title, L"", false},
      {"value may hold =", {"DESCRIPTION=a=b"}, &VorbisFields::comment, L"a=b", false},
      {"date and track as stored", {"DATE=1999-05-01"}, &VorbisFields::year, L"1999-05-01", false},
      {"ENSEMBLE is not an Ogg key", {"ENSEMBLE=E"}, &VorbisFields::orchestra, L"", false},
      {"partOfSet is never read",
       {"DISCNUMBER=1", "PARTOFSET=1"},
       &VorbisFields::partOfSet,
       L"",
       false},
  };
  for (const Case& c : cases) {
    const VorbisFields f = read(c.comments);
    EXPECT_EQ(f.*c.field, c.expected) << c.name;
    EXPECT_EQ(f.readOnly, c.readOnly) << c.name;
  }
}

TEST(VorbisFields, EmptySeparatorKeepsTheFirstValueButStillMarksReadOnly) {
  // Has to stand before the clear(), so that the old separator is what gets saved.
  SeparatorGuard guard;
  Corvanta::tagValueSeparator.clear();
  const VorbisFields f = read({"ARTIST=Ann", "ARTIST=Bob"});
  EXPECT_EQ(f.artist, L"Ann");
  EXPECT_TRUE(f.readOnly);
}

TEST(VorbisFields, FlacOnlyKeysMapEnsembleAndSkipPerformer) {
  const VorbisFields f = read({"PERFORMER=P", "ENSEMBLE=E", "ORCHESTRA=O"}, true);
  EXPECT_EQ(f.orchestra, L"E;O");  // both name the orchestra
  EXPECT_TRUE(f.readOnly);
}

// The RepeatedSystemKey argument picks between the two VELMORA_DATA values (old or new) and the
// two VELMORA_ZYNT values (z1 or z2). Repeats of these keys do not set readOnly, unlike repeated
// text keys.
TEST(VorbisFields, FirstKindKeysAndTheSystemKeysRepeated) {
  const std::vector<std::string> comments = {
      "ANALYSIS=one",     "ANALYSIS=two",     "coverart=QUJD",   "COVERART=WFla",
      "VELMORA_DATA=old", "VELMORA_DATA=new", "VELMORA_ZYNT=z1", "velmora_zynt=z2"};
  const VorbisFields first = read(comments, false, RepeatedSystemKey::takeFirst);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(first.analysisData.get()),
                        size_t(first.analysisLength)),
            "one");
  EXPECT_EQ(first.coverArt, "QUJD");
  EXPECT_EQ(first.extDataText, "old");
  EXPECT_EQ(first.zyntText, "z1");
  EXPECT_FALSE(first.readOnly);

  const VorbisFields last = read(comments, true, RepeatedSystemKey::takeLast);
  EXPECT_EQ(last.extDataText, "new");
  EXPECT_EQ(last.zyntText, "z2");
  EXPECT_EQ(last.analysisLength, 3);  // analysis and cover art stay first-come
  EXPECT_EQ(last.coverArt, "QUJD");
  EXPECT_FALSE(last.readOnly);
}

TEST(VorbisFields, BufferValuesHoldExactlyTheBytesAfterTheKey) {
  // An empty value still yields a non-null buffer, so the pointer tells an absent key from an
  // empty one; the length is 0 in both cases.
  const VorbisFields f = read({"FINGERPRINT=", "ANALYSIS=Corvanta Data xyz"});
  ASSERT_NE(f.fingerprintData, nullptr);  // present, even though empty
  EXPECT_EQ(f.fingerprintLength, 0);
  ASSERT_EQ(f.analysisLength, 17);
  EXPECT_EQ(0, std::memcmp(f.analysisData.get(), "Corvanta Data xyz", 17));
}

// The last number wins here, without readOnly being looked at: 0.5 and then 0.9 gives 0.9. Short
// and long key names share a field, as RG_PEAK and REPLAYGAIN_TRACK_PEAK do.
TEST(VorbisFields, ReplayGainNumbersOverwriteAndIgnoreTrailingText) {
  struct Case {
    std::vector<std::string> comments;
    double VorbisFields::*field;
    double expected;
  };
  const Case cases[] = {
      {{"REPLAYGAIN_TRACK_GAIN=-6.20 dB"}, &VorbisFields::trackGain, -6.2},
      {{"RG_RADIO=x"}, &VorbisFields::trackGain, 0.0},
      {{"RG_PEAK=0.5", "replaygain_track_peak=0.9"}, &VorbisFields::trackPeak, 0.9},
      {{"RG_AUDIOPHILE=1.5"}, &VorbisFields::albumGain, 1.5},
      {{"REPLAYGAIN_ALBUM_GAIN=+2 dB"}, &VorbisFields::albumGain, 2.0},
      {{"REPLAYGAIN_ALBUM_PEAK=0.25"}, &VorbisFields::albumPeak, 0.25},
  };
  for (const Case& c : cases) {
    const VorbisFields f = read(c.comments);
    EXPECT_DOUBLE_EQ(f.*c.field, c.expected) << c.comments.front();
  }
}

// Blanks and a sign may lead, and reading stops at the first character that is no digit. Text
// without a number gives 0, and one too large for int32_t is held at INT32_MAX.
TEST(VorbisCommentDecoder, NumbersAtTheStartOfTrackAndYear) {
  FieldsOnly d;
  struct Case {
    const wchar_t* text;
    int32_t number;
  };
  const Case cases[] = {{L"3/12", 3},
                        {L"  +7", 7},
                        {L"-2", -2},
                        {L"x1", 0},
                        {L"", 0},
                        {L"1999-05-01", 1999},
                        {L"99999999999", INT32_MAX}};
  for (const Case& c : cases) {
    d.setTrack(c.text);
    d.setYear(c.text);
    EXPECT_EQ(d.getTrackNumber(), c.number) << c.text;
    EXPECT_EQ(d.getYear(), c.number) << c.text;
  }
}

TEST(VorbisCommentDecoder, SettersMarkTextChangesOnly) {
  FieldsOnly d;
  EXPECT_TRUE(d.usesVorbisComments());
  EXPECT_FALSE(d.isProtected());
  EXPECT_TRUE(d.isValid());
  EXPECT_EQ(d.getPath(), L"/nowhere.ogg");

  EXPECT_TRUE(d.setExtDataText("ext"));
  EXPECT_TRUE(d.setZyntText("zynt"));
  EXPECT_TRUE(d.setAnalysisData(std::make_unique<uint8_t[]>(4), 4));
  EXPECT_FALSE(d.state().changed);

  // The false result does not mean that the value was refused: the getter returns it and the
  // change flag rises.
  EXPECT_FALSE(d.setPartOfSet(L"1/2"));  // kept, never written
  EXPECT_EQ(d.getPartOfSet(), L"1/2");
  EXPECT_TRUE(d.state().changed);

  // Cleared by hand, since the flag left by setPartOfSet would hide whether setOrchestra raises it
  // too.
  d.state().changed = false;
  EXPECT_TRUE(d.setOrchestra(L"O"));
  EXPECT_EQ(d.getOrchestra(), L"O");
  EXPECT_TRUE(d.state().changed);
}

TEST(VorbisCommentDecoder, AnalysisAndFingerprintBuffers) {
  FieldsOnly d;
  const uint8_t* data = reinterpret_cast<const uint8_t*>("untouched");
  int32_t length = 77;
  bool zeroSeparated = true;
  EXPECT_FALSE(d.getAnalysisData(data, length, zeroSeparated));
  EXPECT_FALSE(d.hasAnalysisData());
  EXPECT_EQ(length, 77);
  EXPECT_TRUE(zeroSeparated);
  EXPECT_TRUE(d.setAnalysisData(nullptr, 0));  // nothing to remove
  EXPECT_FALSE(d.hasAnalysisData());

  auto bytes = std::make_unique<uint8_t[]>(3);
  std::memcpy(bytes.get(), "abc", 3);
  // Taken before the move, which leaves bytes empty.
  const uint8_t* raw = bytes.get();
  EXPECT_TRUE(d.setFingerprintData(std::move(bytes), 3));
  ASSERT_TRUE(d.getFingerprintData(data, length, zeroSeparated));
  EXPECT_EQ(data, raw);  // the decoder's own buffer
  EXPECT_EQ(length, 3);
  EXPECT_FALSE(zeroSeparated);

  // Either a null pointer or a zero length means no data, whatever the other argument says.
  EXPECT_TRUE(d.setFingerprintData(nullptr, 3));
  EXPECT_FALSE(d.hasFingerprintData());
  EXPECT_TRUE(d.setAnalysisData(std::make_unique<uint8_t[]>(1), 0));  // empty counts as none
  EXPECT_FALSE(d.hasAnalysisData());
}

TEST(VorbisCommentDecoder, CoverImageFromAFileAsBase64) {
  TempDir dir;
  FieldsOnly d;
  // Starting values that getImage must replace: without an image it sets size to 0, whereas
  // getAnalysisData left length at 77.
  int32_t size = 9;
  std::string mime = "x";
  EXPECT_EQ(d.getImage(size, mime), nullptr);
  EXPECT_EQ(size, 0);
  EXPECT_FALSE(d.hasImage());

  const std::string empty = dir.file("empty.jpg");
  wavfix::writeBytes(empty, {});
  EXPECT_FALSE(d.setImage(Corvanta::utf8ToWideString(empty)));
  EXPECT_FALSE(d.setImage(Corvanta::utf8ToWideString(dir.file("missing.jpg"))));
  EXPECT_FALSE(d.state().imageChanged);

  const std::string image = dir.file("cover.jpg");
  wavfix::writeBytes(image, {0xFF, 0xD8, 0xFF, 0x00, 0x41});
  ASSERT_TRUE(d.setImage(Corvanta::utf8ToWideString(image)));
  EXPECT_TRUE(d.state().imageChanged);
  // FF D8 FF encodes to /9j/ and the remaining 00 41 to AEE=, with one padding sign for the
  // missing third byte.
  EXPECT_EQ(d.state().coverArt, "/9j/AEE=");
  auto copy = d.getImage(size, mime);
  ASSERT_NE(copy, nullptr);
  ASSERT_EQ(size, 5);
  EXPECT_EQ(0, std::memcmp(copy.get(), "\xFF\xD8\xFF\x00\x41", 5));

  // Refused images leave the old one.
  EXPECT_FALSE(d.setImage(Corvanta::utf8ToWideString(empty)));
  EXPECT_EQ(d.state().coverArt, "/9j/AEE=");

  d.state().imageChanged = false;
  EXPECT_TRUE(d.clearImages());
  EXPECT_FALSE(d.hasImage());
  EXPECT_TRUE(d.state().imageChanged);
}

}  // namespace
