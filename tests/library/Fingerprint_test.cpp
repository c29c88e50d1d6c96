/*
 * Checks how a fingerprint is turned into bytes and back, and how two of them are compared. A
 * known sample goes out through write or pack and returns through read, readUnversioned or unpack,
 * which differ in how they treat the version byte and the category order. Hand-made prints then
 * probe the limits of distance, similarity and category overlap. The similarity threshold is a
 * global, so the test that changes it must put it back.
 */
#include "library/Fingerprint.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "base/Base64.h"
#include "base/DataInput.h"
#include "base/DataOutput.h"

namespace Corvanta {
namespace {

using Bytes = std::vector<unsigned char>;

// The values climb by 97 from -13000 to 14063, within int16_t and all different, so a swapped or
// shifted value would show.
Fingerprint sample() {
  Fingerprint f;
  for (int r = 0; r < Fingerprint::kRows; ++r) {
    for (int c = 0; c < Fingerprint::kColumns; ++c)
      f.values[r][c] = static_cast<int16_t>((r * 40 + c) * 97 - 13000);
  }
  // Unsorted, which tells read, which sorts them in descending order, from unpack, which keeps
  // them as stored.
  f.categories = {1, 9, 3, 5};
  return f;
}

TEST(Fingerprint, StreamFormGoldenBytesAndSortedCategories) {
  const Fingerprint f = sample();
  BufferDataOutput out;
  f.write(out);
  const Bytes& bytes = out.bytes();
  // One version byte, 7 x 40 values of two bytes each, and four category bytes: 565.
  ASSERT_EQ(bytes.size(), 1 + 560 + 4u);
  EXPECT_EQ(bytes[0], 1);
  // values[0][0] = -13000 = 0xCD38, values[0][1] = -12903 = 0xCD99
  EXPECT_EQ((Bytes{bytes[1], bytes[2], bytes[3], bytes[4]}), (Bytes{0xCD, 0x38, 0xCD, 0x99}));
  EXPECT_EQ((Bytes(bytes.end() - 4, bytes.end())), (Bytes{1, 9, 3, 5}));

  BufferDataInput in("", bytes);
  bool error = false;
  auto back = Fingerprint::read(in, &error);
  ASSERT_TRUE(back);
  EXPECT_FALSE(error);
  EXPECT_EQ(back->values, f.values);
  EXPECT_EQ(back->categories, (std::array<uint8_t, 4>{9, 5, 3, 1}));

  // The blob keeps the stored order; its bytes are the stream form's.
  Fingerprint unpacked;
  ASSERT_TRUE(unpacked.unpack(bytes.data(), bytes.size()));
  EXPECT_EQ(unpacked.categories, (std::array<uint8_t, 4>{1, 9, 3, 5}));
  unsigned char blob[Fingerprint::kBlobSize];
  // With a null destination pack just returns the size needed.
  EXPECT_EQ(f.pack(nullptr), 565u);
  EXPECT_EQ(f.pack(blob), 565u);
  EXPECT_EQ(Bytes(blob, blob + 565), bytes);
  EXPECT_EQ(f.blobText(), base64Encode(blob, 565));
}

TEST(Fingerprint, BadVersionAndShortInput) {
  BufferDataOutput out;
  sample().write(out);
  Bytes bytes = out.bytes();
  bytes[0] = 2;
  {
    BufferDataInput in("", bytes);
    bool error = false;
    auto f = Fingerprint::read(in, &error);
    EXPECT_TRUE(error);
    // A wrong version still yields an object, but one with zero values; callers have to look at
    // the error flag, not at the pointer.
    EXPECT_EQ(in.error(), "Unsupported version");
    ASSERT_TRUE(f);
    EXPECT_EQ(f->values[0][0], 0);
    EXPECT_EQ(in.remainingBytes(), 0u);  // body consumed all the same
  }
  {
    // Skipping the version byte puts the input at the first value; 100 of the 564 bytes needed are
    // there.
    BufferDataInput in("", bytes.data() + 1, 100);
    bool error = false;
    EXPECT_FALSE(Fingerprint::readUnversioned(in, &error));
    EXPECT_TRUE(error);
  }
  {
    BufferDataInput in("", bytes.data() + 1, bytes.size() - 1);
    bool error = true;  // an earlier failure
    // The body is complete this time, yet an error flag that is already set makes the read return
    // null.
    EXPECT_FALSE(Fingerprint::readUnversioned(in, &error));
  }
}

TEST(Fingerprint, UnpackRefusesWrongBlobs) {
  unsigned char blob[Fingerprint::kBlobSize];
  const Fingerprint f = sample();
  f.pack(blob);
  Fingerprint target;
  EXPECT_FALSE(target.unpack(blob, 564));
  EXPECT_FALSE(target.unpack(blob, 566));
  blob[0] = 2;
  EXPECT_FALSE(target.unpack(blob, 565));
  EXPECT_FALSE(target.unpack(nullptr, 565));
  // The sample starts with -13000, so a 0 here shows that no refused blob was partly copied.
  EXPECT_EQ(target.values[0][0], 0);  // unchanged
}

TEST(Fingerprint, DistanceAndSimilarity) {
  const Fingerprint a = sample();
  EXPECT_EQ(Fingerprint::distance(a, a), 0.0);
  EXPECT_TRUE(Fingerprint::isSimilar(a, a));

  // The extremes: every value 32767 against -32768 in one row.
  Fingerprint hi, lo;
  hi.values[3].fill(32767);
  lo.values[3].fill(-32768);
  // Forty columns differ by 65535 in a single row. The distance is that row's Euclidean length,
  // scaled by 32767, averaged over 7 rows and given in percent: about 180.7, well above 50.
  const double row = 65535.0 * std::sqrt(40.0);
  EXPECT_DOUBLE_EQ(Fingerprint::distance(hi, lo), row / 32767.0 / 7.0 * 100.0);
  EXPECT_FALSE(Fingerprint::isSimilar(hi, lo));

  // Budget 7 x 50 x 327.67 = 114684.5: whole-number row distances summing
  // just under and just over it.
  Fingerprint x, y;
  // With one differing value in a row, the row's distance is simply that difference, so the sum
  // can be steered to within 1 of the budget.
  x.values[0][0] = 32767;  // 32767
  x.values[1][0] = 32767;  // 32767
  x.values[2][0] = 32767;
  y.values[2][0] = -16383;  // 49150: sum 114684
  EXPECT_TRUE(Fingerprint::isSimilar(x, y));
  y.values[2][0] = -16384;  // sum 114685
  EXPECT_FALSE(Fingerprint::isSimilar(x, y));

  const double saved = fingerprintSimilarityThreshold;
  // Doubling the threshold doubles the budget to 229369, so the pair just refused now passes.
  fingerprintSimilarityThreshold = 100.0;
  EXPECT_TRUE(Fingerprint::isSimilar(x, y));
  fingerprintSimilarityThreshold = saved;
}

TEST(Fingerprint, CategoriesAndMatch) {
  Fingerprint a, b;
  a.categories = {9, 7, 7, 1};
  b.categories = {7, 2, 1, 0};
  EXPECT_TRUE(Fingerprint::categoriesOverlap(a, b));  // the repeated 7 counts twice
  EXPECT_TRUE(fingerprintsMatch(a, b));
  // Three hits are needed. Before, 7, 7 and 1 made three; now the repeated 7 gives two.
  b.categories = {7, 2, 3, 0};
  EXPECT_FALSE(Fingerprint::categoriesOverlap(a, b));
  EXPECT_FALSE(fingerprintsMatch(a, b));

  b.categories = {9, 7, 1, 0};
  b.values[0].fill(32767);  // overlapping categories, rows far apart
  EXPECT_FALSE(fingerprintsMatch(a, b));
}

}  // namespace
}  // namespace Corvanta
