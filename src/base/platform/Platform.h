#pragma once

// Everything the system needs of the operating system beyond the standard
// library goes through these operations (Linux implementation).

#include <dirent.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace Corvanta {

// ---- Release pools ---------------------------------------------------------
// Each thread has a stack of pools; the innermost one owns the buffers handed
// to it and frees them when it ends (see AutoreleasePool.h for the scope class).
class AutoreleasePool;

using PoolFunction = int (*)(void* argument);

// fn(argument) inside a fresh pool; an exception of any kind leaving fn is
// caught silently and gives 0.
int runInAutoreleasePool(PoolFunction fn, void* argument);

// The same for a callable returning int.
template <class F>
int runInAutoreleasePool(F&& body) {
  using Body = std::remove_reference_t<F>;
  return runInAutoreleasePool(
      [](void* p) -> int { return static_cast<int>((*static_cast<Body*>(p))()); },
      const_cast<void*>(static_cast<const void*>(&body)));
}

AutoreleasePool* createAutoreleasePool();
// Ends the pool (and any pool made inside it that is still open).
void releaseAutoreleasePool(AutoreleasePool* pool);

// A copy of text owned by the current pool, valid until that pool ends.
const char* autoreleaseCopy(std::string_view text);
const wchar_t* autoreleaseCopy(std::wstring_view text);

// ---- File calls on wide paths ------------------------------------------------
// Each converts its paths to UTF-8 and returns the POSIX call's own result.
int wstat(const wchar_t* path, struct stat* record);
int wunlink(const wchar_t* path);
int wrename(const wchar_t* oldPath, const wchar_t* newPath);
DIR* wopendir(const wchar_t* path);
int wopen(const wchar_t* path, int flags, mode_t mode = 0);
FILE* wfopen(const wchar_t* path, const wchar_t* mode);
int wmkdir(const wchar_t* path, mode_t mode);
int wrmdir(const wchar_t* path);
// argv is zero-terminated; returns only on failure (-1). Not for use between
// fork and exec: it allocates.
int wexecv(const wchar_t* path, const wchar_t* const* argv);

// ---- Host, folders and volumes -------------------------------------------------
// The host name, a trailing ".local" cut; at most *size characters including
// the terminator, always terminated.
void getHostName(wchar_t* buffer, unsigned* size);
// Makes the program's private temporary folder (mode 0700 under $TMPDIR or
// /tmp, removed at exit) and stores it with setTempFolder.
void initTempDirectory();
// Removes that folder now (a program that ends without exit handlers).
void removeTempDirectory();
// The folder of the running executable (where the helper programs live).
std::wstring getResourcesDirectory();
// $XDG_DATA_HOME/Corvanta, by default ~/.local/share/Corvanta.
std::wstring getApplicationSupportDirectory();
// Appends the mount point of every mounted removable medium (/media, /run/media).
void getRemovableMedia(std::vector<std::wstring>& media);
// Size and free space of the volume holding path; false (and two zeros) when
// the volume cannot be asked.
bool getDiskSpace(const std::wstring& path, std::uint64_t& total, std::uint64_t& free);
// The freedesktop.org Trash; true on success.
bool moveToTrash(const wchar_t* path);

// Stands in for the file reference of the movie calls: the path of an
// existing file.
struct FileSpecRecord {
  std::string path;
};
// 0 and spec filled for a file that exists; otherwise nonzero, spec untouched.
int pathToFSSpec(const char* path, FileSpecRecord& spec);

// ---- System console (standard error, one line per call) ------------------------
void nsLog(const char* text);
void nsLog(const wchar_t* text);

// ---- Service announcement (DNS-SD) -------------------------------------------------
// Announces "<name> on <host>" of the given type on port; failures go to the
// console and the call returns.
void publishService(int port, const std::string& type, const std::string& name);
void stopService();

}  // namespace Corvanta
