/*
 * Lets a modifier implement only the multi-seed calls: a single seed is wrapped in a list of one
 * and the inner distance is moved along.
 */
#include "mixing/recipes/MultiSeedModifier.h"

#include <utility>
#include <vector>

#include "library/ProfileProvider.h"
#include "library/Song.h"
#include "library/SongDistance.h"

namespace Corvanta {

// A null seed still gives a list with one null entry, not an empty list, so the multi-seed method
// must expect that.
std::unique_ptr<SongDistance> MultiSeedModifier::modifySongDistance(
    MixEngine* mix, Engine* library, Song* seed, std::unique_ptr<SongDistance> inner) {
  return modifyMultiSongDistance(mix, library, std::vector<MusicData*>{seed}, std::move(inner));
}

std::unique_ptr<ProfileProviderDistance> MultiSeedModifier::modifyProfileDistance(
    ProfileMixEngine* mix, Engine* library, ProfileProvider* seed,
    std::unique_ptr<ProfileProviderDistance> inner) {
  return modifyMultiProfileDistance(mix, library, std::vector<ProfileProvider*>{seed},
                                    std::move(inner));
}

}  // namespace Corvanta
