#pragma once

#include <memory>
#include <string>

#include "filters/Expression.h"

namespace Corvanta {

class Engine;
class EvaluationContext;
class MixEngine;
class ProfileMixEngine;
class Recipe;
class RecipeBook;
class Song;

// One `modifier` child of a weighted rule: a per-mix condition, a per-song
// filter and the weight that divides the distance of a song that meets both.
class Weight {
 public:
  Weight(ExpressionNode condition, ExpressionNode filter)
      : condition(std::move(condition)), filter(std::move(filter)) {}
  virtual ~Weight() = default;
  Weight(const Weight&) = delete;
  Weight& operator=(const Weight&) = delete;

  virtual double value(EvaluationContext& context, Engine* library, Song* song) = 0;

  // Active, and no filter or the filter holds for the song (NaN holds).
  bool applies(EvaluationContext& context, Engine* library, Song* song);
  bool usesSeeds() const;

  ExpressionNode condition;  // may be null
  ExpressionNode filter;     // may be null
  bool active = true;        // the condition held for the current mix
};

class StaticWeight : public Weight {
 public:
  StaticWeight(ExpressionNode condition, ExpressionNode filter, double weight)
      : Weight(std::move(condition), std::move(filter)), weight(weight) {}
  double value(EvaluationContext&, Engine*, Song*) override { return weight; }

  double weight;  // above 0
};

class DynamicWeight : public Weight {
 public:
  DynamicWeight(ExpressionNode condition, ExpressionNode filter, ExpressionNode weight)
      : Weight(std::move(condition), std::move(filter)), weightExpression(std::move(weight)) {}
  // Evaluated with the song as current song.
  double value(EvaluationContext& context, Engine* library, Song* song) override;

  ExpressionNode weightExpression;
};

// distance / the weight's value; a value of 0 leaves the distance.
double applyWeight(Weight& weight, EvaluationContext& context, Engine* library, Song* song,
                   double distance);
// "[Base: <condition>, Mod: <filter>]", the missing parts left out.
std::string describeWeight(const Weight& weight);

// Helpers the rule readers share.

// The tree of an attribute's text; on failure null and the message followed
// by the text is reported for the recipe.
ExpressionNode parseRuleExpression(RecipeBook& book, Recipe& recipe, const std::string& text,
                                   const wchar_t* message);
// Evaluates in the mixer's context with no current song (a context of its
// own when the mixer has none).
double evaluateForMix(MixEngine* mix, const Expression* tree);
double evaluateForMix(ProfileMixEngine* mix, const Expression* tree);
double evaluateWithoutSong(EvaluationContext* context, Engine* library, const Expression* tree);
// The mixer's evaluation context, or null.
EvaluationContext* mixContext(MixEngine* mix);
EvaluationContext* mixContext(ProfileMixEngine* mix);
// The number of a digits-only text, capped at the largest int.
int ruleDigitsValue(const std::string& text);
// The value truncated to an int; NaN gives 0 and values out of range the
// nearest int.
int truncatedInt(double v);
// Whether the value counts as true (not 0; NaN counts).
inline bool isTrueValue(double v) { return v != 0.0; }

}  // namespace Corvanta
