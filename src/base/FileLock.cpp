#include "base/FileLock.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <list>
#include <mutex>
#include <thread>

#include "base/SaveIo.h"
#include "base/WideString.h"

namespace Corvanta {

namespace {

// Five seconds, or KESTRUNE_LOCK_WAIT_MS from the environment (tests of
// whole runs use a short wait).
int initialWait() {
  const char* text = std::getenv("KESTRUNE_LOCK_WAIT_MS");
  const int value = text ? std::atoi(text) : -1;
  return value >= 0 ? value : 5000;
}

}  // namespace

std::atomic<int> fileLockWaitMilliseconds{initialWait()};

struct FileLock::Entry {
  dev_t device;
  ino_t inode;
  int fd;
  int count;
  std::thread::id owner;
};

namespace {

// Never destroyed: a lock held in a static object is released at exit after
// anything here would have been.
std::mutex& registryMutex = *new std::mutex;
std::list<FileLock::Entry*>& registry() {
  static auto* entries = new std::list<FileLock::Entry*>;
  return *entries;
}

FileLock::Entry* find(dev_t device, ino_t inode) {
  for (FileLock::Entry* e : registry())
    if (e->device == device && e->inode == inode) return e;
  return nullptr;
}

// A child process starts without the parent's locks: the descriptors it
// inherits share the parent's lock, but it holds none of its own.
void forgetInChild() {
  for (FileLock::Entry* e : registry()) {
    ::close(e->fd);
    delete e;
  }
  registry().clear();
}

void registerForkHandler() {
  static const bool done = [] { return ::pthread_atfork(nullptr, nullptr, forgetInChild) == 0; }();
  (void)done;
}

void pause(int& step) {
  std::this_thread::sleep_for(std::chrono::milliseconds(step));
  if (step < 50) step *= 2;
}

}  // namespace

FileLock::FileLock(const std::wstring& path) : FileLock(toUTF8(path)) {}

FileLock::FileLock(const std::string& path) {
  registerForkHandler();
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(fileLockWaitMilliseconds.load());
  int step = 2;
  for (;;) {
    const int fd = saveio::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
      error_ = errno;
      state_ = State::kCannotOpen;
      return;
    }
    struct stat own;
    if (::fstat(fd, &own) != 0 || !S_ISREG(own.st_mode)) {
      error_ = errno == 0 ? EINVAL : errno;
      ::close(fd);
      state_ = State::kCannotOpen;
      return;
    }
    {
      std::lock_guard<std::mutex> guard(registryMutex);
      if (Entry* e = find(own.st_dev, own.st_ino)) {
        if (e->owner == std::this_thread::get_id()) {
          ++e->count;
          entry_ = e;
          state_ = State::kHeld;
          ::close(fd);
          return;
        }
        // Another thread of this process saves it: wait as for a program.
        ::close(fd);
        if (Clock::now() >= deadline) {
          state_ = State::kBusy;
          return;
        }
        pause(step);
        continue;
      }
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      // The name may have been given to another file meanwhile: that one is
      // the file to lock.
      struct stat named;
      if (::stat(path.c_str(), &named) == 0 && named.st_dev == own.st_dev &&
          named.st_ino == own.st_ino) {
        std::lock_guard<std::mutex> guard(registryMutex);
        if (!find(own.st_dev, own.st_ino)) {
          entry_ = new Entry{own.st_dev, own.st_ino, fd, 1, std::this_thread::get_id()};
          registry().push_back(entry_);
          state_ = State::kHeld;
          return;
        }
      }
      ::close(fd);
      if (Clock::now() >= deadline) {
        state_ = State::kBusy;
        return;
      }
      continue;
    }
    const int error = errno;
    ::close(fd);
    if (error != EWOULDBLOCK && error != EINTR) {
      error_ = error;
      state_ = State::kCannotOpen;
      return;
    }
    if (Clock::now() >= deadline) {
      state_ = State::kBusy;
      return;
    }
    pause(step);
  }
}

FileLock::~FileLock() {
  if (!entry_) return;
  std::lock_guard<std::mutex> guard(registryMutex);
  if (--entry_->count > 0) return;
  registry().remove(entry_);
  ::close(entry_->fd);  // releases the flock
  delete entry_;
}

bool holdsFileLock(dev_t device, ino_t inode) {
  std::lock_guard<std::mutex> guard(registryMutex);
  return find(device, inode) != nullptr;
}

bool moveFileLock(dev_t device, ino_t inode, int fd) {
  struct stat now;
  if (::fstat(fd, &now) != 0) return false;
  std::lock_guard<std::mutex> guard(registryMutex);
  FileLock::Entry* e = find(device, inode);
  if (!e) return false;
  ::close(e->fd);
  e->fd = fd;
  e->device = now.st_dev;
  e->inode = now.st_ino;
  return true;
}

}  // namespace Corvanta
