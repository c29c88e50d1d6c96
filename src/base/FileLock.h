#pragma once

#include <sys/types.h>

#include <atomic>
#include <string>

namespace Corvanta {

// How long a save waits for a file that another program has locked before
// it gives up (milliseconds; 5000, or KESTRUNE_LOCK_WAIT_MS at start).
extern std::atomic<int> fileLockWaitMilliseconds;

// An exclusive advisory lock (flock) on a file, held for the object's life.
// The file is opened for writing, so a file the process may not write is
// never locked (and so never saved). Every holder inside this process shares
// one lock per file (by device and inode): two descriptors of one process
// would otherwise wait on each other; another thread of the process waits
// as another program would. A file that is replaced while the lock is
// awaited is locked anew under its name.
class FileLock {
 public:
  enum class State { kHeld, kBusy, kCannotOpen };

  explicit FileLock(const std::string& path);
  explicit FileLock(const std::wstring& path);
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  State state() const { return state_; }
  bool held() const { return state_ == State::kHeld; }
  // errno of a failed open (kCannotOpen).
  int error() const { return error_; }

  struct Entry;

 private:
  Entry* entry_ = nullptr;
  State state_ = State::kCannotOpen;
  int error_ = 0;
};

// Whether this process holds a lock on the file with this identity.
bool holdsFileLock(dev_t device, ino_t inode);
// The file with this identity was replaced by the file open at fd (a rename
// of a new file locked through fd): a lock this process holds follows it
// and fd is kept for that; true when it did. Otherwise fd is left alone.
bool moveFileLock(dev_t device, ino_t inode, int fd);

}  // namespace Corvanta
