/*
 * Works on files at three levels: path text, whole files, and lines of text. The path functions
 * are mostly pure string work, though some also change the string passed in. Moving tries a rename
 * that refuses an existing target, then a hard link, then a checked copy, and drops the old name
 * only once the new one exists. The copying code shares small loops over saveio that finish
 * partial reads and writes, and the move helpers leave the reason of a system call's failure in
 * errno. Line reading carries the last line end from call to call.
 */
#include "base/FileUtils.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <memory>

#include "base/Descriptor.h"
#include "base/Log.h"
#include "base/SafeReplace.h"
#include "base/SaveIo.h"
#include "base/SaveJournal.h"
#include "base/TempFolder.h"
#include "base/WideString.h"
#include "base/platform/Platform.h"

namespace Corvanta {

// Decides whether removeFile moves a file to the trash or unlinks it. It is atomic, so one thread
// may switch it while another removes files.
std::atomic<bool> useTrash{true};

namespace {

// Everything before the last '/', "/" for a path directly under the root.
std::wstring parentOf(const std::wstring& path, size_t slash) {
  return slash == 0 ? std::wstring(L"/") : path.substr(0, slash);
}

bool isFolder(const std::wstring& path) {
  struct stat record;
  return wstat(path.c_str(), &record) == 0 && S_ISDIR(record.st_mode);
}

}  // namespace

// Every failure of the lookup counts as absent, a folder that may not be searched included.
bool fileExists(const std::wstring& path) {
  struct stat record;
  return wstat(path.c_str(), &record) == 0;
}

// Creates missing parents first by calling itself on the path up to the last '/'. An existing path
// is a success only when it is a folder.
bool createDirectory(const std::wstring& path) {
  struct stat record;
  if (wstat(path.c_str(), &record) == 0) return S_ISDIR(record.st_mode);
  size_t slash = path.rfind(L'/');
  // The recursion stops at a relative path's first name and just below the root. With "a/b/" the
  // inner call makes "a/b", the mkdir that follows reports EEXIST, and the folder check turns that
  // into success.
  if (slash != std::wstring::npos && slash > 0 && !createDirectory(path.substr(0, slash)))
    return false;
  if (wmkdir(path.c_str(), 0777) == 0) return true;
  return errno == EEXIST && isFolder(path);  // made meanwhile by someone else
}

// Takes the path of a file and makes the folders above it; the last name itself is not created. A
// bare name needs no folder.
bool makeDirectories(const std::wstring& filePath) {
  size_t slash = filePath.rfind(L'/');
  if (slash == std::wstring::npos) return true;
  return createDirectory(parentOf(filePath, slash));
}

SavedFileTime::SavedFileTime(std::wstring p) : path(std::move(p)) {
  struct stat record;
  // A failed lookup leaves modified untouched, and restore takes 0 as "no time known".
  if (wstat(path.c_str(), &record) == 0) modified = record.st_mtime;
}

// Puts the saved modification time back in whole seconds and sets the access time to now.
bool SavedFileTime::restore() const {
  if (modified == 0) return false;
  struct timespec times[2];
  times[0].tv_sec = 0;
  // With UTIME_NOW the kernel ignores tv_sec of the same entry.
  times[0].tv_nsec = UTIME_NOW;
  times[1].tv_sec = modified;
  times[1].tv_nsec = 0;
  return ::utimensat(AT_FDCWD, toUTF8(path).c_str(), times, 0) == 0;
}

bool removeFile(const wchar_t* path) {
  if (!path) return false;
  if (useTrash) return moveToTrash(path);
  return wunlink(path) == 0;
}

// ---- Paths ------------------------------------------------------------------

std::wstring currentFolderBase() {
  // Sized by the system: a folder deeper than any fixed buffer still reads.
  std::unique_ptr<char, decltype(&std::free)> folder(::getcwd(nullptr, 0), &std::free);
  // The closing '/' marks the text as a folder: resolveRelativePath cuts its base after the last
  // '/', and would otherwise lose the innermost folder name.
  return folder ? toWideString(folder.get()) + L"/" : std::wstring();
}

// Resolves path against the folder part of base. Both arguments are changed for a relative path:
// base shrinks to the folder reached and path becomes the result. Base "/a/b/list" with path
// "../x" leaves base "/a/" and gives "/a/x".
std::wstring resolveRelativePath(std::wstring& base, std::wstring& path, bool* changed) {
  if (changed) *changed = false;
  if (path.empty() || path[0] == L'/') return path;
  if (base.empty()) base = currentFolderBase();
  if (changed) *changed = true;
  size_t slash = base.rfind(L'/');
  if (slash == std::wstring::npos) return path;
  // Drops the file name of base and keeps the slash, so that base and path can simply be joined.
  base.resize(slash + 1);
  while (path.compare(0, 3, L"../") == 0) {
    // At the root, or with no folder left to drop, the remaining "../" stays in path and
    // lexicallyNormalPath deals with it.
    if (base.size() < 2) break;
    size_t up = base.rfind(L'/', base.size() - 2);
    if (up == std::wstring::npos) break;
    base.resize(up + 1);
    path.erase(0, 3);
  }
  // One file is one song whether a list names it "./x" or "a/../x".
  path = lexicallyNormalPath(base + path);
  return path;
}

namespace {

// No empty, "." or ".." name between the slashes: the path is its own normal
// form (most are).
bool alreadyNormal(std::wstring_view path) {
  // Reads the first character unchecked, so the path must not be empty; lexicallyNormalPath
  // returns before the call in that case. A single closing slash passes as normal, since the loop
  // ends before an empty last name.
  size_t at = path[0] == L'/' ? 1 : 0;
  while (at < path.size()) {
    size_t end = path.find(L'/', at);
    if (end == std::wstring_view::npos) end = path.size();
    const std::wstring_view name = path.substr(at, end - at);
    if (name.empty() || name == L"." || name == L"..") return false;
    at = end + 1;
  }
  return true;
}

}  // namespace

// Works on the text alone and never asks the file system, so a ".." after a symbolic link cancels
// the link's name. "/a/./b/../c/" gives "/a/c/", "a/.." gives ".", and an empty path stays empty.
std::wstring lexicallyNormalPath(std::wstring_view path) {
  if (path.empty()) return {};
  if (alreadyNormal(path)) return std::wstring(path);
  const bool absolute = !path.empty() && path[0] == L'/';
  // The names are views into path, which must stay unchanged until out is built.
  std::vector<std::wstring_view> names;
  size_t at = 0;
  while (at < path.size()) {
    size_t end = path.find(L'/', at);
    if (end == std::wstring_view::npos) end = path.size();
    const std::wstring_view name = path.substr(at, end - at);
    if (name == L"..") {
      // A ".." cancels only a real name before it. "../../x" therefore keeps both, while at the
      // root of an absolute path a ".." vanishes: "/../x" gives "/x".
      if (!names.empty() && names.back() != L"..")
        names.pop_back();
      else if (!absolute)
        names.push_back(name);
    } else if (!name.empty() && name != L".") {
      names.push_back(name);
    }
    at = end + 1;
  }
  std::wstring out = absolute ? L"/" : L"";
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out += L'/';
    out += names[i];
  }
  if (out.empty()) out = L".";
  // A closing slash is kept, but not doubled when the result is the root alone.
  const bool trailing = path.size() > 1 && path.back() == L'/';
  if (trailing && out.back() != L'/') out += L'/';
  return out;
}

namespace {

// Answers the length of the shared leading folders, closing slash included, or -1 when no slash is
// shared. "/music/a" and "/music/b" give 7. Stopping at a slash keeps "/music/ab" and "/music/ac"
// from sharing half a name.
template <class View, class Lower>
int commonPrefix(View a, View b, bool ignoreCase, Lower lower) {
  int lastSlash = -1;
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    auto ca = a[i], cb = b[i];
    if (ca != cb && (!ignoreCase || lower(ca) != lower(cb))) break;
    if (ca == '/') lastSlash = static_cast<int>(i);
  }
  return lastSlash < 0 ? -1 : lastSlash + 1;
}

// Writes one "../" for each slash of base after the shared part, then the rest of target. From
// "/music/lists/p" to "/music/songs/x" the shared part is 7 long and "lists/p" holds one slash,
// giving "../songs/x". What follows the last slash of base counts as a file name, so a folder
// needs its closing slash.
template <class String, class View>
String relativePath(View base, View target, int n) {
  // With nothing shared, no relative form can be built and target is returned as it is.
  if (n < 0) return String(target);
  String out;
  for (size_t i = static_cast<size_t>(n); i < base.size(); ++i)
    if (base[i] == '/') {
      out.push_back('.');
      out.push_back('.');
      out.push_back('/');
    }
  out.append(target.substr(static_cast<size_t>(n)));
  return out;
}

}  // namespace

int commonPathPrefix(std::wstring_view a, std::wstring_view b, bool ignoreCase) {
  return commonPrefix(a, b, ignoreCase, [](wchar_t c) { return std::towlower(c); });
}

int commonPathPrefix(std::string_view a, std::string_view b, bool ignoreCase) {
  return commonPrefix(a, b, ignoreCase, [](char c) {
    // Folds only the ASCII letters: the other bytes may be parts of UTF-8 sequences and must match
    // exactly.
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  });
}

std::wstring makeRelativePath(std::wstring_view base, std::wstring_view target, bool ignoreCase) {
  return relativePath<std::wstring>(base, target, commonPathPrefix(base, target, ignoreCase));
}

std::string makeRelativePath(std::string_view base, std::string_view target, bool ignoreCase) {
  return relativePath<std::string>(base, target, commonPathPrefix(base, target, ignoreCase));
}

std::string makeRelativeUTF8Path(std::wstring_view base, std::wstring_view target,
                                 bool ignoreCase) {
  return toUTF8(makeRelativePath(base, target, ignoreCase));
}

// Counts names from the end, starting at 0: in "/a/b/c" 0 is "c", 2 is "a" and 3 does not exist.
// After a closing slash the name 0 is empty yet found, so found is what tells an empty name from a
// missing one.
std::wstring pathComponentFromEnd(const std::wstring& path, int n, bool* found) {
  if (found) *found = false;
  if (n < 0) return std::wstring();
  size_t end = path.size();
  for (int k = 0;; ++k) {
    // An empty path would make end - 1 wrap around, hence the test for 0.
    size_t slash = end == 0 ? std::wstring::npos : path.rfind(L'/', end - 1);
    size_t start = slash == std::wstring::npos ? 0 : slash + 1;
    if (k == n) {
      if (found) *found = true;
      return path.substr(start, end - start);
    }
    // No name before the first '/' of an absolute path, none before a relative one's first name.
    if (slash == std::wstring::npos || slash == 0) return std::wstring();
    end = slash;
  }
}

std::wstring stripTrailingSlash(std::wstring path) {
  // Removes one slash, and only when an earlier one exists: "/a/" becomes "/a", while "/" stays
  // the root.
  if (!path.empty() && path.back() == L'/' && path.find(L'/') != path.size() - 1) path.pop_back();
  return path;
}

std::wstring backslashesToSlashes(std::wstring path) {
  for (auto& c : path)
    if (c == L'\\') c = L'/';
  return path;
}

// Swaps a leading prefix for another and turns the backslashes of the rest into slashes. On a
// match path is left holding only that rest, and the return value is the full new path; without a
// match both are the old path. The comparison is exact and by characters, not by whole folder
// names.
std::wstring replacePathPrefix(std::wstring& path, const std::wstring& prefix,
                               const std::wstring& newPrefix) {
  if (path.compare(0, prefix.size(), prefix) != 0) return path;
  path = backslashesToSlashes(path.substr(prefix.size()));
  return newPrefix + path;
}

std::wstring fileTitleFromPath(std::wstring& path) {
  size_t slash = path.find_last_of(L"/\\");
  std::wstring title = slash == std::wstring::npos ? path : path.substr(slash + 1);
  // Cuts at the first dot, not the last: "/m/a.b.c" gives "a". The title also replaces path.
  size_t dot = title.find(L'.');
  if (dot != std::wstring::npos) title.resize(dot);
  path = title;
  return title;
}

bool direntName(const struct dirent* entry, wchar_t* destination) {
  std::wstring name = toWideString(entry->d_name);
  // The destination needs room for NAME_MAX + 1 wide characters, the last one for the terminating
  // zero.
  size_t n = std::min<size_t>(name.size(), NAME_MAX);
  std::wmemcpy(destination, name.data(), n);
  destination[n] = L'\0';
  return true;
}

// ---- Raw files ----------------------------------------------------------------

namespace {

// The largest piece copied or compared at once. It bounds the buffers and also how much is copied
// between two checks for cancellation.
constexpr std::int64_t copyPiece = 1048576;

ssize_t readSome(int fd, void* buffer, size_t n) { return saveio::read(fd, buffer, n); }

// Whether the open file b holds exactly the size bytes of a from its start.
bool sameContent(int a, int b, std::int64_t size) {
  struct stat record;
  // The size check settles most differences without reading. The caller passes the size of a;
  // should a have become shorter since, readFully fails and the answer is false.
  if (::fstat(b, &record) != 0 || record.st_size != size) return false;
  // Both descriptors are rewound, and their positions are moved by the comparison.
  if (::lseek(a, 0, SEEK_SET) != 0 || ::lseek(b, 0, SEEK_SET) != 0) return false;
  std::vector<char> bufferA(static_cast<size_t>(std::min(size, copyPiece)));
  std::vector<char> bufferB(bufferA.size());
  for (std::int64_t done = 0; done < size;) {
    auto piece = static_cast<size_t>(std::min(size - done, copyPiece));
    if (!readFully(a, bufferA.data(), static_cast<std::int64_t>(piece)) ||
        !readFully(b, bufferB.data(), static_cast<std::int64_t>(piece)) ||
        std::memcmp(bufferA.data(), bufferB.data(), piece) != 0)
      return false;
    done += static_cast<std::int64_t>(piece);
  }
  return true;
}

// Lets a return statement or a chain of conditions set errno and fail in one expression.
bool failWith(int error) {
  errno = error;
  return false;
}

// Removes a half-made target without losing the reason of the failure.
void removeTarget(const std::string& target) {
  const int error = errno;
  ::unlink(target.c_str());
  errno = error;
}

// The file now also lives at target: the old name goes, or, when it cannot,
// the new one, so that a failed move changes nothing.
bool dropOldName(const std::string& source, const std::string& target) {
  if (::unlink(source.c_str()) == 0) return true;
  removeTarget(target);
  return false;
}

// A symbolic link moves as a link, pointing where it pointed.
bool copyLink(const std::string& source, const std::string& target, const struct stat& record) {
  std::vector<char> text(PATH_MAX + 1);
  const ssize_t n = ::readlink(source.c_str(), text.data(), text.size());
  if (n < 0) return false;
  // readlink cuts a long text silently, so a completely filled buffer may be incomplete and is
  // refused. Below that there is room for the zero, which readlink does not write.
  if (static_cast<size_t>(n) >= text.size()) return failWith(ENAMETOOLONG);
  text[static_cast<size_t>(n)] = '\0';
  if (::symlink(text.data(), target.c_str()) != 0) return false;
  // Acts on the link itself, not on the file it points to. Changing the owner often needs
  // privileges, so a failure is accepted.
  [[maybe_unused]] int ignored = ::lchown(target.c_str(), record.st_uid, record.st_gid);
  return true;
}

// A new file at target with the bytes, mode, owner and times of source,
// synced and then read back from the device and compared.
bool copyWhole(const std::string& source, const std::string& target, CancelListener* listener) {
  struct stat record;
  if (::lstat(source.c_str(), &record) != 0) return false;
  if (S_ISLNK(record.st_mode)) return copyLink(source, target, record);
  if (!S_ISREG(record.st_mode)) return failWith(EINVAL);
  // If the name has become a symbolic link since lstat, O_NOFOLLOW makes the open fail instead of
  // copying some other file.
  Descriptor in(saveio::open(source.c_str(), O_RDONLY | O_NOFOLLOW));
  if (!in.valid()) return false;
  // Written under a temporary name and given the target's name only when
  // complete and checked: a crash never leaves a cut file at the target.
  std::string temporary;
  Descriptor out(createBeside(target, ".tmp", temporary));
  if (!out.valid()) return false;
  const struct timespec times[2] = {record.st_atim, record.st_mtim};
  // The order matters: writing changes the modification time, so the times are set after the data.
  // The sync comes last, before the cached pages are dropped, because pages not yet written out
  // would stay in the cache and the comparison would not reach the device.
  bool ok = copyFileData(in.get(), out.get(), record.st_size, listener) &&
            keepOwnerAndMode(out.get(), record) && ::futimens(out.get(), times) == 0 &&
            saveio::fsync(out.get()) == 0;
  if (ok) {
    ::posix_fadvise(out.get(), 0, 0, POSIX_FADV_DONTNEED);
    ok = sameContent(in.get(), out.get(), record.st_size) || failWith(EIO);
  }
  // close stands first so that it runs even after a failure; it can still report a lost write.
  ok = out.close() && ok;
  if (ok &&
      ::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) != 0) {
    // Without a no-replace rename a new link refuses an existing target too.
    ok = (errno == EINVAL || errno == ENOSYS) && ::link(temporary.c_str(), target.c_str()) == 0;
  }
  removeTarget(temporary);  // the name, or the whole copy when it failed
  return ok;
}

bool copyThenDropOldName(const std::string& source, const std::string& target,
                         CancelListener* listener) {
  if (!copyWhole(source, target, listener)) return false;
  // The folder entry of the copy is synced before the old name goes, so that a power loss between
  // the two does not cost both names.
  syncFolderOf(target);
  return dropOldName(source, target);
}

// After the link both names lead to the same file, so dropping the old one completes the move
// without copying data. link refuses an existing target, which keeps that file intact.
bool moveByLink(const std::string& source, const std::string& target, CancelListener* listener) {
  if (::link(source.c_str(), target.c_str()) == 0) return dropOldName(source, target);
  // A file system without hard links (or with no room for one more) gets
  // a checked copy; an existing target stays a failure.
  if (errno == EPERM || errno == EOPNOTSUPP || errno == EMLINK)
    return copyThenDropOldName(source, target, listener);
  return false;
}

}  // namespace

// Succeeds only with all n bytes. An early end of file counts as failure, and the buffer may then
// be partly filled.
bool readFully(int fd, void* buffer, std::int64_t n) {
  auto* p = static_cast<char*>(buffer);
  while (n > 0) {
    ssize_t r = readSome(fd, p, static_cast<size_t>(std::min<std::int64_t>(n, 4096)));
    if (r <= 0) return false;
    p += r;
    n -= r;
  }
  return true;
}

// Copies n bytes from the current position of one descriptor to that of the other. A source that
// ends early is a failure. After a failure or a cancellation the part already written remains, and
// the caller has to remove it.
bool copyFileData(int from, int to, std::int64_t n, CancelListener* listener) {
  if (n <= 0) return true;
  std::vector<char> buffer(static_cast<size_t>(std::min(n, copyPiece)));
  for (std::int64_t copied = 0; copied < n;) {
    if (listener && listener->isCancelled(0)) return false;
    ssize_t r = readSome(from, buffer.data(), static_cast<size_t>(std::min(n - copied, copyPiece)));
    if (r <= 0) return false;
    if (!writeAll(to, buffer.data(), static_cast<size_t>(r))) return false;
    copied += r;
  }
  return true;
}

// Makes a new or renamed entry in the folder durable, which syncing the file alone does not
// promise. The folder of "x" is ".", that of "/x" is "/". It is a best effort: failures are not
// reported.
void syncFolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  std::string folder = ".";
  if (slash != std::string::npos) folder = slash == 0 ? "/" : path.substr(0, slash);
  Descriptor folderFd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folderFd.valid()) (void)saveio::fsync(folderFd.get());
}

// A write may take fewer bytes than offered, so the loop goes on from where it stopped. On failure
// some bytes may already be in the file.
bool writeAll(int fd, const void* bytes, size_t count) {
  const auto* p = static_cast<const char*>(bytes);
  while (count > 0) {
    const ssize_t n = saveio::write(fd, p, count);
    if (n <= 0) return false;
    p += n;
    count -= static_cast<size_t>(n);
  }
  return true;
}

bool writeAllAt(int fd, const void* bytes, size_t count, std::int64_t at) {
  const auto* p = static_cast<const char*>(bytes);
  while (count > 0) {
    const ssize_t n = saveio::pwrite(fd, p, count, static_cast<off_t>(at));
    if (n <= 0) return false;
    p += n;
    count -= static_cast<size_t>(n);
    // The offset moves along with the pointer, so the rest of a partial write lands directly
    // behind it.
    at += n;
  }
  return true;
}

// Makes an open file equal to another by overwriting it in place. A failure on the way leaves the
// target partly changed.
bool copyWholeFile(int from, int to) {
  struct stat record;
  if (::fstat(from, &record) != 0) return false;
  // The buffer has at least one byte even for an empty file and at most one piece.
  std::vector<char> buffer(static_cast<size_t>(
      std::min<std::int64_t>(std::max<std::int64_t>(record.st_size, 1), copyPiece)));
  for (std::int64_t at = 0; at < record.st_size;) {
    const auto piece = static_cast<size_t>(std::min<std::int64_t>(record.st_size - at, copyPiece));
    const ssize_t n = saveio::pread(from, buffer.data(), piece, static_cast<off_t>(at));
    if (n <= 0) return false;
    if (!writeAllAt(to, buffer.data(), static_cast<size_t>(n), at)) return false;
    at += n;
  }
  // Cuts off what a longer target held beyond the new end; for an empty source this is the only
  // step that changes anything.
  return saveio::ftruncate(to, record.st_size) == 0;
}

// Losing the owner is not a failure: it shows only in ownerKept, while the return value depends on
// reading the file's record and setting the mode.
bool keepOwnerAndMode(int fd, const struct stat& source, bool* ownerKept) {
  struct stat now;
  if (::fstat(fd, &now) != 0) return false;
  bool kept = now.st_uid == source.st_uid && now.st_gid == source.st_gid;
  if (!kept) {
    kept = ::fchown(fd, source.st_uid, source.st_gid) == 0;
    // The group alone, where the process may give that.
    if (!kept && now.st_gid != source.st_gid) (void)::fchown(fd, uid_t(-1), source.st_gid);
  }
  if (ownerKept) *ownerKept = kept;
  // Set-id bits only on a file that kept its owner; the mode comes last,
  // since a change of owner may clear them.
  return ::fchmod(fd, source.st_mode & (kept ? 07777 : 0777)) == 0;
}

// Device and inode together identify a file, so two hard links to it count as the same. False also
// covers a failed lookup.
bool sameFile(int a, int b) {
  struct stat first;
  struct stat second;
  return ::fstat(a, &first) == 0 && ::fstat(b, &second) == 0 && first.st_dev == second.st_dev &&
         first.st_ino == second.st_ino;
}

bool sameFile(const std::wstring& a, const std::wstring& b) {
  struct stat first;
  struct stat second;
  return wstat(a.c_str(), &first) == 0 && wstat(b.c_str(), &second) == 0 &&
         first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

// Copies to a new file and creates the folders it needs. The created flag marks the target as this
// call's own: only then may the handler for exceptions delete it.
bool copyFile(const wchar_t* from, const wchar_t* to, CancelListener* listener) {
  if (!from || !to) return false;
  bool created = false;
  try {
    if (listener && listener->isCancelled(0)) return false;
    Descriptor source(saveio::open(toUTF8(from).c_str(), O_RDONLY));
    struct stat record;
    if (!source.valid() || ::fstat(source.get(), &record) != 0 || S_ISDIR(record.st_mode))
      return false;
    const std::int64_t size = record.st_size;

    std::wstring target(to);
    size_t slash = target.rfind(L'/');
    if (slash != std::wstring::npos && !createDirectory(parentOf(target, slash))) return false;

    // O_EXCL makes creation fail when the name exists, with no gap between test and creation. Mode
    // 0600 keeps the unfinished copy private until keepOwnerAndMode sets the final one.
    Descriptor destination(saveio::open(toUTF8(to).c_str(), O_RDWR | O_CREAT | O_EXCL, 0600));
    if (!destination.valid()) {
      if (errno != EEXIST) return false;
      // Done already only when the target holds the same bytes; a different
      // file is never overwritten.
      Descriptor existing(wopen(to, O_RDONLY));
      return existing.valid() && sameContent(source.get(), existing.get(), size);
    }
    created = true;
    bool ok = copyFileData(source.get(), destination.get(), size, listener) &&
              keepOwnerAndMode(destination.get(), record) && saveio::fsync(destination.get()) == 0;
    // A failed close may mean lost data, so it turns the copy into a failure and the target is
    // removed.
    ok = destination.close() && ok;
    if (!ok) wunlink(to);
    return ok;
  } catch (...) {
    logException(L"copyFile");
    if (created) wunlink(to);
    return false;
  }
}

// Carries over the owner and group too, where the process may set them. Changing them needs only
// an open descriptor, not one open for writing.
bool copyFileMode(const wchar_t* from, const wchar_t* to) {
  struct stat record;
  if (!from || !to || wstat(from, &record) != 0) return false;
  Descriptor target(wopen(to, O_RDONLY));
  return target.valid() && keepOwnerAndMode(target.get(), record);
}

bool moveFile(const wchar_t* from, const wchar_t* to, CancelListener* listener) {
  if (!from || !to) return failWith(EINVAL);
  const std::string source = toUTF8(from);
  const std::string target = toUTF8(to);
  (void)recoverInterruptedSave(target);  // copies an earlier move left unfinished
  if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
    return true;
  // A rename cannot cross file systems, so the data has to be copied.
  if (errno == EXDEV) return copyThenDropOldName(source, target, listener);
  // These errors say that the no-replace rename is not supported here; a hard link gives the same
  // protection. Other errors, EEXIST among them, end the move with errno kept for the caller.
  if (errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)
    return moveByLink(source, target, listener);
  return false;
}

// Goes straight to the hard link without trying a rename. A target on another file system
// therefore fails with EXDEV instead of being copied.
bool moveFileByLink(const wchar_t* from, const wchar_t* to, CancelListener* listener) {
  if (!from || !to) return failWith(EINVAL);
  return moveByLink(toUTF8(from), toUTF8(to), listener);
}

std::wstring makeTempFilePath() {
  std::wstring path = getTempFolder() + L"/" + std::to_wstring(static_cast<long>(::getpid())) +
                      L"-" + std::to_wstring(2) + L".tmp";
  wunlink(path.c_str());
  return path;
}

// ---- Text files ---------------------------------------------------------------

namespace {

// Appends one line to text, at most limit bytes when limit is not 0; answers
// the character that ended it (the line end, or the last byte stored when
// the limit was reached) or -1 at the end of the file.
int appendLine(std::string& text, size_t limit, FILE* file, int previous) {
  // The second half of a two-character line end is skipped at the start of the next line: "a\r\nb"
  // stops at '\r', and the next call passes over '\n' before "b". Two equal characters, as in
  // "a\n\nb", still give an empty line. The value -2 matches nothing getc can return.
  const int partner = previous == '\r' ? '\n' : previous == '\n' ? '\r' : -2;
  bool atStart = true;
  int result = -1;
  ::flockfile(file);
  for (;;) {
    // The stream is locked once around the loop, which is what allows the faster unlocked read.
    const int c = getc_unlocked(file);
    if (c == EOF) break;
    if (c == '\r' || c == '\n') {
      if (atStart && c == partner) {
        atStart = false;
        continue;
      }
      result = c;
      break;
    }
    atStart = false;
    text.push_back(static_cast<char>(c));
    // The rest of a longer line is left in the stream for the next call.
    if (limit != 0 && text.size() == limit) {
      result = c;
      break;
    }
  }
  ::funlockfile(file);
  return result;
}

}  // namespace

// Stores at most size - 1 bytes and a terminating zero. lastEnd should start at 0 and be handed
// unchanged to each following call on the same file.
char* readLine(char* buffer, int size, FILE* file, int* lastEnd) {
  if (!buffer || size <= 0) return nullptr;
  buffer[0] = '\0';
  if (!file || size == 1) return nullptr;
  std::string text;
  const int result = appendLine(text, static_cast<size_t>(size - 1), file, lastEnd ? *lastEnd : 0);
  std::memcpy(buffer, text.data(), text.size());
  buffer[text.size()] = '\0';
  if (lastEnd) *lastEnd = result;
  // A last line without a line end also answers -1, so only -1 together with no text means the end
  // of the file.
  if (result == -1 && text.empty()) return nullptr;
  return buffer;
}

bool readLine(std::string& line, FILE* file, int* lastEnd) {
  line.clear();
  if (!file) return false;
  const int result = appendLine(line, 0, file, lastEnd ? *lastEnd : 0);
  if (lastEnd) *lastEnd = result;
  return result != -1 || !line.empty();
}

// Collects the lines without their trailing white space and drops those left empty; leading blanks
// stay. False means only that the file could not be opened.
bool readLines(const std::wstring& path, std::vector<std::string>& lines) {
  lines.clear();
  std::unique_ptr<FILE, decltype(&std::fclose)> file(wfopen(path.c_str(), L"rt"), &std::fclose);
  if (!file) return false;
  std::string line;
  int lastEnd = 0;
  while (readLine(line, file.get(), &lastEnd)) {
    size_t n = std::strlen(line.c_str());  // the text ends at a zero byte
    while (n > 0 && (line[n - 1] == ' ' || (line[n - 1] >= '\t' && line[n - 1] <= '\r'))) --n;
    if (n > 0) lines.emplace_back(line, 0, n);
  }
  return true;
}

}  // namespace Corvanta
