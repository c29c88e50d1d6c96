// Distances the stand-in service's matcher sees between fingerprint files
// (dareroz "fp" results):
//   PrintDistances LIST
// LIST holds lines "NAME SECONDS FILE [ORIGINAL]": lines without ORIGINAL
// are the stored prints. Prints the match threshold ("threshold DB"), then
// for every line with one
// "NAME own DISTANCE nearest-other DISTANCE OTHER-NAME coarse-own DISTANCE
// summary-rank N":
// the distance to its own original, the smallest to any other stored print,
// the own one on the coarse grid, and how many other stored prints the
// catalogue's index ranks before the own one.

#include <cstdio>
#include <fstream>
#include <iostream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "PrintIndex.h"
#include "PrintMatch.h"
#include "library/Fingerprint.h"

using Corvanta::Fingerprint;

namespace {

struct Entry {
  std::string name;
  int seconds = 0;
  Fingerprint print;
  std::string original;
};

bool readPrint(const std::string& path, Fingerprint& print) {
  std::ifstream in(path, std::ios::binary);
  std::vector<unsigned char> bytes{std::istreambuf_iterator<char>(in),
                                   std::istreambuf_iterator<char>()};
  return print.unpack(bytes.data(), bytes.size());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: PrintDistances LIST\n");
    return 2;
  }
  std::ifstream list(argv[1]);
  std::vector<Entry> stored;
  std::vector<Entry> copies;
  for (std::string line; std::getline(list, line);) {
    std::istringstream words(line);
    Entry e;
    std::string file;
    if (!(words >> e.name >> e.seconds >> file)) continue;
    words >> e.original;
    if (!readPrint(file, e.print)) {
      std::fprintf(stderr, "PrintDistances: no fingerprint in %s\n", file.c_str());
      continue;
    }
    (e.original.empty() ? stored : copies).push_back(std::move(e));
  }
  std::printf("threshold %.3f\n", PrintQuery::kMatchDb);
  for (const Entry& copy : copies) {
    const PrintQuery query(copy.print, copy.seconds);
    double own = std::numeric_limits<double>::infinity();
    double other = own;
    double coarse = own;
    std::string otherName = "-";
    // Where the own original ranks by the index's summaries.
    const PrintIndex::Summary mine = PrintIndex::summarise(copy.print);
    auto gap = [&](const Fingerprint& p) {
      const PrintIndex::Summary theirs = PrintIndex::summarise(p);
      double d = 0;
      for (int k = 0; k < PrintIndex::kSummary; ++k)
        d += (mine[k] - theirs[k]) * (mine[k] - theirs[k]);
      return d;
    };
    double ownGap = -1;
    for (const Entry& s : stored)
      if (s.name == copy.original) ownGap = gap(s.print);
    int rank = 0;
    for (const Entry& s : stored) rank += s.name != copy.original && gap(s.print) < ownGap;
    for (const Entry& s : stored) {
      const double d = query.distance(s.print, s.seconds);
      if (s.name == copy.original) {
        own = d;
        coarse = query.coarseDistance(s.print, s.seconds, std::numeric_limits<double>::infinity());
      } else if (d < other) {
        other = d;
        otherName = s.name;
      }
    }
    std::printf("%s own %.3f nearest-other %.3f %s coarse-own %.3f summary-rank %d\n",
                copy.name.c_str(), own, other, otherName.c_str(), coarse, rank);
  }
  return 0;
}
