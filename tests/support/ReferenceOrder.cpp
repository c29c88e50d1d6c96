/*
 * Puts song numbers into a new sequence by one of several rules: a plain shuffle, alternating
 * energy halves, a distance chain improved by swaps, a distance-spaced draw, or an even spread of
 * artists and albums. order() numbers the songs and passes the list to the helper for the mode,
 * which works on its own copy. The random numbers come one after another from a single source,
 * through draw() or directly in shuffle(), so an added, dropped or moved draw changes the results
 * that follow it.
 */
#include "support/ReferenceOrder.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

#include "base/Random.h"

namespace reforder {

namespace {

using List = std::vector<int>;

// A random number of 2147483647 gives exactly 1.0, so callers must handle a product that reaches
// its upper bound.
double draw() { return Corvanta::randomNumber() / 2147483647.0; }

// floor(x), n - 1 when it reaches n.
int below(double x, int n) {
  int r = static_cast<int>(std::floor(x));
  return r == n ? n - 1 : r;
}

// Position i swaps with a position from 0 to i, itself included. A list of n songs uses n - 1
// random numbers; an empty or single-song list uses none.
void shuffle(List& list) {
  for (size_t i = 1; i < list.size(); ++i)
    std::swap(list[i], list[static_cast<size_t>(Corvanta::randomNumber()) % (i + 1)]);
}

// For n = 5 the low half gets 2 songs and the high half 3, and the result runs high, low, high,
// low, high. The extra song must be in the high half, because even positions read from it.
List energyOrder(const Songs& s, List list) {
  const int n = static_cast<int>(list.size());
  std::stable_sort(list.begin(), list.end(),
                   [&](int a, int b) { return s.energy[a] < s.energy[b]; });
  List low(list.begin(), list.begin() + n / 2);
  List high(list.begin() + n / 2, list.end());
  shuffle(low);
  shuffle(high);
  List out;
  for (int i = 0; i < n; ++i) out.push_back(i % 2 == 0 ? high[i / 2] : low[i / 2]);
  return out;
}

// The flags in fixed belong to positions, not to songs, so swaps must leave fixed positions alone.
struct Chain {
  const Songs& s;
  List list;
  bool nearest;
  std::vector<bool> fixed;

  int n() const { return static_cast<int>(list.size()); }
  double d(int a, int b) const { return s.distance[list[a]][list[b]]; }
  // The song s at position i, placed at j.
  double song(int i, int j) const { return s.distance[list[i]][list[j]]; }
  // The comparison is strict, so on a tie the candidate met first stays.
  bool wins(double candidate, double best) const {
    return nearest ? candidate < best : candidate > best;
  }

  // Prices each free position j for the song at i without changing the list: the links it would
  // gain less the link it would break. For i = 3 and j = 1 that is song(3, 0) + song(3, 1) - d(0,
  // 1). At either end there is one neighbour and no link to break.
  int bestPlace(int i) const {
    int best = -1;
    double bestCost = 0;
    for (int j = 0; j < n(); ++j) {
      if (fixed[j]) continue;
      double cost;
      if (j < i) {
        cost = j == 0 ? song(i, 0) : song(i, j - 1) + song(i, j) - d(j - 1, j);
      } else if (j > i) {
        cost = song(i, j);
        if (j + 1 < n()) cost += song(i, j + 1) - d(j, j + 1);
      } else if (i == 0) {
        cost = song(i, 1);
      } else {
        cost = song(i, i - 1);
        if (i + 1 < n()) cost += song(i, i + 1) - d(i - 1, i + 1);
      }
      if (best < 0 || wins(cost, bestCost)) {
        best = j;
        bestCost = cost;
      }
    }
    return best;
  }

  // Builds a chain greedily from position 0, then improves it by swaps. Needs at least two songs,
  // since the end costs read a neighbour.
  void run() {
    if (!fixed[0]) {
      int r = below((n() - 0.00001) * draw(), n());
      if (r != 0 && !fixed[r]) std::swap(list[0], list[r]);
    }
    int current = 0;
    for (int p = 1; p < n(); ++p) {
      if (fixed[p]) continue;
      int pick = -1;
      // Position p is free here, so pick is set on the first turn and is never -1 at the swap.
      for (int q = p; q < n(); ++q)
        if (!fixed[q] && (pick < 0 || wins(d(current, q), d(current, pick)))) pick = q;
      std::swap(list[p], list[pick]);
      current = p;
    }
    int quiet = 0;
    // Stops after 200 steps, or sooner after 10 in a row without a swap.
    for (int step = 0; step < 200 && quiet < 10; ++step) {
      int chosen = -1;
      double chosenCost = 0;
      for (int k = 0; k < n(); ++k) {
        if (fixed[k]) continue;
        double cost = k == 0         ? d(0, 1)
                      : k == n() - 1 ? d(k - 1, k)
                                     : d(k - 1, k) + d(k, k + 1) - d(k - 1, k + 1);
        if (chosen < 0 || wins(cost, chosenCost)) {
          chosen = k;
          chosenCost = cost;
        }
      }
      int to = bestPlace(chosen);
      if (to != chosen) {
        std::swap(list[chosen], list[to]);
        quiet = 0;
        continue;
      }
      // This draw happens only when the chosen song stays where it is.
      int r = below(draw() * (n() - 0.00001), n());
      if (!fixed[r] && (to = bestPlace(r)) != r) {
        std::swap(list[r], list[to]);
        quiet = 0;
      } else {
        ++quiet;
      }
    }
  }
};

List spacedOrder(const Songs& s, const List& list) {
  List pool, others;
  for (int song : list) (s.analysed[song] ? pool : others).push_back(song);
  if (pool.size() < 3) {
    List all = list;
    shuffle(all);
    return all;
  }
  double T = 2e9, H = 1e9;
  int last = -1, beforeLast = -1;
  int m = static_cast<int>(pool.size());
  List out;
  while (m > 1) {
    int j = 0;
    bool taken = false;
    for (int pass = 0; pass < 2 && !taken; ++pass) {
      // The first k entries are the candidates still untried. A rejected one is swapped behind
      // them, so this pass can't draw it again.
      int k = m, tries = 0, close = 0;
      double sum = 0;
      for (;;) {
        j = static_cast<int>(std::floor(k * draw()));
        if (j == k) j = 0;
        if (k == 1 || ++tries > 20) break;
        if (last < 0) {
          taken = true;
          break;
        }
        const double dl = s.distance[last][pool[j]];
        if (dl >= T && (beforeLast < 0 || s.distance[beforeLast][pool[j]] >= H)) {
          taken = true;
          break;
        }
        if (dl < T) {
          sum += dl;
          ++close;
        }
        --k;
        std::swap(pool[j], pool[k]);
      }
      if (taken) break;
      // Rejected distances of 4 and 8 make T 6 and H 3. If the rejects failed on H alone, T
      // shrinks by a tenth. After the second pass the last song drawn is taken regardless.
      T = close > 0 ? sum / close : T * 0.9;
      H = T * 0.5;
    }
    beforeLast = last;
    last = pool[j];
    out.push_back(last);
    --m;
    pool[j] = pool[m];
  }
  out.push_back(pool[0]);
  shuffle(others);
  out.insert(out.end(), others.begin(), others.end());
  return out;
}

struct Record {
  int count = 0, spacing = 0, nextPos = 0;
};

// -1: not weighed.
int weight(const Record& r, int p) {
  // Once a song of the group is placed, positions before nextPos are barred. Until then, a spacing
  // of 3 weighs 1 at position 2, 100 at 3 and 1000 at 4.
  if (r.nextPos > 0) return p < r.nextPos ? -1 : p == r.nextPos ? 100 : 1000;
  return p < r.spacing ? 1 : p == r.spacing ? 100 : 1000;
}

List spreadOrder(const Songs& s, List list) {
  const int n = static_cast<int>(list.size());
  std::map<int, Record> artists, albums;
  for (int song : list) {
    ++artists[s.artist[song]].count;
    ++albums[s.album[song]].count;
  }
  for (auto* records : {&artists, &albums})
    for (auto& entry : *records) entry.second.spacing = n / (entry.second.count + 1);
  std::swap(list[0], list[below((n - 0.00001) * draw(), n)]);
  for (int p = 1; p <= n - 2; ++p) {
    std::vector<std::pair<int, int>> weighed;  // position, weight
    for (int pass = 1; pass <= 2; ++pass) {
      weighed.clear();
      int artistHigh = 0, albumHigh = 0;
      for (int q = p; q < n; ++q) {
        const int a = weight(artists[s.artist[list[q]]], p);
        const int b = weight(albums[s.album[list[q]]], p);
        if (a < 0 || b < 0) continue;
        weighed.push_back({q, pass == 1 ? std::max(a, b) : a});
        artistHigh += a > 99;
        albumHigh += b > 99;
      }
      // A second pass, weighing by artist alone, is made only when both an artist and an album are
      // due.
      if (pass == 2 || artistHigh == 0 || albumHigh == 0) break;
    }
    int high = 0;
    for (const auto& w : weighed) high += w.second > 99;
    // When some songs are due but not all, the others drop to 0 and can't be drawn.
    if (high > 0 && high < static_cast<int>(weighed.size()))
      for (auto& w : weighed)
        if (w.second == 1) w.second = 0;
    int pick = -1;
    if (!weighed.empty()) {
      double sum = 0;
      for (const auto& w : weighed) sum += w.second;
      // Weights 1 and 100 give t from 0 to 100: 0 picks the first song, the rest the second.
      double t = std::floor((sum - 0.00001) * draw());
      for (const auto& w : weighed) {
        t -= w.second;
        if (t < 0) {
          pick = w.first;
          break;
        }
      }
    } else {
      pick = p + static_cast<int>(std::floor((n - p - 0.00001) * draw()));
    }
    std::swap(list[p], list[pick]);
    for (Record* r : {&artists[s.artist[list[p]]], &albums[s.album[list[p]]]}) {
      --r->count;
      // With n = 12, p = 2 and 2 songs left, the next is due at 10 / 2 + 2 = 7.
      r->nextPos = r->count > 0 ? (n - p) / r->count + p : 0;
    }
  }
  return list;
}

}  // namespace

std::vector<int> order(const Songs& songs, int mode) {
  List list;
  for (size_t i = 0; i < songs.energy.size(); ++i) list.push_back(static_cast<int>(i));
  switch (mode) {
    case 0:
      shuffle(list);
      return list;
    case 1:
      return energyOrder(songs, list);
    case 2:
    case 3:
    case 6: {
      Chain chain{songs, list, mode != 3, std::vector<bool>(list.size(), false)};
      // Mode 6 keeps song 0 at the front, and run() then skips its opening draw.
      chain.fixed[0] = mode == 6;
      chain.run();
      return chain.list;
    }
    case 5:
      return spacedOrder(songs, list);
    case 9:
      return spreadOrder(songs, list);
    default:
      return {};
  }
}

}  // namespace reforder
