/*
 * Reads a modifier rule into a list of weights and an optional nested ranking, then wraps ranking
 * distances so that matching weights divide them. The recipe calls the modify methods when the
 * rule has no nested ranking, and the make methods build and wrap the nested one otherwise; for
 * songs both paths meet in wrap. Per-mix conditions are settled there and stored as active flags
 * in the rule's weights, which WeightDistance then reads for each song.
 */
#include "mixing/recipes/WeightedSpice.h"

#include "base/WideString.h"
#include "base/Xml.h"
#include "filters/EvaluationContext.h"
#include "filters/ExpressionEvaluation.h"
#include "filters/ExpressionParser.h"
#include "library/ProfileProvider.h"
#include "mixing/MixEngine.h"
#include "mixing/recipes/Recipe.h"
#include "mixing/recipes/RecipeReader.h"

namespace Corvanta {

// The element's text is stored as an attribute whose name is a single space.
std::string getElementText(const XmlNode& element) { return element.getAttribute(" "); }

// Collects the weights and the nested ranking from the child elements. A bad child is reported and
// skipped while reading goes on, and the result depends on the weights alone: a rule without a
// usable weight fails even if it has a nested ranking.
bool WeightedSpice::init(RecipeBook& book, Recipe& owner, const XmlNode& element) {
  const std::string cond = element.getAttribute("cond");
  if (!cond.empty()) {
    condition = parseRuleExpression(book, owner, cond, L"Modifier condition is invalid: ");
  }
  for (const auto& child : element.children) {
    if (child->name == "modifier") {
      ExpressionNode weightCondition;
      const std::string childCond = child->getAttribute("cond");
      if (!childCond.empty()) {
        weightCondition =
            parseRuleExpression(book, owner, childCond, L"Modifier condition is invalid: ");
      }
      ExpressionNode filter;
      const std::string text = getElementText(*child);
      if (!text.empty()) {
        filter = parseRuleExpression(book, owner, text, L"Modifier expression is invalid: ");
      }
      const std::string weightText = child->getAttribute("weight");
      std::unique_ptr<Weight> weight;
      if (isNumericString(weightText, true)) {
        const double value = atof(weightText.c_str());
        // A fixed weight must be above 0 because it is used as a divisor. A computed weight can't
        // be checked here, so applyWeight handles its zero case.
        if (value > 0) {
          weight =
              std::make_unique<StaticWeight>(std::move(weightCondition), std::move(filter), value);
        } else {
          addRecipeError(book, owner, L"Modifier weight is invalid: " + toWideString(weightText));
        }
      } else if (ExpressionNode tree = parseRuleExpression(book, owner, weightText,
                                                           L"Modifier weight is invalid: ")) {
        weight = std::make_unique<DynamicWeight>(std::move(weightCondition), std::move(filter),
                                                 std::move(tree));
      }
      if (weight) {
        // Lets wrap skip the condition pass when no weight has a condition.
        if (weight->condition) hasConditionalWeights = true;
        weights.push_back(std::move(weight));
      }
    } else if (isRuleElement(child->name)) {
      std::unique_ptr<Spice> rule = createSpice(book, owner, *child);
      if (!rule) continue;
      // Tested before ownership is released below; a null answer after the release would leak the
      // rule.
      if (rule->asDistanceSpice() == nullptr) {
        addRecipeError(book, owner, L"Invalid nested rule.");
        continue;
      }
      if (nestedRanking) addRecipeError(book, owner, L"Too many nested rankings.");
      // Ownership moves to the pointer for the rule's distance side. With several nested rankings
      // the last one wins, and the earlier one is destroyed here.
      nestedRanking.reset(rule.release()->asDistanceSpice());
    }
  }
  return !weights.empty();
}

bool WeightedSpice::addTo(RecipeBook& book, Recipe& owner) {
  if (!nestedRanking) {
    // The recipe gets a plain pointer, so the rule must stay alive for as long as the recipe uses
    // its modifiers.
    owner.modifiers.push_back(this);
    return true;
  }
  DistanceSpice::addTo(book, owner);
  return true;
}

std::unique_ptr<SongDistance> WeightedSpice::makeSongDistance(MixEngine* mix, Engine* library,
                                                              Song* seed, BySongs* generator) {
  if (!nestedRanking) return nullptr;
  auto base = nestedRanking->makeSongDistance(mix, library, seed, generator);
  // A nested ranking that makes no distance yields null, so no wrapper is put around an empty
  // base.
  return base ? modifySongDistance(mix, library, seed, std::move(base)) : nullptr;
}

std::unique_ptr<SongDistance> WeightedSpice::makeMultiSongDistance(
    MixEngine* mix, Engine* library, const std::vector<MusicData*>& seeds, BySongs* generator) {
  if (!nestedRanking) return nullptr;
  auto base = nestedRanking->makeMultiSongDistance(mix, library, seeds, generator);
  return base ? modifyMultiSongDistance(mix, library, seeds, std::move(base)) : nullptr;
}

std::unique_ptr<ProfileProviderDistance> WeightedSpice::makeProfileDistance(ProfileMixEngine* mix,
                                                                            Engine* library,
                                                                            ProfileProvider* seed) {
  return nestedRanking ? nestedRanking->makeProfileDistance(mix, library, seed) : nullptr;
}

std::unique_ptr<ProfileProviderDistance> WeightedSpice::makeMultiProfileDistance(
    ProfileMixEngine* mix, Engine* library, const std::vector<ProfileProvider*>& seeds) {
  return nestedRanking ? nestedRanking->makeMultiProfileDistance(mix, library, seeds) : nullptr;
}

// A single seed reference in the rule's condition, or in a weight's condition or filter, is enough
// to refuse, and so is a nested ranking that refuses.
bool WeightedSpice::supportsAggregate() const {
  if (nestedRanking && !nestedRanking->supportsAggregate()) return false;
  if (countSeedReferences(condition.get()) > 0) return false;
  for (const auto& weight : weights) {
    if (weight->usesSeeds()) return false;
  }
  return true;
}

bool WeightedSpice::updateWeightConditions(EvaluationContext& context) {
  bool any = false;
  for (const auto& weight : weights) {
    if (!weight->condition) {
      // A weight without a condition keeps the active flag it was constructed with, which is true.
      any = true;
      continue;
    }
    weight->active = isTrueValue(evaluateExpression(context, weight->condition.get()));
    // The loop does not stop at the first hit, because the flags of the remaining weights must be
    // refreshed for this mix too.
    if (weight->active) any = true;
  }
  return any;
}

std::unique_ptr<SongDistance> WeightedSpice::wrap(MixEngine* mix, Engine* library,
                                                  std::unique_ptr<SongDistance> base) {
  if (!base) return base;
  // A false rule condition leaves the ranking as it was, at no cost per song.
  if (condition && !isTrueValue(evaluateForMix(mix, condition.get()))) return base;
  EvaluationContext* context = mix != nullptr ? mix->context.get() : nullptr;
  // Built without a base at first: its context, the mixer's or its own, is needed for the
  // conditions, while base must stay here to be returned unwrapped if no weight is active.
  auto distance = std::make_unique<WeightDistance>(library, this, nullptr, context);
  if (hasConditionalWeights) {
    distance->context->song = nullptr;
    if (!updateWeightConditions(*distance->context)) return base;
  }
  distance->base = std::move(base);
  return distance;
}

std::unique_ptr<SongDistance> WeightedSpice::modifySongDistance(
    MixEngine* mix, Engine* library, Song*, std::unique_ptr<SongDistance> inner) {
  return wrap(mix, library, std::move(inner));
}

std::unique_ptr<SongDistance> WeightedSpice::modifyMultiSongDistance(
    MixEngine* mix, Engine* library, const std::vector<MusicData*>&,
    std::unique_ptr<SongDistance> inner) {
  return wrap(mix, library, std::move(inner));
}

WeightDistance::WeightDistance(Engine* library, WeightedSpice* rule,
                               std::unique_ptr<SongDistance> base, EvaluationContext* context)
    : library(library), rule(rule), base(std::move(base)), context(context) {
  // The parameter hides the member of the same name, hence this->. With its own context in place,
  // the other methods can use context without a null test.
  if (this->context == nullptr) {
    ownContext = std::make_unique<EvaluationContext>(library, nullptr);
    this->context = ownContext.get();
  }
}

// Defined here, where EvaluationContext is a complete type, because the header only declares it
// and ownContext has to delete one.
WeightDistance::~WeightDistance() = default;

double WeightDistance::distance(Song* song) {
  double d = base->distance(song);
  for (const auto& weight : rule->weights) {
    if (weight->applies(*context, library, song)) {
      // Weights accumulate in list order: a distance of 60 with matching weights 2 and 3 becomes
      // 30 and then 10. A matching weight does not end the search.
      d = applyWeight(*weight, *context, library, song, d);
    }
  }
  return d;
}

const char* WeightDistance::getName() const {
  // Rebuilt at each call because the active flags can change between mixes, so a returned pointer
  // holds only until the next getName call on this object.
  name_ = "WeightDistance";
  for (const auto& weight : rule->weights) {
    if (!weight->active) continue;
    name_ += " ";
    name_ += describeWeight(*weight);
  }
  name_ += " ";
  name_ += base->getName();
  return name_.c_str();
}

}  // namespace Corvanta
