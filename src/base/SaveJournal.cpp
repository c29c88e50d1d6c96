#include "base/SaveJournal.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>

#include "base/Descriptor.h"
#include "base/FileLock.h"
#include "base/FileUtils.h"
#include "base/SaveIo.h"
#include "base/WideString.h"

namespace Corvanta {

namespace {

constexpr char kMagic[16] = {'K', 'E', 'S', 'T', 'R', 'U', 'N', 'E',
                             ' ', 'U', 'N', 'D', 'O', ' ', '1', '\n'};
constexpr char kEnd[4] = {'E', 'N', 'D', '\n'};
constexpr size_t kPiece = size_t(1) << 20;

std::string folderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string nameOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// FNV-1a, 64 bits: tells a whole undo file from one cut by a crash.
struct Hash {
  std::uint64_t value = 1469598103934665603ULL;
  void add(const void* bytes, size_t n) {
    const auto* p = static_cast<const unsigned char*>(bytes);
    for (size_t i = 0; i < n; ++i) value = (value ^ p[i]) * 1099511628211ULL;
  }
};

// The undo file as it is written: every byte goes through the hash.
class UndoWriter {
 public:
  explicit UndoWriter(int fd) : fd(fd) {}
  bool put(const void* bytes, size_t n) {
    hash.add(bytes, n);
    return writeAll(fd, bytes, n);
  }
  template <class T>
  bool putValue(T value) {
    return put(&value, sizeof value);
  }
  // count bytes of the file from offset.
  bool putFrom(int file, std::int64_t offset, std::int64_t count) {
    std::vector<char> buffer(
        size_t(std::min<std::int64_t>(std::max<std::int64_t>(count, 1), std::int64_t(kPiece))));
    while (count > 0) {
      const size_t n = size_t(std::min<std::int64_t>(count, std::int64_t(buffer.size())));
      const ssize_t got = saveio::pread(file, buffer.data(), n, off_t(offset));
      if (got <= 0) return false;
      if (!put(buffer.data(), size_t(got))) return false;
      offset += got;
      count -= got;
    }
    return true;
  }
  bool finish() {
    const std::uint64_t sum = hash.value;
    return writeAll(fd, &sum, sizeof sum) && writeAll(fd, kEnd, sizeof kEnd);
  }

 private:
  int fd;
  Hash hash;
};

// A range of old bytes, as the undo file records it.
struct Range {
  std::int64_t offset;
  std::int64_t length;
};

// Writes the undo file for ranges of the file open at fd; false (and no
// undo file) on failure.
bool writeUndo(int fd, const std::string& undoPath, const std::vector<Range>& ranges) {
  struct stat status;
  if (::fstat(fd, &status) != 0) return false;
  Descriptor undo(saveio::open(undoPath.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600));
  if (!undo.valid()) return false;
  UndoWriter out(undo.get());
  bool ok = out.put(kMagic, sizeof kMagic) && out.putValue<std::uint64_t>(status.st_dev) &&
            out.putValue<std::uint64_t>(status.st_ino) &&
            out.putValue<std::int64_t>(status.st_size) &&
            out.putValue<std::uint32_t>(std::uint32_t(ranges.size()));
  for (const Range& r : ranges) {
    if (!ok) break;
    // Only bytes that exist are old bytes; the size puts back the rest.
    const std::int64_t length =
        std::max<std::int64_t>(0, std::min<std::int64_t>(r.length, status.st_size - r.offset));
    ok = out.putValue<std::int64_t>(r.offset) && out.putValue<std::int64_t>(length) &&
         out.putFrom(fd, r.offset, length);
  }
  ok = ok && out.finish() && saveio::fsync(undo.get()) == 0;
  ok = undo.close() && ok;
  if (!ok) {
    ::unlink(undoPath.c_str());
    return false;
  }
  syncFolderOf(undoPath);  // the undo file's name is on disk before the file changes
  return true;
}

// Reads an undo file back. whole: it is complete and belongs to the file
// (device, inode). Applies it to fd when apply is set.
enum class Undo { kMissing, kCut, kOtherFile, kStale, kApplied, kFailed };

Undo useUndo(const std::string& undoPath, int fd, bool apply) {
  Descriptor undo(saveio::open(undoPath.c_str(), O_RDONLY | O_NOFOLLOW));
  if (!undo.valid()) return errno == ENOENT ? Undo::kMissing : Undo::kFailed;
  struct stat undoStatus;
  if (::fstat(undo.get(), &undoStatus) != 0 || !S_ISREG(undoStatus.st_mode)) return Undo::kFailed;
  const std::int64_t total = undoStatus.st_size;
  constexpr std::int64_t kHead = 16 + 8 + 8 + 8 + 4;
  if (total < kHead + 12) return Undo::kCut;
  // Pass one: the checksum over everything before the trailer.
  Hash hash;
  std::vector<char> buffer(kPiece);
  for (std::int64_t at = 0; at < total - 12;) {
    const size_t n = size_t(std::min<std::int64_t>(total - 12 - at, std::int64_t(kPiece)));
    const ssize_t got = saveio::pread(undo.get(), buffer.data(), n, off_t(at));
    if (got <= 0) return Undo::kFailed;
    hash.add(buffer.data(), size_t(got));
    at += got;
  }
  char trailer[12];
  if (saveio::pread(undo.get(), trailer, 12, off_t(total - 12)) != 12) return Undo::kFailed;
  std::uint64_t sum;
  std::memcpy(&sum, trailer, 8);
  char head[kHead];
  if (saveio::pread(undo.get(), head, kHead, 0) != kHead) return Undo::kFailed;
  if (std::memcmp(head, kMagic, 16) != 0) return Undo::kOtherFile;  // not one of ours
  if (sum != hash.value || std::memcmp(trailer + 8, kEnd, 4) != 0) return Undo::kCut;
  std::uint64_t device, inode;
  std::int64_t oldSize;
  std::uint32_t count;
  std::memcpy(&device, head + 16, 8);
  std::memcpy(&inode, head + 24, 8);
  std::memcpy(&oldSize, head + 32, 8);
  std::memcpy(&count, head + 40, 4);
  struct stat status;
  if (fd < 0 || ::fstat(fd, &status) != 0) return Undo::kFailed;
  // Made for a file that has since been replaced: nothing to put back.
  if (std::uint64_t(status.st_dev) != device || std::uint64_t(status.st_ino) != inode)
    return Undo::kStale;
  if (!apply) return Undo::kApplied;
  std::int64_t at = kHead;
  for (std::uint32_t i = 0; i < count; ++i) {
    std::int64_t range[2];
    if (at + 16 > total - 12 || saveio::pread(undo.get(), range, 16, off_t(at)) != 16)
      return Undo::kFailed;
    at += 16;
    std::int64_t offset = range[0], length = range[1];
    if (length < 0 || at + length > total - 12) return Undo::kFailed;
    while (length > 0) {
      const size_t n = size_t(std::min<std::int64_t>(length, std::int64_t(kPiece)));
      const ssize_t got = saveio::pread(undo.get(), buffer.data(), n, off_t(at));
      if (got <= 0 || !writeAllAt(fd, buffer.data(), size_t(got), offset)) return Undo::kFailed;
      at += got;
      offset += got;
      length -= got;
    }
  }
  if (saveio::ftruncate(fd, off_t(oldSize)) != 0 || saveio::fsync(fd) != 0) return Undo::kFailed;
  return Undo::kApplied;
}

// Puts the old bytes back after a failed in-place write; the undo file goes
// only once that is on disk.
void undoNow(int fd, const std::string& undoPath) {
  if (useUndo(undoPath, fd, true) == Undo::kApplied) {
    ::unlink(undoPath.c_str());
    syncFolderOf(undoPath);
  }
}

bool writeChanges(int fd, const std::string& path, const std::vector<Range>& ranges,
                  const std::function<bool()>& write) {
  // Beside the file itself, where recovery looks, not beside a link to it.
  std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
  const std::string undoPath = besideName(real ? std::string(real.get()) : path, kUndoSuffix);
  if (!writeUndo(fd, undoPath, ranges)) return false;
  if (!write() || saveio::fsync(fd) != 0) {
    undoNow(fd, undoPath);
    return false;
  }
  ::unlink(undoPath.c_str());
  syncFolderOf(undoPath);
  return true;
}

// ---- Leftovers ----------------------------------------------------------------

std::mutex& listingMutex = *new std::mutex;
// Per folder listed: when it was last changed then, and the names in it that
// look like leftovers of saves. A folder is listed again once it changed.
struct Listing {
  struct timespec changed {};
  std::set<std::string> names;
};
std::map<std::string, Listing>& listings() {
  static auto* folders = new std::map<std::string, Listing>;
  return *folders;
}

bool looksLikeLeftover(const std::string& name) {
  return name.find(kUniqueMarker) != std::string::npos;
}

// The leftovers of the file named base: its undo file, and temporary files
// "<base><label>.kestrune-XXXXXX".
std::vector<std::string> leftoversOf(const std::string& folder, const std::string& filePath) {
  std::lock_guard<std::mutex> guard(listingMutex);
  struct stat status;
  if (::stat(folder.c_str(), &status) != 0) return {};
  auto [it, added] = listings().try_emplace(folder);
  Listing& listing = it->second;
  if (added || listing.changed.tv_sec != status.st_mtim.tv_sec ||
      listing.changed.tv_nsec != status.st_mtim.tv_nsec) {
    listing.changed = status.st_mtim;
    listing.names.clear();
    if (DIR* dir = ::opendir(folder.c_str())) {
      while (const dirent* entry = ::readdir(dir))
        if (looksLikeLeftover(entry->d_name)) listing.names.insert(entry->d_name);
      ::closedir(dir);
    }
  }
  std::vector<std::string> found;
  const std::string undo = nameOf(besideName(filePath, kUndoSuffix));
  const std::string cutBase = undo.substr(0, undo.size() - kUndoSuffix.size());
  for (const std::string& name : listing.names) {
    if (name == undo) {
      found.push_back(name);
      continue;
    }
    if (name.compare(0, cutBase.size(), cutBase) != 0) continue;
    const std::string rest = name.substr(cutBase.size());
    for (std::string_view label : {std::string_view(".tmp"), std::string_view("-saving")}) {
      const std::string stem = std::string(label) + std::string(kUniqueMarker);
      if (rest.size() == stem.size() + 6 && rest.compare(0, stem.size(), stem) == 0)
        found.push_back(name);
    }
  }
  return found;
}

void forget(const std::string& folder, const std::string& name) {
  std::lock_guard<std::mutex> guard(listingMutex);
  listings()[folder].names.erase(name);
}

// A temporary file whose maker has gone: its maker holds a lock on it for as
// long as it lives.
void removeStaleTemporary(const std::string& path) {
  Descriptor fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
  if (!fd.valid()) return;
  struct stat status;
  if (::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode)) return;
  if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) return;  // still in use
  if (::unlink(path.c_str()) == 0)
    std::fprintf(stderr, "Removed a temporary file left by an interrupted save: %s\n",
                 path.c_str());
}

}  // namespace

std::string besideName(const std::string& filePath, std::string_view suffix) {
  const size_t slash = filePath.rfind('/');
  const std::string folder =
      slash == std::string::npos ? std::string() : filePath.substr(0, slash + 1);
  std::string base = slash == std::string::npos ? filePath : filePath.substr(slash + 1);
  const size_t room = NAME_MAX > suffix.size() ? NAME_MAX - suffix.size() : 0;
  if (base.size() > room) {
    size_t cut = room;
    while (cut > 0 && (static_cast<unsigned char>(base[cut]) & 0xC0) == 0x80) --cut;
    base.resize(cut);
  }
  return folder + base + std::string(suffix);
}

bool writeInPlace(int fd, const std::string& path, const std::vector<ByteChange>& changes,
                  std::int64_t newSize) {
  std::vector<Range> ranges;
  for (const ByteChange& c : changes) ranges.push_back({c.offset, std::int64_t(c.length)});
  struct stat status;
  if (::fstat(fd, &status) != 0) return false;
  if (newSize >= 0 && newSize < status.st_size)
    ranges.push_back({newSize, std::int64_t(status.st_size) - newSize});
  return writeChanges(fd, path, ranges, [&] {
    for (const ByteChange& c : changes)
      if (!writeAllAt(fd, c.bytes, c.length, c.offset)) return false;
    return newSize < 0 || saveio::ftruncate(fd, off_t(newSize)) == 0;
  });
}

bool replaceInPlace(int fd, const std::string& path, int from) {
  struct stat status;
  if (::fstat(fd, &status) != 0) return false;
  return writeChanges(fd, path, {{0, std::int64_t(status.st_size)}},
                      [&] { return copyWholeFile(from, fd); });
}

bool recoverInterruptedSave(const std::wstring& path, bool lockHeld) {
  return recoverInterruptedSave(toUTF8(path), lockHeld);
}

bool recoverInterruptedSave(const std::string& givenPath, bool lockHeld) {
  // Leftovers lie beside the file itself, not beside a link to it.
  std::unique_ptr<char, decltype(&std::free)> real(::realpath(givenPath.c_str(), nullptr),
                                                   &std::free);
  std::string path;
  if (real) {
    path = real.get();
  } else {
    // No file (yet): temporary files of an earlier attempt may still lie there.
    struct stat link;
    if (errno != ENOENT || ::lstat(givenPath.c_str(), &link) == 0) return true;
    std::unique_ptr<char, decltype(&std::free)> where(
        ::realpath(folderOf(givenPath).c_str(), nullptr), &std::free);
    if (!where) return true;
    path = std::string(where.get()) + "/" + nameOf(givenPath);
  }
  const std::string folder = folderOf(path);
  const std::vector<std::string> names = leftoversOf(folder, path);
  if (names.empty()) return true;
  if (!real) {
    for (const std::string& name : names) {
      if (name.find(kUndoSuffix) != std::string::npos) continue;
      removeStaleTemporary(folder + "/" + name);
      forget(folder, name);
    }
    return true;
  }
  std::unique_ptr<FileLock> lock;
  if (!lockHeld) {
    lock = std::make_unique<FileLock>(path);
    if (!lock->held()) return true;  // another program is at it, or it cannot be written
  }
  bool ok = true;
  for (const std::string& name : names) {
    const std::string leftover = folder + "/" + name;
    if (name.size() >= kUndoSuffix.size() &&
        name.compare(name.size() - kUndoSuffix.size(), kUndoSuffix.size(), kUndoSuffix) == 0) {
      Descriptor file(saveio::open(path.c_str(), O_RDWR));
      switch (useUndo(leftover, file.get(), true)) {
        case Undo::kApplied:
          std::fprintf(stderr, "Undid an interrupted save of %s\n", path.c_str());
          [[fallthrough]];
        case Undo::kCut:  // cut short before the file was touched
        case Undo::kStale:
          ::unlink(leftover.c_str());
          syncFolderOf(leftover);
          forget(folder, name);
          break;
        case Undo::kMissing:
          forget(folder, name);
          break;
        case Undo::kOtherFile:  // not ours, or another file's: left alone
          break;
        case Undo::kFailed:
          std::fprintf(stderr, "Unable to undo an interrupted save of %s\n", path.c_str());
          ok = false;
          break;
      }
    } else {
      removeStaleTemporary(leftover);
      forget(folder, name);
    }
  }
  return ok;
}

}  // namespace Corvanta
