/*
 * Picks the map key by overload; the unnamed second parameter serves only through its static type.
 */
#include "mixing/recipes/RelatedArtistTweaks.h"

#include "library/Song.h"

namespace Corvanta {

const Artist* tweakKey(const Song* song, const Artist*) { return song->artist; }
const Album* tweakKey(const Song* song, const Album*) { return song->album; }
const Song* tweakKey(const Song* song, const Song*) { return song; }

}  // namespace Corvanta
