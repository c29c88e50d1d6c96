/*
 * Fills one FilterServices table with small functions that wrap the parser, the evaluator and the
 * evaluation context, and passes it to the library. Song filters and then user playlists are
 * registered after the table is in place, all within one guarded run. Objects cross the table as
 * raw pointers, so what the parse and new-context entries return goes back through the matching
 * delete entry.
 */
#include "filters/FilterRegistration.h"

#include <mutex>

#include "filters/EvaluationContext.h"
#include "filters/ExpressionEvaluation.h"
#include "filters/ExpressionParser.h"
#include "filters/SongFilterRegistration.h"
#include "filters/UserPlaylistRegistration.h"
#include "library/FilterServices.h"

namespace Corvanta {

namespace {

void registerNow() {
  FilterServices services;
  services.parseExpression = [](const std::string& text, int flags) -> Expression* {
    return parseExpression(text.c_str(), flags).release();
  };
  services.deleteExpression = [](Expression* expression) { delete expression; };
  services.newEvaluationContext = [](Engine* library, Song* song, void* parameters) {
    return new EvaluationContext(library, song, static_cast<Recipe*>(parameters));
  };
  services.deleteEvaluationContext = [](EvaluationContext* context) { delete context; };
  services.setContextSong = [](EvaluationContext& context, Song* song) { context.song = song; };
  services.contextError = [](const EvaluationContext& context) {
    return static_cast<int>(context.errors);
  };
  // The const pointer picks this layer's functions, not the library's
  // forwarders of the same name.
  services.evaluateExpression = [](EvaluationContext& context, Expression* expression) {
    return evaluateExpression(context, static_cast<const Expression*>(expression));
  };
  services.evaluateExpressionString = [](EvaluationContext& context, Expression* expression) {
    return evaluateExpressionString(context, static_cast<const Expression*>(expression));
  };
  services.formatExpressionValue = [](Expression* expression, EvaluationContext& context) {
    return formatExpressionValue(context, static_cast<const Expression*>(expression));
  };
  registerFilterServices(services);

  // Song fields, field words, power columns and song filters.
  registerSongFilters();

  // User playlists and their files.
  registerUserPlaylists();
}

}  // namespace

void registerFilterLanguage() {
  // Callers that arrive during the first run wait for its end; a run that throws leaves the flag
  // unset for the next call. Nothing under registerNow may call back in here, as re-entering an
  // active call_once deadlocks.
  static std::once_flag once;
  std::call_once(once, registerNow);
}

}  // namespace Corvanta
