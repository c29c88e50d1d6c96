/*
 * Answers songs and profiles alike with one stored number and never looks at the candidate, so the
 * pointer passed in is not dereferenced and may be null.
 */
#pragma once

#include "library/SongDistance.h"

namespace Corvanta {

// The same distance for every candidate.
class FixedDistance : public SongDistance, public ProfileProviderDistance {
 public:
  static constexpr double kDefaultDistance = 1000.0;

  explicit FixedDistance(double value = kDefaultDistance) : value(value) {}
  double distance(Song*) override { return value; }
  const char* getName() const override { return "FixedDistance"; }
  double distance(ProfileProvider*) override { return value; }

  double value;
};

}  // namespace Corvanta
