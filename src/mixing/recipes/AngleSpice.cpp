/*
 * Supplies song and profile distances by angle, picks the single-seed or multi-seed form, and ties
 * the ranking to one shared jar that creates its instances.
 */
#include "mixing/recipes/AngleSpice.h"

#include "library/Song.h"
#include "mixing/AngleDistance.h"

namespace Corvanta {

SpiceJar* AngleSpice::getJar() { return getAngleJar(); }

std::unique_ptr<SongDistance> AngleSpice::makeSongDistance(MixEngine*, Engine*, Song* seed,
                                                           BySongs*) {
  return std::make_unique<SongAngleDistance>(seed);
}

std::unique_ptr<SongDistance> AngleSpice::makeMultiSongDistance(
    MixEngine*, Engine*, const std::vector<MusicData*>& seeds, BySongs*) {
  // One seed takes the plain distance; any other count, zero included, goes to the multi-seed
  // form.
  if (seeds.size() == 1) return std::make_unique<SongAngleDistance>(seeds.front());
  return std::make_unique<MultiSongAngleDistance>(
      std::vector<const MusicData*>(seeds.begin(), seeds.end()));
}

std::unique_ptr<ProfileProviderDistance> AngleSpice::makeProfileDistance(ProfileMixEngine*, Engine*,
                                                                         ProfileProvider* seed) {
  return makeProfileAngleDistance(seed);
}

std::unique_ptr<ProfileProviderDistance> AngleSpice::makeMultiProfileDistance(
    ProfileMixEngine*, Engine*, const std::vector<ProfileProvider*>& seeds) {
  return makeMultiProfileAngleDistance(seeds, {});
}

std::unique_ptr<Spice> AngleJar::create() { return std::make_unique<AngleSpice>(); }

SpiceJar* getAngleJar() {
  // Built on the first call and kept until the program ends, so callers share one pointer and must
  // not delete it.
  static AngleJar jar;
  return &jar;
}

}  // namespace Corvanta
