/*
 * Computes the mean and deviation of the songs' analysis values, normalises averages against them,
 * ranks artists and albums by distance and fills in missing core genre masks.
 * Engine::computeStatistics sets the engine's mean and deviation first and then has the artists
 * and albums update their profiles; the nearest searches skip items without a profile, so they
 * depend on that step. Both kinds of search score the items into pairs and leave the ordering to
 * takeNearest. estimateCoreGenres works separately, on the masks of songs, genres and artists.
 */
#include "library/LibraryStatistics.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "base/Random.h"
#include "library/Album.h"
#include "library/Artist.h"
#include "library/Engine.h"
#include "library/Genre.h"
#include "library/GenreFilter.h"
#include "library/MixServices.h"
#include "library/Profile.h"
#include "library/Song.h"
#include "library/SongDistance.h"

namespace Corvanta {

// Entry i here, entry i of the deviations and entry i of a song's analysis belong to the same
// value, so the three must keep one order.
const std::array<double, kStatisticsCount> defaultAnalysisMean = {
    -25404.99904559637,  -24742.262251238888, -18547.591499514932, -31754.575405752643,
    -523.6944597393743,  14391.55030808359,   -27323.99304124387,  -31948.97283620441,
    -31508.581336689476, -5144.848391410367,  -25688.187734340176, 14686.942358216,
    -25633.997262644538, -5358.02059833766,   -25981.28904795616,  -31049.681889928943,
    -3256.1726421772987, -19707.154990954143, -21084.068344738982, -11900.054883452634,
    -24583.42243897323,  -31624.352064815543, -32112.252413539947, -8432.629597000445,
    -20155.801248066284, -3105.0926977634444, -15151.363952909096, -30417.99330344267,
    -14925.016817430977, -1273.0847426518787, -3491.5747187917877, -21746.864668711816,
    -16076.930396706783, -29812.29329033273,  -32127.42196701539};

const std::array<double, kStatisticsCount> defaultAnalysisDeviation = {
    4709.235558, 4116.363294, 7298.056235,  1563.344923,  13322.002378, 14126.798199, 11322.973169,
    1118.400648, 1630.489196, 7161.611467,  2005.115174,  7900.624274,  9510.275506,  7479.123557,
    8180.483163, 2795.462594, 7503.068768,  2915.498047,  10847.497438, 7859.67446,   7734.065567,
    1696.761077, 3034.979081, 11656.008303, 13819.841418, 11236.818109, 11025.095397, 7354.811904,
    6386.58443,  5299.885486, 6145.087916,  5947.231131,  8620.095857,  8463.916376,  2814.583278};

bool moodBoundsWithStatistics = false;

namespace {

constexpr int kOwnStatisticsSongs = 100;

// Sums of each value over the analysed songs; their number.
int sumAnalysed(const std::vector<Song*>& songs, std::array<double, kStatisticsCount>& sums) {
  // Adds to what sums already holds, so callers pass a zeroed array. Songs that are not analysed
  // count neither in the sums nor in the returned number.
  int n = 0;
  for (const Song* song : songs) {
    if (!song->isAnalysed()) continue;
    ++n;
    for (int i = 0; i < kStatisticsCount; ++i) sums[i] += song->analysis[i];
  }
  return n;
}

// The count nearest (distance, item) pairs, nearest first, into out.
template <class T>
void takeNearest(std::vector<std::pair<double, T*>>& scored, int count, std::vector<T*>& out) {
  auto byDistance = [](const auto& a, const auto& b) { return a.first < b.first; };
  // A count of 0 or less takes nothing, and a count above the number of items takes them all.
  const size_t take = count > 0 ? std::min(scored.size(), static_cast<size_t>(count)) : 0;
  // With 500 scored items and a count of 10, only the first 10 places need to be put in order.
  // Neither sort is stable, so items at equal distance come in no fixed order.
  if (take < scored.size())
    std::partial_sort(scored.begin(), scored.begin() + static_cast<std::ptrdiff_t>(take),
                      scored.end(), byDistance);
  else
    std::sort(scored.begin(), scored.end(), byDistance);
  // Appends: whatever the caller already had in out stays in front.
  for (size_t i = 0; i < take; ++i) out.push_back(scored[i].second);
}

// A null filter accepts everything. The two overloads let the templates below serve artists and
// albums with the same code.
bool accepted(GenreFilter* filter, Artist* artist) {
  return !filter || filter->acceptArtist(artist);
}
bool accepted(GenreFilter* filter, Album* album) { return !filter || filter->acceptAlbum(album); }

template <class T>
void nearestByDistance(const std::vector<std::unique_ptr<T>>& items, std::vector<T*>& out,
                       GenreFilter* filter, int count, ProfileProviderDistance& distance) {
  std::vector<std::pair<double, T*>> scored;
  for (const auto& item : items) {
    if (!item->getProfile() || !accepted(filter, item.get())) continue;
    const double d = distance.distance(item.get());
    // A negative distance leaves the item out of the ranking altogether; it does not count as very
    // near.
    if (d >= 0) scored.emplace_back(d, item.get());
  }
  takeNearest(scored, count, out);
}

template <class T>
void nearestToProfile(const std::vector<std::unique_ptr<T>>& items, std::vector<T*>& out,
                      GenreFilter* filter, const Profile& profile, int count) {
  std::vector<std::pair<double, T*>> scored;
  for (const auto& item : items) {
    // Unlike nearestByDistance, this search drops internal items itself, so they stay out even
    // when there is no filter.
    if ((item->flags & T::kInternal) || !item->getProfile() || !accepted(filter, item.get()))
      continue;
    scored.emplace_back(Profile::distanceSquared(profile, *item->getProfile()), item.get());
  }
  takeNearest(scored, count, out);
}

// The song's own mask wins over its genre's; 0 means that neither is known.
int32_t songEstimate(const Song* song) {
  if (song->coreGenres != 0) return song->coreGenres;
  if (song->genre && song->genre->coreGenres != 0) return song->genre->coreGenres;
  return 0;
}

// A stored mask is returned as it is. Otherwise the songs' masks are combined bit by bit: songs
// with 1, 0 and 4 give 5.
int32_t artistEstimate(const Artist* artist) {
  if (artist->coreGenres != 0) return artist->coreGenres;
  int32_t mask = 0;
  for (const Song* song : artist->getSongs()) mask |= songEstimate(song);
  return mask;
}

}  // namespace

bool averageAnalysis(int16_t* out, const std::vector<Song*>& songs, int minCount) {
  std::array<double, kStatisticsCount> sums{};
  const int n = sumAnalysed(songs, sums);
  // The test for 0 is separate because a minCount of 0 or less would otherwise let the division by
  // n through.
  if (n < minCount || n == 0) return false;
  // Sums of -7 over 2 songs give -3.5, stored as -3. An average of int16 values stays within their
  // range, so the cast cannot overflow.
  for (int i = 0; i < kStatisticsCount; ++i) out[i] = static_cast<int16_t>(std::trunc(sums[i] / n));
  return true;
}

std::unique_ptr<Profile> makeNormalisedAverageProfile(const std::vector<Song*>& songs, int minCount,
                                                      const double* mean, const double* deviation) {
  std::array<double, kStatisticsCount> sums{};
  const int n = sumAnalysed(songs, sums);
  if (n < minCount || n == 0) return nullptr;
  std::array<double, kStatisticsCount> values{};
  bool any = false;
  for (int i = 0; i < kStatisticsCount; ++i) {
    const double a = sums[i] / n;
    // An average of 120 with mean 100 and deviation 10 becomes 2. A deviation of 0 gives 0 in
    // place of a division by zero.
    values[i] = deviation[i] != 0.0 ? (a - mean[i]) / deviation[i] : 0.0;
    any = any || values[i] != 0.0;
  }
  if (!any) return nullptr;
  return std::make_unique<Profile>(values.data(), n);
}

// Takes values that are already averaged. In contrast to makeNormalisedAverageProfile it returns a
// profile even when every value comes out as 0, and sampleCount is only passed on.
std::unique_ptr<Profile> normaliseValues(const double* values, int sampleCount, const double* mean,
                                         const double* deviation) {
  std::array<double, kStatisticsCount> v{};
  for (int i = 0; i < kStatisticsCount; ++i)
    v[i] = deviation[i] != 0.0 ? (values[i] - mean[i]) / deviation[i] : 0.0;
  return std::make_unique<Profile>(v.data(), sampleCount);
}

// The divisor is 2^31 - 1, so a draw of that size gives exactly 1.0; code that scales the result
// to an index has to allow for it.
double randomDouble() { return randomNumber() / 2147483647.0; }

void Engine::computeStatistics() {
  // One pass over the songs for the sums, which also copies the analysed
  // songs' values side by side, and one over that copy for the squared
  // differences; each value's sum still adds the songs in list order, so the
  // figures do not change.
  using Values = std::array<int16_t, kValueCount>;
  std::vector<Values> analysed;
  analysed.reserve(songs.size());
  std::array<double, kValueCount> sums{};
  for (const auto& song : songs) {
    if (!song->isAnalysed()) continue;
    const Values& values = analysed.emplace_back(song->analysis);
    for (int i = 0; i < kValueCount; ++i) sums[i] += values[i];
  }
  const size_t n = analysed.size();
  // Without analysed songs this gives 0, which the defaults below then replace.
  for (int i = 0; i < kValueCount; ++i) mean[i] = n ? sums[i] / static_cast<double>(n) : 0.0;
  std::array<double, kValueCount> squares{};
  for (const Values& values : analysed) {
    for (int i = 0; i < kValueCount; ++i) {
      const double d = values[i] - mean[i];
      squares[i] += d * d;
    }
  }
  // Divides by n - 1, the sample deviation, and so needs two songs. Values 2 and 4 have mean 3 and
  // squares adding up to 2, which gives the root of 2, about 1.41.
  for (int i = 0; i < kValueCount; ++i)
    deviation[i] = n > 1 ? std::sqrt(squares[i] / static_cast<double>(n - 1)) : 0.0;
  // Both arrays are replaced together, so a mean is never paired with a deviation from another
  // source. The copies write kStatisticsCount entries, which the engine's arrays must be able to
  // hold.
  if (n < kOwnStatisticsSongs || artists.size() < 2 || albums.size() < 2) {
    std::copy(defaultAnalysisMean.begin(), defaultAnalysisMean.end(), mean.begin());
    std::copy(defaultAnalysisDeviation.begin(), defaultAnalysisDeviation.end(), deviation.begin());
  }
  // Runs only once mean and deviation are final, because the profiles are updated against this
  // engine. Moving it above the fallback would expose the figures of a library that is too small.
  for (const auto& artist : artists) artist->updateProfile(this, true);
  for (const auto& album : albums) album->updateProfile(this);
  if (moodBoundsWithStatistics) updateMoodBounds(this);
}

void Engine::nearestArtists(std::vector<Artist*>& out, GenreFilter* filter, int count,
                            ProfileProviderDistance& distance) const {
  nearestByDistance(artists, out, filter, count, distance);
}

void Engine::nearestAlbums(std::vector<Album*>& out, GenreFilter* filter, int count,
                           ProfileProviderDistance& distance) const {
  nearestByDistance(albums, out, filter, count, distance);
}

void Engine::nearestArtistsToProfile(std::vector<Artist*>& out, GenreFilter* filter,
                                     const Profile& profile, int count) const {
  nearestToProfile(artists, out, filter, profile, count);
}

void Engine::nearestAlbumsToProfile(std::vector<Album*>& out, GenreFilter* filter,
                                    const Profile& profile, int count) const {
  nearestToProfile(albums, out, filter, profile, count);
}

// Fills only masks that are 0 and flags each one it fills, so estimates stay distinguishable from
// known masks. A second run leaves filled masks alone.
void Engine::estimateCoreGenres() {
  for (const auto& artist : artists) {
    if (artist->coreGenres != 0) continue;
    const int32_t mask = artistEstimate(artist.get());
    if (mask == 0) continue;
    artist->coreGenres = mask;
    artist->flags |= Artist::kCoreGenresEstimated;
  }
  // Artists came first, so artistEstimate usually returns a stored mask here without walking the
  // artist's songs again. If an artist got 5 from songs with 1 and 4, a third song of that artist
  // with no mask of its own or from its genre gets 5, while the other two keep theirs.
  for (const auto& song : songs) {
    if (song->coreGenres != 0) continue;
    int32_t mask = songEstimate(song.get());
    if (mask == 0 && song->artist) mask = artistEstimate(song->artist);
    if (mask == 0) continue;
    song->coreGenres = mask;
    song->flags |= Song::kCoreGenresEstimated;
  }
}

}  // namespace Corvanta
