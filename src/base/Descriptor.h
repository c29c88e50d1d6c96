#pragma once

#include <unistd.h>

#include "base/SaveIo.h"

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
  Descriptor(Descriptor&& other) noexcept : fd(other.release()) {}
  Descriptor& operator=(Descriptor&& other) noexcept {
    if (this != &other) {
      if (fd >= 0) ::close(fd);
      fd = other.release();
    }
    return *this;
  }
  int get() const { return fd; }
  // Gives the descriptor up without closing it.
  int release() {
    const int old = fd;
    fd = -1;
    return old;
  }
  bool valid() const { return fd >= 0; }
  // False when close reports a failure (a lost write).
  bool close() {
    const int old = fd;
    fd = -1;
    return old < 0 || saveio::close(old) == 0;
  }

 private:
  int fd;
};

}  // namespace Corvanta
