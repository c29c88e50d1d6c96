/*
 * Averages the last five samples of each kind in a small ring and turns the averages into
 * whole-second estimates.
 */
#include "tool/JobTimings.h"

#include <algorithm>
#include <mutex>

#include "base/Locks.h"

namespace {

struct Ring {
  double samples[5] = {};
  int next = 0;
  int count = 0;
  double average;
};

Ring rings[2] = {{.average = 5.0}, {.average = 1.0}};

Ring* ringOf(int kind) {
  if (kind == kFingerprintTiming) return &rings[0];
  if (kind == kAnalysisTiming) return &rings[1];
  return nullptr;
}

}  // namespace

void recordTiming(int kind, double value) {
  Corvanta::LoggedLock lock(Corvanta::queueMutex, 0);
  Ring* ring = ringOf(kind);
  if (!ring) return;
  // The first sample replaces the preset average: after one of 8.0, count is 1 and the average
  // 8.0. From the sixth on, the oldest is overwritten.
  if (ring->count < 5) ++ring->count;
  ring->samples[ring->next] = value;
  ring->next = ring->next == 4 ? 0 : ring->next + 1;
  double sum = 0;
  for (int i = 0; i < ring->count; ++i) sum += ring->samples[i];
  ring->average = sum / ring->count;
}

double timingAverage(int kind) {
  Corvanta::LoggedLock lock(Corvanta::queueMutex, 0);
  Ring* ring = ringOf(kind);
  return ring ? ring->average : 0.0;
}

int fingerprintEstimate() {
  int estimate = static_cast<int>(timingAverage(kFingerprintTiming));
  return estimate == 0 ? 5 : estimate;
}

int analysisEstimate(int seconds) {
  // At an average of 0.25, 900 s give 600 * 0.25 = 150; 3 s give 0.75, cut to 0, so the length 3
  // is returned.
  int estimate = static_cast<int>(std::min(seconds, 600) * timingAverage(kAnalysisTiming));
  return estimate < 1 ? seconds : estimate;
}
