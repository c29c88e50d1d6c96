/*
 * Runs parsed expression trees against an evaluation context and turns the outcome into a number,
 * a text or a yes/no answer. The tests and the song selection rest on evaluateExpression, which
 * resets the context's error bits, so the bits read afterwards describe the latest evaluation
 * alone. The condition tests also write the context's song or seed index and leave them changed,
 * so a caller cannot rely on the old values.
 */
#include "filters/ExpressionEvaluation.h"

#include "base/Log.h"
#include "base/WideString.h"
#include "filters/EvaluationContext.h"
#include "filters/ExpressionParser.h"
#include "filters/OperatorNodes.h"
#include "library/FilterServices.h"

namespace Corvanta {

namespace {

// Called from catch handlers, hence noexcept: printing the tree can itself throw, and then the
// message goes out without it.
void logEvaluationError(const Expression* tree) noexcept {
  try {
    logException((L"Expression evaluation error: " + toWideString(tree->toString())).c_str());
  } catch (...) {
    logException(L"Expression evaluation error: ");
  }
}

}  // namespace

double evaluateExpression(EvaluationContext& context, const Expression* tree) {
  context.errors = 0;
  if (!tree) {
    context.errors = kMissingValueError;
    return 0.0;
  }
  try {
    return tree->evaluate(context);
  } catch (...) {
    logEvaluationError(tree);
    return 0.0;
  }
}

std::string evaluateExpressionString(EvaluationContext& context, const Expression* tree) {
  context.errors = 0;
  if (!tree) {
    context.errors = kMissingValueError;
    return {};
  }
  return tree->evaluateString(context);
}

std::string formatExpressionValue(EvaluationContext& context, const Expression* tree) {
  std::string text;
  context.errors = 0;
  try {
    if (tree) text = tree->evaluateString(context);
  } catch (...) {
    logEvaluationError(tree);
    // Marks the text as unusable, so that the number is tried next.
    context.errors = kMissingValueError;
  }
  if (context.errors == 0 && tree) return text;
  const double v = evaluateExpression(context, tree);
  // Neither form worked: text is still empty after an exception or for a null tree, else it holds
  // what evaluateString gave along with its errors.
  if (context.errors != 0) return text;
  int32_t i;
  return asInt32(v, i) ? formatInteger(i) : formatDecimal(v);
}

bool testExpression(EvaluationContext& context, const Expression* tree) {
  if (countSeedReferences(tree) != 0) return false;
  context.song = nullptr;
  return evaluateExpression(context, tree) != 0.0;
}

bool testExpressionPerSeed(EvaluationContext& context, const Expression* tree,
                           const std::vector<MusicData*>& seeds, bool any) {
  if (countSeedReferences(tree) == 0) {
    context.song = nullptr;
    return evaluateExpression(context, tree) != 0.0;
  }
  for (size_t i = 0; i < seeds.size(); ++i) {
    context.seedIndex = static_cast<unsigned>(i);
    // A seed the context cannot supply counts as failing.
    const bool passes = context.currentSeed() && evaluateExpression(context, tree) != 0.0;
    if (any && passes) return true;
    if (!any && !passes) return false;
  }
  // Reached when no seed settled the answer, so an empty list gives false with any and true
  // without it.
  return !any;
}

bool selectMatchingSongs(const std::wstring& text, Engine* library, const std::vector<Song*>& songs,
                         std::vector<Song*>& out, SongFilter* filter) {
  out.clear();
  ExpressionNode tree = parseExpression(toUTF8String(text).c_str(), 0);
  if (!tree) return false;
  return selectMatchingSongs(tree.get(), library, songs, out, filter);
}

// Appends to out without clearing it, unlike the overload that takes a text.
bool selectMatchingSongs(const Expression* tree, Engine* library, const std::vector<Song*>& songs,
                         std::vector<Song*>& out, SongFilter* filter) {
  EvaluationContext context(library, nullptr);
  for (Song* song : songs) {
    if (filter && !songFilterMatches(filter, library, song)) continue;
    context.song = song;
    if (evaluateExpression(context, tree) != 0.0) out.push_back(song);
  }
  return true;
}

}  // namespace Corvanta
