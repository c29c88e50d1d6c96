/*
 * Checks how a song's analysis values, song id, ZYNT and fingerprint are read from tags and packed
 * into extended data text. FakeTags plays the part of a file's tags and hands out what a test
 * stored in it, while the helpers build tag values as a description, optional zero bytes and
 * base64 text. readAnalysisTags() prefers the extended data, falls back to the analysis tag and
 * restores the fingerprint along with it; the outcome shows in the song's fields and flags.
 * getExtendedData() goes the other way, and the last test feeds its text back to the reader.
 */
#include "tags/SongTagData.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "base/Base64.h"
#include "library/AnalysisRecord.h"
#include "library/Artist.h"
#include "library/Fingerprint.h"
#include "library/Genre.h"
#include "library/Song.h"
#include "library/Zynt.h"
#include "support/TagDoubles.h"
#include "tags/ExtData.h"
#include "tags/TagDecoder.h"

namespace Corvanta {
namespace {

using Bytes = std::vector<unsigned char>;

// Tags that answer only what a test puts in them.
class FakeTags : public doubles::BlankTags {
 public:
  explicit FakeTags(int32_t kind = kFormatID3) : BlankTags(kind) {}

  // The pointer handed out leads into this object's own vector, so it is valid only until the test
  // replaces that value or the object goes away.
  bool getAnalysisData(const uint8_t*& data, int32_t& length, bool& zeroSeparated) const override {
    return answer(analysis, data, length, zeroSeparated);
  }
  std::string getExtDataText() const override { return extText; }
  std::string getZyntText() const override { return zyntText; }
  bool getFingerprintData(const uint8_t*& data, int32_t& length,
                          bool& zeroSeparated) const override {
    return answer(fingerprint, data, length, zeroSeparated);
  }

  // An empty optional means that the tag is absent and the getter answers false. An empty vector
  // would be a tag that is present with length 0.
  std::optional<Bytes> analysis;
  std::optional<Bytes> fingerprint;
  // Shared by the analysis and the fingerprint answers.
  bool zeroSeparated = true;
  std::string extText;
  std::string zyntText;

 private:
  bool answer(const std::optional<Bytes>& bytes, const uint8_t*& data, int32_t& length,
              bool& zero) const {
    if (!bytes) return false;
    data = bytes->data();
    length = static_cast<int32_t>(bytes->size());
    zero = zeroSeparated;
    return true;
  }
};

// strlen leaves out the prefix's own terminator, so pad alone decides how many zero bytes follow
// the description. With "Corvanta Data", pad 1 and a text of 4 characters the result is 13 + 1 + 4
// = 18 bytes.
Bytes tagValue(const char* prefix, int pad, const std::string& text, bool trailingZero = false) {
  Bytes data(prefix, prefix + std::strlen(prefix));
  data.insert(data.end(), static_cast<size_t>(pad), 0);
  data.insert(data.end(), text.begin(), text.end());
  if (trailingZero) data.push_back(0);
  return data;
}

std::string base64(const Bytes& bytes) {
  return base64Encode(bytes.data(), static_cast<int>(bytes.size()));
}

// Counts up from start, so values(10) runs from 10 to 44. Tests with several sources use starts
// far enough apart, such as 50 and 200, to show which one was read.
std::array<int16_t, 35> values(int start) {
  std::array<int16_t, 35> v{};
  for (int i = 0; i < 35; ++i) v[i] = static_cast<int16_t>(start + i);
  return v;
}

// Analysis record bytes of the given kind (0: the old 70-byte form).
Bytes analysisRecord(int kind, int32_t songId, int start) {
  AnalysisRecord record;
  record.values = values(start);
  if (kind == 0) {
    Bytes old;
    for (int16_t v : record.values) {
      // High byte first: the value 10 becomes 00 0A. The 35 values fill 70 bytes with no header,
      // which leaves no room for a song id.
      old.push_back(static_cast<unsigned char>(v >> 8));
      old.push_back(static_cast<unsigned char>(v));
    }
    return old;
  }
  record.kind = static_cast<uint8_t>(kind);
  record.songId = songId;
  return record.bytes();
}

Fingerprint sampleFingerprint() {
  Fingerprint fp;
  for (int r = 0; r < Fingerprint::kRows; ++r)
    for (int c = 0; c < Fingerprint::kColumns; ++c)
      fp.values[r][c] = static_cast<int16_t>(r * 100 - c);
  fp.categories = {9, 7, 5, 3};
  return fp;
}

const uint8_t kZynt[16] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef,
                           0x00, 0xff, 0x10, 0x20, 0x30, 0x40, 0x50, 0x6a};

TEST(SongTagDataTest, AnalysisTagFormsRestoreTheValues) {
  struct Case {
    int kind;
    bool zeroSeparated;
    bool trailingZero;
    int32_t expectedSongId;
  };
  const Case cases[] = {
      {2, true, false, 4711},   // ID3: one zero byte after the description
      {1, false, false, 4711},  // Vorbis comments: no separator
      {1, true, true, 4711},    // one trailing zero byte is not part of the value
      {0, false, false, 0},     // the old form carries no song id
  };
  for (const Case& c : cases) {
    FakeTags tags;
    tags.zeroSeparated = c.zeroSeparated;
    tags.analysis = tagValue("Corvanta Data", c.zeroSeparated ? 1 : 0,
                             base64(analysisRecord(c.kind, 4711, 10)), c.trailingZero);
    Song song;
    // An id that must not survive: the analysis tag replaces it with its own, and the old form,
    // which has none, sets it to 0.
    song.songId = 99;
    song.flags = Song::kAnalysisWanted;
    EXPECT_TRUE(readAnalysisTags(song, tags)) << c.kind;
    EXPECT_EQ(song.analysis, values(10)) << c.kind;
    EXPECT_EQ(song.songId, c.expectedSongId) << c.kind;
    // Compares the complete flags, so kAnalysisWanted must have been cleared as well.
    EXPECT_EQ(song.flags, Song::kAnalysed | Song::kAnalysisInTags) << c.kind;
  }
}

TEST(SongTagDataTest, UnusableAnalysisTagClearsTheInTagsFlag) {
  // A value that would be accepted under the right description, so the case using it fails because
  // of the description alone.
  const std::string good = base64(analysisRecord(2, 5, 10));
  Bytes kind3 = analysisRecord(1, 5, 10);
  // The kind is the first byte of the record. Changing just that byte keeps the length valid, so
  // the kind is the sole reason for refusal.
  kind3[0] = 3;
  const std::vector<std::pair<const char*, std::optional<Bytes>>> cases = {
      {"no data", std::nullopt},
      {"other description", tagValue("Corvanta Dat4", 1, good)},
      {"nothing after the description", tagValue("Corvanta Data", 1, "")},
      {"decoded length 75", tagValue("Corvanta Data", 1, base64(Bytes(75, 1)))},
      {"kind 3", tagValue("Corvanta Data", 1, base64(kind3))},
  };
  for (const auto& [name, data] : cases) {
    FakeTags tags;
    tags.analysis = data;
    tags.zyntText = zyntNarrowText(kZynt);
    Song song;
    // Starts with the flag set, as if an earlier read had found the data, to show that a failed
    // read takes it back.
    song.flags = Song::kAnalysisInTags;
    // The ZYNT is taken, but without analysis data nothing counts as found.
    EXPECT_FALSE(readAnalysisTags(song, tags)) << name;
    EXPECT_EQ(song.flags, Song::kZyntValid) << name;
    EXPECT_EQ(song.analysis, (std::array<int16_t, 35>{})) << name;
  }
}

TEST(SongTagDataTest, ZyntIsTakenOnlyWhenTheSongHasNone) {
  FakeTags tags;
  tags.zyntText = zyntNarrowText(kZynt);
  tags.analysis = tagValue("Corvanta Data", 1, base64(analysisRecord(1, 1, 0)));

  Song fresh;
  EXPECT_TRUE(readAnalysisTags(fresh, tags));
  EXPECT_TRUE(fresh.hasZYNT());
  EXPECT_EQ(0, std::memcmp(fresh.zynt.data(), kZynt, 16));

  Song known;
  // The remaining bytes are zero. The first one differs from the first byte of kZynt, so checking
  // it is enough to see which ZYNT the song holds.
  const uint8_t other[16] = {7};
  known.setZYNT(other);
  readAnalysisTags(known, tags);
  EXPECT_EQ(known.zynt[0], 7);

  Song rejected;
  // The analysis tag is still good here; the unreadable text must merely leave the song without a
  // ZYNT.
  tags.zyntText = "not a zynt";
  readAnalysisTags(rejected, tags);
  EXPECT_FALSE(rejected.hasZYNT());
}

TEST(SongTagDataTest, AnalysedSongWithFingerprintKeepsItsValues) {
  FakeTags tags;
  tags.analysis = tagValue("Corvanta Data", 1, base64(analysisRecord(2, 321, 50)));
  Song song;
  song.flags = Song::kAnalysed;
  song.analysis = values(1);
  song.songId = 5;
  song.fingerprint = std::make_unique<Fingerprint>();

  // The song has analysis values and a fingerprint, so the tag's values are not taken and the
  // answer is false. The tag is still used for two things: its song id replaces 5, and
  // kAnalysisInTags is set.
  EXPECT_FALSE(readAnalysisTags(song, tags));
  EXPECT_EQ(song.analysis, values(1));
  EXPECT_EQ(song.songId, 321);
  EXPECT_EQ(song.flags, Song::kAnalysed | Song::kAnalysisInTags);

  // With a ZYNT taken from the same tags the answer is the ZYNT's.
  Song again;
  again.flags = Song::kAnalysed;
  again.fingerprint = std::make_unique<Fingerprint>();
  tags.zyntText = zyntNarrowText(kZynt);
  EXPECT_TRUE(readAnalysisTags(again, tags));
}

TEST(SongTagDataTest, ExtendedDataComesBeforeTheAnalysisTag) {
  ExtData record;
  const auto ext = values(200);
  // Id and values both differ from those in the analysis tag below (77 against 321, 200 onwards
  // against 50 onwards), so each check shows which source answered.
  record.setSongAnalysis(77, 1, ext.data());

  FakeTags tags;
  tags.extText = record.text();
  tags.analysis = tagValue("Corvanta Data", 1, base64(analysisRecord(2, 321, 50)));

  Song song;
  song.flags = Song::kAnalysisWanted;
  EXPECT_TRUE(readAnalysisTags(song, tags));
  EXPECT_EQ(song.analysis, ext);
  EXPECT_EQ(song.songId, 77);
  EXPECT_EQ(song.flags, Song::kAnalysed | Song::kAnalysisInTags);

  // The record's song id fills only an empty one.
  Song numbered;
  numbered.songId = 12;
  readAnalysisTags(numbered, tags);
  // Unlike the analysis tag, which overwrites an id the song already has.
  EXPECT_EQ(numbered.songId, 12);

  // A record without the analysis chunk, or text that holds no record,
  // leaves the analysis tag to answer.
  ExtData noAnalysis;
  noAnalysis.setChunk1Value(3);
  for (const std::string& text : {noAnalysis.text(), std::string("VlM!"), std::string("%%%%")}) {
    tags.extText = text;
    Song other;
    EXPECT_TRUE(readAnalysisTags(other, tags)) << text;
    EXPECT_EQ(other.analysis, values(50)) << text;
    EXPECT_EQ(other.songId, 321) << text;
  }
}

TEST(SongTagDataTest, FingerprintIsRestoredWithTheAnalysis) {
  const Fingerprint fp = sampleFingerprint();
  FakeTags tags;
  tags.analysis = tagValue("Corvanta Data", 1, base64(analysisRecord(1, 1, 0)), true);
  tags.fingerprint = tagValue("Corvanta Fingerprint", 1, fp.blobText(), true);

  Song song;
  // Digests and the pending mark are set beforehand because restoring a fingerprint has to clear
  // them.
  const uint8_t digest[20] = {1};
  song.setFileDigest(digest);
  song.setAudioDigest(digest);
  song.setSubmitPending(true);
  ASSERT_TRUE(readAnalysisTags(song, tags));
  ASSERT_TRUE(song.fingerprint);
  EXPECT_EQ(song.fingerprint->values, fp.values);
  // Masks out the three flags of interest: kProcessed must be set and the other two gone.
  EXPECT_EQ(song.flags & (Song::kProcessed | Song::kSubmitPending | Song::kAnalysisWanted),
            Song::kProcessed);
  EXPECT_FALSE(song.getFileDigest());
  EXPECT_FALSE(song.getAudioDigest());
}

TEST(SongTagDataTest, FingerprintTagFailuresLeaveTheSongAlone) {
  const std::string blob = sampleFingerprint().blobText();
  struct Case {
    const char* name;
    bool analysed;
    std::optional<Bytes> data;
  };
  // Each case breaks one condition. The last two mark the boundary: 564 bytes fail on length,
  // while 565 bytes pass that check and fail on the leading version byte, which is 2.
  const Case cases[] = {
      {"song not analysed", false, tagValue("Corvanta Fingerprint", 1, blob)},
      {"no data", true, std::nullopt},
      {"other description", true, tagValue("Corvanta Data", 1, blob)},
      {"blob too short", true, tagValue("Corvanta Fingerprint", 1, base64(Bytes(564, 1)))},
      {"blob of another version", true, tagValue("Corvanta Fingerprint", 1, base64(Bytes(565, 2)))},
  };
  for (const Case& c : cases) {
    FakeTags tags;
    tags.fingerprint = c.data;
    Song song;
    // kAnalysisWanted is included so that a failed read which cleared it would be noticed.
    song.flags = c.analysed ? Song::kAnalysed | Song::kAnalysisWanted : 0;
    const uint32_t before = song.flags;
    EXPECT_FALSE(readFingerprintTag(song, tags)) << c.name;
    EXPECT_FALSE(song.fingerprint) << c.name;
    EXPECT_EQ(song.flags, before) << c.name;
  }
}

TEST(SongTagDataTest, ExtendedDataCarriesWhatTheSongKnows) {
  Song bare;
  // A song with nothing to tell gives an empty text, not a record without chunks.
  EXPECT_EQ(getExtendedData(bare), "");

  Artist artist(L"Artist");
  artist.reach = 0x70;
  artist.beginYear = 0x50;
  auto weights = makeShortPairs(1);
  weights[1] = 4;
  weights[2] = 40;
  // release() gives up the unique_ptr's hold, and the artist keeps the raw pointer from here on.
  artist.setCustomPointer(Artist::kGenreWeightsField, weights.release());
  // An empty list, which must still be written: the record is expected to contain chunk 5 with a
  // count of 0.
  artist.setCustomPointer(Artist::kSocialLinksField, makeIntPairs(0).release());
  Genre genre;
  genre.coreGenres = 0x8;

  Song song;
  song.artist = &artist;
  song.genre = &genre;
  song.flags = Song::kAnalysed | Song::kProcessed;
  song.analysis = values(3);
  song.songId = 9;
  // The song's own mask takes precedence over the genre's 0x8. It travels in chunk 4, and chunk 1
  // is left out.
  song.coreGenres = 0x2;
  song.reach = 1;

  auto record = parseExtData(getExtendedData(song));
  ASSERT_TRUE(record);
  // Compares the order too: the ids appear as the chunks were written, not sorted.
  EXPECT_EQ(record->presentIds, (std::vector<uint16_t>{10, 4, 2, 7, 5}));
  EXPECT_EQ(record->songId, 9);
  EXPECT_EQ(record->processed, 1);
  EXPECT_EQ(*record->analysis, values(3));
  EXPECT_EQ(record->chunk4Values[1], 0x2);
  // The song's reach of 1 sits 16 bits up, which gives 0x10000.
  EXPECT_EQ(record->chunk4Values[2], 0x10000);
  // Two artist fields share this number: beginYear 0x50 shifted up by 24 bits and reach 0x70
  // shifted up by 8 give 0x50000000 + 0x7000.
  EXPECT_EQ(record->chunk2Values[2], 0x50007000);
  ASSERT_TRUE(record->chunk7List);
  EXPECT_EQ(record->chunk7List[2], 40);
  ASSERT_TRUE(record->chunk5List);
  EXPECT_EQ(record->chunk5List[0], 0);

  // Without its own mask the song carries its genre's, as chunk 1.
  Song plain;
  plain.genre = &genre;
  record = parseExtData(getExtendedData(plain));
  ASSERT_TRUE(record);
  EXPECT_EQ(record->presentIds, (std::vector<uint16_t>{1}));
  EXPECT_EQ(record->chunk1Value, 0x8);

  // What one song writes, another restores.
  FakeTags tags;
  // No analysis tag is set on these tags, so the restored values can come only from the extended
  // data.
  tags.extText = getExtendedData(song);
  Song restored;
  EXPECT_TRUE(readAnalysisTags(restored, tags));
  EXPECT_EQ(restored.analysis, values(3));
  EXPECT_EQ(restored.songId, 9);
}

}  // namespace
}  // namespace Corvanta
