#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace Corvanta {

// The one way a user's file is given new content as a whole. The new content
// is written into a temporary file made beside the file (same folder, so the
// final step is a rename), created exclusively under a unique name with mode
// 0600, so no other file is ever reused or truncated. commit() gives it the
// file's mode and owner (where the process may set them), flushes it to disk
// and puts it in the file's place:
// - a symbolic link is followed first: its target is replaced, the link stays;
// - a file with one link: the temporary file is renamed over it;
// - a file with several hard links keeps its inode, so every name sees the
//   new content: a complete backup copy of the file is made beside it and
//   flushed, the file is rewritten in place from the temporary file and
//   flushed, and only then are the backup and the temporary file removed. An
//   interrupted save thus leaves either the old file, or the new temporary
//   file and the old backup, complete on disk.
// Whatever was not committed is removed when the object ends.
class SafeReplace {
 public:
  // The temporary name is the file's name, label, "." and six unique
  // characters ("song.mp3.tmp.q3ZpAx").
  explicit SafeReplace(std::wstring path, std::wstring_view label = L".tmp");
  ~SafeReplace();
  SafeReplace(const SafeReplace&) = delete;
  SafeReplace& operator=(const SafeReplace&) = delete;

  // Follows a link to the file it names and creates the temporary file; false
  // when the file cannot be found or the temporary file cannot be made.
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
  bool commitInPlace();
  void syncFolder() const;

  std::wstring path;
  std::wstring label;
  std::string resolved;  // the file, links followed
  std::string folder;    // its folder
  std::string temporaryName;
  std::wstring resolvedWide, temporaryWide;
  int fd = -1;
  bool committed = false;
};

// A unique file beside a file (its name + label + "." + six characters),
// created exclusively with mode 0600; the descriptor, or -1 with errno set.
// name receives the path made.
int createBeside(const std::string& filePath, std::string_view label, std::string& name);

}  // namespace Corvanta
