#pragma once

namespace Corvanta {

// Registers the user playlists with the library (record, names, files,
// entries) and with the expression language (the "playlist" keyword).
// Called by registerFilterLanguage; a second call does nothing.
void registerUserPlaylists();

}  // namespace Corvanta
