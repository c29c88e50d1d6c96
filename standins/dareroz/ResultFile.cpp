/*
 * Appends numbers to the byte buffer high byte first and writes the finished buffer out through
 * plain POSIX calls.
 */
#include "ResultFile.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace dareroz {

void ResultFile::writeShort(int16_t v) {
  const auto u = static_cast<uint16_t>(v);
  bytes_.push_back(static_cast<uint8_t>(u >> 8));
  bytes_.push_back(static_cast<uint8_t>(u));
}

void ResultFile::writeLong(int64_t v) {
  const auto u = static_cast<uint64_t>(v);
  for (int shift = 56; shift >= 0; shift -= 8) bytes_.push_back(static_cast<uint8_t>(u >> shift));
}

bool ResultFile::save(const std::string& path) const {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  size_t done = 0;
  bool ok = true;
  while (done < bytes_.size()) {
    const ssize_t n = ::write(fd, bytes_.data() + done, bytes_.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = false;
      break;
    }
    // write() may take only part of the bytes, so done moves on and the next turn sends the rest.
    done += static_cast<size_t>(n);
  }
  // close() can still report a write error, so its result counts too.
  if (::close(fd) != 0) ok = false;
  if (!ok) ::unlink(path.c_str());
  return ok;
}

}  // namespace dareroz
