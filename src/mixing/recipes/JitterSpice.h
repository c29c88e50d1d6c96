#pragma once

#include <memory>
#include <vector>

#include "filters/Expression.h"
#include "mixing/recipes/DistanceModifier.h"
#include "mixing/recipes/Spice.h"

namespace Corvanta {

// The `jitter` ranking: its nested ranking (the default acoustic one when
// it has none) times a fresh random factor per call, so repeated mixes
// differ.
class JitterSpice : public DistanceSpice, public DistanceModifier {
 public:
  JitterSpice();
  ~JitterSpice() override;

  bool init(RecipeBook& book, Recipe& recipe, const XmlNode& element) override;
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

  std::unique_ptr<SongDistance> modifySongDistance(MixEngine* mix, Engine* library, Song* seed,
                                                   std::unique_ptr<SongDistance> inner) override;
  std::unique_ptr<SongDistance> modifyMultiSongDistance(
      MixEngine* mix, Engine* library, const std::vector<MusicData*>& seeds,
      std::unique_ptr<SongDistance> inner) override;
  std::unique_ptr<ProfileProviderDistance> modifyProfileDistance(
      ProfileMixEngine* mix, Engine* library, ProfileProvider* seed,
      std::unique_ptr<ProfileProviderDistance> inner) override;
  std::unique_ptr<ProfileProviderDistance> modifyMultiProfileDistance(
      ProfileMixEngine* mix, Engine* library, const std::vector<ProfileProvider*>& seeds,
      std::unique_ptr<ProfileProviderDistance> inner) override;

  std::unique_ptr<DistanceSpice> nestedRanking;
  double low = 0.9;
  double high = 1.1;
  ExpressionNode condition;       // may be null
  ExpressionNode lowExpression;   // may be null
  ExpressionNode highExpression;  // may be null
  bool exponential = false;
  // Parsed only so that a bad text is reported.
  ExpressionNode exponentialExpression;
};

}  // namespace Corvanta
