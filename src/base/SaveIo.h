#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdio>
#include <string>

namespace Corvanta {

// The system calls that saves make, in one place so that tests can make the
// file system fail: every call counts, and a plan can make call N fail with
// an error or end the process there (as a crash or a kill would).
namespace saveio {

int open(const char* path, int flags, mode_t mode = 0);
ssize_t read(int fd, void* bytes, size_t count);
ssize_t pread(int fd, void* bytes, size_t count, off_t at);
ssize_t write(int fd, const void* bytes, size_t count);
ssize_t pwrite(int fd, const void* bytes, size_t count, off_t at);
int fsync(int fd);
int rename(const char* from, const char* to);
int ftruncate(int fd, off_t size);
int close(int fd);
// A stdio stream whose reads, writes and seeks go through the calls above;
// it owns fd (closed with it). Null (fd closed) on failure.
std::FILE* stream(int fd, const char* mode);

// For tests. Calls are counted from 1 after each setPlan.
struct Plan {
  long failAt = 0;  // this call fails (0: none)
  int error = 5;    // with this errno (EIO)
  long exitAt = 0;  // the process ends (_exit) before doing this call
  int exitStatus = 86;
};
void setPlan(const Plan& plan);
// Calls made since the last setPlan.
long calls();

}  // namespace saveio

}  // namespace Corvanta
