#pragma once

#include <string>

namespace Corvanta {

// Asks the service for the newest client version and its release notes.
// A version text that comes back replaces *version; the notes are joined
// by two line feeds into *notes. True when the reply listed at least one
// release note. The context is not used.
bool checkForUpdates(int ctx, std::wstring* version, std::wstring* notes);

}  // namespace Corvanta
