// Known answers for the service's print comparison where one print is at
// the analyser's floor: a quiet passage that a loudness normaliser lifted
// out of the floor is still the same recording, and another recording with
// the same lifted passage is not.

#include "PrintMatch.h"

#include <gtest/gtest.h>

#include <cmath>

#include "library/Fingerprint.h"

namespace {

using Corvanta::Fingerprint;

constexpr double kUnitsPerDb = 65535.0 / 30.0;
// The quiet passage: columns 10 to 17, a fifth of the print, more than the
// comparison leaves out as its worst columns.
constexpr int kQuietFrom = 10;
constexpr int kQuietTo = 17;

double pattern(int r, double t) {
  return 4 * std::sin(0.35 * t + r) + 2 * std::cos(0.9 * t - 0.7 * r) + 0.5 * r;
}

bool quiet(int c) { return c >= kQuietFrom && c <= kQuietTo; }

// The pattern from place `from` on; the quiet passage at the floor in every
// band, or lifted by a normaliser to 4 dB under the rest, its level moving
// with the ride.
Fingerprint printOf(double from, bool lifted) {
  Fingerprint fp;
  for (int r = 0; r < Fingerprint::kRows; ++r) {
    for (int c = 0; c < Fingerprint::kColumns; ++c) {
      const double t = from + c + 0.5;
      double db = pattern(r, t);
      if (quiet(c)) db = lifted ? db - 4 + 0.5 * (c - kQuietFrom) : -100;
      fp.values[r][c] = static_cast<int16_t>(std::lround(std::max(db * kUnitsPerDb, -32768.0)));
    }
  }
  return fp;
}

TEST(PrintQueryFloorTest, ALiftedQuietPassageIsTheSameRecording) {
  const Fingerprint original = printOf(0, false);
  const Fingerprint lifted = printOf(0, true);
  // Either way round: the copy in the catalogue, or the original.
  EXPECT_LT(PrintQuery(lifted, 40).distance(original, 40), 0.05);
  EXPECT_LT(PrintQuery(original, 40).distance(lifted, 40), 0.05);
  // Another recording with the same lifted passage stays apart.
  const Fingerprint other = printOf(11, true);
  EXPECT_GT(PrintQuery(other, 40).distance(original, 40), 1.0);
  EXPECT_GT(PrintQuery(original, 40).distance(other, 40), 1.0);
}

}  // namespace
