#include "PrintMatch.h"

#include <algorithm>
#include <cmath>
#include <limits>

using Corvanta::Fingerprint;

namespace {

constexpr int kColumns = Fingerprint::kColumns;
constexpr int kRows = Fingerprint::kRows;
// The analyser's scale: 30 dB over the 16-bit range.
constexpr double kUnitsPerDb = 65535.0 / 30.0;
// Copies lose at most a fifth of the span (or the stored print is the
// shorter copy).
constexpr double kMinScale = 0.8;
constexpr double kMaxScale = 1.25;
constexpr double kCoarseScaleStep = 0.02;
constexpr double kCoarseOffsetStep = 0.5;
// Starts or ends this close (in columns) count as the same place.
constexpr double kSameEdge = 0.25;
// A column whose averaging window the copy's own start or end cut short
// reads differently; these many columns at a cut edge are left out.
constexpr double kCutEdge = 1.5;
// Fewer shared columns than this say too little.
constexpr int kMinColumns = 20;
constexpr double kNone = std::numeric_limits<double>::infinity();
// The final distance leaves out the worst of every kTrimShare columns: a
// cut edge, a passage the lossy coder smeared.
constexpr int kTrimShare = 10;

}  // namespace

PrintQuery::PrintQuery(const Fingerprint& query, int seconds) : query_(query), seconds_(seconds) {
  for (double scale = kMinScale; scale <= kMaxScale + 1e-9; scale += kCoarseScaleStep) {
    const double shift = kColumns * (1.0 - scale);
    const double low = std::min(0.0, shift) - kCoarseOffsetStep;
    const double high = std::max(0.0, shift) + kCoarseOffsetStep;
    for (double offset = low; offset <= high + 1e-9; offset += kCoarseOffsetStep) {
      Mapped mapped;
      if (map(scale, offset, mapped)) grid_.push_back(mapped);
    }
  }
}

bool PrintQuery::map(double scale, double offset, Mapped& out) const {
  out.scale = scale;
  out.offset = offset;
  out.cells = 0;
  const double endGap = kColumns - (offset + kColumns * scale);
  for (int c = 0; c < kColumns; ++c) {
    // Stored column c sits at c + 0.5; the query's column j at
    // offset + (j + 0.5) x scale.
    const double j = (c + 0.5 - offset) / scale - 0.5;
    bool inside = true;
    if (offset > kSameEdge)
      inside = j >= kCutEdge;
    else if (offset < -kSameEdge)
      inside = j >= -0.5 && c >= kCutEdge;
    else
      inside = j >= -0.5;
    if (endGap > kSameEdge)
      inside = inside && j <= kColumns - 1 - kCutEdge;
    else if (endGap < -kSameEdge)
      inside = inside && j <= kColumns - 0.5 && c <= kColumns - 1 - kCutEdge;
    else
      inside = inside && j <= kColumns - 0.5;
    // Cubic (Catmull-Rom) reading between the query's columns.
    const double at = std::clamp(j, 0.0, kColumns - 1.0);
    const int j0 = std::min(static_cast<int>(at), kColumns - 2);
    const double t = at - j0;
    const int jm = std::max(j0 - 1, 0);
    const int j2 = std::min(j0 + 2, kColumns - 1);
    const double wm = t * ((2.0 - t) * t - 1.0) / 2.0;
    const double w0 = (t * t * (3.0 * t - 5.0) + 2.0) / 2.0;
    const double w1 = t * ((4.0 - 3.0 * t) * t + 1.0) / 2.0;
    const double w2 = (t - 1.0) * t * t / 2.0;
    for (int r = 0; r < kRows; ++r) {
      const auto& row = query_.values[r];
      const double v = row[jm] * wm + row[j0] * w0 + row[j0 + 1] * w1 + row[j2] * w2;
      out.values[r * kColumns + c] = static_cast<float>(v);
      out.weight[r * kColumns + c] = inside ? 1.0f : 0.0f;
    }
    if (inside) out.cells += kRows;
  }
  return out.cells >= kMinColumns * kRows;
}

void PrintQuery::scaleRange(int storedSeconds, double& low, double& high) const {
  low = kMinScale;
  high = kMaxScale;
  if (seconds_ <= 0 || storedSeconds <= 0) return;
  // The spans the columns cover differ from the durations by the silence
  // around the sound.
  const double ratio = static_cast<double>(seconds_) / storedSeconds;
  const double slack = 0.02 + 4.0 / std::min(seconds_, storedSeconds);
  low = std::max(low, ratio - slack);
  high = std::min(high, ratio + slack);
}

double PrintQuery::compare(const Mapped& mapped, const Fingerprint& stored) {
  const int16_t* s = &stored.values[0][0];
  const float* q = mapped.values.data();
  const float* w = mapped.weight.data();
  float sum = 0;
  float squares = 0;
#pragma omp simd reduction(+ : sum, squares)
  for (int i = 0; i < kCells; ++i) {
    const float d = (static_cast<float>(s[i]) - q[i]) * w[i];
    sum += d;
    squares += d * d;
  }
  const double n = mapped.cells;
  const double mean = sum / n;
  return std::sqrt(std::max(0.0, squares / n - mean * mean)) / kUnitsPerDb;
}

double PrintQuery::compareTrimmed(const Mapped& mapped, const Fingerprint& stored) {
  // Per column: the sum and the sum of squares of the differences.
  std::array<double, kColumns> sums{};
  std::array<double, kColumns> squares{};
  std::array<int, kColumns> order{};
  int used = 0;
  double sum = 0;
  for (int c = 0; c < kColumns; ++c) {
    if (mapped.weight[c] == 0.0f) continue;
    for (int r = 0; r < kRows; ++r) {
      const double d = stored.values[r][c] - mapped.values[r * kColumns + c];
      sums[c] += d;
      squares[c] += d * d;
    }
    sum += sums[c];
    order[used++] = c;
  }
  if (used == 0) return kNone;
  const double mean = sum / (used * kRows);
  std::array<double, kColumns> error{};
  for (int i = 0; i < used; ++i) {
    const int c = order[i];
    error[c] = squares[c] - 2 * mean * sums[c] + kRows * mean * mean;
  }
  std::sort(order.begin(), order.begin() + used, [&](int a, int b) { return error[a] < error[b]; });
  const int kept = used - used / kTrimShare;
  double total = 0;
  for (int i = 0; i < kept; ++i) total += error[order[i]];
  return std::sqrt(total / (kept * kRows)) / kUnitsPerDb;
}

double PrintQuery::refine(const Mapped& start, const Fingerprint& stored) const {
  double best = compareTrimmed(start, stored);
  Mapped mapped;
  for (int i = -4; i <= 4; ++i) {
    for (int k = -4; k <= 4; ++k) {
      if (i == 0 && k == 0) continue;
      const double scale = start.scale + i * kCoarseScaleStep / 4;
      const double offset = start.offset + k * kCoarseOffsetStep / 4;
      if (map(scale, offset, mapped)) best = std::min(best, compareTrimmed(mapped, stored));
    }
  }
  return best;
}

double PrintQuery::coarseDistance(const Fingerprint& stored, int storedSeconds,
                                  double limit) const {
  double low = 0;
  double high = 0;
  scaleRange(storedSeconds, low, high);
  double best = kNone;
  for (const Mapped& mapped : grid_) {
    if (mapped.scale < low - kCoarseScaleStep / 2 || mapped.scale > high + kCoarseScaleStep / 2)
      continue;
    best = std::min(best, compare(mapped, stored));
  }
  return best <= limit ? best : kNone;
}

double PrintQuery::distance(const Fingerprint& stored, int storedSeconds) const {
  double low = 0;
  double high = 0;
  scaleRange(storedSeconds, low, high);
  const Mapped* start = nullptr;
  double best = kNone;
  for (const Mapped& mapped : grid_) {
    if (mapped.scale < low - kCoarseScaleStep / 2 || mapped.scale > high + kCoarseScaleStep / 2)
      continue;
    const double d = compare(mapped, stored);
    if (d < best) {
      best = d;
      start = &mapped;
    }
  }
  if (!start || best > kCoarseLimit) return best;
  return refine(*start, stored);
}
