/*
 * Supplies the per-song weights of the modifier rule and the parsing, evaluation and number
 * helpers that rules share. A weight is first tested with applies and then divided into the
 * distance by applyWeight, both of which set the song in the context they are given. The per-mix
 * helpers clear that song again and fall back to a temporary context when the mixer has none.
 */
#include "mixing/recipes/Weight.h"

#include <cmath>
#include <cstdlib>
#include <limits>

#include "base/WideString.h"
#include "filters/EvaluationContext.h"
#include "filters/ExpressionEvaluation.h"
#include "filters/ExpressionParser.h"
#include "mixing/MixEngine.h"
#include "mixing/ProfileMixEngine.h"
#include "mixing/recipes/Recipe.h"

namespace Corvanta {

bool Weight::applies(EvaluationContext& context, Engine*, Song* song) {
  if (!active) return false;
  if (!filter) return true;
  context.song = song;
  return isTrueValue(evaluateExpression(context, filter.get()));
}

bool Weight::usesSeeds() const {
  return countSeedReferences(condition.get()) + countSeedReferences(filter.get()) > 0;
}

double DynamicWeight::value(EvaluationContext& context, Engine*, Song* song) {
  context.song = song;
  return evaluateExpression(context, weightExpression.get());
}

double applyWeight(Weight& weight, EvaluationContext& context, Engine* library, Song* song,
                   double distance) {
  const double w = weight.value(context, library, song);
  // Larger weights bring a song closer: distance 100 becomes 25 with weight 4 and 200 with weight
  // 0.5. The zero test keeps a computed weight from dividing by zero.
  return w == 0.0 ? distance : distance / w;
}

std::string describeWeight(const Weight& weight) {
  std::string text = "[";
  if (weight.condition) {
    text += "Base: ";
    text += weight.condition->toString();
    if (weight.filter) text += ", ";
  }
  if (weight.filter) {
    text += "Mod: ";
    text += weight.filter->toString();
  }
  text += "]";
  return text;
}

ExpressionNode parseRuleExpression(RecipeBook& book, Recipe& recipe, const std::string& text,
                                   const wchar_t* message) {
  ExpressionNode tree = parseExpression(text.c_str(), 0);
  if (!tree) addRecipeError(book, recipe, message + toWideString(text));
  return tree;
}

int ruleDigitsValue(const std::string& text) {
  // strtoll stops at the largest long long on overflow, so even an overlong run of digits ends at
  // the int cap below; "3000000000" gives 2147483647.
  const long long v = std::strtoll(text.c_str(), nullptr, 10);
  return v > std::numeric_limits<int>::max() ? std::numeric_limits<int>::max()
                                             : static_cast<int>(v);
}

int truncatedInt(double v) {
  // NaN has to go first: it fails both range tests below and would reach the cast, which is
  // undefined for NaN and for values outside int.
  if (std::isnan(v)) return 0;
  if (v >= static_cast<double>(std::numeric_limits<int>::max())) {
    return std::numeric_limits<int>::max();
  }
  if (v <= static_cast<double>(std::numeric_limits<int>::min())) {
    return std::numeric_limits<int>::min();
  }
  return static_cast<int>(v);
}

double evaluateWithoutSong(EvaluationContext* context, Engine* library, const Expression* tree) {
  if (context != nullptr) {
    // The context is shared with per-song evaluation, so a song left from an earlier call must not
    // leak into a per-mix result.
    context->song = nullptr;
    return evaluateExpression(*context, tree);
  }
  EvaluationContext own(library, nullptr);
  return evaluateExpression(own, tree);
}

EvaluationContext* mixContext(MixEngine* mix) {
  return mix != nullptr ? mix->context.get() : nullptr;
}
EvaluationContext* mixContext(ProfileMixEngine* mix) {
  return mix != nullptr ? mix->context.get() : nullptr;
}

double evaluateForMix(MixEngine* mix, const Expression* tree) {
  EvaluationContext* context = mix != nullptr ? mix->context.get() : nullptr;
  // The first source serves as the library, and it matters only when the mixer has no context and
  // a temporary one is built.
  Engine* library = mix != nullptr && !mix->sources.empty() ? mix->sources.front() : nullptr;
  return evaluateWithoutSong(context, library, tree);
}

double evaluateForMix(ProfileMixEngine* mix, const Expression* tree) {
  EvaluationContext* context = mix != nullptr ? mix->context.get() : nullptr;
  Engine* library = mix != nullptr && !mix->sources.empty() ? mix->sources.front() : nullptr;
  return evaluateWithoutSong(context, library, tree);
}

}  // namespace Corvanta
