/*
 * Gives POSIX file calls a wide-character form by converting their text to UTF-8. Each converted
 * path is a temporary that lives until the system call has returned.
 */
#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "base/WideString.h"
#include "base/platform/Platform.h"

namespace Corvanta {

int wstat(const wchar_t* path, struct stat* record) { return ::stat(toUTF8(path).c_str(), record); }

int wunlink(const wchar_t* path) { return ::unlink(toUTF8(path).c_str()); }

int wrename(const wchar_t* oldPath, const wchar_t* newPath) {
  return ::rename(toUTF8(oldPath).c_str(), toUTF8(newPath).c_str());
}

DIR* wopendir(const wchar_t* path) { return ::opendir(toUTF8(path).c_str()); }

// Adds O_CLOEXEC whatever flags the caller passes, so the descriptor does not survive a wexecv.
int wopen(const wchar_t* path, int flags, mode_t mode) {
  return ::open(toUTF8(path).c_str(), flags | O_CLOEXEC, mode);
}

FILE* wfopen(const wchar_t* path, const wchar_t* mode) {
  // "t" (text mode) means nothing here and glibc ignores it; "e" keeps the
  // descriptor out of child processes.
  std::string m = toUTF8(mode) + "e";
  return std::fopen(toUTF8(path).c_str(), m.c_str());
}

int wmkdir(const wchar_t* path, mode_t mode) { return ::mkdir(toUTF8(path).c_str(), mode); }

int wrmdir(const wchar_t* path) { return ::rmdir(toUTF8(path).c_str()); }

int wexecv(const wchar_t* path, const wchar_t* const* argv) {
  std::vector<std::string> args;
  for (const wchar_t* const* a = argv; a && *a; ++a) args.push_back(toUTF8(*a));
  // Pointers are taken only once args is complete: growing the vector may move its strings, and a
  // short string can hold its bytes inside the object.
  std::vector<char*> pointers;
  pointers.reserve(args.size() + 1);
  for (auto& a : args) pointers.push_back(a.data());
  pointers.push_back(nullptr);
  return ::execv(toUTF8(path).c_str(), pointers.data());
}

}  // namespace Corvanta
