#include "PrintMatch.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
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

namespace {
int variant() {
  static const int v = [] {
    const char* e = std::getenv("PM_VARIANT");
    return e ? std::atoi(e) : 1;
  }();
  return v;
}
}  // namespace

double PrintQuery::compare(const Mapped& mapped, const Fingerprint& stored) {
  const int16_t* s = &stored.values[0][0];
  const float* q = mapped.values.data();
  const float* w = mapped.weight.data();
  std::array<float, kColumns> colSum{};
  std::array<float, kRows> rowSum{};
  float squares = 0;
  for (int r = 0; r < kRows; ++r) {
    float row = 0;
#pragma omp simd reduction(+ : row, squares)
    for (int c = 0; c < kColumns; ++c) {
      const int i = r * kColumns + c;
      const float d = (static_cast<float>(s[i]) - q[i]) * w[i];
      row += d;
      squares += d * d;
      colSum[c] += d;
    }
    rowSum[r] = row;
  }
  const double columns = mapped.cells / kRows;
  double total = 0;
  double rows2 = 0;
  for (float v : rowSum) {
    total += v;
    rows2 += static_cast<double>(v) * v;
  }
  double cols2 = 0;
  for (float v : colSum) cols2 += static_cast<double>(v) * v;
  const double grand = total * total / mapped.cells;
  double residual = 0;
  double dof = 1;
  switch (variant()) {
    case 0:
      residual = squares - grand;
      dof = mapped.cells;
      break;
    case 2:
      residual = squares - rows2 / columns;
      dof = kRows * (columns - 1);
      break;
    case 3:
      residual = squares - cols2 / kRows;
      dof = (kRows - 1) * columns;
      break;
    default:
      residual = squares - rows2 / columns - cols2 / kRows + grand;
      dof = (kRows - 1) * (columns - 1);
  }
  return std::sqrt(std::max(0.0, residual / dof)) / kUnitsPerDb;
}

double PrintQuery::compareTrimmed(const Mapped& mapped, const Fingerprint& stored) {
  std::array<double, kCells> diff{};
  std::array<int, kColumns> order{};
  std::array<bool, kColumns> kept{};
  int used = 0;
  for (int c = 0; c < kColumns; ++c) {
    if (mapped.weight[c] == 0.0f) continue;
    for (int r = 0; r < kRows; ++r)
      diff[r * kColumns + c] = stored.values[r][c] - mapped.values[r * kColumns + c];
    order[used++] = c;
    kept[c] = true;
  }
  if (used == 0) return kNone;
  const bool byRow = variant() == 1 || variant() == 2;
  const bool byColumn = variant() == 1 || variant() == 3;
  std::array<double, kColumns> error{};
  std::array<double, kRows> rowMean{};
  int keep = used;
  double total = 0;
  // Twice: the offsets from every shared column, then from those kept.
  for (int pass = 0; pass < 2; ++pass) {
    double grand = 0;
    for (int r = 0; r < kRows; ++r) {
      double sum = 0;
      for (int i = 0; i < used; ++i)
        if (kept[order[i]]) sum += diff[r * kColumns + order[i]];
      rowMean[r] = sum / keep;
      grand += rowMean[r];
    }
    grand /= kRows;
    for (int i = 0; i < used; ++i) {
      const int c = order[i];
      double colMean = 0;
      for (int r = 0; r < kRows; ++r) colMean += diff[r * kColumns + c] - rowMean[r];
      colMean /= kRows;
      double e = 0;
      for (int r = 0; r < kRows; ++r) {
        const double d = diff[r * kColumns + c] - (byRow ? rowMean[r] : grand) -
                         (byColumn ? colMean : 0.0) + (byRow && byColumn ? 0.0 : 0.0);
        e += d * d;
      }
      error[c] = e;
    }
    std::sort(order.begin(), order.begin() + used,
              [&](int a, int b) { return error[a] < error[b]; });
    keep = used - used / kTrimShare;
    kept.fill(false);
    total = 0;
    for (int i = 0; i < keep; ++i) {
      kept[order[i]] = true;
      total += error[order[i]];
    }
  }
  double dof = keep * kRows;
  if (byRow && byColumn) dof = (kRows - 1.0) * (keep - 1.0);
  else if (byRow) dof = kRows * (keep - 1.0);
  else if (byColumn) dof = (kRows - 1.0) * keep;
  return std::sqrt(total / dof) / kUnitsPerDb;
}

PrintQuery::Alignment PrintQuery::refine(const Mapped& start, const Fingerprint& stored) const {
  Alignment best{compareTrimmed(start, stored), start.scale, start.offset};
  Mapped mapped;
  for (int i = -4; i <= 4; ++i) {
    for (int k = -4; k <= 4; ++k) {
      if (i == 0 && k == 0) continue;
      const double scale = start.scale + i * kCoarseScaleStep / 4;
      const double offset = start.offset + k * kCoarseOffsetStep / 4;
      if (!map(scale, offset, mapped)) continue;
      const double d = compareTrimmed(mapped, stored);
      if (d < best.distance) best = {d, scale, offset};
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
  return align(stored, storedSeconds).distance;
}

PrintQuery::Alignment PrintQuery::align(const Fingerprint& stored, int storedSeconds) const {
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
  if (!start) return {kNone, 1, 0};
  if (best > kCoarseLimit) return {best, start->scale, start->offset};
  return refine(*start, stored);
}
