#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Corvanta {

// New bytes for an offset of a file.
struct ByteChange {
  std::int64_t offset;
  const void* bytes;
  size_t length;
};

// In-place writes that a crash cannot leave half done: the bytes a write
// overwrites, and the file's size, first go into an undo file beside it
// ("<name>.kestrune-undo", created exclusively), synced with its folder;
// then the file is written and synced, and only then is the undo file
// removed. A failure on the way puts the old bytes back at once; a crash
// leaves the undo file, and the next save or reading of the file (see
// recoverInterruptedSave) puts them back. fd is the file open for writing at
// path; the caller holds its lock.
bool writeInPlace(int fd, const std::string& path, const std::vector<ByteChange>& changes,
                  std::int64_t newSize = -1);
// The same for the whole content of the open file from, which becomes fd's
// content (the file keeps its inode, so every hard link sees it).
bool replaceInPlace(int fd, const std::string& path, int from);

// Leftovers of interrupted saves of the file at path, in its folder: an undo
// file is applied (the file gets its old bytes back; a line on standard error
// says so) and removed; temporary files whose makers have gone are removed.
// A folder is listed again only when it has changed since. False when an undo file of this
// file could not be applied: the file is then not to be saved. The caller
// holds the file's lock when it is about to save it; otherwise the lock is
// taken here when there is something to do.
bool recoverInterruptedSave(const std::string& path, bool lockHeld = false);
bool recoverInterruptedSave(const std::wstring& path, bool lockHeld = false);

// The name beside filePath that holds its base name (cut at a character
// boundary so that the whole fits a file name) followed by suffix.
std::string besideName(const std::string& filePath, std::string_view suffix);
// The marker in the unique names of the temporary files saves make:
// "<name><label>.kestrune-XXXXXX".
inline constexpr std::string_view kUniqueMarker = ".kestrune-";
inline constexpr std::string_view kUndoSuffix = ".kestrune-undo";

}  // namespace Corvanta
