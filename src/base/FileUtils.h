#pragma once

#include <dirent.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace Corvanta {

// What a long file operation asks its caller; the library's engine listener
// answers it (with context 0 for copies).
class CancelListener {
 public:
  virtual ~CancelListener() = default;
  virtual bool isCancelled(int context) = 0;
};

// Existence, folders, times ------------------------------------------------

// The path can be examined; folders count.
bool fileExists(const std::wstring& path);
// True when the path is or becomes a folder; missing parents are made first (0777).
bool createDirectory(const std::wstring& path);
// createDirectory of everything before the last '/'; true when there is none.
bool makeDirectories(const std::wstring& filePath);

// Taken before a file is rewritten so that its modification time can be put back.
struct SavedFileTime {
  std::wstring path;
  std::time_t modified = 0;  // 0 when the file could not be examined

  explicit SavedFileTime(std::wstring path);
  // Access time = now, modification time = the saved one; false when nothing
  // was saved or the call fails.
  bool restore() const;
};

// Files are moved to the Trash while this is on (it is from the start).
extern std::atomic<bool> useTrash;
// Trash (or delete, with useTrash off); true on success.
bool removeFile(const wchar_t* path);

// Paths ----------------------------------------------------------------------

// Joins a relative path to the folder of base (a file path; empty = the current
// folder), each leading "../" taking one folder off, and makes the joined path
// lexically normal. Both arguments change in place; the result is the new
// path. changed is false for an empty or absolute path.
std::wstring resolveRelativePath(std::wstring& base, std::wstring& path, bool* changed);
// The path with "." components, empty components and each ".." with the
// name before it taken out (".." at the root stays at the root); a trailing
// '/' stays. The text is not looked up in the file system.
std::wstring lexicallyNormalPath(std::wstring_view path);

// Length of the shared part up to and including its last '/', -1 when the
// shared part holds none.
int commonPathPrefix(std::wstring_view a, std::wstring_view b, bool ignoreCase);
int commonPathPrefix(std::string_view a, std::string_view b, bool ignoreCase);

// The current working folder followed by '/'; empty when it cannot be read.
std::wstring currentFolderBase();
// target relative to the folder of the file path base ("../" per folder left).
std::wstring makeRelativePath(std::wstring_view base, std::wstring_view target, bool ignoreCase);
std::string makeRelativePath(std::string_view base, std::string_view target, bool ignoreCase);
std::string makeRelativeUTF8Path(std::wstring_view base, std::wstring_view target, bool ignoreCase);

// The n-th name from the end (0 = the last). found is false, and the result
// empty, when the path has fewer names.
std::wstring pathComponentFromEnd(const std::wstring& path, int n, bool* found);
// A trailing '/' goes unless it is the only one ("/" and "a/" stay).
std::wstring stripTrailingSlash(std::wstring path);
std::wstring backslashesToSlashes(std::wstring path);
// When path starts with prefix: path loses it (in place), the rest gets '/'
// for '\', and newPrefix + rest is returned; otherwise path unchanged.
std::wstring replacePathPrefix(std::wstring& path, const std::wstring& prefix,
                               const std::wstring& newPrefix);
// The last name (after '/' or '\') cut at its first '.'; path becomes it.
std::wstring fileTitleFromPath(std::wstring& path);
// The entry's name as wide text into destination (room for NAME_MAX + 1).
bool direntName(const struct dirent* entry, wchar_t* destination);

// Raw files --------------------------------------------------------------------

// Exactly n bytes, in pieces of at most 4096; false at end of file or error.
bool readFully(int fd, void* buffer, std::int64_t n);
// n bytes from the current positions, in pieces of at most 1 MiB, asking the
// listener before each piece.
bool copyFileData(int from, int to, std::int64_t n, CancelListener* listener);
// Flushes the folder that holds path: a new name in it lasts only once the
// folder is on disk too.
void syncFolderOf(const std::string& path);
// All count bytes, at the current position or at an offset; EINTR and short
// writes go on. False on any failure.
bool writeAll(int fd, const void* bytes, size_t count);
bool writeAllAt(int fd, const void* bytes, size_t count, std::int64_t at);
// The whole content of from over the start of to, which is cut to the same
// size (not synced).
bool copyWholeFile(int from, int to);
// Gives the open file the owner and group of source where the process may
// (the group alone otherwise), then its mode; set-id bits stay only on a file
// that kept its owner. ownerKept tells whether owner and group are source's.
// False when the mode cannot be set.
bool keepOwnerAndMode(int fd, const struct stat& source, bool* ownerKept = nullptr);
// Two open files, or two paths, are one file (device and inode); a path that
// cannot be examined is no file.
bool sameFile(int a, int b);
bool sameFile(const std::wstring& a, const std::wstring& b);
// Copies a file, making the target's folders. A target that already holds
// exactly the source's bytes counts as done; any other existing target is
// left alone and the copy fails. A failed copy leaves no target behind. A new
// copy gets the source's mode (and owner, where the process may set it) and
// is on disk when the call returns.
bool copyFile(const wchar_t* from, const wchar_t* to, CancelListener* listener);
// Gives to the mode and, where the process may, the owner of from.
bool copyFileMode(const wchar_t* from, const wchar_t* to);
// Moves a file to a name that holds nothing yet (no folders are made) and
// never replaces an existing file (errno EEXIST): a rename that refuses to
// replace, or a new link then the old name removed where the file system has
// no such rename. Onto another file system the bytes are copied, synced and
// read back, mode, owner and times kept, and only then is the source
// removed. False leaves the source where it was and no target behind.
bool moveFile(const wchar_t* from, const wchar_t* to, CancelListener* listener);
// moveFile's way on a file system without a no-replace rename.
bool moveFileByLink(const wchar_t* from, const wchar_t* to, CancelListener* listener);
// "<temp folder>/<pid>-2.tmp", any file of that name deleted first.
std::wstring makeTempFilePath();

// Text files -------------------------------------------------------------------

// One line of at most size - 1 bytes; CR, LF, CR LF and LF CR end a line.
// lastEnd carries the previous line end between calls (-1 after end of file);
// start it at 0.
char* readLine(char* buffer, int size, FILE* file, int* lastEnd);
// The same for a whole line of any length; false at the end of the file.
bool readLine(std::string& line, FILE* file, int* lastEnd);
// The non-empty lines, whole, trailing white space cut.
bool readLines(const std::wstring& path, std::vector<std::string>& lines);

}  // namespace Corvanta
