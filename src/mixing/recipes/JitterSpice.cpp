#include "mixing/recipes/JitterSpice.h"

#include <cstdlib>

#include "base/Xml.h"
#include "library/SongDistance.h"
#include "mixing/recipes/JitterDistance.h"
#include "mixing/recipes/Recipe.h"
#include "mixing/recipes/RecipeReader.h"
#include "mixing/recipes/Weight.h"

namespace Corvanta {

JitterSpice::JitterSpice() = default;
JitterSpice::~JitterSpice() = default;

namespace {

// A bound: a digits-only number, else an expression evaluated per mix.
void readBound(RecipeBook& book, Recipe& recipe, const XmlNode& element, const char* name,
               const wchar_t* message, double& value, ExpressionNode& expression) {
  const std::string text = element.getAttribute(name);
  if (isNumericString(text, true)) {
    value = atof(text.c_str());
  } else if (!text.empty()) {
    expression = parseRuleExpression(book, recipe, text, message);
  }
}

}  // namespace

bool JitterSpice::init(RecipeBook& book, Recipe& recipe, const XmlNode& element) {
  const std::string expText = element.getAttribute("exp");
  if (expText == "on" || expText == "true") {
    exponential = true;
  } else if (expText == "off" || expText == "false") {
    exponential = false;
  } else if (!expText.empty()) {
    exponentialExpression = parseRuleExpression(book, recipe, expText, L"Jitter exp is invalid: ");
  }
  const std::string cond = element.getAttribute("cond");
  if (!cond.empty()) {
    condition = parseRuleExpression(book, recipe, cond, L"Jitter condition is invalid: ");
  }
  readBound(book, recipe, element, "low", L"Jitter low expression is invalid: ", low,
            lowExpression);
  readBound(book, recipe, element, "high", L"Jitter high expression is invalid: ", high,
            highExpression);

  for (const auto& child : element.children) {
    if (!isRuleElement(child->name)) {
      addRecipeError(book, recipe, L"Invalid XML inside jitter.");
      continue;
    }
    std::unique_ptr<Spice> rule = createSpice(book, recipe, *child);
    if (!rule || rule->asDistanceSpice() == nullptr) {
      addRecipeError(book, recipe, L"Invalid ranking inside jitter (1).");
      continue;
    }
    if (nestedRanking) {
      addRecipeError(book, recipe, L"Jitter rule may not contain multiple rankings.");
      continue;
    }
    nestedRanking.reset(rule.release()->asDistanceSpice());
  }
  if (!nestedRanking) nestedRanking = makeDefaultRanking();
  return true;
}

std::unique_ptr<SongDistance> JitterSpice::makeSongDistance(MixEngine* mix, Engine* library,
                                                            Song* seed, BySongs* generator) {
  if (!nestedRanking) return nullptr;
  return modifySongDistance(mix, library, seed,
                            nestedRanking->makeSongDistance(mix, library, seed, generator));
}

std::unique_ptr<SongDistance> JitterSpice::makeMultiSongDistance(
    MixEngine* mix, Engine* library, const std::vector<MusicData*>& seeds, BySongs* generator) {
  if (!nestedRanking) return nullptr;
  return modifyMultiSongDistance(
      mix, library, seeds, nestedRanking->makeMultiSongDistance(mix, library, seeds, generator));
}

std::unique_ptr<ProfileProviderDistance> JitterSpice::makeProfileDistance(ProfileMixEngine* mix,
                                                                          Engine* library,
                                                                          ProfileProvider* seed) {
  if (!nestedRanking) return nullptr;
  return modifyProfileDistance(mix, library, seed,
                               nestedRanking->makeProfileDistance(mix, library, seed));
}

std::unique_ptr<ProfileProviderDistance> JitterSpice::makeMultiProfileDistance(
    ProfileMixEngine* mix, Engine* library, const std::vector<ProfileProvider*>& seeds) {
  if (!nestedRanking) return nullptr;
  return modifyMultiProfileDistance(mix, library, seeds,
                                    nestedRanking->makeMultiProfileDistance(mix, library, seeds));
}

namespace {

template <class Mix, class Distance>
std::unique_ptr<Distance> jitter(const JitterSpice& rule, Mix* mix,
                                 std::unique_ptr<Distance> base) {
  // A nested ranking without this kind of distance leaves nothing to jitter.
  if (!base) return base;
  if (rule.condition && !isTrueValue(evaluateForMix(mix, rule.condition.get()))) return base;
  const double lo = rule.lowExpression ? evaluateForMix(mix, rule.lowExpression.get()) : rule.low;
  const double hi =
      rule.highExpression ? evaluateForMix(mix, rule.highExpression.get()) : rule.high;
  return std::make_unique<JitterDistance>(std::move(base), lo, hi, rule.exponential);
}

}  // namespace

std::unique_ptr<SongDistance> JitterSpice::modifySongDistance(MixEngine* mix, Engine*, Song*,
                                                              std::unique_ptr<SongDistance> inner) {
  return jitter(*this, mix, std::move(inner));
}

std::unique_ptr<SongDistance> JitterSpice::modifyMultiSongDistance(
    MixEngine* mix, Engine*, const std::vector<MusicData*>&, std::unique_ptr<SongDistance> inner) {
  return jitter(*this, mix, std::move(inner));
}

std::unique_ptr<ProfileProviderDistance> JitterSpice::modifyProfileDistance(
    ProfileMixEngine* mix, Engine*, ProfileProvider*,
    std::unique_ptr<ProfileProviderDistance> inner) {
  return jitter(*this, mix, std::move(inner));
}

std::unique_ptr<ProfileProviderDistance> JitterSpice::modifyMultiProfileDistance(
    ProfileMixEngine* mix, Engine*, const std::vector<ProfileProvider*>&,
    std::unique_ptr<ProfileProviderDistance> inner) {
  return jitter(*this, mix, std::move(inner));
}

}  // namespace Corvanta
