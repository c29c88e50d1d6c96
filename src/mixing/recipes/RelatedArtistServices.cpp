/*
 * Keeps one file-wide function pointer and forwards gathering calls to it. Without a gatherer, or
 * with a null artist, the output vector stays as it was.
 */
#include "mixing/recipes/RelatedArtistServices.h"

namespace Corvanta {

namespace {
RelatedArtistGatherer relatedArtistGatherer = nullptr;
}

void setRelatedArtistGatherer(RelatedArtistGatherer gatherer) { relatedArtistGatherer = gatherer; }

void gatherRelatedArtistsForMix(Engine* library, Artist* artist, int hops,
                                std::vector<Artist*>& out) {
  if (relatedArtistGatherer != nullptr && artist != nullptr) {
    relatedArtistGatherer(library, artist, hops, out);
  }
}

}  // namespace Corvanta
