#pragma once

#include <memory>
#include <vector>

#include "mixing/recipes/MultiSeedModifier.h"
#include "mixing/recipes/RecipeFilter.h"
#include "mixing/recipes/Spice.h"

class XmlNode;

namespace Corvanta {

// A modifier that may also be a filter or, entered with core set, the
// recipe's ranking: the reader's default acoustic ranking wrapped by the
// rule's own modifier, since the rule has no distance of its own.
class CoreRankedSpice : public MultiSeedModifier, public RecipeFilter, public DistanceSpice {
 public:
  // Null unless core is set.
  std::unique_ptr<SongDistance> makeSongDistance(MixEngine* mix, Engine* library, Song* seed,
                                                 BySongs* generator) override;
  std::unique_ptr<SongDistance> makeMultiSongDistance(MixEngine* mix, Engine* library,
                                                      const std::vector<MusicData*>& seeds,
                                                      BySongs* generator) override;
  std::unique_ptr<ProfileProviderDistance> makeProfileDistance(ProfileMixEngine* mix,
                                                               Engine* library,
                                                               ProfileProvider* seed) override;
  std::unique_ptr<ProfileProviderDistance> makeMultiProfileDistance(
      ProfileMixEngine* mix, Engine* library, const std::vector<ProfileProvider*>& seeds) override;

  bool core = false;

 protected:
  // Attribute "core" of "on" or "true" sets core; other text changes nothing.
  void readCore(const XmlNode& element);
  // Core: the recipe's ranking; else a filter when asFilter; else a modifier.
  void enterRanked(Recipe& recipe, bool asFilter);

 private:
  DistanceSpice* ranking();
  std::unique_ptr<DistanceSpice> base_;
};

}  // namespace Corvanta
