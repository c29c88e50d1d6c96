#pragma once

#include <cstdint>
#include <string>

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

// ".m3u" (or, with acceptXspfPlaylists, ".xspf") names, letter case ignored.
bool isPlaylistFileName(const std::wstring& name);

// The text without one trailing '/' or '\'.
std::wstring stripTrailingSeparator(const std::wstring& text);

}  // namespace Corvanta
