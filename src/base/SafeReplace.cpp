#include "base/SafeReplace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>
#include <vector>

#include "base/Descriptor.h"
#include "base/WideString.h"

namespace Corvanta {

namespace {

constexpr size_t kNameMax = NAME_MAX;
constexpr const char* kUnique = ".XXXXXX";
constexpr size_t kUniqueLength = 7;

std::string folderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// Writes all of count bytes at offset; EINTR and short writes go on.
bool writeAllAt(int fd, const char* bytes, size_t count, off_t at) {
  while (count > 0) {
    const ssize_t n = ::pwrite(fd, bytes, count, at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes += n;
    count -= size_t(n);
    at += n;
  }
  return true;
}

// from's whole content over to from offset 0, to cut to the same size.
bool copyContent(int from, int to) {
  struct stat st {};
  if (::fstat(from, &st) != 0) return false;
  std::vector<char> buffer(size_t(1) << 20);
  off_t at = 0;
  while (at < st.st_size) {
    const ssize_t n = ::pread(from, buffer.data(), buffer.size(), at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    if (!writeAllAt(to, buffer.data(), size_t(n), at)) return false;
    at += n;
  }
  return ::ftruncate(to, st.st_size) == 0 && ::fsync(to) == 0;
}

// The owner where the process may set it (the group alone otherwise), then
// the mode: chown may clear set-id bits, so the mode comes last.
bool takeModeAndOwner(int fd, const struct stat& original) {
  struct stat now {};
  if (::fstat(fd, &now) != 0) return false;
  if (now.st_uid != original.st_uid || now.st_gid != original.st_gid) {
    if (::fchown(fd, original.st_uid, original.st_gid) != 0)
      (void)::fchown(fd, uid_t(-1), original.st_gid);
  }
  return ::fchmod(fd, original.st_mode & 07777) == 0;
}

}  // namespace

int createBeside(const std::string& filePath, std::string_view label, std::string& name) {
  const size_t slash = filePath.rfind('/');
  const std::string folder =
      slash == std::string::npos ? std::string() : filePath.substr(0, slash + 1);
  std::string base = slash == std::string::npos ? filePath : filePath.substr(slash + 1);
  // A long name is cut (at a character boundary) so the new name still fits.
  const size_t room =
      kNameMax > label.size() + kUniqueLength ? kNameMax - label.size() - kUniqueLength : 0;
  if (base.size() > room) {
    size_t cut = room;
    while (cut > 0 && (static_cast<unsigned char>(base[cut]) & 0xC0) == 0x80) --cut;
    base.resize(cut);
  }
  std::string pattern = folder + base;
  pattern.append(label);
  pattern += kUnique;
  const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (fd >= 0) name = std::move(pattern);
  return fd;
}

SafeReplace::SafeReplace(std::wstring p, std::wstring_view l) : path(std::move(p)), label(l) {}

SafeReplace::~SafeReplace() { discard(); }

bool SafeReplace::create() {
  discard();
  std::unique_ptr<char, decltype(&std::free)> real(::realpath(toUTF8(path).c_str(), nullptr),
                                                   &std::free);
  if (!real) return false;
  resolved = real.get();
  folder = folderOf(resolved);
  resolvedWide = toWideString(resolved);
  fd = createBeside(resolved, toUTF8(label), temporaryName);
  if (fd < 0) return false;
  temporaryWide = toWideString(temporaryName);
  return true;
}

bool SafeReplace::closeDescriptor() {
  const int old = fd;
  fd = -1;
  return old < 0 || ::close(old) == 0;
}

void SafeReplace::discard() {
  closeDescriptor();
  if (!committed && !temporaryName.empty()) ::unlink(temporaryName.c_str());
  temporaryName.clear();
  temporaryWide.clear();
}

void SafeReplace::syncFolder() const {
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return;
  (void)::fsync(dir);
  ::close(dir);
}

bool SafeReplace::commit() {
  if (temporaryName.empty() || committed) return false;
  // A program may have written the temporary file by its name: open it anew.
  if (fd < 0) fd = ::open(temporaryName.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  struct stat original {};
  const bool ok = fd >= 0 && ::stat(resolved.c_str(), &original) == 0 &&
                  S_ISREG(original.st_mode) &&
                  (original.st_nlink > 1 ? commitInPlace() : commitByRename(original));
  if (!ok) discard();
  return ok;
}

bool SafeReplace::commitByRename(const struct stat& original) {
  if (!takeModeAndOwner(fd, original) || ::fsync(fd) != 0 || !closeDescriptor()) return false;
  if (::rename(temporaryName.c_str(), resolved.c_str()) != 0) return false;
  committed = true;
  temporaryName.clear();
  syncFolder();
  return true;
}

bool SafeReplace::commitInPlace() {
  if (::fsync(fd) != 0) return false;
  Descriptor target(::open(resolved.c_str(), O_RDWR | O_CLOEXEC));
  if (target.get() < 0) return false;
  std::string backupName;
  Descriptor backup(createBeside(resolved, ".backup", backupName));
  if (backup.get() < 0) return false;
  if (!copyContent(target.get(), backup.get()) || !backup.close()) {
    ::unlink(backupName.c_str());
    return false;
  }
  syncFolder();  // the backup's name is on disk before the file changes
  if (!copyContent(fd, target.get())) {
    // Put the old content back; the backup stays when even that fails.
    Descriptor old(::open(backupName.c_str(), O_RDONLY | O_CLOEXEC));
    if (old.get() >= 0 && copyContent(old.get(), target.get())) ::unlink(backupName.c_str());
    return false;
  }
  if (!target.close()) return false;  // the backup stays: the write may be lost
  ::unlink(backupName.c_str());
  closeDescriptor();
  ::unlink(temporaryName.c_str());
  committed = true;
  temporaryName.clear();
  syncFolder();
  return true;
}

}  // namespace Corvanta
