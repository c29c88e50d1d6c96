#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace Corvanta {

class TagDecoder;

// Switches of adding files and refreshing, fixed at their defaults in the
// tool.
// Names ending in ".xspf" count as playlist files (there is no XSPF reader,
// so such a file is never imported).
extern bool acceptXspfPlaylists;
// Playlist files met during a folder walk are imported.
extern bool importFolderPlaylists;
// ... and those not yet in the library become new playlists.
extern bool createFolderPlaylists;
// Songs and playlists whose files are gone are removed by a refresh.
extern bool removeVanishedSongs;
// "Refreshing ..." lines in the program log.
extern bool logRefresh;
// "Added: folder/name" lines in the program log.
extern bool logAdditions;
// Songs are added with tagsOnly readers (no audio scan).
extern bool readTagsOnlyWhenAdding;

// What a host may know of a file instead of the file system; nothing in
// the tool supplies one.
class FileDescription {
 public:
  virtual ~FileDescription() = default;
  // 0 means now.
  virtual int32_t getDateAdded() = 0;
  virtual int32_t getModificationTime() = 0;
  virtual int64_t getSize() = 0;
  // An already opened reader (owned by the description), or null.
  virtual TagDecoder* getTagReader() = 0;
};

// Told of each folder or file that an addition leaves out, with the reason
// (a folder that cannot be opened, a file that is no regular file or cannot
// be read); null: nobody is told.
using SkippedEntryReporter = void (*)(const std::wstring& path, const std::wstring& reason);
extern SkippedEntryReporter skippedEntryReporter;
void reportSkippedEntry(const std::wstring& path, const std::wstring& reason);

// Empty for a regular file, else why a file of that mode cannot be a song.
std::wstring notRegularFileReason(mode_t mode);
// The system's text for an errno value.
std::wstring errorText(int error);

// The lines of a playlist file as readLines gives them (non-empty, trailing
// white space cut), without a UTF-8 byte-order mark at the start. Only a
// regular file is read, and opening it never blocks. False when it cannot
// be read.
bool readPlaylistLines(const std::wstring& path, std::vector<std::string>& lines);

// ".m3u" (or, with acceptXspfPlaylists, ".xspf") names, letter case ignored.
bool isPlaylistFileName(const std::wstring& name);

// The text without one trailing '/' or '\'.
std::wstring stripTrailingSeparator(const std::wstring& text);

}  // namespace Corvanta
