/*
 * Keeps one program-wide table of function pointers, null until registration fills it and read by
 * reference without a lock.
 */
#include "filters/ExpressionHooks.h"

namespace Corvanta {

namespace {

ExpressionHooks hooks;

// A null value is skipped, so a registered entry can be replaced later but not set back to null.
template <class F>
void take(F& slot, F value) {
  if (value) slot = value;
}

}  // namespace

void registerExpressionHooks(const ExpressionHooks& h) {
  take(hooks.makeArtistTypeExpression, h.makeArtistTypeExpression);
  take(hooks.makeLookupExpression, h.makeLookupExpression);
  take(hooks.makeAcousticParamExpression, h.makeAcousticParamExpression);
  take(hooks.clearPowerColumns, h.clearPowerColumns);
  take(hooks.addPowerColumn, h.addPowerColumn);
  take(hooks.playlistIsLoaded, h.playlistIsLoaded);
  take(hooks.loadPlaylist, h.loadPlaylist);
  take(hooks.playlistContainsSong, h.playlistContainsSong);
  take(hooks.countCommonWords, h.countCommonWords);
  take(hooks.recipeControls, h.recipeControls);
}

const ExpressionHooks& expressionHooks() { return hooks; }

}  // namespace Corvanta
