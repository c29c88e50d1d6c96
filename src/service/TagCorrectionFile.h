#pragma once

#include <optional>
#include <string>
#include <vector>

namespace Corvanta {

class AutoTagEdits;
class Song;

// The text file that accepted tag corrections are appended to. Unset by
// default; while unset the file is neither written nor read.
extern std::optional<std::wstring> tagCorrectionFilePath;

// Appends one three-line record per accepted row of edits:
// "#songId *time @fieldCode : path", the value before, the value after.
// False when no path is set or the file cannot be opened or written.
// Clusters are passed over: callers hand in the clusters' rows.
bool writeTagCorrections(const std::vector<AutoTagEdits*>& edits);

// Appends to out one new row per field of the song whose earliest recorded
// correction can be undone (its present value differs from the value before
// that correction). True with nothing added for a song without an id; false
// when no path is set or the file cannot be opened. The caller owns the rows.
bool readTagCorrections(const Song& song, std::vector<AutoTagEdits*>& out);

}  // namespace Corvanta
