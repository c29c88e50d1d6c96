/*
 * Reads a file through a block buffer: open loads the first block, read copies from the buffer and
 * calls fill whenever it runs dry. The unread bytes lie between next_ and limit_, while consumed_
 * counts what has been taken from the descriptor, not what the caller has received.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

#include "base/DataInput.h"
#include "base/WideString.h"
#include "base/platform/Platform.h"

namespace Corvanta {

FileDataInput::FileDataInput() = default;

FileDataInput::~FileDataInput() { close(); }

bool FileDataInput::open(const wchar_t* path) {
  close();
  if (!path) return false;
  int fd;
  do {
    fd = wopen(path, O_RDONLY, 0);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return false;
  descriptor_ = fd;
  setName(toUTF8(path));
  struct stat st {};
  // Only a regular file has a size that tells how much is left to read.
  regular_ = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  fileSize_ = regular_ ? static_cast<uint64_t>(st.st_size) : 0;
  consumed_ = 0;
  fill();
  return true;
}

void FileDataInput::close() {
  if (descriptor_ >= 0) ::close(descriptor_);
  descriptor_ = -1;
  next_ = limit_ = nullptr;
}

// Refills the buffer with the next block; false when nothing came (end of
// file, an error or a closed stream).
bool FileDataInput::fill() {
  // Emptied first, so a failed read leaves no old bytes to deliver again.
  next_ = limit_ = buffer_;
  if (descriptor_ < 0) return false;
  ssize_t got;
  do {
    got = ::read(descriptor_, buffer_, kBufferSize);
  } while (got < 0 && errno == EINTR);
  if (got <= 0) return false;
  limit_ = buffer_ + got;
  consumed_ += static_cast<uint64_t>(got);
  return true;
}

size_t FileDataInput::read(unsigned char* buffer, size_t length) {
  size_t delivered = 0;
  while (delivered < length) {
    if (next_ == limit_ && !fill()) break;
    size_t n = std::min<size_t>(length - delivered, limit_ - next_);
    std::memcpy(buffer + delivered, next_, n);
    next_ += n;
    delivered += n;
  }
  // The bytes that did arrive stay in the caller's buffer and are counted in the result.
  if (delivered < length) fail("Too few bytes");
  return delivered;
}

uint64_t FileDataInput::remainingBytes() const {
  if (!regular_ || descriptor_ < 0) {
    // The maximum stands for an unknown length, as with a pipe.
    return descriptor_ < 0 ? static_cast<uint64_t>(limit_ - next_)
                           : std::numeric_limits<uint64_t>::max();
  }
  uint64_t rest = fileSize_ > consumed_ ? fileSize_ - consumed_ : 0;
  return rest + static_cast<uint64_t>(limit_ - next_);
}

}  // namespace Corvanta
