#pragma once

namespace Corvanta {

// Lets evaluation contexts made with a recipe read its controls as
// parameters. Call once at start-up (the mixing registration does).
void registerRecipes();

}  // namespace Corvanta
