#pragma once

#include <memory>
#include <vector>

#include "filters/Expression.h"
#include "library/SongDistance.h"
#include "mixing/recipes/Spice.h"

namespace Corvanta {

class EvaluationContext;

// One nested ranking of a combo with its condition and weight.
class ComboItem {
 public:
  ComboItem(std::unique_ptr<DistanceSpice> rule, ExpressionNode condition)
      : rule(std::move(rule)), condition(std::move(condition)) {}
  virtual ~ComboItem() = default;
  ComboItem(const ComboItem&) = delete;
  ComboItem& operator=(const ComboItem&) = delete;

  virtual double weight(EvaluationContext* context, Engine* library) = 0;
  // True without condition. Otherwise prints "isEnabled? <cond> <value>" on
  // standard output and answers whether the condition holds.
  bool isEnabled(EvaluationContext* context, Engine* library);

  std::unique_ptr<DistanceSpice> rule;
  ExpressionNode condition;  // may be null
};

class StaticComboItem : public ComboItem {
 public:
  StaticComboItem(std::unique_ptr<DistanceSpice> rule, ExpressionNode condition, double weight)
      : ComboItem(std::move(rule), std::move(condition)), value(weight) {}
  double weight(EvaluationContext*, Engine*) override { return value; }

  double value;
};

class DynamicComboItem : public ComboItem {
 public:
  DynamicComboItem(std::unique_ptr<DistanceSpice> rule, ExpressionNode condition,
                   ExpressionNode weight)
      : ComboItem(std::move(rule), std::move(condition)), weightExpression(std::move(weight)) {}
  // Evaluated with no current song.
  double weight(EvaluationContext* context, Engine* library) override;

  ExpressionNode weightExpression;
};

// The `combo` rule: one ranking made of the sum (or product) of its items'
// weighted distances.
class ComboSpice : public DistanceSpice {
 public:
  static constexpr int kSum = 0;
  static constexpr int kProduct = 1;

  bool init(RecipeBook& book, Recipe& recipe, const XmlNode& element) override;
  std::unique_ptr<SongDistance> makeSongDistance(MixEngine* mix, Engine* library, Song* seed,
                                                 BySongs* generator) override;
  std::unique_ptr<SongDistance> makeMultiSongDistance(MixEngine* mix, Engine* library,
                                                      const std::vector<MusicData*>& seeds,
                                                      BySongs* generator) override;
  // The single-seed form takes every item whatever its condition.
  std::unique_ptr<ProfileProviderDistance> makeProfileDistance(ProfileMixEngine* mix,
                                                               Engine* library,
                                                               ProfileProvider* seed) override;
  std::unique_ptr<ProfileProviderDistance> makeMultiProfileDistance(
      ProfileMixEngine* mix, Engine* library, const std::vector<ProfileProvider*>& seeds) override;
  bool supportsAggregate() const override;

  std::vector<std::unique_ptr<ComboItem>> items;
  int type = kSum;
};

// type 0 the sum of the parts, 1 their product, anything else 0.
class ComboDistance : public SongDistance {
 public:
  ComboDistance(int type, std::vector<std::unique_ptr<SongDistance>> parts)
      : type(type), parts(std::move(parts)) {}
  double distance(Song* song) override;
  const char* getName() const override { return "ComboDistance"; }

  int type;
  std::vector<std::unique_ptr<SongDistance>> parts;
};

class ComboProfileDistance : public ProfileProviderDistance {
 public:
  ComboProfileDistance(int type, std::vector<std::unique_ptr<ProfileProviderDistance>> parts)
      : type(type), parts(std::move(parts)) {}
  double distance(ProfileProvider* provider) override;

  int type;
  std::vector<std::unique_ptr<ProfileProviderDistance>> parts;
};

}  // namespace Corvanta
