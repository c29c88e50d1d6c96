/*
 * Checks angles between vectors, copies of sparse vectors, the random source and the byte
 * scrambler against values worked out by hand. A sparse vector is an array that starts with its
 * number of entries, followed by id and value pairs in rising id order. Where no angle can be
 * measured, the expected answer is kHalfPi. The random source is global, so its tests seed it
 * before drawing.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "base/Numeric.h"
#include "base/Random.h"
#include "base/Scrambler.h"

namespace Corvanta {
namespace {

TEST(Numeric, SparseVectorAngle) {
  // Here a holds 3 at id 1 and 4 at id 2, while b holds only 4 at id 2. The squared lengths are 25
  // and 16 and the squared distance is 9, so the cosine is (25 + 16 - 9) / (2 * 5 * 4) = 0.8.
  const int16_t a[] = {2, 1, 3, 2, 4};
  const int16_t b[] = {1, 2, 4};
  const int16_t other[] = {2, 5, 1, 9, 1};
  const int16_t empty[] = {0};
  EXPECT_DOUBLE_EQ(sparseVectorAngle(a, a), 0.0);
  // sa = 25, sb = 16, sd = 9: acos(32 / 40).
  EXPECT_DOUBLE_EQ(sparseVectorAngle(a, b), std::acos(0.8));
  EXPECT_DOUBLE_EQ(sparseVectorAngle(b, a), std::acos(0.8));
  EXPECT_EQ(sparseVectorAngle(a, other), kHalfPi);  // no shared id
  EXPECT_EQ(sparseVectorAngle(a, empty), kHalfPi);
  EXPECT_EQ(sparseVectorAngle(nullptr, a), kHalfPi);
  EXPECT_EQ(sparseVectorAngle(a, nullptr), kHalfPi);
  // Entries left over in either list after the merge still count.
  const int16_t c[] = {3, 1, 1, 5, 2, 7, 2};
  const int16_t d[] = {2, 5, 2, 9, 3};
  // sa = 9, sb = 13, sd = 1 + 4 + 9 + 0 = 14: acos(8 / (2 sqrt 117)).
  EXPECT_DOUBLE_EQ(sparseVectorAngle(c, d), std::acos(8.0 / (2.0 * std::sqrt(117.0))));
}

TEST(Numeric, VectorAngle) {
  const int16_t x[] = {1, 0}, y[] = {0, 1}, zero[] = {0, 0};
  EXPECT_DOUBLE_EQ(vectorAngle(x, y, 2), std::acos(0.0));
  EXPECT_EQ(vectorAngle(zero, x, 2), kHalfPi);
  EXPECT_EQ(vectorAngle(x, y, 0), kHalfPi);

  const double dx[] = {1, 0}, dy[] = {0, 1}, dz[] = {0, 0};
  EXPECT_DOUBLE_EQ(vectorAngle(dx, dy, 2), std::acos(0.0));
  EXPECT_EQ(vectorAngle(dz, dx, 2), kHalfPi);
  const double nan[] = {std::numeric_limits<double>::quiet_NaN(), 1};
  // NaN in the input comes through as NaN and is not turned into the right angle used for zero
  // vectors.
  EXPECT_TRUE(std::isnan(vectorAngle(nan, dx, 2)));

  // Equal vectors give 0, never NaN from rounding.
  std::vector<double> v(35);
  for (int k = 0; k < 35; ++k) v[k] = 0.1 * k + 1e-7 * k * k;
  EXPECT_EQ(vectorAngle(v.data(), v.data(), 35), 0.0);
  // Large 16-bit values do not overflow the sums.
  const int16_t big[] = {32767, -32768, 32767, -32768};
  // Each square is about 1.07e9, so adding the third one already passes 2147483647, the top of a
  // signed 32-bit integer.
  EXPECT_EQ(vectorAngle(big, big, 4), 0.0);
}

TEST(Numeric, CopySparseVectors) {
  const int16_t v16[] = {2, 1, 10, 3, 30};
  auto c16 = copySparseVector16(v16);
  ASSERT_TRUE(c16);
  // The size follows from the leading count: 1 + 2 * 2 elements of two bytes make 10 bytes, and
  // below 1 + 2 * 1 elements of four bytes make 12.
  EXPECT_EQ(std::memcmp(c16.get(), v16, 10), 0);
  const int32_t v32[] = {1, 70000, -5};
  auto c32 = copySparseVector32(v32);
  ASSERT_TRUE(c32);
  EXPECT_EQ(std::memcmp(c32.get(), v32, 12), 0);
  EXPECT_FALSE(copySparseVector16(nullptr));
  EXPECT_FALSE(copySparseVector32(nullptr));
}

TEST(Numeric, RandomJitterStaysInsideSpread) {
  seedRandom(12345);
  bool below = false, above = false;
  for (int k = 0; k < 20000; ++k) {
    double f = randomJitter(0.2);
    ASSERT_GT(f, 0.8);
    ASSERT_LT(f, 1.2);
    below |= f < 1.0;
    above |= f > 1.0;
  }
  EXPECT_TRUE(below && above);
  // A spread of zero or less gives exactly 1, with no jitter.
  EXPECT_EQ(randomJitter(0.0), 1.0);
  EXPECT_EQ(randomJitter(-1.0), 1.0);
}

TEST(Numeric, RandomSourceIsSeedable) {
  seedRandom(7);
  std::vector<int> first;
  for (int k = 0; k < 50; ++k) first.push_back(randomNumber());
  seedRandom(7);
  for (int k = 0; k < 50; ++k) {
    int r = randomNumber();
    EXPECT_EQ(r, first[k]);
    EXPECT_GE(r, 0);
    EXPECT_LE(r, kRandomMax);
  }
}

TEST(Scrambler, RoundTripsAndZeroBytes) {
  // Scrambling zeros reveals the key stream, which lets the test place a
  // character equal to the key at its position.
  std::vector<unsigned char> key = scrambleBytes(std::string(23, '\0'));
  ASSERT_EQ(key.size(), 23u);
  EXPECT_EQ(scrambleBytes(std::string(25, '\0'))[23], key[0]);  // key repeats every 23 bytes

  std::string text = "user:passw0rd";
  text[3] = static_cast<char>(key[3]);
  std::vector<unsigned char> s = scrambleBytes(text);
  ASSERT_EQ(s.size(), text.size());
  EXPECT_EQ(s[3], 0);
  EXPECT_EQ(unscrambleBytes(s.data(), s.size()), text);
  // The string form ends at the first zero byte. Position 3 scrambles to zero, so just the first
  // three characters are left, while the byte form above keeps the full length.
  EXPECT_EQ(scrambleString(text), scrambleString(text.substr(0, 3)));  // cut before the zero
  EXPECT_EQ(scrambleString(scrambleString("hello")), "hello");
  EXPECT_EQ(unscrambleBytes(nullptr, 4), "");

  std::wstring wide = L"\u00E9t\u00E9 \u20AC";
  EXPECT_EQ(scrambleWideString(scrambleWideString(wide)), wide);
  EXPECT_NE(scrambleWideString(wide), wide);
  std::wstring wideZero = L"ab";
  wideZero[1] = static_cast<wchar_t>(key[1]);
  EXPECT_EQ(scrambleWideString(wideZero).size(), 1u);
}

}  // namespace
}  // namespace Corvanta
