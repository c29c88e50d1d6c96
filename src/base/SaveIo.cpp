/*
 * Passes file calls on to the system while counting them, so that a plan can make one chosen call
 * fail or end the process there. Each counted wrapper asks pass() first and repeats an interrupted
 * system call, where it does so, without counting it again. stream() puts the same wrappers
 * beneath a stdio stream, so buffered reads, writes and closes are counted too. The counter and
 * the plan are shared by the whole process.
 */
#include "base/SaveIo.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>

namespace Corvanta::saveio {

namespace {

std::atomic<long> counter{0};
std::atomic<long> failAt{0};
std::atomic<int> failError{EIO};
std::atomic<long> exitAt{0};
std::atomic<int> exitStatus{86};

// False when this call is to fail (errno set).
bool pass() {
  // Numbers start at 1, so a plan value of 0 never matches. With failAt = 3 the third call fails
  // without reaching the system, and the fourth works again. If both values name the same call,
  // the exit wins, and _exit leaves stdio buffers unwritten.
  const long n = counter.fetch_add(1, std::memory_order_relaxed) + 1;
  if (n == exitAt.load(std::memory_order_relaxed)) ::_exit(exitStatus.load());
  if (n == failAt.load(std::memory_order_relaxed)) {
    errno = failError.load();
    return false;
  }
  return true;
}

}  // namespace

int open(const char* path, int flags, mode_t mode) {
  if (!pass()) return -1;
  int fd;
  do fd = ::open(path, flags | O_CLOEXEC, mode);
  while (fd < 0 && errno == EINTR);
  return fd;
}

// May return fewer bytes than asked for, like the system call; callers that need all of them must
// loop.
ssize_t read(int fd, void* bytes, size_t count) {
  if (!pass()) return -1;
  ssize_t n;
  do n = ::read(fd, bytes, count);
  while (n < 0 && errno == EINTR);
  return n;
}

ssize_t pread(int fd, void* bytes, size_t count, off_t at) {
  if (!pass()) return -1;
  ssize_t n;
  do n = ::pread(fd, bytes, count, at);
  while (n < 0 && errno == EINTR);
  return n;
}

ssize_t write(int fd, const void* bytes, size_t count) {
  if (!pass()) return -1;
  ssize_t n;
  do n = ::write(fd, bytes, count);
  while (n < 0 && errno == EINTR);
  return n;
}

ssize_t pwrite(int fd, const void* bytes, size_t count, off_t at) {
  if (!pass()) return -1;
  ssize_t n;
  do n = ::pwrite(fd, bytes, count, at);
  while (n < 0 && errno == EINTR);
  return n;
}

int fsync(int fd) {
  if (!pass()) return -1;
  int r;
  do r = ::fsync(fd);
  while (r < 0 && errno == EINTR);
  // A file that cannot be synced (a pipe, some special files) loses nothing.
  return r < 0 && errno == EINVAL ? 0 : r;
}

int rename(const char* from, const char* to) {
  if (!pass()) return -1;
  return ::rename(from, to);
}

int ftruncate(int fd, off_t size) {
  if (!pass()) return -1;
  int r;
  do r = ::ftruncate(fd, size);
  while (r < 0 && errno == EINTR);
  return r;
}

int close(int fd) {
  // Not counted, so closing an unset descriptor does not shift the numbers of later calls.
  if (fd < 0) return 0;
  if (!pass()) {
    ::close(fd);  // the descriptor is gone either way, as after a real failed close
    return -1;
  }
  // An interrupted close counts as done and is not repeated: Linux has already released the
  // number, and another thread may have been given it since.
  return ::close(fd) < 0 && errno != EINTR ? -1 : 0;
}

namespace {

ssize_t cookieRead(void* cookie, char* bytes, size_t count) {
  // The cookie is the descriptor number itself, not a pointer to memory, so nothing has to be
  // freed on close.
  const ssize_t n = read(int(reinterpret_cast<intptr_t>(cookie)), bytes, count);
  return n < 0 ? -1 : n;
}

ssize_t cookieWrite(void* cookie, const char* bytes, size_t count) {
  const int fd = int(reinterpret_cast<intptr_t>(cookie));
  size_t done = 0;
  // Each round is a counted call. If 60 of 100 bytes are written and the next round fails, 60 is
  // returned and stdio sees a short write.
  while (done < count) {
    const ssize_t n = write(fd, bytes + done, count - done);
    if (n <= 0) return done > 0 ? ssize_t(done) : -1;
    done += size_t(n);
  }
  return ssize_t(done);
}

int cookieSeek(void* cookie, off64_t* offset, int whence) {
  // Calls the system directly, so seeks take no number.
  const off_t at = ::lseek(int(reinterpret_cast<intptr_t>(cookie)), off_t(*offset), whence);
  if (at < 0) return -1;
  *offset = at;
  return 0;
}

int cookieClose(void* cookie) { return close(int(reinterpret_cast<intptr_t>(cookie))); }

}  // namespace

// Takes over the descriptor: fclose closes it, and it is closed here if no stream can be made. A
// negative fd gives null, so the result of open can be passed straight in.
std::FILE* stream(int fd, const char* mode) {
  if (fd < 0) return nullptr;
  const cookie_io_functions_t calls = {cookieRead, cookieWrite, cookieSeek, cookieClose};
  std::FILE* file = ::fopencookie(reinterpret_cast<void*>(intptr_t(fd)), mode, calls);
  if (!file) ::close(fd);
  return file;
}

void setPlan(const Plan& plan) {
  failAt = plan.failAt;
  failError = plan.error;
  exitAt = plan.exitAt;
  exitStatus = plan.exitStatus;
  // Reset last, so the next call is number 1 under the new plan. The values are stored one by one;
  // set a plan while no other thread uses these calls.
  counter = 0;
}

// After a run with failAt and exitAt at 0, this is the highest call number a plan could hit in the
// same run.
long calls() { return counter.load(); }

}  // namespace Corvanta::saveio
