#include "base/SafeReplace.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>
#include <random>

#include "base/Descriptor.h"
#include "base/FileLock.h"
#include "base/FileUtils.h"
#include "base/SaveIo.h"
#include "base/SaveJournal.h"
#include "base/WideString.h"

namespace Corvanta {

namespace {

constexpr size_t kUniqueLength = 6;

std::string uniqueTail() {
  static constexpr char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  thread_local std::mt19937_64 random{std::random_device{}() ^ std::uint64_t(::getpid())};
  std::string tail(kUniqueLength, 'x');
  for (char& c : tail) c = kChars[random() % (sizeof kChars - 1)];
  return tail;
}

}  // namespace

int createBeside(const std::string& filePath, std::string_view label, std::string& name) {
  const std::string stem =
      besideName(filePath, std::string(label) + std::string(kUniqueMarker) + "XXXXXX");
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string candidate = stem.substr(0, stem.size() - kUniqueLength) + uniqueTail();
    const int fd = saveio::open(candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return -1;
    }
    // The lock tells a later save that this file is in use, not left over.
    (void)::flock(fd, LOCK_EX | LOCK_NB);
    name = std::move(candidate);
    return fd;
  }
  errno = EEXIST;
  return -1;
}

SafeReplace::SafeReplace(std::wstring p, std::wstring_view l) : path(std::move(p)), label(l) {}

SafeReplace::~SafeReplace() { discard(); }

bool SafeReplace::create() {
  discard();
  const std::string given = toUTF8(path);
  std::unique_ptr<char, decltype(&std::free)> real(::realpath(given.c_str(), nullptr), &std::free);
  creating = false;
  if (real) {
    resolved = real.get();
    struct stat status;
    if (::stat(resolved.c_str(), &status) != 0) return false;
    if (!S_ISREG(status.st_mode)) {
      errno = EINVAL;
      return false;
    }
    // A file the process may not write is never replaced, whatever the
    // folder allows.
    if (::faccessat(AT_FDCWD, resolved.c_str(), W_OK, AT_EACCESS) != 0) return false;
    device = status.st_dev;
    inode = status.st_ino;
    if (!recoverInterruptedSave(resolved)) {
      errno = EIO;
      return false;
    }
  } else {
    // A new file: the name is made in its folder (a dangling link is not
    // followed, so the commit fails on it rather than writing elsewhere).
    struct stat link;
    if (errno != ENOENT || ::lstat(given.c_str(), &link) == 0) return false;
    resolved = given;
    creating = true;
    (void)recoverInterruptedSave(resolved);  // temporary files of an earlier attempt
  }
  resolvedWide = toWideString(resolved);
  fd = createBeside(resolved, toUTF8(label), temporaryName);
  if (fd < 0) return false;
  temporaryWide = toWideString(temporaryName);
  return true;
}

bool SafeReplace::closeDescriptor() {
  const int old = fd;
  fd = -1;
  return old < 0 || saveio::close(old) == 0;
}

void SafeReplace::discard() {
  closeDescriptor();
  if (!committed && !temporaryName.empty()) ::unlink(temporaryName.c_str());
  temporaryName.clear();
  temporaryWide.clear();
}

bool SafeReplace::commit() {
  if (temporaryName.empty() || committed) return false;
  // A program may have written the temporary file by its name: open it anew.
  if (fd < 0) {
    fd = saveio::open(temporaryName.c_str(), O_RDWR | O_NOFOLLOW);
    if (fd >= 0) (void)::flock(fd, LOCK_EX | LOCK_NB);
  }
  bool ok = false;
  if (fd >= 0) {
    struct stat original {};
    if (creating) {
      ok = commitNew();
    } else if (::stat(resolved.c_str(), &original) == 0 && S_ISREG(original.st_mode) &&
               original.st_dev == device && original.st_ino == inode) {
      // Several links, or an owner the new file cannot take: in place.
      bool ownerKept = false;
      if (original.st_nlink > 1) {
        ok = commitInPlace();
      } else if (!keepOwnerAndMode(fd, original, &ownerKept)) {
        ok = false;
      } else {
        ok = ownerKept ? commitByRename(original) : commitInPlace();
      }
    } else {
      errno = ESTALE;  // the file was replaced or removed meanwhile
    }
  }
  if (!ok) discard();
  return ok;
}

// Flushed, then renamed into place; the new file keeps the temporary file's
// lock under its new name when this process holds the old file's lock.
bool SafeReplace::renameInto(bool replace) {
  if (saveio::fsync(fd) != 0) return false;
  Descriptor keeper(::dup(fd));
  if (!keeper.valid() || !closeDescriptor()) return false;
  if (replace) {
    if (saveio::rename(temporaryName.c_str(), resolved.c_str()) != 0) return false;
  } else if (::renameat2(AT_FDCWD, temporaryName.c_str(), AT_FDCWD, resolved.c_str(),
                         RENAME_NOREPLACE) != 0) {
    // A file system without a no-replace rename: a new link refuses too.
    if (errno != EINVAL && errno != ENOSYS) return false;
    if (::link(temporaryName.c_str(), resolved.c_str()) != 0) return false;
    ::unlink(temporaryName.c_str());
  }
  committed = true;
  temporaryName.clear();
  syncFolderOf(resolved);
  if (replace && moveFileLock(device, inode, keeper.get())) (void)keeper.release();
  return true;
}

bool SafeReplace::commitByRename(const struct stat&) { return renameInto(true); }

bool SafeReplace::commitNew() {
  // Mode as an ordinary new file of the process would get it.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  if (::fchmod(fd, 0666 & ~mask) != 0) return false;
  return renameInto(false);
}

bool SafeReplace::commitInPlace() {
  if (saveio::fsync(fd) != 0) return false;
  Descriptor target(saveio::open(resolved.c_str(), O_RDWR));
  if (!target.valid()) return false;
  struct stat status;
  if (::fstat(target.get(), &status) != 0 || status.st_dev != device || status.st_ino != inode) {
    errno = ESTALE;
    return false;
  }
  if (!replaceInPlace(target.get(), resolved, fd)) return false;
  if (!target.close()) return false;
  discard();
  committed = true;
  return true;
}

}  // namespace Corvanta
