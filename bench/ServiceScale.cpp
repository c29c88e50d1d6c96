// Lookups against a large stand-in catalogue, in process: what the service
// does for each fingerprint request once the request is read.
//   ServiceScale DB LIST
// DB: a catalogue file the service filled (tracks titled after their
// recordings). LIST: lines "KIND SECONDS FILE EXPECTED": a dareroz "fp"
// result of a copy and the title of its recording, "-" for one the
// catalogue does not hold. Prints right / wrong / new per kind, the median
// service time of known copies and of unknown files, and the throughput of
// 1 and 8 threads asking at once.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Catalogue.h"
#include "base/WideString.h"
#include "library/Fingerprint.h"

using Corvanta::Fingerprint;
using Clock = std::chrono::steady_clock;

namespace {

struct Query {
  std::string kind;
  int seconds = 0;
  Fingerprint print;
  std::string expected;
};

bool readPrint(const std::string& path, Fingerprint& print) {
  std::ifstream in(path, std::ios::binary);
  std::vector<unsigned char> bytes{std::istreambuf_iterator<char>(in),
                                   std::istreambuf_iterator<char>()};
  if (!print.unpack(bytes.data(), bytes.size())) return false;
  print.sortCategories();
  return true;
}

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

std::optional<Track> lookUp(Catalogue& catalogue, const Query& q) {
  TrackQuery request;
  request.fingerprint = &q.print;
  request.seconds = q.seconds;
  return catalogue.identify(request);
}

// Lookups a second with `threads` threads taking the queries in turn.
double throughput(Catalogue& catalogue, const std::vector<Query>& queries, int threads,
                  size_t total) {
  std::atomic<size_t> next{0};
  const auto start = Clock::now();
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t) {
    pool.emplace_back([&] {
      for (size_t i; (i = next++) < total;) lookUp(catalogue, queries[i % queries.size()]);
    });
  }
  for (auto& t : pool) t.join();
  return static_cast<double>(total) / std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: ServiceScale DB LIST\n");
    return 2;
  }
  Catalogue catalogue;
  std::string problem;
  const auto opening = Clock::now();
  if (!catalogue.open(argv[1], &problem)) {
    std::fprintf(stderr, "ServiceScale: %s\n", problem.c_str());
    return 1;
  }
  std::printf("catalogue: %zu tracks, opened in %.2f s\n", catalogue.size(),
              std::chrono::duration<double>(Clock::now() - opening).count());
  std::vector<Query> queries;
  std::ifstream list(argv[2]);
  for (std::string line; std::getline(list, line);) {
    std::istringstream words(line);
    Query q;
    std::string file;
    if (!(words >> q.kind >> q.seconds >> file >> q.expected)) continue;
    if (readPrint(file, q.print)) queries.push_back(std::move(q));
  }

  struct Row {
    int right = 0, wrong = 0, fresh = 0;
  };
  std::map<std::string, Row> rows;
  std::vector<std::string> order;
  std::vector<double> known;
  std::vector<double> unknown;
  for (const Query& q : queries) {
    const auto t0 = Clock::now();
    const std::optional<Track> found = lookUp(catalogue, q);
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    (q.expected == "-" ? unknown : known).push_back(ms);
    if (!rows.count(q.kind)) order.push_back(q.kind);
    Row& row = rows[q.kind];
    if (!found) {
      ++row.fresh;
    } else if (Corvanta::toUTF8(found->title) == q.expected) {
      ++row.right;
    } else {
      ++row.wrong;
    }
  }
  std::printf("| copy | right / wrong / new |\n|---|---|\n");
  for (const std::string& kind : order) {
    const Row& r = rows[kind];
    std::printf("| %s | %d / %d / %d |\n", kind.c_str(), r.right, r.wrong, r.fresh);
  }
  std::printf(
      "service time per lookup, median: known copy %.1f ms (%zu), unknown file %.1f ms (%zu)\n",
      median(known), known.size(), median(unknown), unknown.size());
  const size_t total = 320;
  const double one = throughput(catalogue, queries, 1, total);
  const double eight = throughput(catalogue, queries, 8, total * 4);
  std::printf("throughput: 1 client %.1f lookups/s, 8 clients %.1f lookups/s: %.2fx\n", one, eight,
              eight / one);
  return 0;
}
