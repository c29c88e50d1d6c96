#pragma once

namespace Corvanta {

// Registers the expression language with the library (parse, evaluate,
// contexts). Call at start-up; later calls do nothing. The first parse and
// the first evaluation context register it too, so that the library's calls
// never meet an unregistered language once an expression exists.
void registerFilterLanguage();

}  // namespace Corvanta
