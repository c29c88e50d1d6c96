/*
 * Builds a ranking that wraps a core ranking: the artists gathered around the library seeds become
 * a map from artist to weight, and the wrapper divides a song's core distance by its artist's
 * entry. With the weight 1.2 a distance of 6 becomes 5, so related artists rank nearer.
 */
#include "mixing/recipes/RelatedArtistSpice.h"

#include <cstdlib>
#include <map>

#include "base/Xml.h"
#include "library/Song.h"
#include "mixing/recipes/Recipe.h"
#include "mixing/recipes/RelatedArtistServices.h"
#include "mixing/recipes/RelatedArtistTweaks.h"

namespace Corvanta {

bool RelatedArtistDistance::init(RecipeBook& book, Recipe& recipe, const XmlNode& element) {
  const std::string hopsText = element.getAttribute("hops");
  if (!hopsText.empty()) hops = atoi(hopsText.c_str());
  const std::string weightText = element.getAttribute("weight");
  if (!weightText.empty()) weight = atof(weightText.c_str());
  // The element cannot supply a core, so it has to be set before init runs.
  if (!core) {
    addRecipeError(book, recipe, L"Related spice contains no core distance.");
    return false;
  }
  return true;
}

std::unique_ptr<SongDistance> RelatedArtistDistance::makeSongDistance(MixEngine* mix,
                                                                      Engine* library, Song* seed,
                                                                      BySongs* generator) {
  return makeMultiSongDistance(mix, library, std::vector<MusicData*>{seed}, generator);
}

std::unique_ptr<SongDistance> RelatedArtistDistance::makeMultiSongDistance(
    MixEngine* mix, Engine* library, const std::vector<MusicData*>& seeds, BySongs* generator) {
  if (!core) return nullptr;
  std::vector<Artist*> related;
  for (MusicData* seed : seeds) {
    if (seed == nullptr || seed->getDataSource() != MusicData::kLibrarySource) continue;
    // The results of several seeds may repeat an artist; the map built below keeps one entry for
    // each.
    gatherRelatedArtistsForMix(library, static_cast<Song*>(seed)->artist, hops, related);
  }
  std::map<const Artist*, double> factors;
  for (Artist* artist : related) factors[artist] = weight;
  auto inner = core->makeMultiSongDistance(mix, library, seeds, generator);
  if (!inner) return nullptr;
  // The default factor 1.0 leaves the distances of unrelated artists unchanged.
  return std::make_unique<ArtistDistanceTweaks>(std::move(inner), std::move(factors), 1.0);
}

}  // namespace Corvanta
