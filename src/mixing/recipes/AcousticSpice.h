#pragma once

#include <memory>
#include <vector>

#include "filters/Expression.h"
#include "mixing/recipes/Spice.h"

namespace Corvanta {

class Profile;

// The `acoustic` ranking: the analysis distance to the seeds, shaped by an
// acoustic profile when the style is above 0. Also the default ranking of
// recipes and of the jitter rule.
class AcousticDistance : public DistanceSpice {
 public:
  static constexpr int kDefaultStyle = 20;
  static constexpr int kMaxStyle = 200;

  AcousticDistance();
  // The ranking that follows expressions for style and version (either may
  // be null).
  AcousticDistance(ExpressionNode styleExpression, ExpressionNode versionExpression);
  ~AcousticDistance() override;

  bool init(RecipeBook& book, Recipe& recipe, const XmlNode& element) override;
  std::unique_ptr<SongDistance> makeSongDistance(MixEngine* mix, Engine* library, Song* seed,
                                                 BySongs* generator) override;
  std::unique_ptr<SongDistance> makeMultiSongDistance(MixEngine* mix, Engine* library,
                                                      const std::vector<MusicData*>& seeds,
                                                      BySongs* generator) override;
  std::unique_ptr<ProfileProviderDistance> makeProfileDistance(ProfileMixEngine* mix,
                                                               Engine* library,
                                                               ProfileProvider* seed) override;
  bool supportsAggregate() const override { return true; }

  int style = kDefaultStyle;  // 0 or less: plain analysis distance
  ExpressionNode styleExpression;
  // The seeds' average in group mode; kept between mixes.
  std::unique_ptr<Profile> groupProfile;
  bool group = false;
  int version = 2;  // 1: squared profile difference; else the angle
  ExpressionNode versionExpression;

 private:
  void updateStyle(MixEngine* mix);
  void updateVersion(MixEngine* mix);
};

// The `fingerprint` ranking: the nearest seed fingerprint.
class FingerprintDistance : public DistanceSpice {
 public:
  std::unique_ptr<SongDistance> makeSongDistance(MixEngine* mix, Engine* library, Song* seed,
                                                 BySongs* generator) override;
  std::unique_ptr<SongDistance> makeMultiSongDistance(MixEngine* mix, Engine* library,
                                                      const std::vector<MusicData*>& seeds,
                                                      BySongs* generator) override;
};

}  // namespace Corvanta
