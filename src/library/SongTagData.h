#pragma once

#include <memory>
#include <string>
#include <vector>

namespace Corvanta {

class Song;

// Process-wide switches that keep tag writing away from song files: all
// files, or only those of the MP4 family. Both off unless the library's
// user turns them on; nothing in the tool does.
extern bool tagWritingOff;
extern bool mp4TagWritingOff;

// Whether tags must not be written into the song's file. Bit 0 of mode
// makes the read-only flag count for every format; without it Ogg and FLAC
// files are written whatever that flag says.
bool isTagWriteBlocked(const Song& song, int mode);

// A node of a folder tree that a host shows: a folder with children or a
// file with a name.
struct FolderTreeNode {
  std::wstring name;
  bool isFolder = false;
  std::vector<std::unique_ptr<FolderTreeNode>> children;
};

// Whether the tree holds a file of the MP4 family (.m4a, .m4p, .mp4, .aac).
bool containsMP4Files(const FolderTreeNode& node);

}  // namespace Corvanta
