/*
 * Turns three analysis values into one number from 0 to 1 by comparing a point's distances to a
 * low and a high corner. The shared corners are written by computeMoodBounds and read by
 * moodEnergy, so bounds have to be computed first, and again when the analysed songs change. The
 * absolute and profile variants use fixed corners, and pickSongByMood measures the library afresh
 * without touching the shared ones.
 */
#include "mixing/MoodGeometry.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "library/Engine.h"
#include "library/Profile.h"
#include "library/ProfileProvider.h"
#include "library/Song.h"

namespace Corvanta {

// Both corners start at zero. Until bounds are computed the two distances are equal, so a mood of
// (3, 4, 0) gives 5 / (5 + 5) = 0.5.
std::array<int16_t, 3> moodLowCorner{};
std::array<int16_t, 3> moodHighCorner{};

namespace {

using Corner = std::array<int32_t, 3>;

const Corner kAbsoluteLow = {-32768, -32768, -32768};
const Corner kAbsoluteHigh = {32767, 32767, 32767};

Corner moodOf(const MusicData* song) {
  return {song->analysis[kMoodValues[0]], song->analysis[kMoodValues[1]],
          song->analysis[kMoodValues[2]]};
}

// The distances to both corners; the position is dL / (dL + dH).
void cornerDistances(const Corner& v, const Corner& low, const Corner& high, double& dL,
                     double& dH) {
  double sl = 0, sh = 0;
  for (int i = 0; i < 3; ++i) {
    // The difference is taken in 32 bits, as 32767 - (-32768) = 65535 overflows 16. Squaring
    // happens in double, because 65535 squared would overflow 32 bits.
    double a = static_cast<double>(v[i] - low[i]);
    double b = static_cast<double>(v[i] - high[i]);
    sl += a * a;
    sh += b * b;
  }
  dL = std::sqrt(sl);
  dH = std::sqrt(sh);
}

// With corners at 0 and 100 on each axis, (25, 25, 25) gives about 43.3 / (43.3 + 129.9) = 0.25.
// The sum is zero only if both corners coincide with the point; the guard then avoids 0 / 0.
double position(const Corner& v, const Corner& low, const Corner& high) {
  double dL, dH;
  cornerDistances(v, low, high, dL, dH);
  return dL + dH == 0 ? 0.0 : dL / (dL + dH);
}

// False without analysed songs (corners untouched).
bool libraryCorners(const Engine* library, Corner& low, Corner& high) {
  bool any = false;
  for (const auto& song : library->songs) {
    if (!song->isAnalysed()) continue;
    Corner v = moodOf(song.get());
    if (!any) {
      // The first analysed song sets both corners. Starting from the callers' zeros would pull low
      // down to 0 for moods that all lie between 100 and 200.
      low = high = v;
      any = true;
      continue;
    }
    for (int i = 0; i < 3; ++i) {
      // Works per axis, so a corner need not be a real song: (0, 10, 5) and (4, 2, 9) give low (0,
      // 2, 5) and high (4, 10, 9).
      low[i] = std::min(low[i], v[i]);
      high[i] = std::max(high[i], v[i]);
    }
  }
  return any;
}

Corner widen(const std::array<int16_t, 3>& c) { return {c[0], c[1], c[2]}; }

}  // namespace

// With a null library or no analysed song, the previous bounds stay in force.
void computeMoodBounds(Engine* library) {
  if (!library) return;
  Corner low{}, high{};
  if (!libraryCorners(library, low, high)) return;
  for (int i = 0; i < 3; ++i) {
    moodLowCorner[i] = static_cast<int16_t>(low[i]);
    moodHighCorner[i] = static_cast<int16_t>(high[i]);
  }
}

double moodEnergy(const MusicData* song) {
  return position(moodOf(song), widen(moodLowCorner), widen(moodHighCorner));
}

// Independent of the loaded library, so results from different libraries can be compared.
double absoluteMoodEnergy(const MusicData* song) {
  return position(moodOf(song), kAbsoluteLow, kAbsoluteHigh);
}

// Profile values are normalised (deviations from the library's mean), so a
// profile is measured between corners a few deviations either side of the
// mean; a profile at the mean sits between them. A profile whose three
// values are all 0 answers 0.
double profileMoodEnergy(const Profile* profile) {
  if (!profile) return 0;
  double v[3];
  bool allZero = true;
  for (int i = 0; i < 3; ++i) {
    v[i] = profile->values[kMoodValues[i]];
    if (v[i] != 0) allZero = false;
  }
  // Without this return the formula would give 0.5 for such a profile, halfway between the
  // corners.
  if (allZero) return 0;
  constexpr double kCorner = 3.0;
  double sl = 0, sh = 0;
  for (double x : v) {
    // Clamping lets far values reach the ends: (9, 9, 9) becomes (3, 3, 3) and gives 1, where
    // unclamped it would give 12 / (12 + 6) = 0.67.
    double clamped = std::clamp(x, -kCorner, kCorner);
    sl += (clamped + kCorner) * (clamped + kCorner);
    sh += (clamped - kCorner) * (clamped - kCorner);
  }
  double dL = std::sqrt(sl), dH = std::sqrt(sh);
  return dL + dH == 0 ? 0.0 : dL / (dL + dH);
}

double providerMoodEnergy(ProfileProvider* provider) {
  Profile* profile = provider ? provider->getProfile() : nullptr;
  return profile ? profileMoodEnergy(profile) : 0.0;
}

Song* pickSongByMood(Engine* library, double wanted) {
  if (!library) return nullptr;
  Corner low{}, high{};
  if (!libraryCorners(library, low, high)) return nullptr;
  std::vector<std::pair<double, Song*>> entries;
  for (const auto& song : library->songs) {
    if (!song->isAnalysed()) continue;
    double dL, dH;
    cornerDistances(moodOf(song.get()), low, high, dL, dH);
    // Happens when all analysed songs share one mood; the list then stays empty and the answer is
    // null.
    if (dL + dH == 0) continue;
    entries.emplace_back(dL / (dL + dH), song.get());
  }
  if (entries.empty()) return nullptr;
  // Clamp would let NaN through, and converting it to an index is undefined, so it counts as 1.
  if (std::isnan(wanted)) wanted = 1;
  wanted = std::clamp(wanted, 0.0, 1.0);
  std::sort(entries.begin(), entries.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  auto index = static_cast<size_t>(wanted * static_cast<double>(entries.size()));
  // A wanted 1.0 with 4 entries gives index 4, one past the end, and is pulled back to 3.
  if (index >= entries.size()) index = entries.size() - 1;
  return entries[index].second;
}

}  // namespace Corvanta
