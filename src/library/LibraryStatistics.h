#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace Corvanta {

class Profile;
class Song;

constexpr int kStatisticsCount = 35;

// Means and deviations of the analysis values used while a library is too
// small for its own (fewer than 100 analysed songs, 2 artists, 2 albums).
extern const std::array<double, kStatisticsCount> defaultAnalysisMean;
extern const std::array<double, kStatisticsCount> defaultAnalysisDeviation;

// Off; when on, computing a library's statistics also recomputes the mood
// bounds of the mixing engine.
extern bool moodBoundsWithStatistics;

// The average of the analysed songs' values, truncated toward zero; false,
// out untouched, with fewer than minCount analysed songs.
bool averageAnalysis(int16_t* out, const std::vector<Song*>& songs, int minCount);

// How many deviations the analysed songs' average lies from the mean, per
// value; null with fewer than minCount analysed songs or when every value
// is 0.
std::unique_ptr<Profile> makeNormalisedAverageProfile(const std::vector<Song*>& songs, int minCount,
                                                      const double* mean, const double* deviation);
// (values - mean) / deviation per value, 0 where the deviation is 0.
std::unique_ptr<Profile> normaliseValues(const double* values, int sampleCount, const double* mean,
                                         const double* deviation);

// randomNumber() / 2147483647.0, from 0 to 1.
double randomDouble();

}  // namespace Corvanta
