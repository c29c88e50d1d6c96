#pragma once

// Running averages of the last five jobs of a kind, for the time estimates a
// listener is shown. Changed and read under queueMutex.

inline constexpr int kFingerprintTiming = 1;  // seconds per fingerprint job (5.0 at first)
inline constexpr int kAnalysisTiming = 2;     // seconds per second of audio (1.0 at first)

void recordTiming(int kind, double value);
double timingAverage(int kind);

// Seconds the next fingerprint job is expected to take (5 while the average
// is below one second).
int fingerprintEstimate();
// Seconds expected for analysing `seconds` of audio (of which at most 600
// count); the song's length when that is below 1.
int analysisEstimate(int seconds);
