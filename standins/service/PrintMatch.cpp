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
// A print whose bands move less than this along the track (a long loop, a
// drone) says little by its shape: distances to it count as many times
// more as its bands move less.
constexpr double kMinSpreadDb = 1.0;
// Below this the print is a steady sound: no recording of the bench corpora
// comes near it (their flattest, a long loop, moves 0.16 dB), while a tone
// moves by a hundredth of a dB.
constexpr double kSteadyDb = 0.05;
constexpr int kTrimShare = 10;

}  // namespace

PrintQuery::PrintQuery(const Fingerprint& query, int seconds)
    : query_(query), seconds_(seconds), spread_(shapeSpread(query)) {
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

// Values this close to the analyser's floor (-20 dB against the track's
// mean) only say "at most this loud": a band an equaliser or a phone line
// pushed under it lost its shape there.
constexpr float kLow = -32768.0f + 1.5f * static_cast<float>(kUnitsPerDb);
// A band needs this many columns where both prints sound to have its level
// difference measured; with fewer it says nothing.
constexpr int kMinBandColumns = 8;
constexpr int kFitPasses = 3;

// Equalisers, low-passes and phone lines act mostly on the outer bands
// (100-300 Hz and 2.9-5 kHz), whose shapes they change within the band as
// well; the middle bands carry the recording.
constexpr std::array<double, kRows> kRowWeight = {0.1, 0.4, 1.0, 1.0, 1.0, 1.0, 0.3};

// The level change of a column where no band sounds in both prints: the
// bounds its one-sided cells set (a stored floor cell: the query moved by
// the level stays at most at the floor; a query floor cell: the stored
// value moved back does), closest to the fallback; between conflicting
// bounds, halfway.
double boundedLevel(const float* query, const int16_t* stored, const uint8_t* kind,
                    const std::array<bool, kRows>& rowUsed,
                    const std::array<double, kRows>& rowLevel, int c, double fallback) {
  double high = std::numeric_limits<double>::infinity();
  double low = -high;
  for (int r = 0; r < kRows; ++r) {
    if (!rowUsed[r]) continue;
    const int i = r * kColumns + c;
    if (kind[i] == 3)
      high = std::min(high, kLow - query[i] - rowLevel[r]);
    else if (kind[i] == 2)
      low = std::max(low, stored[i] - rowLevel[r] - kLow);
  }
  if (low > high) return (low + high) / 2;
  return std::clamp(fallback, low, high);
}

}  // namespace

double PrintQuery::bandWeight(int r) { return kRowWeight[r]; }

// The two prints' difference as a band's level change (an equaliser) plus
// a column's level change (a gain that moves along the track), fitted over
// the cells where both sound; what is left over is the distance. A cell
// where one print is at the floor counts only by how far the other one,
// moved by the fitted levels, stands above the floor.
int PrintQuery::shapeErrors(const Mapped& mapped, const Fingerprint& stored,
                            const std::array<bool, kColumns>& use,
                            std::array<double, kColumns>& error, double& dof) {
  std::array<float, kCells> d{};
  std::array<uint8_t, kCells>
      kind{};  // 0: not compared, 1: both sound, 2: query low, 3: stored low
  const int16_t* sv = &stored.values[0][0];
  for (int r = 0; r < kRows; ++r) {
    for (int c = 0; c < kColumns; ++c) {
      const int i = r * kColumns + c;
      if (!use[c]) continue;
      const float sval = sv[i];
      const float qval = mapped.values[i];
      d[i] = sval - qval;
      const bool sLow = sval < kLow;
      const bool qLow = qval < kLow;
      kind[i] = sLow ? (qLow ? 0 : 3) : (qLow ? 2 : 1);
    }
  }
  std::array<double, kRows> rowLevel{};
  std::array<double, kColumns> colLevel{};
  std::array<bool, kRows> rowUsed{};
  for (int r = 0; r < kRows; ++r) {
    int n = 0;
    for (int c = 0; c < kColumns; ++c) n += kind[r * kColumns + c] == 1;
    rowUsed[r] = n >= kMinBandColumns;
  }
  for (int pass = 0; pass < kFitPasses; ++pass) {
    for (int r = 0; r < kRows; ++r) {
      if (!rowUsed[r]) continue;
      double sum = 0;
      int n = 0;
      for (int c = 0; c < kColumns; ++c) {
        const int i = r * kColumns + c;
        if (kind[i] != 1) continue;
        sum += d[i] - colLevel[c];
        ++n;
      }
      rowLevel[r] = sum / n;
    }
    double all = 0;
    int cols = 0;
    for (int c = 0; c < kColumns; ++c) {
      double sum = 0;
      int n = 0;
      for (int r = 0; r < kRows; ++r) {
        const int i = r * kColumns + c;
        if (kind[i] != 1 || !rowUsed[r]) continue;
        sum += d[i] - rowLevel[r];
        ++n;
      }
      colLevel[c] = n > 0 ? sum / n : 0.0;
      if (n > 0) {
        all += colLevel[c];
        ++cols;
      }
    }
    // A column where no band sounds in both has no level change to
    // measure, only bounds: a floor cell says "at most this loud", so a
    // quiet passage that a loudness normaliser lifted stands above the
    // stored floor by any amount. Such a column takes the mean level
    // change moved just far enough into what its floor cells allow.
    const double mean = cols > 0 ? all / cols : 0.0;
    for (int c = 0; c < kColumns; ++c) {
      bool any = false;
      for (int r = 0; r < kRows; ++r) any = any || (kind[r * kColumns + c] == 1 && rowUsed[r]);
      if (!any)
        colLevel[c] =
            boundedLevel(mapped.values.data(), sv, kind.data(), rowUsed, rowLevel, c, mean);
    }
  }
  std::array<std::array<double, kColumns>, kRows> cell{};
  std::array<int, kRows> rowCells{};
  std::array<bool, kColumns> colFitted{};
  for (int c = 0; c < kColumns; ++c) {
    if (!use[c]) continue;
    for (int r = 0; r < kRows; ++r) {
      if (!rowUsed[r]) continue;
      const int i = r * kColumns + c;
      const double level = rowLevel[r] + colLevel[c];
      double e = 0;
      if (kind[i] == 1) {
        e = d[i] - level;
      } else if (kind[i] == 2) {
        e = std::max(0.0, sv[i] - level - kLow);
      } else if (kind[i] == 3) {
        e = std::max(0.0, mapped.values[i] + level - kLow);
      } else {
        continue;
      }
      cell[r][c] = e * e;
      ++rowCells[r];
      // Every column compared has a fitted level, measured or bounded.
      colFitted[c] = true;
    }
  }
  double cells = 0;
  double weights = 0;
  int activeRows = 0;
  for (int r = 0; r < kRows; ++r) {
    if (!rowUsed[r]) continue;
    ++activeRows;
    weights += kRowWeight[r];
    cells += kRowWeight[r] * rowCells[r];
  }
  error.fill(0);
  for (int r = 0; r < kRows; ++r) {
    if (!rowUsed[r]) continue;
    for (int c = 0; c < kColumns; ++c) error[c] += kRowWeight[r] * cell[r][c];
  }
  int activeCols = 0;
  for (bool b : colFitted) activeCols += b;
  // What the fitted levels took: a band's and a column's worth of cells.
  const double meanWeight = activeRows > 0 ? weights / activeRows : 1.0;
  dof = std::max(1.0, cells - meanWeight * (activeRows + activeCols - 1));
  return activeRows;
}

double PrintQuery::compare(const Mapped& mapped, const Fingerprint& stored) {
  // The coarse form of shapeErrors: one fit of the band levels, then the
  // column levels, over the cells where both sound; cells at the floor are
  // left out.
  const int16_t* sv = &stored.values[0][0];
  const float* qv = mapped.values.data();
  const float* wv = mapped.weight.data();
  std::array<float, kCells> d;
  std::array<float, kCells> m;
#pragma omp simd
  for (int i = 0; i < kCells; ++i) {
    const float sval = sv[i];
    const float qval = qv[i];
    const float valid = static_cast<float>(sval >= kLow) * static_cast<float>(qval >= kLow) * wv[i];
    m[i] = valid;
    d[i] = (sval - qval) * valid;
  }
  std::array<float, kRows> rowLevel{};
  std::array<float, kRows> rowCount{};
  std::array<float, kColumns> colSum{};
  std::array<float, kColumns> colCount{};
  for (int r = 0; r < kRows; ++r) {
    float sum = 0;
    float n = 0;
#pragma omp simd reduction(+ : sum, n)
    for (int c = 0; c < kColumns; ++c) {
      sum += d[r * kColumns + c];
      n += m[r * kColumns + c];
    }
    rowCount[r] = n >= kMinBandColumns ? n : 0.0f;
    rowLevel[r] = n >= kMinBandColumns ? sum / n : 0.0f;
  }
  for (int r = 0; r < kRows; ++r) {
    if (rowCount[r] == 0) continue;
    const float level = rowLevel[r];
#pragma omp simd
    for (int c = 0; c < kColumns; ++c) {
      colSum[c] += d[r * kColumns + c] - level * m[r * kColumns + c];
      colCount[c] += m[r * kColumns + c];
    }
  }
  std::array<float, kColumns> colLevel{};
  int activeCols = 0;
  for (int c = 0; c < kColumns; ++c) {
    colLevel[c] = colCount[c] > 0 ? colSum[c] / colCount[c] : 0.0f;
    activeCols += colCount[c] > 0;
  }
  double total = 0;
  double cells = 0;
  double weights = 0;
  int activeRows = 0;
  for (int r = 0; r < kRows; ++r) {
    if (rowCount[r] == 0) continue;
    const float level = rowLevel[r];
    float sum = 0;
#pragma omp simd reduction(+ : sum)
    for (int c = 0; c < kColumns; ++c) {
      const float e = (d[r * kColumns + c] - (level + colLevel[c]) * m[r * kColumns + c]);
      sum += e * e;
    }
    total += kRowWeight[r] * sum;
    cells += kRowWeight[r] * rowCount[r];
    weights += kRowWeight[r];
    ++activeRows;
  }
  if (activeRows == 0) return kNone;
  const double dof = std::max(1.0, cells - weights / activeRows * (activeRows + activeCols - 1));
  return std::sqrt(total / dof) / kUnitsPerDb;
}

double PrintQuery::compareTrimmed(const Mapped& mapped, const Fingerprint& stored) {
  std::array<bool, kColumns> use{};
  std::array<int, kColumns> order{};
  int used = 0;
  for (int c = 0; c < kColumns; ++c) {
    use[c] = mapped.weight[c] != 0.0f;
    if (use[c]) order[used++] = c;
  }
  if (used == 0) return kNone;
  std::array<double, kColumns> error{};
  double dof = 1;
  if (shapeErrors(mapped, stored, use, error, dof) == 0) return kNone;
  // Fitted again without the worst tenth of the columns.
  std::sort(order.begin(), order.begin() + used, [&](int a, int b) { return error[a] < error[b]; });
  const int keep = used - used / kTrimShare;
  use.fill(false);
  for (int i = 0; i < keep; ++i) use[order[i]] = true;
  if (shapeErrors(mapped, stored, use, error, dof) == 0) return kNone;
  double total = 0;
  for (double e : error) total += e;
  return std::sqrt(total / dof) / kUnitsPerDb;
}

PrintQuery::Alignment PrintQuery::refine(const Mapped& start, const Fingerprint& stored) const {
  Alignment best{compareTrimmed(start, stored), start.scale, start.offset};
  Mapped mapped;
  // Half steps of the coarse grid around its best, then quarter steps
  // around the best of those.
  for (const double fraction : {0.5, 0.25}) {
    const Alignment centre = best;
    for (int i = -2; i <= 2; ++i) {
      for (int k = -2; k <= 2; ++k) {
        if (i == 0 && k == 0) continue;
        if (fraction < 0.5 && (std::abs(i) > 1 || std::abs(k) > 1)) continue;
        const double scale = centre.scale + i * kCoarseScaleStep * fraction;
        const double offset = centre.offset + k * kCoarseOffsetStep * fraction;
        if (!map(scale, offset, mapped)) continue;
        const double d = compareTrimmed(mapped, stored);
        if (d < best.distance) best = {d, scale, offset};
      }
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
  if (steady(stored)) {
    best = steadyDistance(stored);
    return best <= limit ? best : kNone;
  }
  for (const Mapped& mapped : grid_) {
    if (mapped.scale < low - kCoarseScaleStep / 2 || mapped.scale > high + kCoarseScaleStep / 2)
      continue;
    best = std::min(best, compare(mapped, stored));
  }
  best *= flatness(stored);
  return best <= limit ? best : kNone;
}

double PrintQuery::distance(const Fingerprint& stored, int storedSeconds) const {
  return align(stored, storedSeconds).distance;
}

PrintQuery::Alignment PrintQuery::align(const Fingerprint& stored, int storedSeconds) const {
  double low = 0;
  double high = 0;
  scaleRange(storedSeconds, low, high);
  if (steady(stored)) return {steadyDistance(stored), 1, 0};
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
  const double factor = flatness(stored);
  if (best * factor > kCoarseLimit) return {best * factor, start->scale, start->offset};
  Alignment found = refine(*start, stored);
  found.distance *= factor;
  return found;
}

double PrintQuery::shapeSpread(const Fingerprint& print) {
  std::array<double, kRows> rowMean{};
  std::array<double, kColumns> colMean{};
  double grand = 0;
  for (int r = 0; r < kRows; ++r) {
    for (int c = 0; c < kColumns; ++c) {
      rowMean[r] += print.values[r][c] / static_cast<double>(kColumns);
      colMean[c] += print.values[r][c] / static_cast<double>(kRows);
    }
    grand += rowMean[r] / kRows;
  }
  double squares = 0;
  double weights = 0;
  for (int r = 0; r < kRows; ++r) {
    for (int c = 0; c < kColumns; ++c) {
      const double x = print.values[r][c] - rowMean[r] - colMean[c] + grand;
      squares += kRowWeight[r] * x * x;
    }
    weights += kRowWeight[r] * kColumns;
  }
  return std::sqrt(squares / weights) / kUnitsPerDb;
}

double PrintQuery::flatness(const Fingerprint& stored) const {
  const double spread = std::min(spread_, shapeSpread(stored));
  return spread >= kMinSpreadDb ? 1.0 : kMinSpreadDb / std::max(spread, kSteadyDb);
}

bool PrintQuery::steady(const Fingerprint& stored) const {
  return std::min(spread_, shapeSpread(stored)) < kSteadyDb;
}

double PrintQuery::steadyDistance(const Fingerprint& stored) const {
  Mapped mapped;
  if (!map(1.0, 0.0, mapped)) return kNone;
  double sum = 0;
  double weights = 0;
  for (int r = 0; r < kRows; ++r) {
    for (int c = 0; c < kColumns; ++c) {
      const int i = r * kColumns + c;
      sum += mapped.weight[i] * (stored.values[r][c] - mapped.values[i]);
      weights += mapped.weight[i];
    }
  }
  if (weights == 0) return kNone;
  const double mean = sum / weights;
  double squares = 0;
  for (int r = 0; r < kRows; ++r) {
    for (int c = 0; c < kColumns; ++c) {
      const int i = r * kColumns + c;
      const double e = stored.values[r][c] - mapped.values[i] - mean;
      squares += mapped.weight[i] * e * e;
    }
  }
  return std::sqrt(squares / weights) / kUnitsPerDb;
}
