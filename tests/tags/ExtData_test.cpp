/*
 * Pins the byte layout of ExtData records and what reading, writing and applying them does to
 * their fields. Expected bytes are built by hand with ByteBuilder, so the writer is checked
 * against an independent layout and the reader can be fed lengths and counts that the writer would
 * not produce. writeBytes and readBytes carry a record through memory buffers, while textOf,
 * parseExtData and text cover the base64 form. The list helpers turn counted arrays into vectors
 * that gtest can compare and print. The last test uses a process-wide maker and sets its state
 * itself before looking at it.
 */
#include "tags/ExtData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "base/Base64.h"
#include "base/DataInput.h"
#include "base/DataOutput.h"
#include "base/Exception.h"
#include "library/Artist.h"
#include "library/Genre.h"
#include "library/Song.h"

namespace Corvanta {
namespace {

using Bytes = std::vector<unsigned char>;

// Hand-built big-endian bytes.
struct ByteBuilder {
  Bytes bytes;
  // Keeps the low eight bits, which lets the wider helpers pass shifted or negative values without
  // masking. For example, be16(-2) sends -1 and then -2 here and stores FF FE.
  ByteBuilder& u8(int v) {
    bytes.push_back(static_cast<unsigned char>(v));
    return *this;
  }
  ByteBuilder& be16(int v) { return u8(v >> 8).u8(v); }
  // The 64-bit parameter takes unsigned-looking constants and negative numbers alike. be32(-5)
  // splits into the halves -1 and -5 and stores FF FF FF FB.
  ByteBuilder& be32(int64_t v) { return be16(static_cast<int>(v >> 16)).be16(static_cast<int>(v)); }
  ByteBuilder& raw(std::initializer_list<int> values) {
    for (int v : values) u8(v);
    return *this;
  }
  ByteBuilder& header(int chunks) { return raw({'V', 'l', 'M', 1}).be16(chunks); }
  // Writes just the five header bytes. The length counts these five as well, so the caller appends
  // length - 5 bytes of payload; chunk 1 with one 32-bit value therefore has length 9. Nothing
  // checks this, which is how tests state a wrong length on purpose.
  ByteBuilder& chunk(int id, int length, int version = 1) {
    return be16(id).be16(length).u8(version);
  }
};

Bytes writeBytes(const ExtData& record) {
  BufferDataOutput out;
  record.write(out);
  return out.bytes();
}

// Exceptions from read pass through to the caller, which the bad-header test relies on.
std::unique_ptr<ExtData> readBytes(const Bytes& bytes) {
  auto record = std::make_unique<ExtData>();
  BufferDataInput in("extdata", bytes);
  record->read(in);
  return record;
}

std::string textOf(const Bytes& bytes) {
  return base64Encode(bytes.data(), static_cast<int>(bytes.size()));
}

// Consecutive numbers make a shifted or swapped element show up in a comparison, which equal
// values would hide.
ExtData::AnalysisValues countingValues(int start) {
  ExtData::AnalysisValues v{};
  for (int i = 0; i < ExtData::kAnalysisCount; ++i) v[i] = static_cast<int16_t>(start + i);
  return v;
}

// Lists are stored as a pair count followed by the pairs, so {3, 100, 9, -2} becomes 2, 3, 100, 9,
// -2. The number of values must be even: the count is halved with truncation, but the copy takes
// every value.
ShortPairs shortPairs(std::initializer_list<int16_t> pairs) {
  auto list = makeShortPairs(static_cast<int16_t>(pairs.size() / 2));
  std::copy(pairs.begin(), pairs.end(), list.get() + 1);
  return list;
}

IntPairs intPairs(std::initializer_list<int32_t> pairs) {
  auto list = makeIntPairs(static_cast<int32_t>(pairs.size() / 2));
  std::copy(pairs.begin(), pairs.end(), list.get() + 1);
  return list;
}

std::vector<int16_t> listOf(const int16_t* list) {
  // A null list becomes an empty vector, which stays distinct from a list of no pairs, whose
  // vector is {0}.
  if (!list) return {};
  // The stored count gives the extent: a count of 2 means 1 + 2 * 2 = 5 elements, the count
  // included.
  return {list, list + 1 + 2 * list[0]};
}

std::vector<int32_t> listOf(const int32_t* list) {
  if (!list) return {};
  return {list, list + 1 + 2 * list[0]};
}

TEST(ExtDataTest, EmptyRecordIsSixBytesAndReadsBackEmpty) {
  ExtData record;
  const Bytes bytes = writeBytes(record);
  // Four header bytes are followed by a 16-bit chunk count of zero.
  EXPECT_EQ(bytes, (Bytes{'V', 'l', 'M', 1, 0, 0}));
  EXPECT_TRUE(readBytes(bytes)->presentIds.empty());
}

TEST(ExtDataTest, FullRecordGoldenBytesAndRoundTrip) {
  // The two arrays use different number ranges, so mixing up song and artist analysis would fail
  // the comparison.
  const ExtData::AnalysisValues song = countingValues(100);
  const ExtData::AnalysisValues artist = countingValues(-20);
  ExtData record;
  // The order of the setter calls matters here, because chunks are written in the order in which
  // their ids were first set.
  record.setSongAnalysis(0x01020304, 1, song.data());
  record.setChunk4Value2(0x44);
  record.setChunk4Value3(0x5A0A1B2C);
  record.setChunk1Value(7);
  record.setChunk2Value3(0x50607080);
  record.setProperty203List(shortPairs({3, 100, 9, -2}));
  record.setProperty205List(intPairs({42, -1}));
  record.setChunk3Text(L"K\u00e9\u20ac\U0001D11E");
  record.setChunk3Value2(-5);
  record.setAnalysisValues(artist.data());

  ByteBuilder b;
  b.header(8);
  // Length 80 is 5 header bytes, 1 for the processed flag, 4 for the song id and 35 values of 2
  // bytes.
  b.chunk(10, 80).u8(1).be32(0x01020304);
  for (int16_t v : song) b.be16(v);
  // One set value brings the whole chunk along: all four numbers are written, and those not set go
  // out as zero.
  b.chunk(4, 21).be32(0).be32(0x44).be32(0x5A0A1B2C).be32(0);
  b.chunk(1, 9).be32(7);
  b.chunk(2, 33).be32(0).be32(0).be32(0x50607080).be32(0).be32(0).be32(0).be32(0);
  b.chunk(7, 15).be16(2).be16(3).be16(100).be16(9).be16(-2);
  b.chunk(5, 17).be32(1).be32(42).be32(-1);
  // Modified UTF-8: the character above U+FFFF as two 3-byte surrogates.
  b.chunk(3, 27).be16(12).raw(
      {'K', 0xC3, 0xA9, 0xE2, 0x82, 0xAC, 0xED, 0xA0, 0xB4, 0xED, 0xB4, 0x9E});
  b.be32(0).be32(-5);
  b.chunk(11, 75);
  for (int16_t v : artist) b.be16(v);

  const Bytes bytes = writeBytes(record);
  ASSERT_EQ(bytes, b.bytes);

  const auto back = readBytes(bytes);
  EXPECT_EQ(back->presentIds, (std::vector<uint16_t>{10, 4, 1, 2, 7, 5, 3, 11}));
  EXPECT_EQ(back->songId, 0x01020304);
  EXPECT_EQ(back->processed, 1);
  ASSERT_TRUE(back->analysis);
  EXPECT_EQ(*back->analysis, song);
  ASSERT_TRUE(back->artistAnalysis);
  EXPECT_EQ(*back->artistAnalysis, artist);
  EXPECT_EQ(back->chunk1Value, 7);
  EXPECT_EQ(back->chunk2Values[2], 0x50607080);
  EXPECT_EQ(back->chunk4Values, (std::array<int32_t, 4>{0, 0x44, 0x5A0A1B2C, 0}));
  EXPECT_EQ(listOf(back->chunk7List.get()), (std::vector<int16_t>{2, 3, 100, 9, -2}));
  EXPECT_EQ(listOf(back->chunk5List.get()), (std::vector<int32_t>{1, 42, -1}));
  EXPECT_EQ(back->chunk3Text, L"K\u00e9\u20ac\U0001D11E");
  EXPECT_EQ(back->chunk3Values, (std::array<int32_t, 2>{0, -5}));
  // Writing the record that was read must give the same bytes, which also shows that reading kept
  // the chunk order.
  EXPECT_EQ(writeBytes(*back), bytes);
}

TEST(ExtDataTest, SettersKeepOneIdInOrderOfFirstSetting) {
  ExtData record;
  record.setChunk4Value1(1);
  record.setChunk1Value(2);
  record.setChunk4Value1(3);
  record.setChunk1Value(4);
  record.setChunk2Value7(5);
  // Chunk 4 was set twice but holds its first place; the later call replaces the value and leaves
  // the order alone.
  EXPECT_EQ(record.presentIds, (std::vector<uint16_t>{4, 1, 2}));
  EXPECT_EQ(record.chunk4Values[0], 3);
  EXPECT_EQ(record.chunk1Value, 4);
  EXPECT_EQ(record.chunk2Values[6], 5);

  // An id that has no chunk form is never counted in the written record.
  record.addChunkId(12);
  // If id 12 were counted without being written, the header would announce four chunks where three
  // follow.
  EXPECT_EQ(readBytes(writeBytes(record))->presentIds, (std::vector<uint16_t>{4, 1, 2}));
}

TEST(ExtDataTest, ReaderSkipsChunksItDoesNotTakeByTheirLength) {
  ByteBuilder b;
  // The count of eight includes the rejected chunks, so the good chunk at the end is reached just
  // when all seven before it are stepped over correctly.
  b.header(8);
  b.chunk(1, 10).be32(0x11111111).u8(0xEE);  // chunk 1 of the wrong length
  b.chunk(12, 7).be16(0xAAAA);               // an id from a newer writer
  b.chunk(4, 3);                             // length below 5: no payload
  b.chunk(2, 33, 2);                         // another chunk version
  for (int i = 0; i < 7; ++i) b.be32(0x22222222);
  b.chunk(0, 6).u8(0x33);
  // Length 5 is a bare header, so the next chunk starts right after it.
  b.chunk(-1, 5);
  b.chunk(10, 81);  // fixed chunks must have their exact length
  // 38 values of 2 bytes fill the 76 payload bytes that length 81 announces, which keeps the
  // following chunk aligned.
  for (int i = 0; i < 38; ++i) b.be16(0x4444);
  b.chunk(1, 9).be32(77);

  const auto record = readBytes(b.bytes);
  // Chunk 1 appears twice in the input, and the id comes from the second one; the rejected first
  // one leaves no trace.
  EXPECT_EQ(record->presentIds, (std::vector<uint16_t>{1}));
  EXPECT_EQ(record->chunk1Value, 77);
  EXPECT_FALSE(record->analysis);
}

TEST(ExtDataTest, ChunkCountOfZeroOrLessReadsNothing) {
  // The count is read as a signed number, so -1 means no chunks rather than 65535.
  for (int count : {0, -1, -32768}) {
    ByteBuilder b;
    b.header(count).chunk(1, 9).be32(5);
    EXPECT_TRUE(readBytes(b.bytes)->presentIds.empty()) << count;
  }
}

TEST(ExtDataTest, TruncatedInputGivesZerosAndDropsACutAnalysis) {
  ByteBuilder values;
  // The input ends after two of chunk 4's four values, and the second announced chunk is absent
  // altogether. The missing values become zero, and no id is recorded for the absent chunk.
  values.header(2).chunk(4, 21).be32(9).be32(8);
  auto record = readBytes(values.bytes);
  EXPECT_EQ(record->presentIds, (std::vector<uint16_t>{4}));
  EXPECT_EQ(record->chunk4Values, (std::array<int32_t, 4>{9, 8, 0, 0}));

  ByteBuilder analysis;
  analysis.header(1).chunk(10, 80).u8(1).be32(12);
  // 20 of the 35 values are there. A partly filled analysis is dropped as a whole, unlike the
  // plain numbers above, though the chunk id stays recorded.
  for (int i = 0; i < 20; ++i) analysis.be16(i);
  record = readBytes(analysis.bytes);
  EXPECT_TRUE(record->hasChunk(10));
  std::unique_ptr<ExtData::AnalysisValues> song, artist;
  record->takeAnalysisArrays(song, artist);
  EXPECT_FALSE(song);
  EXPECT_FALSE(artist);
  // Written again, the dropped array goes out as zeros under a valid length.
  const auto again = readBytes(writeBytes(*record));
  ASSERT_TRUE(again->analysis);
  EXPECT_EQ(*again->analysis, ExtData::AnalysisValues{});
}

// Lists whose count does not fit the chunk are dropped; the reader stays in
// step with the chunks that follow, whatever the list chunk's length.
TEST(ExtDataTest, ListCountsAreCheckedAgainstTheChunkLength) {
  struct Case {
    const char* name;
    ByteBuilder chunk;
    std::vector<int16_t> list;  // empty: no list kept
  };
  std::vector<Case> cases;
  // Length 11 leaves 6 payload bytes: 2 for the count and 4 for one pair. A count of 100 would
  // need 402 bytes, so the next case keeps no list.
  cases.push_back({"fits", ByteBuilder().chunk(6, 11).be16(1).be16(5).be16(6), {1, 5, 6}});
  cases.push_back(
      {"count beyond the block", ByteBuilder().chunk(6, 11).be16(100).be16(5).be16(6), {}});
  cases.push_back({"negative count", ByteBuilder().chunk(6, 11).be16(-1).be16(5).be16(6), {}});
  cases.push_back({"no room for a count", ByteBuilder().chunk(6, 5), {}});
  // Three payload bytes hold a zero count and one spare byte. The list is kept with no pairs, and
  // the spare byte must still be skipped.
  cases.push_back({"odd byte after the count", ByteBuilder().chunk(6, 8).be16(0).u8(0x99), {0}});
  cases.push_back({"length below the header", ByteBuilder().chunk(6, 2), {}});
  cases.push_back({"smaller count than the block",
                   ByteBuilder().chunk(6, 15).be16(1).be16(5).be16(6).be32(-1),
                   {1, 5, 6}});
  for (const Case& c : cases) {
    ByteBuilder b;
    b.header(2);
    b.bytes.insert(b.bytes.end(), c.chunk.bytes.begin(), c.chunk.bytes.end());
    // This chunk is the alignment probe: its value 3 arrives intact just when the list chunk
    // before it was consumed to its exact end.
    b.chunk(1, 9).be32(3);
    const auto record = readBytes(b.bytes);
    EXPECT_EQ(listOf(record->chunk6List.get()), c.list) << c.name;
    EXPECT_EQ(record->chunk1Value, 3) << c.name;
    // Whatever was kept writes a chunk that reads back the same.
    EXPECT_EQ(listOf(readBytes(writeBytes(*record))->chunk6List.get()),
              c.list.empty() ? std::vector<int16_t>{0} : c.list)
        << c.name;
  }

  // The 32-bit list of chunk 5 follows the same rules.
  ByteBuilder b;
  // Length 17 leaves 12 bytes: 4 for the count and 8 for one pair. A count of 2 would need 20, so
  // the list is dropped.
  b.header(2).chunk(5, 17).be32(2).be32(1).be32(2).chunk(1, 9).be32(3);
  const auto record = readBytes(b.bytes);
  EXPECT_FALSE(record->chunk5List);
  EXPECT_EQ(record->chunk1Value, 3);
}

TEST(ExtDataTest, WriterCutsWhatOneChunkCannotHold) {
  ExtData record;
  // The chunk length is a signed 16-bit number, at most 32767. Header and count take 7 bytes,
  // leaving 32760, which is 8190 pairs of 4 bytes; 9000 pairs do not fit.
  auto shorts = makeShortPairs(9000);
  for (int i = 1; i <= 2 * 9000; ++i) shorts[i] = static_cast<int16_t>(i);
  record.setProperty204List(std::move(shorts));
  record.setProperty205List(makeIntPairs(5000));
  record.setChunk3Text(std::wstring(20000, L'\u00e9'));  // 40000 bytes of text
  const Bytes bytes = writeBytes(record);

  BufferDataInput in("extdata", bytes);
  bool error = false;
  // Skips the record header, leaving the reader at the id of the first chunk.
  in.readBytes(std::vector<unsigned char>(6).data(), 6, &error);
  EXPECT_EQ(in.readShort(&error), 6);
  EXPECT_EQ(in.readShort(&error), 32767);
  EXPECT_EQ(in.readByte(&error), 1);
  EXPECT_EQ(in.readShort(&error), ExtData::kMaxShortPairs);

  const auto back = readBytes(bytes);
  ASSERT_TRUE(back->chunk6List);
  EXPECT_EQ(back->chunk6List[0], ExtData::kMaxShortPairs);
  // Index 0 holds the count, so the last value of n pairs sits at index 2 * n. Since each slot was
  // filled with its own index, this proves the cut came at the end.
  EXPECT_EQ(back->chunk6List[2 * ExtData::kMaxShortPairs],
            static_cast<int16_t>(2 * ExtData::kMaxShortPairs));
  ASSERT_TRUE(back->chunk5List);
  EXPECT_EQ(back->chunk5List[0], ExtData::kMaxIntPairs);
  EXPECT_TRUE(back->hasChunk(3));
  // Text that is too long is replaced by an empty one, not shortened, while lists keep as many
  // pairs as fit.
  EXPECT_EQ(back->chunk3Text, L"");
  // The final 15 bytes are the text chunk: 5 for the header, 2 for a zero text length and 8 for
  // its two numbers.
  EXPECT_EQ(bytes.size(), 6u + 32767u + (9u + 8u * ExtData::kMaxIntPairs) + 15u);
}

TEST(ExtDataTest, ReadThrowsOnABadHeader) {
  const auto message = [](const Bytes& bytes) -> std::string {
    try {
      readBytes(bytes);
    } catch (const Exception& e) {
      return e.message();
    }
    return "no exception";
  };
  EXPECT_EQ(message({'V', 'L', 'M', 1, 0, 0}), "Invalid Header");
  EXPECT_EQ(message({'V', 'l'}), "Invalid Header");
  EXPECT_EQ(message({'V', 'l', 'M', 2, 0, 0}), "Unsupported version");
  // With the fourth byte missing, the marker is accepted and the version check fails. The two-byte
  // input above already fails at the marker.
  EXPECT_EQ(message({'V', 'l', 'M'}), "Unsupported version");
}

TEST(ExtDataTest, ParseGivesNullForTextThatHoldsNoRecord) {
  const std::vector<std::string> texts = {
      "", "====", textOf({'V', 'L', 'M', 1, 0, 0}), textOf({'V', 'l', 'M', 0, 0, 0}), "!!!!!!!!",
  };
  // The parser answers null even for the bad marker and version on which read throws, so callers
  // of the text form need no exception handling for them.
  for (const std::string& text : texts) EXPECT_FALSE(parseExtData(text)) << text;
}

TEST(ExtDataTest, ParseRepairsPlusSignsThatArrivedAsBlanks) {
  ExtData record;
  std::string text;
  // Looks for a value whose base64 text contains a plus sign. The record is 15 bytes, so the last
  // character carries the low six bits of the value; 62 is 111110 in binary, which base64 writes
  // as '+'.
  for (int32_t v = 0; text.find('+') == std::string::npos; ++v) {
    record.setChunk1Value(v);
    text = record.text();
  }
  std::string blanked = text;
  std::replace(blanked.begin(), blanked.end(), '+', ' ');
  const auto parsed = parseExtData(blanked);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->chunk1Value, record.chunk1Value);
  EXPECT_EQ(parsed->text(), text);
}

TEST(ExtDataTest, TakeAnalysisArraysHandsOutAndForgets) {
  ExtData empty;
  // Both pointers start out filled, so the test shows that the call clears them when the record
  // has nothing to give.
  std::unique_ptr<ExtData::AnalysisValues> song = std::make_unique<ExtData::AnalysisValues>();
  std::unique_ptr<ExtData::AnalysisValues> artist = std::make_unique<ExtData::AnalysisValues>();
  empty.takeAnalysisArrays(song, artist);
  EXPECT_FALSE(song);
  EXPECT_FALSE(artist);

  ExtData record;
  const auto values = countingValues(1);
  record.setAnalysisValues(values.data());
  record.takeAnalysisArrays(song, artist);
  EXPECT_FALSE(song);
  ASSERT_TRUE(artist);
  EXPECT_EQ(*artist, values);
  // The array was moved out, so a second take would yield null.
  EXPECT_FALSE(record.artistAnalysis);
}

TEST(ExtDataTest, ApplyToSongSetsSongArtistAndGenre) {
  Artist artist(L"Artist");
  artist.flags = Artist::kCoreGenresEstimated | Artist::kIdValid;
  // release() gives up the unique_ptr's ownership, so the field receives a raw pointer that this
  // test does not free.
  artist.setCustomPointer(Artist::kCountryWeightsField, shortPairs({1, 1}).release());
  Genre genre;
  Song song;
  song.artist = &artist;
  song.genre = &genre;
  // Each flag set carries one unrelated bit, to show that just the estimated mark is cleared once
  // real values arrive.
  song.flags = Song::kCoreGenresEstimated | Song::kAnalysed;

  ExtData record;
  record.setChunk1Value(0x30);
  record.setChunk2Value2(0x21);
  record.setChunk2Value3(0x50607080);
  record.setChunk4Value2(0x12);
  record.setChunk4Value3(0x5A0A1B2C);
  record.setProperty203List(shortPairs({4, 40}));
  record.setProperty205List(intPairs({7, 70}));
  record.setProperty204List(nullptr);  // present but empty: the artist's list stays
  record.applyToSong(&song);

  EXPECT_EQ(genre.coreGenres, 0x30);
  EXPECT_EQ(artist.flags, Artist::kIdValid);
  EXPECT_EQ(artist.coreGenres, 0x21);
  // Value 3 of chunk 2 packs four bytes, lowest first: 0x50607080 gives catalog 0x80, reach 0x70,
  // end year 0x60 and begin year 0x50.
  EXPECT_EQ(artist.catalog, 0x80);
  EXPECT_EQ(artist.reach, 0x70);
  EXPECT_EQ(artist.endYear, 0x60);
  EXPECT_EQ(artist.beginYear, 0x50);
  EXPECT_EQ(song.flags, Song::kAnalysed);
  EXPECT_EQ(song.coreGenres, 0x12);
  EXPECT_EQ(song.packedPopularity(), 0x5A0A1B2C);
  // The begin year is the top byte of the packed number: 0x5A0A1B2C >> 24 is 0x5A.
  EXPECT_EQ(song.beginYear, 0x5A);
  EXPECT_EQ(listOf(artist.getCustomPointer<int16_t>(Artist::kGenreWeightsField)),
            (std::vector<int16_t>{1, 4, 40}));
  EXPECT_EQ(listOf(artist.getCustomPointer<int32_t>(Artist::kSocialLinksField)),
            (std::vector<int32_t>{1, 7, 70}));
  EXPECT_EQ(listOf(artist.getCustomPointer<int16_t>(Artist::kCountryWeightsField)),
            (std::vector<int16_t>{1, 1, 1}));
  // The lists passed to the artist.
  EXPECT_FALSE(record.chunk7List);
  EXPECT_FALSE(record.chunk5List);
}

}  // namespace
}  // namespace Corvanta

// Layers above the library make records through the maker the tag layer registers.
TEST(ExtDataRecordMaker, MakesRecordsOnlyOnceRegistered) {
  // The maker is shared by the whole process, so it is cleared first; otherwise an earlier
  // registration could decide the outcome.
  Corvanta::setExtDataRecordMaker(nullptr);
  EXPECT_EQ(Corvanta::newExtDataRecord(), nullptr);
  Corvanta::registerExtDataRecords();
  std::unique_ptr<Corvanta::ExtDataRecord> record = Corvanta::newExtDataRecord();
  ASSERT_NE(record, nullptr);
  record->setChunk4Value3(7);
  // The getter's index starts at zero while the setter names start at one, so index 2 reads what
  // setChunk4Value3 stored.
  EXPECT_EQ(record->chunk4Value(2), 7);
  // The reference cast throws if the maker returns another type. Comparing texts then shows that a
  // record made this way is written like one built directly.
  EXPECT_EQ(dynamic_cast<Corvanta::ExtData&>(*record).text(), [] {
    Corvanta::ExtData direct;
    direct.setChunk4Value3(7);
    return direct.text();
  }());
}
