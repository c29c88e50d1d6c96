#pragma once

#include <string>
#include <vector>

namespace Corvanta {

class AutoTagEdits;
class Engine;
class EngineListener;
class Song;

// The library song of the row's file (the path split at its later
// separator), or null; clusters stand for no file.
Song* findSongForEdit(Engine* engine, AutoTagEdits* row);

// Writes the accepted rows (tag edits) into their songs' files, each file
// opened and saved once. Rows of files missing from the library or
// read-only are left out. Files whose save failed are appended to
// failedPaths, songs whose files changed to changedSongs (once per call).
// Cancellation (listener, or the engine's when null) is polled between
// files and rows with ctx. True when the run ended normally or was
// cancelled, false when an unexpected exception ended it.
bool applyEdits(Engine* engine, const std::vector<AutoTagEdits*>& rows,
                std::vector<std::wstring>& failedPaths, std::vector<Song*>& changedSongs,
                EngineListener* listener, int ctx);

}  // namespace Corvanta
