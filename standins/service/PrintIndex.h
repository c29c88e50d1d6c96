#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include "library/Fingerprint.h"

// The catalogue's fingerprints in memory, with a summary of each that a
// copy keeps: the summaries of the whole catalogue are ranked against a
// query's, and only the nearest prints are compared at every alignment.
// Not locked: the catalogue holds readers and writers apart.
class PrintIndex {
 public:
  // Values in a print's summary.
  static constexpr int kSummary = 24;
  using Summary = std::array<float, kSummary>;

  // The nearest prints by summary compared first, then the next ones as
  // far as this many in all; a print ranked lower is not looked at.
  static constexpr size_t kFirstCandidates = 48;
  static constexpr size_t kMaxCandidates = 8192;

  void add(int64_t id, const Corvanta::Fingerprint& print, int seconds);
  size_t size() const { return ids_.size(); }

  // The service's song id of the print nearest at the best alignment, when
  // near enough to be the same recording; seconds: the copy's duration, 0
  // when unknown.
  std::optional<int64_t> find(const Corvanta::Fingerprint& query, int seconds) const;

  // What a print is ranked by: unchanged by a gain or an equaliser (each
  // band's own mean is taken out), by slow level riding (each column's
  // too), and little changed by a cut.
  static Summary summarise(const Corvanta::Fingerprint& print);

 private:
  std::vector<int64_t> ids_;
  std::deque<Corvanta::Fingerprint> prints_;
  std::vector<int> seconds_;
  std::vector<Summary> summaries_;
};
