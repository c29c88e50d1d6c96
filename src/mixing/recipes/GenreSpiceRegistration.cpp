#include "mixing/recipes/GenreSpiceRegistration.h"

#include "library/MixServices.h"
#include "mixing/LyricText.h"
#include "mixing/recipes/EraSpice.h"
#include "mixing/recipes/GenreSpice.h"
#include "mixing/recipes/GeoSpice.h"
#include "mixing/recipes/PopularitySpice.h"
#include "mixing/recipes/SocialSpice.h"

namespace Corvanta {

void registerArtistRuleKinds() {
  BuiltInRules rules;
  rules.eraJar = getEraJar;
  rules.geoJar = getGeoJar;
  rules.genreJar = getGenreJar;
  rules.popularityJar = getPopularityJar;
  rules.socialJar = getSocialJar;
  registerBuiltInRules(rules);

  MixServices services;
  registerLyricText(services);
  registerMixServices(services);
}

}  // namespace Corvanta
