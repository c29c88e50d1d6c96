/*
 * Turns the variety attribute into a random rejector on the playlist limit. Digits are settled
 * when the recipe loads, while other text becomes an expression that is evaluated at each
 * collector setup.
 */
#include "mixing/recipes/VarietySpice.h"

#include <algorithm>
#include <cstdlib>

#include "base/Xml.h"
#include "mixing/Rejectors.h"
#include "mixing/recipes/RecipeReader.h"
#include "mixing/recipes/Weight.h"

namespace Corvanta {

bool VarietySpice::init(RecipeBook& book, Recipe& recipe, const XmlNode& element) {
  const std::string text = element.getAttribute("variety");
  if (isNumericString(text, true)) {
    // Digits above the maximum are cut, so "25" gives 9.
    variety = std::clamp(ruleDigitsValue(text), 0, kMaxVariety);
  } else if (!text.empty()) {
    varietyExpression = parseRuleExpression(book, recipe, text, L"Variety condition is invalid: ");
  }
  // An expression that fails to parse is reported but does not fail the rule, which then keeps
  // variety 0.
  return true;
}

bool VarietySpice::setupSongCollector(MixEngine* mix, Engine*, PlaylistLimit& limit, int,
                                      int passKind, const std::vector<MusicData*>&) {
  if (passKind == kAggregatePass) return true;
  if (varietyExpression) variety = truncatedInt(evaluateForMix(mix, varietyExpression.get()));
  addRandomRejector(limit, variety);
  return true;
}

}  // namespace Corvanta
