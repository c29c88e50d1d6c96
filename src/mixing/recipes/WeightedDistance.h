/*
 * Wraps a song or profile distance and multiplies its result by a constant, so weight 0.5 turns 40
 * into 20. Each wrapper owns its base and calls it unchecked, so the base must not be null.
 */
#pragma once

#include <memory>
#include <string>

#include "library/SongDistance.h"

namespace Corvanta {

// weight x the base distance (the combo rule's weighted items).
class WeightedDistance : public SongDistance {
 public:
  WeightedDistance(std::unique_ptr<SongDistance> base, double weight)
      : base(std::move(base)), weight(weight), name_("WeightedDistance ") {
    // The parameter hides the member and has already been moved from, so the plain name would be a
    // null pointer here.
    name_ += this->base->getName();
  }
  double distance(Song* song) override { return weight * base->distance(song); }
  // "WeightedDistance " and the base's name.
  const char* getName() const override { return name_.c_str(); }

  std::unique_ptr<SongDistance> base;
  double weight;

 private:
  // Stored so that the pointer getName returns stays valid as long as the object.
  std::string name_;
};

class WeightedProfileDistance : public ProfileProviderDistance {
 public:
  WeightedProfileDistance(std::unique_ptr<ProfileProviderDistance> base, double weight)
      : base(std::move(base)), weight(weight) {}
  double distance(ProfileProvider* provider) override { return weight * base->distance(provider); }

  std::unique_ptr<ProfileProviderDistance> base;
  double weight;
};

}  // namespace Corvanta
