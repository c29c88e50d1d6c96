/*
 * Profile modifiers that have nothing to add inherit these pass-throughs: ownership of the inner
 * distance moves in and straight back out, and a null inner stays null.
 */
#include "mixing/recipes/DistanceModifier.h"

#include "library/SongDistance.h"

namespace Corvanta {

std::unique_ptr<ProfileProviderDistance> DistanceModifier::modifyProfileDistance(
    ProfileMixEngine*, Engine*, ProfileProvider*, std::unique_ptr<ProfileProviderDistance> inner) {
  return inner;
}

std::unique_ptr<ProfileProviderDistance> DistanceModifier::modifyMultiProfileDistance(
    ProfileMixEngine*, Engine*, const std::vector<ProfileProvider*>&,
    std::unique_ptr<ProfileProviderDistance> inner) {
  return inner;
}

}  // namespace Corvanta
