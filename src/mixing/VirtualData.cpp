/*
 * Builds playlists that run through a given sequence of songs, and supplies the sizing,
 * copy-picking and distance helpers. Both mixes count in base units: they subtract the accepted
 * entries and the waypoints still to come from the total and share out the remainder.
 * transitionMix grows one PlaylistLimit song by song, with a rejector that keeps waypoints back
 * until their turn. segmentMix runs a separate MixEngine per waypoint, joins the results and then
 * orders them. Both check for cancellation after each round and then return what they have so far.
 */
#include "mixing/VirtualData.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "library/Album.h"
#include "library/Artist.h"
#include "library/Engine.h"
#include "library/EngineListener.h"
#include "library/LibraryStatistics.h"
#include "library/Song.h"
#include "library/SongDistance.h"
#include "mixing/MixEngine.h"
#include "mixing/PlaylistOrder.h"
#include "mixing/Rejectors.h"

namespace Corvanta {

namespace {

int64_t sizeIn(int unit, const Song* song) {
  switch (unit) {
    case PlaylistLimit::kSongs:
      return 1;
    case PlaylistLimit::kMinutes:
      return song->seconds;
    case PlaylistLimit::kMegabytes:
      return song->bytes;
    default:
      return 0;
  }
}

// Turns a budget in base units into a number of songs, at least 1 even when the budget is spent.
// With three songs totalling 750 seconds the average is 250, so a budget of 1000 gives 4.
int32_t countFor(int64_t budget, int unit, int64_t sum, int64_t count) {
  if (unit == PlaylistLimit::kSongs) {
    return static_cast<int32_t>(
        std::clamp<int64_t>(budget, 1, std::numeric_limits<int32_t>::max()));
  }
  if (unit != PlaylistLimit::kMinutes && unit != PlaylistLimit::kMegabytes) return 1;
  // Without a usable average size one song is the only safe estimate.
  if (count <= 0) return 1;
  int64_t average = sum / count;
  if (average <= 0) return 1;
  return static_cast<int32_t>(
      std::clamp<int64_t>(budget / average, 1, std::numeric_limits<int32_t>::max()));
}

bool isMiscellaneous(const Song* song) {
  return song->album && song->album->name == L"Miscellaneous";
}

void reportProgress(Engine* library, double percent, int listenerContext) {
  if (library && library->listener) library->listener->progressPercent(percent, listenerContext);
}

// Whole percent of the total, reported as a double.
void reportShare(Engine* library, int64_t done, int64_t total, int listenerContext) {
  if (total <= 0 || !library || !library->listener) return;
  const int64_t percent = done * 100 / total;
  reportProgress(library, static_cast<double>(percent), listenerContext);
}

bool isCancelled(Engine* library, int listenerContext) {
  return library && library->listener && library->listener->isCancelled(listenerContext);
}

// Saturates at the int32_t limits, where a plain cast would lose the high bits.
int32_t toInt32(int64_t value) {
  return static_cast<int32_t>(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

}  // namespace

bool ToggledSongRejector::reject(PlaylistLimit&, Song* song, bool& holdBack) {
  // Sets holdBack itself, so that the limit can retry a postponed song later.
  if (enabled && song != admitted && std::find(songs.begin(), songs.end(), song) != songs.end()) {
    holdBack = true;
    return true;
  }
  return false;
}

int64_t totalOfEntries(int unit, const std::vector<ScoredSong>& entries) {
  if (unit == PlaylistLimit::kSongs) return static_cast<int64_t>(entries.size());
  int64_t sum = 0;
  for (const ScoredSong& entry : entries) sum += sizeIn(unit, entry.song);
  return sum;
}

int64_t totalOfSongs(int unit, Song* const* first, Song* const* end) {
  if (unit == PlaylistLimit::kSongs) return end - first;
  int64_t sum = 0;
  for (; first != end; ++first) sum += sizeIn(unit, *first);
  return sum;
}

int32_t estimateSongCount(int64_t budget, int unit, const std::vector<ScoredSong>& entries) {
  return countFor(budget, unit, totalOfEntries(unit, entries),
                  static_cast<int64_t>(entries.size()));
}

int32_t estimateSongCountOfSongs(int64_t budget, int unit, const std::vector<Song*>& songs) {
  return countFor(budget, unit, totalOfSongs(unit, songs.data(), songs.data() + songs.size()),
                  static_cast<int64_t>(songs.size()));
}

bool hasClient(Engine* library) { return library && library->getClient() != nullptr; }

bool keepAnalysedSongs(std::vector<Song*>& songs) {
  // Null entries are dropped too, and the rest keep their order.
  songs.erase(std::remove_if(songs.begin(), songs.end(),
                             [](const Song* song) { return !song || !song->isAnalysed(); }),
              songs.end());
  return songs.size() > 1;
}

// Groups songs around the first one not yet grouped and marks all but the best of each group.
// Members are matched against that first song only: if A matches B and B matches C but A does not
// match C, then C stays out of A's group. Songs without a fingerprint keep 0.
std::vector<int32_t> findDuplicateCopies(const std::vector<Song*>& songs) {
  constexpr int32_t kLesser = 1;
  constexpr int32_t kGrouped = 2;
  std::vector<int32_t> flags(songs.size(), 0);
  for (size_t i = 0; i < songs.size(); ++i) {
    if (flags[i] != 0 || !songs[i]->fingerprint) continue;
    flags[i] |= kGrouped;
    std::vector<size_t> group{i};
    // The scan from 0 skips i and the songs before it, which by now are flagged or have no
    // fingerprint.
    for (size_t j = 0; j < songs.size(); ++j) {
      if (flags[j] != 0 || !songs[j]->fingerprint) continue;
      if (fingerprintsMatch(*songs[i]->fingerprint, *songs[j]->fingerprint)) {
        flags[j] |= kGrouped;
        group.push_back(j);
      }
    }
    if (group.size() < 2) continue;
    std::vector<Song*> members;
    members.reserve(group.size());
    for (size_t g : group) members.push_back(songs[g]);
    Song* keep = pickBestCopy(members);
    for (size_t g : group)
      if (songs[g] != keep) flags[g] |= kLesser;
  }
  for (int32_t& flag : flags) flag &= kLesser;
  return flags;
}

// Narrows the copies in steps: highest bitrate, then no various-artists entries if the artist ids
// differ, then the largest album, then a random pick among those left. The list is taken by value
// because it is filtered here; its entries must not be null.
Song* pickBestCopy(std::vector<Song*> songs) {
  if (songs.empty()) return nullptr;
  int maxBitrate = std::numeric_limits<int>::min();
  int firstId = 0;
  bool mixed = false;
  for (const Song* song : songs) {
    maxBitrate = std::max<int>(maxBitrate, song->bitrate);
    int id = song->artist ? song->artist->serviceId : 0;
    if (id == 0) continue;
    if (firstId == 0)
      firstId = id;
    else if (id != firstId)
      mixed = true;
  }
  songs.erase(std::remove_if(songs.begin(), songs.end(),
                             [&](const Song* s) { return s->bitrate < maxBitrate; }),
              songs.end());
  // The song that set the maximum bitrate always survives the filter, so front is valid here.
  if (songs.size() <= 1) return songs.front();
  if (mixed) {
    std::vector<Song*> named;
    for (Song* song : songs)
      if (!song->artist || song->artist->serviceId != Artist::kVariousArtistsServiceId)
        named.push_back(song);
    // Copies that all belong to the various-artists entry stay candidates.
    if (!named.empty()) songs = std::move(named);
  }
  // Without an album other than Miscellaneous, largest stays 0 and the filter below is skipped,
  // since it could empty the list.
  size_t largest = 0;
  for (const Song* song : songs)
    if (song->album && !isMiscellaneous(song))
      largest = std::max(largest, song->album->songs.size());
  if (largest > 0) {
    songs.erase(std::remove_if(songs.begin(), songs.end(),
                               [&](const Song* s) {
                                 return isMiscellaneous(s) || !s->album ||
                                        s->album->songs.size() < largest;
                               }),
                songs.end());
  }
  auto index = static_cast<size_t>(std::floor(randomDouble() * static_cast<double>(songs.size())));
  // Covers a draw of exactly 1.0, which would index one past the end.
  if (index >= songs.size()) index = 0;
  return songs[index];
}

// Takes each candidate's distance to its nearest seed and returns a middle value of those. The
// first seed picks the measure for all: DistanceWithProfile if it has a profile, otherwise
// BasicSongDistance, even when later seeds have profiles. One distance object is reused by
// switching its seed.
double medianSeedDistance(const std::vector<Song*>& seeds, const std::vector<Song*>& candidates,
                          int style, bool useAngle) {
  if (seeds.empty() || candidates.empty()) return 0.0;
  Profile* firstProfile = seeds.front()->getProfile();
  std::unique_ptr<DistanceWithProfile> weighted;
  std::unique_ptr<BasicSongDistance> basic;
  if (firstProfile)
    weighted = std::make_unique<DistanceWithProfile>(firstProfile, style, useAngle, seeds.front());
  else
    basic = std::make_unique<BasicSongDistance>(seeds.front());
  std::vector<double> nearest;
  nearest.reserve(candidates.size());
  for (Song* candidate : candidates) {
    double best = std::numeric_limits<double>::infinity();
    for (Song* seed : seeds) {
      double d;
      if (weighted) {
        weighted->seed = seed;
        Profile* own = seed->getProfile();
        weighted->profile = own ? own : firstProfile;
        d = weighted->distance(candidate);
      } else {
        basic->seed = seed;
        d = basic->distance(candidate);
      }
      best = std::min(best, d);
    }
    nearest.push_back(best);
  }
  // Four values give index 2, five give 3. For a single value (1 + 1) / 2 would be past the end,
  // hence the cap.
  size_t at = std::min((nearest.size() + 1) / 2, nearest.size() - 1);
  std::nth_element(nearest.begin(), nearest.begin() + static_cast<ptrdiff_t>(at), nearest.end());
  return nearest[at];
}

std::vector<Song*> transitionMix(Engine* library, const std::vector<Song*>& waypoints,
                                 GenreFilter* filter, int, int, int32_t amount, int32_t unit,
                                 int artistWindowAmount, int artistWindowUnit, bool,
                                 int listenerContext) {
  const size_t n = waypoints.size();
  if (n == 0) return {};
  MixEngine mixer;
  mixer.addEngine(library);
  PlaylistLimit gaps(0, PlaylistLimit::kSongs);
  DuplicateArtistRejector::addTo(gaps, artistWindowAmount, artistWindowUnit);
  DuplicateSongRejector::addTo(gaps);
  auto toggledOwned = std::make_unique<ToggledSongRejector>(waypoints);
  // Kept because ownership passes to gaps while offerWaypoint still has to set admitted.
  ToggledSongRejector* toggled = toggledOwned.get();
  gaps.addRejector(std::move(toggledOwned));
  const int64_t total = limitBaseUnits(amount, unit, 0);

  // Only the offered waypoint passes: were the rejector off, a refused
  // waypoint would release a held later one in its place.
  auto offerWaypoint = [&](Song* waypoint) {
    gaps.extend(1);
    toggled->admitted = waypoint;
    gaps.tryAdd({0.0, waypoint});
    toggled->admitted = nullptr;
  };

  for (size_t i = 0; i + 1 < n; ++i) {
    // The waypoints from i on are set aside before the rest is shared among the remaining gaps.
    // For 20 songs and three waypoints the first gap gets (20 - 0 - 3) / 2 = 8; with 9 songs then
    // accepted, the second gets (20 - 9 - 2) / 1 = 9.
    int64_t budget = (total - totalOfEntries(unit, gaps.accepted) -
                      totalOfSongs(unit, waypoints.data() + i, waypoints.data() + n)) /
                     static_cast<int64_t>(n - i - 1);
    // Until something is accepted, the waypoints supply the average song size.
    int32_t count = gaps.accepted.empty() ? estimateSongCountOfSongs(budget, unit, waypoints)
                                          : estimateSongCount(budget, unit, gaps.accepted);
    offerWaypoint(waypoints[i]);
    const Song* from = waypoints[i];
    const Song* to = waypoints[i + 1];
    for (int32_t k = 1; k <= count; ++k) {
      VirtualData point(0);
      // Dividing by count + 1 keeps the points strictly between the waypoints: a count of 3 gives
      // 0.25, 0.5 and 0.75, so values 100 and 200 yield 125, 150 and 175.
      double t = static_cast<double>(k) / (count + 1);
      for (int j = 0; j < MusicData::kAnalysisCount; ++j)
        point.analysis[j] = static_cast<int16_t>(from->analysis[j] * (1 - t) + to->analysis[j] * t);
      gaps.extend(1);
      BasicSongDistance distance(&point);
      mixer.fillByDistance(filter, &distance, gaps);
      reportShare(library, totalOfEntries(unit, gaps.accepted), total, listenerContext);
    }
    if (isCancelled(library, listenerContext)) return gaps.acceptedSongs();
  }
  offerWaypoint(waypoints[n - 1]);
  reportProgress(library, 100.0, listenerContext);
  return gaps.acceptedSongs();
}

std::vector<Song*> segmentMix(Engine* library, const std::vector<Song*>& waypoints,
                              GenreFilter* filter, int style, int variety, int32_t amount,
                              int32_t unit, int artistWindowAmount, int artistWindowUnit,
                              bool useAngle, int listenerContext) {
  const size_t n = waypoints.size();
  if (n == 0) return {};
  PlaylistLimit joined(0, PlaylistLimit::kSongs);
  const int64_t total = limitBaseUnits(amount, unit, 0);
  for (size_t i = 0; i < n; ++i) {
    // With three waypoints the remainder is divided by 4 for the first and by 3 for the second,
    // and the last takes all that is left.
    int64_t budget = total - totalOfEntries(unit, joined.accepted) -
                     totalOfSongs(unit, waypoints.data() + i, waypoints.data() + n);
    // A single waypoint is also the last one: its budget stays whole.
    if (i + 1 < n)
      budget /= i == 0 ? static_cast<int64_t>(2 * n - 2) : static_cast<int64_t>(n - i + 1);
    // Converts base units back to the whole units that mix is given along with unit: 600 seconds
    // become 10 minutes, 90 become 1.
    if (unit == PlaylistLimit::kMinutes)
      budget /= 60;
    else if (unit == PlaylistLimit::kMegabytes)
      budget /= int64_t{1} << 20;
    reportShare(library, totalOfEntries(unit, joined.accepted), total, listenerContext);
    MixEngine segment;
    segment.addEngine(library);
    std::vector<MusicData*> seeds{waypoints[i]};
    segment.mix(seeds, filter, style, variety, toInt32(budget), unit, true, artistWindowAmount,
                artistWindowUnit, useAngle);
    const std::vector<ScoredSong>& entries = segment.limit.accepted;
    const size_t c = entries.size();
    joined.extend(static_cast<int32_t>(c));
    // The first segment keeps its order; the last is offered in reverse, so that its first entry
    // closes the playlist.
    if (i == 0) {
      for (const ScoredSong& entry : entries) joined.tryAdd(entry);
    } else if (i + 1 < n) {
      // A segment of one entry still contributes it.
      if (c == 1) joined.tryAdd(entries[0]);
      // Entry 0 moves to the middle: with c = 5, h is 2 and the entries are offered as 1, 2, 0, 3,
      // 4.
      const size_t h = std::max<size_t>(c / 2, 1);
      for (size_t j = 1; j < c; ++j) {
        joined.tryAdd(entries[j]);
        if (j == h) joined.tryAdd(entries[0]);
      }
    } else {
      for (size_t j = c; j-- > 0;) joined.tryAdd(entries[j]);
    }
    if (isCancelled(library, listenerContext)) return joined.acceptedSongs();
  }
  // The flags match the joined entries by index, so they can be built only after the last segment
  // is in.
  std::vector<bool> fixed(joined.accepted.size(), false);
  for (size_t p = 0; p < joined.accepted.size(); ++p)
    fixed[p] =
        std::find(waypoints.begin(), waypoints.end(), joined.accepted[p].song) != waypoints.end();
  orderEntriesByChain(joined.accepted.data(), joined.accepted.data() + joined.accepted.size(), true,
                      fixed);
  reportProgress(library, 100.0, listenerContext);
  return joined.acceptedSongs();
}

}  // namespace Corvanta
