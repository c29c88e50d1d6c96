#pragma once

#include <unistd.h>

namespace Corvanta {

// A file descriptor closed when the scope ends, unless closed and checked
// before.
class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd(fd) {}
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd; }
  bool valid() const { return fd >= 0; }
  // False when close reports a failure (a lost write).
  bool close() {
    const int old = fd;
    fd = -1;
    return old < 0 || ::close(old) == 0;
  }

 private:
  int fd;
};

}  // namespace Corvanta
