#pragma once

#include <string>
#include <vector>

#include "filters/Expression.h"

namespace Corvanta {

class Engine;
class EvaluationContext;
class MusicData;
class Song;
class SongFilter;

// Where the library's FilterServices.h is also seen, a call with a non-const
// tree reaches these through the library's forwarders of the same name.

// The number every test uses: clears the errors, evaluates, and answers 0.0
// (after logging "Expression evaluation error: " with the printed tree) when
// an exception escapes. A null tree answers 0.0 with error bit 1.
double evaluateExpression(EvaluationContext& context, const Expression* tree);
// Clears the errors and answers the text; exceptions pass to the caller.
std::string evaluateExpressionString(EvaluationContext& context, const Expression* tree);
// The value as a display text: the text when the tree gives one, else the
// number ("%ld" for whole numbers, else "%lf").
std::string formatExpressionValue(EvaluationContext& context, const Expression* tree);

// The condition tests of recipe rules, through the mixer's context. A tree
// that refers to seeds is false for testExpression; testExpressionPerSeed
// tests it against each seed of the list (the list the context's seeds
// hold): with any, true at the first seed that passes; without it, false at
// the first that fails.
bool testExpression(EvaluationContext& context, const Expression* tree);
bool testExpressionPerSeed(EvaluationContext& context, const Expression* tree,
                           const std::vector<MusicData*>& seeds, bool any);

// The songs of the list for which the expression is true, in order; with a
// filter, only songs the filter matches are tested. False (out empty) when
// the text does not parse.
bool selectMatchingSongs(const std::wstring& text, Engine* library, const std::vector<Song*>& songs,
                         std::vector<Song*>& out, SongFilter* filter);
bool selectMatchingSongs(const Expression* tree, Engine* library, const std::vector<Song*>& songs,
                         std::vector<Song*>& out, SongFilter* filter);

}  // namespace Corvanta
