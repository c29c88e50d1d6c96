// Known answers for the analyser's signal stages and the service's print
// alignment: the half-band decimator's gain at pass and stop frequencies,
// the half-length real transform against a plain DFT, and a print shifted
// and stretched by a known amount found at that shift and stretch.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <complex>
#include <random>
#include <vector>

#include "HalfBand.h"
#include "PrintMatch.h"
#include "RealTransform.h"
#include "library/Fingerprint.h"

namespace {

using Corvanta::Fingerprint;

// The decimated sine's RMS against the input's, in dB, past the filter's
// start-up.
double decimatorGainDb(double hz, size_t chunk) {
  constexpr double kRate = 44100;
  constexpr size_t kSamples = 44100;
  std::vector<float> in(kSamples);
  for (size_t i = 0; i < kSamples; ++i)
    in[i] = static_cast<float>(0.5 * std::sin(2 * M_PI * hz * static_cast<double>(i) / kRate));
  dareroz::HalfBandDecimator decimator;
  std::vector<float> out;
  for (size_t at = 0; at < kSamples; at += chunk)
    decimator.push(in.data() + at, std::min(chunk, kSamples - at), out);
  decimator.flush(out);
  EXPECT_EQ(out.size(), kSamples / 2);
  double squares = 0;
  size_t n = 0;
  for (size_t i = 1000; i + 1000 < out.size(); ++i, ++n) squares += double{out[i]} * out[i];
  const double rms = std::sqrt(squares / static_cast<double>(n));
  return 20 * std::log10(rms / (0.5 / std::sqrt(2.0)));
}

TEST(HalfBandDecimatorTest, PassesLowSinesWholeAndStopsWhatWouldAlias) {
  // Chunks of odd and even sizes: the parity carried across pushes.
  for (size_t chunk : {size_t{4096}, size_t{777}, size_t{1}}) {
    for (double hz : {100.0, 1000.0, 5000.0, 8000.0})
      EXPECT_NEAR(decimatorGainDb(hz, chunk), 0.0, 0.05) << hz << " Hz, chunks of " << chunk;
    // Above the output's Nyquist frequency (11.025 kHz) with room for the
    // transition band: nothing folds back.
    for (double hz : {14500.0, 16000.0, 20000.0})
      EXPECT_LT(decimatorGainDb(hz, chunk), -60.0) << hz << " Hz, chunks of " << chunk;
  }
}

TEST(RealTransformTest, PowersEqualAPlainDft) {
  constexpr int n = dareroz::kFrameSize;
  std::mt19937 random(5);
  std::uniform_real_distribution<double> noise(-0.2, 0.2);
  std::vector<double> x(n);
  // A sine on a bin, one between bins, a constant and noise.
  for (int i = 0; i < n; ++i)
    x[i] = 0.5 * std::sin(2 * M_PI * 37 * i / n) + 0.25 * std::cos(2 * M_PI * 200.5 * i / n) + 0.1 +
           noise(random);
  dareroz::RealTransform transform;
  for (int i = 0; i < n; ++i) transform.input()[i] = static_cast<float>(x[i]);
  std::vector<float> powers(n / 2 + 1);
  transform.powers(powers.data());
  double peak = 0;
  std::vector<double> expected(n / 2 + 1);
  for (int k = 0; k <= n / 2; ++k) {
    std::complex<double> sum = 0;
    for (int i = 0; i < n; ++i) sum += x[i] * std::polar(1.0, -2 * M_PI * k * i / n);
    expected[k] = std::norm(sum);
    peak = std::max(peak, expected[k]);
  }
  EXPECT_NEAR(expected[37], std::pow(0.5 * n / 2, 2), 0.05 * expected[37]);
  for (int k = 0; k <= n / 2; ++k)
    EXPECT_NEAR(powers[k], expected[k], 1e-5 * peak + 1e-4 * expected[k]) << "bin " << k;
}

// A print read off a smooth pattern: band r at place t (in columns of the
// whole recording, 0 to 40) has level pattern(r, t) dB.
double pattern(int r, double t) {
  return 4 * std::sin(0.35 * t + r) + 2 * std::cos(0.9 * t - 0.7 * r) + 0.5 * r;
}

Fingerprint printOf(double from, double to, double (*extra)(int, double)) {
  constexpr double kUnitsPerDb = 65535.0 / 30.0;
  Fingerprint fp;
  for (int r = 0; r < Fingerprint::kRows; ++r) {
    for (int c = 0; c < Fingerprint::kColumns; ++c) {
      const double t = from + (c + 0.5) * (to - from) / Fingerprint::kColumns;
      const double db = pattern(r, t) + extra(r, t);
      fp.values[r][c] = static_cast<int16_t>(std::lround(db * kUnitsPerDb));
    }
  }
  return fp;
}

double none(int, double) { return 0; }
// A bass boost, a treble cut and a slow rise of level.
double equalisedAndRidden(int r, double t) { return (r == 0 ? 6 : r == 6 ? -5 : 0) + 0.15 * t; }

TEST(PrintQueryTest, FindsACopyAtItsShiftAndStretch) {
  const Fingerprint stored = printOf(0, 40, none);
  struct Case {
    double from, to;
    double (*extra)(int, double);
  };
  const Case cases[] = {{0, 40, none},
                        {4, 38, none},
                        {0, 34, none},
                        {2.5, 40, none},
                        {3, 37, equalisedAndRidden},
                        // The copy is the longer one: it holds more than
                        // the stored print.
                        {-3, 40, none}};
  for (const Case& c : cases) {
    const Fingerprint copy = printOf(c.from, c.to, c.extra);
    const PrintQuery query(copy, 0);
    const PrintQuery::Alignment found = query.align(stored, 0);
    const double scale = (c.to - c.from) / Fingerprint::kColumns;
    EXPECT_NEAR(found.scale, scale, 0.006) << c.from << "-" << c.to;
    EXPECT_NEAR(found.offset, c.from, 0.13) << c.from << "-" << c.to;
    EXPECT_LT(found.distance, 0.1) << c.from << "-" << c.to;
  }
  // Somewhere else in the pattern is not the same recording.
  const PrintQuery elsewhere(printOf(11, 51, none), 0);
  EXPECT_GT(elsewhere.distance(stored, 0), 1.0);
}

// Steady sounds (tones, a hum) have no shape along the track: they are told
// apart by their spectra, and a gain alone still leaves the same sound.
TEST(PrintQueryTest, SteadySoundsAreToldApartByTheirSpectra) {
  constexpr double kUnitsPerDb = 65535.0 / 30.0;
  auto steady = [&](std::array<double, Fingerprint::kRows> db) {
    Fingerprint fp;
    for (int r = 0; r < Fingerprint::kRows; ++r)
      for (int c = 0; c < Fingerprint::kColumns; ++c)
        fp.values[r][c] = static_cast<int16_t>(std::lround(db[r] * kUnitsPerDb));
    return fp;
  };
  const Fingerprint low = steady({-8, -2, 6, -4, -6, -9, -11});
  const Fingerprint quieter = steady({-11, -5, 3, -7, -9, -12, -14});
  const Fingerprint higher = steady({-8, -2, -4, 6, -6, -9, -11});
  const PrintQuery query(low, 12);
  EXPECT_LT(query.distance(quieter, 12), 0.01);
  EXPECT_GT(query.distance(higher, 12), PrintQuery::kMatchDb);
  EXPECT_GT(query.coarseDistance(higher, 12, 100.0), PrintQuery::kMatchDb);
}

}  // namespace
