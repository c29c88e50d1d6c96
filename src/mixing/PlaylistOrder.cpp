/*
 * Puts a finished mix into its playing order, in place, for plain song lists and for scored
 * entries. orderSongs and orderEntries settle lists of up to two themselves and hand longer ones
 * to the routine for the mode. Templates over songOf let the shuffle, the energy order and the
 * chains serve both element types. The routines draw on the shared random generator, so repeated
 * calls can give different results.
 */
#include "mixing/PlaylistOrder.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <utility>

#include "base/Random.h"
#include "library/LibraryStatistics.h"
#include "library/Song.h"
#include "library/SongDistance.h"

namespace Corvanta {

namespace {

inline Song* songOf(Song* song) { return song; }
inline Song* songOf(const ScoredSong& entry) { return entry.song; }

inline double distanceOf(const Song* a, const Song* b) { return songDistance(a, b); }

// floor(n x r) with r in [0, 1], n - 1 when it reaches n.
size_t randomIndex(double n, size_t count) {
  auto r = static_cast<size_t>(std::floor(n * randomDouble()));
  return r >= count ? count - 1 : r;
}

// The spaced order's draw: floor(k x r), 0 when it reaches k.
size_t spacedDraw(size_t k) {
  auto r = static_cast<size_t>(std::floor(static_cast<double>(k) * randomDouble()));
  return r >= k ? 0 : r;
}

template <class T>
void shuffle(T* items, size_t count) {
  for (size_t i = 1; i < count; ++i) {
    size_t j = static_cast<size_t>(randomNumber()) % (i + 1);
    std::swap(items[i], items[j]);
  }
}

void clearKey(Song*) {}
void clearKey(ScoredSong& entry) { entry.key = 0.0; }

// Sorts by energy, shuffles the lower and upper halves apart, then deals them out in turn, high
// first. With 5 items the halves hold 2 and 3; the extra one must be in the high half, or high
// would be read past its end.
template <class T>
void energyAlternation(T* items, size_t n) {
  std::vector<std::pair<double, T>> byEnergy;
  byEnergy.reserve(n);
  for (size_t i = 0; i < n; ++i) byEnergy.emplace_back(songEnergy(songOf(items[i])), items[i]);
  std::sort(byEnergy.begin(), byEnergy.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<T> low, high;
  size_t half = n / 2;
  for (size_t i = 0; i < n; ++i) (i < half ? low : high).push_back(byEnergy[i].second);
  shuffle(low.data(), low.size());
  shuffle(high.data(), high.size());
  size_t h = 0, l = 0;
  for (size_t i = 0; i < n; ++i) {
    items[i] = (i % 2 == 0) ? high[h++] : low[l++];
    clearKey(items[i]);
  }
}

// Better by the flag: smaller with nearest, larger without.
inline bool better(double candidate, double best, bool nearest) {
  return nearest ? candidate < best : candidate > best;
}

// fixed_ is a reference, so that vector must outlive the chain. Positions past its end are free:
// an empty vector fixes nothing, {true} just the first.
template <class T>
class Chain {
 public:
  Chain(T* items, size_t n, bool nearest, const std::vector<bool>& fixed)
      : items_(items), n_(n), nearest_(nearest), fixed_(fixed) {}

  void run() {
    if (n_ < 2) return;
    if (!isFixed(0)) {
      // The small subtraction keeps a draw of exactly 1 inside the list: for 5 songs, 4.99999 is
      // floored to 4.
      size_t r = randomIndex(static_cast<double>(n_) - 0.00001, n_);
      if (r != 0 && !isFixed(r)) std::swap(items_[0], items_[r]);
    }
    greedy();
    improve();
  }

 private:
  bool isFixed(size_t i) const { return i < fixed_.size() && fixed_[i]; }
  double d(size_t a, size_t b) const { return distanceOf(songOf(items_[a]), songOf(items_[b])); }
  double ds(const Song* s, size_t b) const { return distanceOf(s, songOf(items_[b])); }

  void greedy() {
    size_t current = 0;
    for (size_t p = 1; p < n_; ++p) {
      if (isFixed(p)) continue;
      size_t best = n_;
      double bestDistance = 0;
      for (size_t q = p; q < n_; ++q) {
        if (isFixed(q)) continue;
        double distance = d(current, q);
        if (best == n_ || better(distance, bestDistance, nearest_)) {
          best = q;
          bestDistance = distance;
        }
      }
      if (best == n_) break;
      std::swap(items_[p], items_[best]);
      current = p;
    }
  }

  // The cost of a song staying where it is, for choosing the one to move.
  double moveCost(size_t k) const {
    if (k == 0) return d(0, 1);
    if (k + 1 == n_) return d(k - 1, k);
    // The detour this song causes: with 3 and 4 to its neighbours, which are 5 apart, the cost is
    // 3 + 4 - 5 = 2.
    return d(k - 1, k) + d(k, k + 1) - d(k - 1, k + 1);
  }

  // Prices song i in the gaps of the list as it would be without it: before j on the left, after j
  // on the right, between its own neighbours at j = i. Reading position 1 for i = 0 relies on run
  // turning away lists shorter than two.
  size_t bestPosition(size_t i) const {
    const Song* s = songOf(items_[i]);
    size_t best = n_;
    double bestCost = 0;
    for (size_t j = 0; j < n_; ++j) {
      if (isFixed(j)) continue;
      double cost;
      if (j < i) {
        cost = j == 0 ? ds(s, 0) : ds(s, j - 1) + ds(s, j) - d(j - 1, j);
      } else if (j > i) {
        cost = ds(s, j);
        if (j + 1 < n_) cost += ds(s, j + 1) - d(j, j + 1);
      } else if (i == 0) {
        cost = ds(s, 1);
      } else {
        cost = ds(s, i - 1);
        if (i + 1 < n_) cost += ds(s, i + 1) - d(i - 1, i + 1);
      }
      if (best == n_ || better(cost, bestCost, nearest_)) {
        best = j;
        bestCost = cost;
      }
    }
    return best == n_ ? i : best;
  }

  // Stops after 200 steps, or after 10 in a row without a swap. When the chosen song already has
  // its best position, a randomly drawn one is tried, so the step can still change something.
  void improve() {
    int unchanged = 0;
    for (int step = 0; step < 200 && unchanged < 10; ++step) {
      size_t chosen = n_;
      double chosenCost = 0;
      for (size_t k = 0; k < n_; ++k) {
        if (isFixed(k)) continue;
        double cost = moveCost(k);
        if (chosen == n_ || better(cost, chosenCost, nearest_)) {
          chosen = k;
          chosenCost = cost;
        }
      }
      bool changed = false;
      if (chosen != n_) {
        size_t target = bestPosition(chosen);
        if (target != chosen) {
          std::swap(items_[chosen], items_[target]);
          changed = true;
        }
      }
      if (!changed) {
        size_t r = randomIndex(static_cast<double>(n_) - 0.00001, n_);
        if (!isFixed(r)) {
          size_t target = bestPosition(r);
          if (target != r) {
            std::swap(items_[r], items_[target]);
            changed = true;
          }
        }
      }
      unchanged = changed ? 0 : unchanged + 1;
    }
  }

  T* items_;
  size_t n_;
  bool nearest_;
  const std::vector<bool>& fixed_;
};

template <class T>
void neighbourChain(T* items, size_t n, bool nearest, const std::vector<bool>& fixed) {
  Chain<T>(items, n, nearest, fixed).run();
}

// Random order that avoids acoustically close neighbours, over the m
// analysed songs of the pool.
std::vector<Song*> spacedOrder(std::vector<Song*> pool) {
  std::vector<Song*> output;
  output.reserve(pool.size());
  // T is the least distance to the last song, H to the one before it. Both fall as passes fail,
  // and they carry over to later positions.
  double T = 2e9, H = 1e9;
  Song* last = nullptr;
  Song* beforeLast = nullptr;
  size_t m = pool.size();
  while (m > 1) {
    size_t taken = 0;
    for (int pass = 1; pass <= 2; ++pass) {
      size_t k = m;
      int tries = 0;
      double sum = 0;
      int close = 0;
      bool done = false;
      size_t j = 0;
      for (;;) {
        j = spacedDraw(k);
        // At most 20 draws are tested per pass. The draw that ends the loop, with k at 1 or the
        // tries used up, is not tested but stays in j.
        if (k > 1 && ++tries <= 20) {
          if (!last) {
            done = true;
            break;
          }
          double distance = distanceOf(last, pool[j]);
          if (distance >= T) {
            if (!beforeLast || distanceOf(beforeLast, pool[j]) >= H) {
              done = true;
              break;
            }
          } else {
            sum += distance;
            ++close;
          }
          // Moves the refused song behind the draw range, so this pass cannot draw it again.
          --k;
          std::swap(pool[j], pool[k]);
          continue;
        }
        break;
      }
      if (done) {
        taken = j;
        break;
      }
      // Each summed distance was below T, so their average lowers it: refusals at 1e9 and 5e8 give
      // T 7.5e8 and H 3.75e8. If only H refused songs, T drops by a tenth. A failed second pass
      // takes its last draw regardless, so the position is still filled.
      T = close > 0 ? sum / close : T * 0.9;
      H = T * 0.5;
      if (pass == 2) taken = j;
    }
    beforeLast = last;
    last = pool[taken];
    output.push_back(last);
    --m;
    pool[taken] = pool[m];
  }
  if (m == 1) output.push_back(pool[0]);
  return output;
}

void spacedSongs(std::vector<Song*>& songs) {
  std::vector<Song*> analysed, others;
  for (Song* song : songs) (song->isAnalysed() ? analysed : others).push_back(song);
  if (analysed.size() < 3) {
    shuffle(songs.data(), songs.size());
    return;
  }
  songs = spacedOrder(std::move(analysed));
  shuffle(others.data(), others.size());
  songs.insert(songs.end(), others.begin(), others.end());
}

void spacedEntries(ScoredSong* items, size_t n) {
  // Unanalysed entries go to the end.
  size_t end = n;
  // Walking backwards keeps the items from end on unanalysed: whatever is swapped down to i has
  // been checked already.
  for (size_t i = n; i-- > 0;) {
    if (!items[i].song->isAnalysed()) std::swap(items[i], items[--end]);
  }
  if (n - end >= 2) shuffle(items + end, n - end);
  // Unlike spacedSongs, which shuffles the whole list in this case, this keeps the few analysed
  // entries ahead of the others.
  if (end < 3) {
    shuffle(items, end);
    return;
  }
  std::vector<Song*> pool;
  pool.reserve(end);
  for (size_t i = 0; i < end; ++i) pool.push_back(items[i].song);
  std::vector<Song*> output = spacedOrder(std::move(pool));
  for (size_t i = 0; i < end; ++i) items[i] = {0.0, output[i]};
}

// Spread state of one artist or album: count falls as songs are placed from position 1 on, spacing
// is the even gap at the start, and nextPos is the earliest position for the next song, 0 while
// there is no target.
struct SpreadRecord {
  int count = 0;
  int spacing = 0;
  int nextPos = 0;
};

// Weights 1, 100 and 1000 stand for early, due and overdue. In a list of 12, an artist with 3
// songs has spacing 12 / 4 = 3: weight 1 at positions 1 and 2, 100 at 3, and 1000 from 4 on.
int spreadWeight(const SpreadRecord& record, int p, bool& skipped) {
  if (record.nextPos > 0) {
    if (p < record.nextPos) {
      skipped = true;
      return 0;
    }
    return p == record.nextPos ? 100 : 1000;
  }
  if (p < record.spacing) return 1;
  return p == record.spacing ? 100 : 1000;
}

void artistAlbumSpread(std::vector<Song*>& songs) {
  const int n = static_cast<int>(songs.size());
  std::unordered_map<const void*, SpreadRecord> artists, albums;
  for (Song* song : songs) {
    ++artists[song->artist].count;
    ++albums[song->album].count;
  }
  for (auto* records : {&artists, &albums})
    for (auto& [key, record] : *records) record.spacing = n / (record.count + 1);

  size_t first = randomIndex(n - 0.00001, songs.size());
  std::swap(songs[0], songs[first]);
  std::vector<int> weights(songs.size());
  for (int p = 1; p <= n - 2; ++p) {
    bool anyWeighed = false;
    // When some song's artist and some song's album are both due, a second pass weighs by artist
    // alone, so a due album cannot outbid a due artist.
    for (int pass = 1; pass <= 2; ++pass) {
      int artistHigh = 0, albumHigh = 0;
      anyWeighed = false;
      for (int q = p; q < n; ++q) {
        bool skipped = false;
        int a = spreadWeight(artists[songs[q]->artist], p, skipped);
        int b = spreadWeight(albums[songs[q]->album], p, skipped);
        if (skipped) {
          weights[q] = -1;
          continue;
        }
        anyWeighed = true;
        weights[q] = pass == 1 ? std::max(a, b) : a;
        if (a > 99) ++artistHigh;
        if (b > 99) ++albumHigh;
      }
      if (pass == 2 || artistHigh < 1 || albumHigh < 1) break;
    }
    int high = 0, weighed = 0;
    for (int q = p; q < n; ++q) {
      if (weights[q] < 0) continue;
      ++weighed;
      if (weights[q] > 99) ++high;
    }
    // Once some songs are due, the early ones lose their chance; if none is due, they keep it.
    if (high > 0 && high < weighed)
      for (int q = p; q < n; ++q)
        if (weights[q] == 1) weights[q] = 0;
    int chosen = -1;
    if (anyWeighed) {
      double sum = 0;
      for (int q = p; q < n; ++q)
        if (weights[q] > 0) sum += weights[q];
      // Draws in proportion to weight: with 100 and 1000, a t of 0 to 99 picks the first and 100
      // to 1099 the second.
      double t = std::floor((sum - 0.00001) * randomDouble());
      for (int q = p; q < n; ++q) {
        if (weights[q] <= 0) continue;
        t -= weights[q];
        chosen = q;
        if (t < 0) break;
      }
    }
    // Reached when the remaining songs were all skipped as too early; the draw is then uniform.
    if (chosen < 0) chosen = p + static_cast<int>(randomIndex(n - p - 0.00001, n - p));
    std::swap(songs[p], songs[chosen]);
    for (SpreadRecord* record : {&artists[songs[p]->artist], &albums[songs[p]->album]}) {
      --record->count;
      // Spreads the rest over what remains: placed at 3 of 12 with 2 left, the next is due at (12
      // - 3) / 2 + 3 = 7.
      record->nextPos = record->count > 0 ? (n - p) / record->count + p : 0;
    }
  }
}

}  // namespace

double songEnergy(const Song* song) {
  if (!song || !song->isAnalysed()) return 0;
  const auto& v = song->analysis;
  return static_cast<double>(v[12]) + static_cast<double>(v[25]) + static_cast<double>(v[23]) +
         static_cast<double>(v[32]);
}

bool orderSongs(std::vector<Song*>& songs, int mode) {
  const size_t n = songs.size();
  if (n < 2) return true;
  if (n == 2) {
    if (mode != kOrderChainFirstFixed) shuffle(songs.data(), n);
    return true;
  }
  switch (mode) {
    case kOrderShuffle:
      shuffle(songs.data(), n);
      return true;
    case kOrderEnergy:
      energyAlternation(songs.data(), n);
      return true;
    case kOrderNearestChain:
    case kOrderFarthestChain:
      neighbourChain(songs.data(), n, mode == kOrderNearestChain, {});
      return true;
    case kOrderSpacedRandom:
      spacedSongs(songs);
      return true;
    case kOrderChainFirstFixed:
      neighbourChain(songs.data(), n, true, {true});
      return true;
    case kOrderArtistSpread:
      artistAlbumSpread(songs);
      return true;
    default:
      return false;
  }
}

// The shuffle and the chains move each key with its song. Energy order zeroes the keys, and spaced
// order those of analysed songs once there are three, so read keys before ordering.
bool orderEntries(ScoredSong* first, ScoredSong* end, int mode) {
  const size_t n = static_cast<size_t>(end - first);
  if (n < 2) return true;
  if (n == 2) {
    if (mode != kOrderChainFirstFixed) shuffle(first, n);
    return true;
  }
  switch (mode) {
    case kOrderShuffle:
      shuffle(first, n);
      return true;
    case kOrderEnergy:
      energyAlternation(first, n);
      return true;
    case kOrderNearestChain:
    case kOrderFarthestChain:
      neighbourChain(first, n, mode == kOrderNearestChain, {});
      return true;
    case kOrderSpacedRandom:
      spacedEntries(first, n);
      return true;
    case kOrderChainFirstFixed:
      neighbourChain(first, n, true, {true});
      return true;
    default:
      return false;
  }
}

void orderEntriesByChain(ScoredSong* first, ScoredSong* end, bool nearest,
                         const std::vector<bool>& fixed) {
  neighbourChain(first, static_cast<size_t>(end - first), nearest, fixed);
}

}  // namespace Corvanta
