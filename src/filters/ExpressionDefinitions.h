#pragma once

namespace Corvanta {

// Replaces the aliases, the named definitions and the power columns with
// those of a definitions file:
//   [Name]#expression   a power column (kind 1; '@' kind 2; neither kind 0)
//   word = replacement  an alias
//   name: [adj|noun|num|str|mor] expression   a named definition
// Lines that do not parse are skipped. A file that cannot be opened leaves
// everything empty. Holds the parser lock while it reads.
void loadDefinitions(const wchar_t* path);

}  // namespace Corvanta
