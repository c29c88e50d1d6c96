/*
 * Builds one ranking out of several nested ones. init turns each usable child element into an item
 * with a rule, an optional condition and a weight; the make methods later ask the items for
 * distances and join them by sum or product. Weights and conditions are evaluated while a distance
 * is being made, not for each candidate, so its choice of parts stays fixed. Songs and profiles
 * share two templates, one that builds the distance and one that computes it.
 */
#include "mixing/recipes/ComboSpice.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "base/Xml.h"
#include "filters/EvaluationContext.h"
#include "filters/ExpressionEvaluation.h"
#include "mixing/MixEngine.h"
#include "mixing/ProfileMixEngine.h"
#include "mixing/recipes/FixedDistance.h"
#include "mixing/recipes/Recipe.h"
#include "mixing/recipes/RecipeReader.h"
#include "mixing/recipes/Weight.h"
#include "mixing/recipes/WeightedDistance.h"

namespace Corvanta {

namespace {

// Collects the usable parts for one distance; make supplies the song or profile form, for one seed
// or several. With weights 2, 0 and 1, the first part is wrapped, the second dropped and the third
// kept as it is. A zero weight therefore removes a factor from a product instead of making the
// product 0.
template <class Distance, class Weighted, class Combo, class Make>
std::unique_ptr<Distance> combine(std::vector<std::unique_ptr<ComboItem>>& items, int type,
                                  EvaluationContext* context, Engine* library, bool testConditions,
                                  Make make) {
  std::vector<std::unique_ptr<Distance>> parts;
  for (const auto& item : items) {
    if (testConditions && !item->isEnabled(context, library)) continue;
    std::unique_ptr<Distance> d = make(*item->rule);
    // A rule that offers no distance is skipped before its weight is evaluated.
    if (!d) continue;
    const double w = item->weight(context, library);
    if (w <= 0) continue;  // a NaN weight stays
    if (w != 1.0) d = std::make_unique<Weighted>(std::move(d), w);
    parts.push_back(std::move(d));
  }
  // Callers get a distance even if every item was switched off or dropped.
  if (parts.empty()) return std::make_unique<FixedDistance>(FixedDistance::kDefaultDistance);
  // A lone part needs no combining, whatever the type. The explicit move is required because a
  // vector element isn't moved implicitly on return.
  if (parts.size() == 1) return std::move(parts.front());
  return std::make_unique<Combo>(type, std::move(parts));
}

}  // namespace

bool ComboItem::isEnabled(EvaluationContext* context, Engine* library) {
  if (!condition) return true;
  const double first = evaluateWithoutSong(context, library, condition.get());
  std::printf("isEnabled? %s %lf\n", condition->toString().c_str(), first);
  return isTrueValue(evaluateWithoutSong(context, library, condition.get()));
}

double DynamicComboItem::weight(EvaluationContext* context, Engine* library) {
  return evaluateWithoutSong(context, library, weightExpression.get());
}

bool ComboSpice::init(RecipeBook& book, Recipe& recipe, const XmlNode& element) {
  const std::string typeText = element.getAttribute("type");
  // Any other text, or none, leaves the type at the sum.
  if (typeText == "*" || typeText == "mult") type = kProduct;
  for (const auto& child : element.children) {
    if (!isRuleElement(child->name)) {
      addRecipeError(book, recipe, L"Invalid XML inside combo.");
      continue;
    }
    double staticWeight = 1.0;
    ExpressionNode weightExpression;
    const std::string weightText = child->getAttribute("weight");
    if (isNumericString(weightText, true)) {
      staticWeight = atof(weightText.c_str());
    } else if (!weightText.empty()) {
      // If parsing yields no expression, the item falls back to the static weight of 1.0.
      weightExpression =
          parseRuleExpression(book, recipe, weightText, L"Combo weight is invalid: ");
    }
    ExpressionNode condition;
    const std::string condText = child->getAttribute("cond");
    if (!condText.empty()) {
      // If parsing yields no expression, the item counts as unconditional.
      condition = parseRuleExpression(book, recipe, condText, L"Combo condition is invalid: ");
    }
    std::unique_ptr<Spice> rule = createSpice(book, recipe, *child);
    if (!rule) {
      addRecipeError(book, recipe, L"Invalid ranking inside combo (2).");
      continue;
    }
    if (rule->asDistanceSpice() == nullptr) {
      addRecipeError(book, recipe, L"Invalid ranking inside combo (1).");
      continue;
    }
    // The conversion was checked above; a null result here would leak the released object.
    std::unique_ptr<DistanceSpice> ranking(rule.release()->asDistanceSpice());
    if (weightExpression) {
      items.push_back(std::make_unique<DynamicComboItem>(std::move(ranking), std::move(condition),
                                                         std::move(weightExpression)));
    } else {
      items.push_back(std::make_unique<StaticComboItem>(std::move(ranking), std::move(condition),
                                                        staticWeight));
    }
  }
  // Bad children only add errors; the combo fails when no child survived.
  if (items.empty()) {
    addRecipeError(book, recipe, L"Combo must contain at least one ranking.");
    return false;
  }
  return true;
}

std::unique_ptr<SongDistance> ComboSpice::makeSongDistance(MixEngine* mix, Engine* library,
                                                           Song* seed, BySongs* generator) {
  return combine<SongDistance, WeightedDistance, ComboDistance>(
      items, type, mixContext(mix), library, true,
      [&](DistanceSpice& rule) { return rule.makeSongDistance(mix, library, seed, generator); });
}

std::unique_ptr<SongDistance> ComboSpice::makeMultiSongDistance(
    MixEngine* mix, Engine* library, const std::vector<MusicData*>& seeds, BySongs* generator) {
  return combine<SongDistance, WeightedDistance, ComboDistance>(
      items, type, mixContext(mix), library, true, [&](DistanceSpice& rule) {
        return rule.makeMultiSongDistance(mix, library, seeds, generator);
      });
}

std::unique_ptr<ProfileProviderDistance> ComboSpice::makeProfileDistance(ProfileMixEngine* mix,
                                                                         Engine* library,
                                                                         ProfileProvider* seed) {
  return combine<ProfileProviderDistance, WeightedProfileDistance, ComboProfileDistance>(
      items, type, mixContext(mix), library, false,
      [&](DistanceSpice& rule) { return rule.makeProfileDistance(mix, library, seed); });
}

std::unique_ptr<ProfileProviderDistance> ComboSpice::makeMultiProfileDistance(
    ProfileMixEngine* mix, Engine* library, const std::vector<ProfileProvider*>& seeds) {
  return combine<ProfileProviderDistance, WeightedProfileDistance, ComboProfileDistance>(
      items, type, mixContext(mix), library, true,
      [&](DistanceSpice& rule) { return rule.makeMultiProfileDistance(mix, library, seeds); });
}

// Conditions and weights play no part: one item without support is enough for false, even if a mix
// would switch that item off.
bool ComboSpice::supportsAggregate() const {
  for (const auto& item : items) {
    if (!item->rule->supportsAggregate()) return false;
  }
  return true;
}

namespace {

// Parts of 0.2 and 0.5 give 0.7 as a sum and 0.1 as a product.
template <class Parts, class Target>
double combineParts(int type, const Parts& parts, Target* target) {
  if (type == ComboSpice::kSum) {
    double sum = 0.0;
    for (const auto& part : parts) sum += part->distance(target);
    return sum;
  }
  if (type == ComboSpice::kProduct) {
    // front() needs an element, and an empty product counts as 0 here, not 1. combine itself
    // passes at least two parts.
    if (parts.empty()) return 0.0;
    double product = parts.front()->distance(target);
    for (size_t i = 1; i < parts.size(); ++i) product *= parts[i]->distance(target);
    return product;
  }
  return 0.0;
}

}  // namespace

double ComboDistance::distance(Song* song) { return combineParts(type, parts, song); }

double ComboProfileDistance::distance(ProfileProvider* provider) {
  return combineParts(type, parts, provider);
}

}  // namespace Corvanta
