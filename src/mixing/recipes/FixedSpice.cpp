/*
 * Reads the fixed distance in init, after which the four make methods each wrap the same number in
 * a new FixedDistance, ignoring engine, seeds and generator.
 */
#include "mixing/recipes/FixedSpice.h"

#include <cstdlib>

#include "base/Xml.h"

namespace Corvanta {

bool FixedSpice::init(RecipeBook&, Recipe&, const XmlNode& element) {
  const std::string text = element.getAttribute("distance");
  // Empty text keeps the default of 1000. atof yields 0 for text that does not start with a
  // number, and init succeeds either way: "250" gives 250, "abc" gives 0.
  if (!text.empty()) distance = atof(text.c_str());
  return true;
}

std::unique_ptr<SongDistance> FixedSpice::makeSongDistance(MixEngine*, Engine*, Song*, BySongs*) {
  return std::make_unique<FixedDistance>(distance);
}

std::unique_ptr<SongDistance> FixedSpice::makeMultiSongDistance(MixEngine*, Engine*,
                                                                const std::vector<MusicData*>&,
                                                                BySongs*) {
  return std::make_unique<FixedDistance>(distance);
}

std::unique_ptr<ProfileProviderDistance> FixedSpice::makeProfileDistance(ProfileMixEngine*, Engine*,
                                                                         ProfileProvider*) {
  return std::make_unique<FixedDistance>(distance);
}

std::unique_ptr<ProfileProviderDistance> FixedSpice::makeMultiProfileDistance(
    ProfileMixEngine*, Engine*, const std::vector<ProfileProvider*>&) {
  return std::make_unique<FixedDistance>(distance);
}

}  // namespace Corvanta
