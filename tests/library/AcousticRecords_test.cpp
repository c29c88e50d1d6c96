/*
 * Compares the stored bytes of Profile and AnalysisRecord, and the text form of a 16-byte zynt,
 * with values written out by hand. The record tests fill an object, check its bytes and feed the
 * same bytes back to the reader. Damaged or cut input then shows how refusal is told: Profile
 * throws or sets an error flag, AnalysisRecord::unpack gives an empty optional, parseUuid returns
 * false.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "base/Base64.h"
#include "base/DataInput.h"
#include "base/DataOutput.h"
#include "base/Exception.h"
#include "library/AnalysisRecord.h"
#include "library/Profile.h"
#include "library/Zynt.h"

namespace Corvanta {
namespace {

using Bytes = std::vector<unsigned char>;

// The form is a version byte, the sample count in 4 bytes and 35 doubles, high byte first: 1 + 4 +
// 280 = 285 bytes. Values 0 and 34 are set because they pin both ends of the array.
TEST(Profile, StreamFormAndDistance) {
  double values[Profile::kValueCount] = {};
  values[0] = 1.0;
  values[34] = -2.5;
  const Profile p(values, 7);
  BufferDataOutput out;
  p.write(out);
  const Bytes& bytes = out.bytes();
  ASSERT_EQ(bytes.size(), 1 + 4 + 35 * 8u);
  EXPECT_EQ((Bytes(bytes.begin(), bytes.begin() + 13)),
            (Bytes{1, 0, 0, 0, 7, 0x3F, 0xF0, 0, 0, 0, 0, 0, 0}));                          // 1.0
  EXPECT_EQ((Bytes(bytes.end() - 8, bytes.end())), (Bytes{0xC0, 0x04, 0, 0, 0, 0, 0, 0}));  // -2.5

  BufferDataInput in("", bytes);
  bool error = false;
  auto back = Profile::read(in, &error);
  EXPECT_FALSE(error);
  EXPECT_EQ(back->samples, 7);
  EXPECT_EQ(back->values, p.values);

  Profile q;
  q.values[0] = 4.0;
  // (1 - 4) squared is 9 and (-2.5 - 0) squared is 6.25; the other 33 values are zero on both
  // sides.
  EXPECT_DOUBLE_EQ(Profile::distanceSquared(p, q), 9.0 + 6.25);

  Bytes wrong = bytes;
  wrong[0] = 2;
  BufferDataInput bad("", wrong);
  try {
    Profile::read(bad, &error);
    FAIL();
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "unsupported version: Profile");
  }
  // Twenty bytes hold the header, value 0 and 7 bytes of value 1. A cut sets the flag instead of
  // throwing, and values never reached stay zero.
  BufferDataInput shortInput("", bytes.data(), 20);
  error = false;
  auto cut = Profile::read(shortInput, &error);
  EXPECT_TRUE(error);
  EXPECT_EQ(cut->values[34], 0.0);
}

// Kind 1 has a 6-byte header (kind, processed, songId) and 35 two-byte values: 6 + 70 = 76. So -2
// lands at bytes 6 and 7 as FF FE, and 300 = 0x012C fills 74 and 75.
TEST(AnalysisRecord, BothKindsGoldenBytes) {
  AnalysisRecord r;
  r.processed = true;
  r.songId = 0x01020304;
  r.values[0] = -2;
  r.values[34] = 300;
  Bytes bytes = r.bytes();
  ASSERT_EQ(bytes.size(), 76u);
  EXPECT_EQ((Bytes(bytes.begin(), bytes.begin() + 8)), (Bytes{1, 1, 1, 2, 3, 4, 0xFF, 0xFE}));
  EXPECT_EQ(bytes[74], 0x01);
  EXPECT_EQ(bytes[75], 0x2C);
  EXPECT_EQ(r.text(), base64Encode(bytes.data(), 76));

  // Kind 2 appends 35 two-byte averages: 76 + 70 = 146, with the low byte of averages[0] at 77.
  r.kind = 2;
  r.averages[0] = 5;
  bytes = r.bytes();
  ASSERT_EQ(bytes.size(), 146u);
  EXPECT_EQ(bytes[0], 2);
  EXPECT_EQ(bytes[77], 5);
  auto back = AnalysisRecord::unpack(bytes.data(), bytes.size());
  ASSERT_TRUE(back);
  EXPECT_EQ(back->kind, 2);
  EXPECT_TRUE(back->processed);
  EXPECT_EQ(back->songId, 0x01020304);
  EXPECT_EQ(back->values, r.values);
  EXPECT_EQ(back->averages, r.averages);
}

TEST(AnalysisRecord, FormsToldApartByLength) {
  // 35 two-byte values without a header make 70 bytes, so the length alone marks this form.
  Bytes old(70, 0);
  old[0] = 0x7F;  // old form: first byte is a value, not a kind
  old[69] = 9;
  auto fromOld = AnalysisRecord::unpack(old.data(), old.size());
  ASSERT_TRUE(fromOld);
  EXPECT_EQ(fromOld->kind, AnalysisRecord::kOldKind);
  EXPECT_EQ(fromOld->songId, 0);
  EXPECT_EQ(fromOld->values[0], 0x7F00);
  EXPECT_EQ(fromOld->values[34], 9);

  const struct {
    size_t length;
    unsigned char first;
    bool accepted;
  } cases[] = {{76, 1, true},   {76, 2, true},  {146, 1, true},  {146, 2, true}, {76, 0, false},
               {146, 3, false}, {75, 1, false}, {145, 2, false}, {0, 1, false}};
  for (const auto& c : cases) {
    // At least one byte is allocated so that data[0] exists in the case of length 0.
    Bytes data(std::max<size_t>(c.length, 1), 0);
    data[0] = c.first;
    EXPECT_EQ(AnalysisRecord::unpack(data.data(), c.length).has_value(), c.accepted)
        << c.length << " " << int(c.first);
  }
}

TEST(Zynt, TextAndParse) {
  const uint8_t zynt[16] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF,
                            0x00, 0xFF, 0x10, 0x20, 0x30, 0x40, 0x50, 0x6A};
  EXPECT_EQ(zyntText(zynt), L"01234567-89ab-cdef-00ff-10203040506a");
  EXPECT_EQ(zyntNarrowText(zynt), "01234567-89ab-cdef-00ff-10203040506a");
  EXPECT_EQ(zyntText(nullptr), L"");

  uint8_t out[16] = {};
  ASSERT_TRUE(parseUuid("01234567-89AB-cdef-00ff-10203040506a", out));
  EXPECT_EQ(std::memcmp(out, zynt, 16), 0);
  // dash positions are not examined
  EXPECT_TRUE(parseUuid("01234567x89abxcdefx00ffx10203040506a", out));

  // Text of 36 characters has the high digit of each pair first, text of 32 the low digit: there
  // "10" gives 0x01 and "f0" gives 0x0F.
  const struct {
    const char* text;
    bool ok;
    uint8_t first;
  } cases[] = {
      {"g1234567-89ab-cdef-00ff-10203040506a", false, 0},    // first digit of a pair
      {"0g234567-89ab-cdef-00ff-10203040506a", true, 0x00},  // second digit counts as 0
      {"10101010101010101010101010101010", true, 0x01},      // low nibble first
      {"f0000000000000000000000000000000", true, 0x0F},
      {"0f000000000000000000000000000000", true, 0xF0},
      {"g0000000000000000000000000000000", false, 0},
      {"0123456789abcdef0123456789abcde", false, 0},
      {"", false, 0},
  };
  for (const auto& c : cases) {
    // No case expects 0xEE, so a match shows that the parser wrote the byte.
    uint8_t parsed[16] = {0xEE};
    EXPECT_EQ(parseUuid(c.text, parsed), c.ok) << c.text;
    if (c.ok) EXPECT_EQ(parsed[0], c.first) << c.text;
  }
  uint8_t ones[16];
  ASSERT_TRUE(parseUuid("10101010101010101010101010101010", ones));
  for (uint8_t b : ones) EXPECT_EQ(b, 1);
}

}  // namespace
}  // namespace Corvanta
