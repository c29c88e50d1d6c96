#pragma once

#include <array>
#include <vector>

#include "library/Fingerprint.h"

// Finds a recording's fingerprint in another copy's. A copy that lost
// seconds at its start or end spreads its forty columns over a shifted and
// stretched span of the original's, so the two are compared at the best
// alignment: the query is read between its columns at the places where the
// stored print's columns fall.
//
// Distances compare shapes, not levels: the RMS difference in dB over the
// columns both cover, weighted by band, after taking out a level change
// per band (an equaliser, a low-pass, a phone line) and one per column (a
// gain, constant or riding the loudness along the track).
class PrintQuery {
 public:
  // Distances below this are the same recording: set from the tuning
  // corpus of bench/robustness_bench.sh, which prints the distributions of
  // it and of a corpus the setting never saw.
  static constexpr double kMatchDb = 0.7;
  // Coarse distances above this are not the same recording at any finer
  // alignment.
  static constexpr double kCoarseLimit = kMatchDb + 0.5;

  // How much band r counts in a distance (the middle bands 1).
  static double bandWeight(int r);

  // How much the print's bands move along the track: the weighted RMS in dB
  // with each band's and each column's mean taken out.
  static double shapeSpread(const Corvanta::Fingerprint& print);

  // seconds: the query's duration, 0 when unknown.
  PrintQuery(const Corvanta::Fingerprint& query, int seconds);

  // The smallest distance to a stored print over every alignment the two
  // durations allow (either 0: any).
  double distance(const Corvanta::Fingerprint& stored, int storedSeconds) const;

  // Where the query sits in the stored print: its column j (centred at
  // j + 0.5) falls on the stored print's offset + (j + 0.5) x scale.
  struct Alignment {
    double distance;
    double scale;
    double offset;
  };
  // The same as distance(), with the alignment found.
  Alignment align(const Corvanta::Fingerprint& stored, int storedSeconds) const;

  // The same on a coarse grid only, giving up above limit: the first pass
  // of a comparison with the whole catalogue.
  double coarseDistance(const Corvanta::Fingerprint& stored, int storedSeconds, double limit) const;

 private:
  static constexpr int kCells = Corvanta::Fingerprint::kRows * Corvanta::Fingerprint::kColumns;

  // The query as the stored print's columns would see it under one
  // alignment; weight 0 marks columns the query does not cover well.
  struct Mapped {
    double scale = 1;
    double offset = 0;
    int cells = 0;
    std::array<float, kCells> values{};
    std::array<float, kCells> weight{};
  };

  bool map(double scale, double offset, Mapped& out) const;
  // The scales the durations allow.
  void scaleRange(int storedSeconds, double& low, double& high) const;
  static constexpr int kColumns = Corvanta::Fingerprint::kColumns;
  static constexpr int kRows = Corvanta::Fingerprint::kRows;
  // Per column the squared errors left after the fitted level changes, over
  // the columns in use; dof: what they are averaged over. Returns the
  // number of bands compared.
  static int shapeErrors(const Mapped& mapped, const Corvanta::Fingerprint& stored,
                         const std::array<bool, kColumns>& use, std::array<double, kColumns>& error,
                         double& dof);
  static double compare(const Mapped& mapped, const Corvanta::Fingerprint& stored);
  static double compareTrimmed(const Mapped& mapped, const Corvanta::Fingerprint& stored);
  Alignment refine(const Mapped& start, const Corvanta::Fingerprint& stored) const;

  // What a distance to this stored print is multiplied by: more than 1
  // when either print barely moves.
  double flatness(const Corvanta::Fingerprint& stored) const;
  // Whether the query or the stored print is a steady sound (a tone, a
  // hum), which has no shape along the track to compare.
  bool steady(const Corvanta::Fingerprint& stored) const;
  // A steady sound is told by its spectrum alone: the RMS of the two
  // prints' difference with one mean level taken out, at no shift.
  double steadyDistance(const Corvanta::Fingerprint& stored) const;

  Corvanta::Fingerprint query_;
  int seconds_;
  double spread_;
  // The coarse grid, by rising scale.
  std::vector<Mapped> grid_;
};
