/*
 * Connects recipes to expression evaluation: a hook copies each control of a recipe into a plain
 * value record, so expressions can read user inputs by parameter name.
 */
#include "mixing/recipes/RecipeRegistration.h"

#include "filters/ExpressionHooks.h"
#include "mixing/recipes/Recipe.h"

namespace Corvanta {

namespace {

void recipeControls(Recipe* recipe, std::vector<RecipeControlValue>& out) {
  for (const auto& control : recipe->controls) {
    RecipeControlValue value;
    value.kind = control->getType();
    value.parameter = control->param;
    // The kind decides which cast is valid; a control of another kind passes on only its kind and
    // parameter.
    if (value.kind == Control::kCheckbox)
      value.checked = static_cast<const CheckboxControl&>(*control).on;
    else if (value.kind == Control::kSlider)
      value.value = static_cast<const SliderControl&>(*control).value;
    out.push_back(std::move(value));
  }
}

}  // namespace

void registerRecipes() {
  ExpressionHooks hooks;
  hooks.recipeControls = recipeControls;
  registerExpressionHooks(hooks);
}

}  // namespace Corvanta
