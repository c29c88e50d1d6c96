#pragma once

#include <vector>

namespace Corvanta {

class Artist;
class Engine;

// The related-artist network belongs to the service layer, which sits
// beside this one: whoever links both registers its gathering here at
// start-up. The gatherer appends the artists related to the artist within
// the given number of hops, each once, then drops the artists whose flag 4
// is set.
using RelatedArtistGatherer = void (*)(Engine* library, Artist* artist, int hops,
                                       std::vector<Artist*>& out);

// Null restores the default, which finds no related artists.
void setRelatedArtistGatherer(RelatedArtistGatherer gatherer);
void gatherRelatedArtistsForMix(Engine* library, Artist* artist, int hops,
                                std::vector<Artist*>& out);

}  // namespace Corvanta
