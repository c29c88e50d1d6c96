#pragma once

namespace Corvanta {

// Registers the expression language with the library (parse, evaluate,
// contexts). Call once at start-up, before any parse.
void registerFilterLanguage();

}  // namespace Corvanta
