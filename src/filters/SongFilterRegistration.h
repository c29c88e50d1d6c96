#pragma once

namespace Corvanta {

// Registers the song fields, power columns, field words and song filters
// with the expression language and the library. Called by
// registerFilterLanguage; a second call does nothing.
void registerSongFilters();

}  // namespace Corvanta
