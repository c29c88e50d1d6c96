#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace Corvanta {

// The one way a file is given new content as a whole. The new content is
// written into a temporary file made beside the file (same folder, so the
// final step is a rename), created exclusively under a unique, recognisable
// name ("<name><label>.kestrune-XXXXXX") with mode 0600 and locked while it
// lives, so no other file is ever reused or truncated and a later save can
// tell a leftover of a crash from a save in progress. commit() puts it in
// the file's place:
// - a symbolic link is followed first: its target is replaced, the link stays;
// - a file with one link, whose owner and group the new file can take: the
//   new file gets its mode, owner and group, is flushed and renamed over it;
// - a file with several hard links, or one whose owner the process cannot
//   give: it keeps its inode and is rewritten in place through an undo file
//   (see writeInPlace), so every name sees the new content and a crash at
//   any moment can be undone by the next save or reading of the file.
// A file the process may not write is never replaced (create fails with
// EACCES). A path that names no file yet is created by the commit, unless
// another file took the name meanwhile. Whatever was not committed is
// removed when the object ends.
class SafeReplace {
 public:
  explicit SafeReplace(std::wstring path, std::wstring_view label = L".tmp");
  ~SafeReplace();
  SafeReplace(const SafeReplace&) = delete;
  SafeReplace& operator=(const SafeReplace&) = delete;

  // Follows a link to the file it names, clears leftovers of its earlier
  // interrupted saves and creates the temporary file; false (errno set) when
  // the file cannot be written or the temporary file cannot be made.
  bool create();
  // The temporary file, open for reading and writing; -1 before create() and
  // after closeDescriptor().
  int descriptor() const { return fd; }
  // The file that is replaced (a link's target) and the temporary file.
  const std::wstring& file() const { return resolvedWide; }
  const std::wstring& temporary() const { return temporaryWide; }
  // Closes the descriptor, for a program that then writes the temporary file
  // by its name; false when the close reports a lost write.
  bool closeDescriptor();
  // Puts the temporary file's content in the file's place (see above);
  // false on any failure, the file then as it was and the temporary removed.
  bool commit();
  // Removes the temporary file now.
  void discard();

 private:
  bool commitByRename(const struct stat& original);
  bool commitNew();
  bool commitInPlace();
  bool renameInto(bool replace);

  std::wstring path;
  std::wstring label;
  std::string resolved;  // the file, links followed
  std::string temporaryName;
  std::wstring resolvedWide, temporaryWide;
  int fd = -1;
  bool creating = false;  // no file of that name yet
  dev_t device = 0;       // the file's identity at create()
  ino_t inode = 0;
  bool committed = false;
};

// A unique file beside a file ("<name><label>.kestrune-XXXXXX"), created
// exclusively with mode 0600 and locked (flock) for as long as the
// descriptor is open; the descriptor, or -1 with errno set. name receives
// the path made.
int createBeside(const std::string& filePath, std::string_view label, std::string& name);

}  // namespace Corvanta
