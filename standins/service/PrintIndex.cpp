/*
 * Finds the stored recording a fingerprint was copied from without aligning it to the whole
 * catalogue. Each print is reduced to a short vector when added; a query is reduced the same way
 * and the stored vectors are ranked by distance to it. Only the front of that ranking goes to
 * PrintQuery, which decides whether a print matches. Prints are handled by position until the end,
 * when the winner's position becomes its id.
 */
#include "PrintIndex.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "PrintMatch.h"

using Corvanta::Fingerprint;

namespace {

constexpr int kRows = Fingerprint::kRows;
constexpr int kColumns = Fingerprint::kColumns;
constexpr double kUnitsPerDb = 65535.0 / 30.0;

}  // namespace

PrintIndex::Summary PrintIndex::summarise(const Fingerprint& print) {
  // The print in dB with each band's and each column's mean taken out.
  std::array<std::array<double, kColumns>, kRows> x{};
  std::array<double, kRows> rowMean{};
  std::array<double, kColumns> colMean{};
  double grand = 0;
  for (int r = 0; r < kRows; ++r) {
    for (int c = 0; c < kColumns; ++c) {
      x[r][c] = print.values[r][c] / kUnitsPerDb;
      rowMean[r] += x[r][c] / kColumns;
      colMean[c] += x[r][c] / kRows;
      grand += x[r][c] / (kRows * kColumns);
    }
  }
  // The grand mean is inside both the row and the column mean, so it is added back once.
  for (int r = 0; r < kRows; ++r)
    for (int c = 0; c < kColumns; ++c) x[r][c] -= rowMean[r] + colMean[c] - grand;

  Summary out{};
  int k = 0;
  std::array<double, kRows> spread{};
  for (int r = 0; r < kRows; ++r) {
    double v = 0;
    for (int c = 0; c < kColumns; ++c) v += x[r][c] * x[r][c];
    spread[r] = std::sqrt(v / kColumns);
    out[k++] = static_cast<float>(spread[r] * PrintQuery::bandWeight(r));
  }
  // How neighbouring bands move together, scaled as the spreads are.
  for (int gap = 1; gap <= 2; ++gap) {
    // Dividing by the root of the two spreads' product turns dB squared back into dB; the 0.1
    // floor keeps a flat band from dividing by zero.
    for (int r = 0; r + gap < kRows; ++r) {
      double v = 0;
      for (int c = 0; c < kColumns; ++c) v += x[r][c] * x[r + gap][c];
      out[k++] = static_cast<float>(
          v / kColumns / std::max(0.1, std::sqrt(spread[r] * spread[r + gap])) *
          std::sqrt(PrintQuery::bandWeight(r) * PrintQuery::bandWeight(r + gap)));
    }
  }
  // How fast each band moves: its mean step between neighbouring columns.
  for (int r = 0; r < kRows && k < kSummary; ++r) {
    double v = 0;
    for (int c = 1; c < kColumns; ++c) v += std::fabs(x[r][c] - x[r][c - 1]);
    out[k++] = static_cast<float>(v / (kColumns - 1) * PrintQuery::bandWeight(r));
  }
  return out;
}

void PrintIndex::add(int64_t id, const Fingerprint& print, int seconds) {
  // The four containers share one position per print, so they must grow together.
  ids_.push_back(id);
  prints_.push_back(print);
  seconds_.push_back(seconds);
  summaries_.push_back(summarise(print));
}

std::optional<int64_t> PrintIndex::find(const Fingerprint& query, int seconds) const {
  const size_t n = ids_.size();
  if (n == 0) return std::nullopt;
  const Summary q = summarise(query);
  std::vector<std::pair<float, uint32_t>> ranked(n);
  for (size_t i = 0; i < n; ++i) {
    const Summary& s = summaries_[i];
    float d = 0;
#pragma omp simd reduction(+ : d)
    for (int k = 0; k < kSummary; ++k) d += (s[k] - q[k]) * (s[k] - q[k]);
    ranked[i] = {d, static_cast<uint32_t>(i)};
  }
  const size_t bound = std::min(n, kMaxCandidates);
  // Only the front part is sorted; equal distances fall back to the lower position.
  std::nth_element(ranked.begin(), ranked.begin() + static_cast<std::ptrdiff_t>(bound - 1),
                   ranked.end());
  std::sort(ranked.begin(), ranked.begin() + static_cast<std::ptrdiff_t>(bound));

  const PrintQuery match(query, seconds);
  std::optional<uint32_t> best;
  double bestDistance = PrintQuery::kMatchDb;
  auto consider = [&](uint32_t position, double distance) {
    // A distance equal to the limit still matches, and ties go to the print added first.
    if (distance > bestDistance) return;
    if (best && distance == bestDistance && position > *best) return;
    best = position;
    bestDistance = distance;
  };
  // The nearest few at any stretch: a duration read from a file's header
  // can be far off.
  const size_t first = std::min(bound, kFirstCandidates);
  for (size_t i = 0; i < first; ++i)
    consider(ranked[i].second, match.distance(prints_[ranked[i].second], 0));
  // Then the next ones, within the stretch the two durations allow.
  for (size_t i = first; i < bound && !best; ++i) {
    // Here the first match in ranking order ends the search.
    const uint32_t position = ranked[i].second;
    const int storedSeconds = seconds_[position];
    // This cheaper check spares most of the cost of a full alignment. Durations of 200 s against
    // 180 s allow scales of about 1.07 to 1.15.
    const double coarse =
        match.coarseDistance(prints_[position], storedSeconds, PrintQuery::kCoarseLimit);
    if (coarse <= PrintQuery::kCoarseLimit)
      consider(position, match.distance(prints_[position], storedSeconds));
  }
  if (!best) return std::nullopt;
  return ids_[*best];
}
