#pragma once

#include <memory>
#include <string>
#include <vector>

#include "filters/Expression.h"
#include "library/SongDistance.h"
#include "mixing/recipes/DistanceModifier.h"
#include "mixing/recipes/Spice.h"
#include "mixing/recipes/Weight.h"

namespace Corvanta {

class EvaluationContext;

// The `modifier` / `modifiers` rule: divides the ranking distance of songs
// that meet its weights' conditions. Without a nested ranking it wraps the
// recipe's ranking; with one it is the ranking and wraps its own. Profile
// distances are never weighted.
class WeightedSpice : public DistanceSpice, public DistanceModifier {
 public:
  explicit WeightedSpice(Recipe* recipe) : recipe(recipe) {}

  bool init(RecipeBook& book, Recipe& recipe, const XmlNode& element) override;
  bool addTo(RecipeBook& book, Recipe& recipe) override;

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
  bool supportsAggregate() const override;

  std::unique_ptr<SongDistance> modifySongDistance(MixEngine* mix, Engine* library, Song* seed,
                                                   std::unique_ptr<SongDistance> inner) override;
  std::unique_ptr<SongDistance> modifyMultiSongDistance(
      MixEngine* mix, Engine* library, const std::vector<MusicData*>& seeds,
      std::unique_ptr<SongDistance> inner) override;

  // Recomputes the weights' active flags; false only when every weight has a
  // condition that is false (or there is none).
  bool updateWeightConditions(EvaluationContext& context);

  Recipe* recipe;                                // not owned
  std::unique_ptr<DistanceSpice> nestedRanking;  // may be null
  ExpressionNode condition;                      // may be null
  bool hasConditionalWeights = false;
  std::vector<std::unique_ptr<Weight>> weights;

 private:
  std::unique_ptr<SongDistance> wrap(MixEngine* mix, Engine* library,
                                     std::unique_ptr<SongDistance> base);
};

// The weighted rule's distance: the base distance divided by every weight
// that applies to the song. Reads the rule's weights at every call, so it
// must not outlive the rule.
class WeightDistance : public SongDistance {
 public:
  WeightDistance(Engine* library, WeightedSpice* rule, std::unique_ptr<SongDistance> base,
                 EvaluationContext* context);
  ~WeightDistance() override;
  double distance(Song* song) override;
  // "WeightDistance", each active weight, then the base's name.
  const char* getName() const override;

  Engine* library;      // not owned
  WeightedSpice* rule;  // not owned
  std::unique_ptr<SongDistance> base;
  EvaluationContext* context;  // the mixer's, not owned
  // Stands in when the mixer had no context.
  std::unique_ptr<EvaluationContext> ownContext;

 private:
  mutable std::string name_;
};

// The element's own text; empty when it has none.
std::string getElementText(const XmlNode& element);

}  // namespace Corvanta
