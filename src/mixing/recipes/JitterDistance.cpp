#include "mixing/recipes/JitterDistance.h"

#include "base/Numeric.h"
#include "library/LibraryStatistics.h"

namespace Corvanta {

double JitterDistance::factor() const {
  if (exponential) {
    // randomJitter never ends its redraw without a positive spread.
    const double spread = (high - low) * 0.5;
    return spread > 0.0 ? randomJitter(spread) : 1.0;
  }
  return low + randomDouble() * (high - low);
}

double JitterDistance::distance(Song* song) {
  // A nested ranking that made no distance leaves nothing to jitter.
  if (!innerSongDistance) return kMissingProfileDistance;
  return innerSongDistance->distance(song) * factor();
}

double JitterDistance::distance(ProfileProvider* provider) {
  if (!innerProfileDistance) return kMissingProfileDistance;
  return innerProfileDistance->distance(provider) * factor();
}

}  // namespace Corvanta
