/*
 * Decides whether a song file's tags may be written and searches folder trees for MP4 family
 * files. The two global switches override any per-song rule.
 */
#include "library/SongTagData.h"

#include <vector>

#include "library/Song.h"

namespace Corvanta {

bool tagWritingOff = false;
bool mp4TagWritingOff = false;

bool isTagWriteBlocked(const Song& song, int mode) {
  if (tagWritingOff) return true;
  if (mp4TagWritingOff && song.isMP4()) return true;
  const bool readOnly = (song.flags & Song::kReadOnly) != 0;
  // With mode 4, bit 0 is clear, so a read-only FLAC song is not blocked; with mode 5 it is.
  if (mode & 1) return readOnly;
  if (song.isOggOrFlac()) return false;
  return readOnly;
}

bool containsMP4Files(const FolderTreeNode& node) {
  // Depth first without recursion, so a deep tree cannot exhaust the stack.
  std::vector<const FolderTreeNode*> pending{&node};
  while (!pending.empty()) {
    const FolderTreeNode* n = pending.back();
    pending.pop_back();
    if (!n->isFolder) {
      if (Song::isMP4Path(n->name)) return true;
      continue;
    }
    // Children are pushed last to first because the stack pops from its end, so they are visited
    // in their stored order. Null children are skipped.
    for (auto child = n->children.rbegin(); child != n->children.rend(); ++child)
      if (*child) pending.push_back(child->get());
  }
  return false;
}

}  // namespace Corvanta
