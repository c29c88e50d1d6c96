#pragma once

#include <memory>
#include <string>
#include <vector>

#include "filters/Expression.h"
#include "mixing/recipes/MultiSeedModifier.h"
#include "mixing/recipes/Spice.h"
#include "mixing/recipes/SpiceJar.h"

namespace Corvanta {

class TweakDistanceBase;

// The `tweak` rule: favours candidates with more (or less) of one acoustic
// quality than the seeds by dividing their ranking distance by the weight.
class AcousticTweak : public MultiSeedModifier, public Spice {
 public:
  // Value codes of the index.
  static constexpr int kBass = 11;
  static constexpr int kTempo = 4;
  static constexpr int kEnergy = 99;
  static constexpr int kMultiEnergy = 100;

  std::unique_ptr<SongDistance> modifyMultiSongDistance(
      MixEngine* mix, Engine* library, const std::vector<MusicData*>& seeds,
      std::unique_ptr<SongDistance> inner) override;
  std::unique_ptr<ProfileProviderDistance> modifyMultiProfileDistance(
      ProfileMixEngine* mix, Engine* library, const std::vector<ProfileProvider*>& seeds,
      std::unique_ptr<ProfileProviderDistance> inner) override;

  bool init(RecipeBook& book, Recipe& recipe, const XmlNode& element) override;
  // Joins the recipe's modifiers.
  bool addTo(RecipeBook& book, Recipe& recipe) override;
  SpiceJar* getJar() override;
  std::unique_ptr<SpiceMetric> makeSongMetric(MixEngine* mix, Engine* library,
                                              const std::vector<MusicData*>& seeds) override;
  std::unique_ptr<SpiceMetric> makeProfileMetric(
      MixEngine* mix, Engine* library, const std::vector<ProfileProvider*>& seeds) override;
  // "tweak  more bass weight=2.50" and the like.
  std::string toString() const override;
  void writeArtistJson(MetricText& text, Artist* artist) override;
  void writeAlbumJson(MetricText& text, Album* album) override;
  void writeSongJson(MetricText& text, Song* song) override;

  int index = 0;
  double weight = 2.5;
  bool more = true;
  ExpressionNode condition;         // may be null
  ExpressionNode weightExpression;  // may be null

  // The tweak distance for the seeds' songs or profiles, without inner
  // distance; null when no target can be taken (no seed, no seed profile,
  // an index that names no value).
  std::unique_ptr<TweakDistanceBase> makeSongTweak(const std::vector<MusicData*>& seeds,
                                                   double weight) const;
  std::unique_ptr<TweakDistanceBase> makeProfileTweak(const std::vector<ProfileProvider*>& seeds,
                                                      double weight) const;

 private:
  void writeProfileJson(MetricText& text, ProfileProvider* provider) const;
};

class TweakJar : public SpiceJar {
 public:
  std::string name() const override { return "tweak"; }
  std::unique_ptr<Spice> create() override;
  // "cond", "index", "more" and "weight".
  XmlElementSpec* addAttributes(XmlElementSpec& shared) override;
};

// The process-wide tweak jar.
SpiceJar* getTweakJar();

}  // namespace Corvanta
