/*
 * Computes angles between sparse or dense vectors, draws random factors around 1 and copies sparse
 * vector blocks. The angle functions each gather three sums in one pass, the squared lengths of
 * both vectors and of their difference, and angleFromSums turns these into the angle. They deal
 * with zero vectors beforehand, because that helper divides by the lengths.
 */
#include "base/Numeric.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/Random.h"

namespace Corvanta {

namespace {

// acos of the normalised dot product. The quotient is held to [-1, 1] so that
// rounding cannot turn two nearly equal vectors into NaN; a NaN passes through.
double angleFromSums(double sa, double sb, double sd) {
  // The law of cosines: sa + sb - sd is twice the dot product. For (1,0) and (1,1) the sums are 1,
  // 2 and 1, so the cosine is 2 / (2 * 1.414) = 0.707. Both sa and sb must be above zero.
  double cosine = (sa + sb - sd) / (2.0 * std::sqrt(sa * sb));
  return std::acos(std::clamp(cosine, -1.0, 1.0));
}

}  // namespace

// With spread 0.1 and u = 0.5, d is 0.1 * sqrt(0.693) = 0.083, so the result is 0.917 or 1.083. A
// draw is kept only when u is above 1/e, about 0.368; u = 0 gives an infinite d and is drawn
// again. The side comes from a further draw, so a call takes at least two numbers from the shared
// sequence.
double randomJitter(double spread) {
  if (!(spread > 0)) return 1.0;  // the draw below could never end
  double d;
  do {
    double u = randomNumber() / 2147483647.0;
    d = spread * std::sqrt(-std::log(u));
  } while (!(d < spread));
  return (randomNumber() & 1) ? 1 - d : 1 + d;
}

// Merges the two id lists, which works only while ids ascend. An id found in one vector counts as
// weight 0 in the other. For (1,3)(4,4) against (4,4) the sums are 25, 16 and 9, giving a cosine
// of 32/40 = 0.8.
double sparseVectorAngle(const int16_t* a, const int16_t* b) {
  if (!a || !b) return kHalfPi;
  // Sums in 64 bits: equal to the 32-bit sums wherever those do not overflow.
  int64_t sa = 0, sb = 0, sd = 0;
  bool shared = false;
  const size_t na = static_cast<size_t>(std::max<int>(a[0], 0));
  const size_t nb = static_cast<size_t>(std::max<int>(b[0], 0));
  const int16_t* pa = a + 1;
  const int16_t* pb = b + 1;
  size_t i = 0, j = 0;
  while (i < na && j < nb) {
    int ida = pa[2 * i], idb = pb[2 * j];
    int64_t wa = pa[2 * i + 1], wb = pb[2 * j + 1];
    if (ida < idb) {
      sa += wa * wa;
      sd += wa * wa;
      ++i;
    } else if (idb < ida) {
      sb += wb * wb;
      sd += wb * wb;
      ++j;
    } else {
      sa += wa * wa;
      sb += wb * wb;
      sd += (wb - wa) * (wb - wa);
      shared = true;
      ++i;
      ++j;
    }
  }
  for (; i < na; ++i) {
    int64_t wa = pa[2 * i + 1];
    sa += wa * wa;
    sd += wa * wa;
  }
  for (; j < nb; ++j) {
    int64_t wb = pb[2 * j + 1];
    sb += wb * wb;
    sd += wb * wb;
  }
  // Multiplied as doubles, since the product of two 64-bit sums could overflow.
  double product = static_cast<double>(sa) * static_cast<double>(sb);
  if (!shared || !(product > 0)) return kHalfPi;
  return angleFromSums(static_cast<double>(sa), static_cast<double>(sb), static_cast<double>(sd));
}

double vectorAngle(const int16_t* a, const int16_t* b, int n) {
  int64_t sa = 0, sb = 0, sd = 0;
  for (int k = 0; k < n; ++k) {
    // Widened before subtracting: -32768 and 32767 differ by 65535, whose square does not fit in
    // 32 bits.
    int64_t x = a[k], y = b[k];
    sa += x * x;
    sb += y * y;
    sd += (y - x) * (y - x);
  }
  double product = static_cast<double>(sa) * static_cast<double>(sb);
  if (!(product > 0)) return kHalfPi;
  return angleFromSums(static_cast<double>(sa), static_cast<double>(sb), static_cast<double>(sd));
}

double vectorAngle(const double* a, const double* b, int n) {
  double sa = 0, sb = 0, sd = 0;
  for (int k = 0; k < n; ++k) {
    sa += a[k] * a[k];
    sb += b[k] * b[k];
    sd += (b[k] - a[k]) * (b[k] - a[k]);
  }
  if (sa * sb <= 0) return kHalfPi;  // NaN goes on to give NaN
  return angleFromSums(sa, sb, sd);
}

std::unique_ptr<int16_t[]> copySparseVector16(const int16_t* v) {
  if (!v) return nullptr;
  // The count word plus two words per pair, so 3 pairs take 7 words. A negative count copies the
  // count word alone.
  const size_t words = 1 + 2 * static_cast<size_t>(std::max<int>(v[0], 0));
  auto copy = std::make_unique_for_overwrite<int16_t[]>(words);
  std::memcpy(copy.get(), v, words * sizeof(int16_t));
  return copy;
}

std::unique_ptr<int32_t[]> copySparseVector32(const int32_t* v) {
  if (!v) return nullptr;
  const size_t words = 1 + 2 * static_cast<size_t>(std::max<int32_t>(v[0], 0));
  auto copy = std::make_unique_for_overwrite<int32_t[]>(words);
  std::memcpy(copy.get(), v, words * sizeof(int32_t));
  return copy;
}

}  // namespace Corvanta
