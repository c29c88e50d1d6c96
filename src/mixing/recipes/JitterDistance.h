#pragma once

#include <memory>

#include "library/ModifierDistance.h"

namespace Corvanta {

// The inner distance times a fresh random factor at every call: uniform
// between low and high, or (exponential) centred on 1 with a half-width of
// (high - low) / 2.
class JitterDistance : public ModifierDistance {
 public:
  JitterDistance(std::unique_ptr<SongDistance> inner, double low, double high, bool exponential)
      : ModifierDistance(std::move(inner)), exponential(exponential), low(low), high(high) {}
  JitterDistance(std::unique_ptr<ProfileProviderDistance> inner, double low, double high,
                 bool exponential)
      : ModifierDistance(std::move(inner)), exponential(exponential), low(low), high(high) {}

  double distance(Song* song) override;
  const char* getName() const override { return "JitterDistance"; }
  double distance(ProfileProvider* provider) override;

  double factor() const;

  bool exponential;
  double low;
  double high;
};

}  // namespace Corvanta
