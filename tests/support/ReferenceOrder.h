#pragma once

// A second, plain implementation of the orderings of a finished mix, written
// from their rules for the tests to compare against: songs are numbers
// 0 … n-1, their distances a table, and every random number is drawn from
// the project's random source in the order the rules name them.

#include <vector>

namespace reforder {

struct Songs {
  std::vector<std::vector<double>> distance;  // distance[a][b]
  std::vector<double> energy;
  std::vector<bool> analysed;
  std::vector<int> artist;  // one number per artist
  std::vector<int> album;   // one number per album; songs without one share a number
};

// The song numbers in their new order, starting from 0, 1, … n-1, for the
// song-list modes 0, 1, 2, 3, 5, 6 and 9 (a list of at least 3 songs).
std::vector<int> order(const Songs& songs, int mode);

}  // namespace reforder
