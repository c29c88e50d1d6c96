/*
 * Reads a share rule from its element and applies it in one of two ways. init builds the
 * constraint, addTo chooses between recipe filters and the collector path, and setupSongCollector
 * attaches a new rejector to a mix. The rule owns the constraints and filters, while the recipe
 * and the rejectors get plain pointers to them, so it must outlive their use.
 */
#include "mixing/recipes/ConstraintSpice.h"

#include <cstdlib>

#include "base/WideString.h"
#include "base/Xml.h"
#include "filters/EvaluationContext.h"
#include "filters/ExpressionEvaluation.h"
#include "mixing/MixEngine.h"
#include "mixing/PlaylistLimit.h"
#include "mixing/recipes/Constraint.h"
#include "mixing/recipes/Recipe.h"
#include "mixing/recipes/RecipeFilter.h"
#include "mixing/recipes/RecipeReader.h"
#include "mixing/recipes/Weight.h"
#include "mixing/recipes/WeightedSpice.h"

namespace Corvanta {

ConstraintSpice::ConstraintSpice(Recipe* recipe) : recipe(recipe) {}
// Defined here because the header only forward-declares Constraint and RecipeFilter, whose full
// types the unique_ptr members need for deletion.
ConstraintSpice::~ConstraintSpice() = default;

bool ConstraintSpice::init(RecipeBook& book, Recipe& owner, const XmlNode& element) {
  double scale = 1.0;
  const std::string scaleText = element.getAttribute("scale");
  if (!scaleText.empty()) {
    // Text that is no number reads as 0, which is replaced by 1 to keep the divisions below valid.
    // A scale of 100 turns a min of 30 into 0.3.
    scale = atof(scaleText.c_str());
    if (scale == 0) scale = 1.0;
  }
  int cutoff = kDefaultCutoff;
  const std::string cutoffText = element.getAttribute("cutoff");
  // A cutoff of 0 or less means no limit on refusals.
  if (!cutoffText.empty()) cutoff = atoi(cutoffText.c_str());

  bool plainBound = false;
  double minShare = 0.0;
  ExpressionNode minimum;
  const std::string minText = element.getAttribute("min");
  if (isNumericString(minText, true)) {
    minShare = atof(minText.c_str()) / scale;
    plainBound = true;
  } else if (!minText.empty()) {
    minimum = parseRuleExpression(book, owner, minText, L"Constraint min is invalid: ");
  }
  double maxShare = 1.0;
  ExpressionNode maximum;
  const std::string maxText = element.getAttribute("max");
  if (isNumericString(maxText, true)) {
    maxShare = atof(maxText.c_str()) / scale;
    plainBound = true;
  } else if (!maxText.empty()) {
    maximum = parseRuleExpression(book, owner, maxText, L"Constraint max is invalid: ");
  }
  // Without a plain bound every song must meet the expression, unless an
  // expression sets the minimum.
  if (!plainBound && !minimum) minShare = 1.0;

  const std::string condText = element.getAttribute("cond");
  if (!condText.empty()) {
    ExpressionNode parsed =
        parseRuleExpression(book, owner, condText, L"Constraint condition is invalid: ");
    if (parsed && !condition) condition = std::move(parsed);
  }

  const std::string text = getElementText(element);
  if (text.empty()) {
    addRecipeError(book, owner, L"Incomplete constraint.");
  } else if (ExpressionNode test =
                 parseRuleExpression(book, owner, text, L"Constraint is invalid: ")) {
    // The last argument is null because the condition stays with the rule, where
    // setupSongCollector tests it against the seeds.
    constraints.push_back(std::make_unique<ExpressionConstraint>(
        std::move(test), minShare, maxShare, cutoff, std::move(minimum), std::move(maximum), scale,
        nullptr));
  }
  return !constraints.empty();
}

bool ConstraintSpice::addTo(RecipeBook& book, Recipe& owner) {
  bool absolute = !condition;
  // A condition, or one constraint that isn't absolute, sends them all to the collector path;
  // makeFilter knows nothing of the rule's condition.
  for (const auto& constraint : constraints) {
    if (!constraint->isAbsolute()) absolute = false;
  }
  if (!absolute) return CollectorSpice::addTo(book, owner);
  for (const auto& constraint : constraints) {
    filters.push_back(constraint->makeFilter());
    owner.filters.push_back(filters.back().get());
  }
  return true;
}

bool ConstraintSpice::setupSongCollector(MixEngine* mix, Engine*, PlaylistLimit& limit, int, int,
                                         const std::vector<MusicData*>& seeds) {
  EvaluationContext* context = mixContext(mix);
  // Constraints are counted in the mixer's context; without one there is
  // nothing to count in.
  if (context == nullptr) return true;
  // An unmet condition is no failure: the mix goes on without this rule's constraints.
  if (condition && !testExpressionPerSeed(*context, condition.get(), seeds, anySeed)) return true;
  std::vector<Constraint*> list;
  list.reserve(constraints.size());
  for (const auto& constraint : constraints) list.push_back(constraint.get());
  // Constructing the rejector resets the constraints, so its counts start at zero.
  limit.addRejector(std::make_unique<ConstraintRejector>(context, std::move(list)));
  return true;
}

}  // namespace Corvanta
