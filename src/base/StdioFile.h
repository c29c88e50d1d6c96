#pragma once

#include <cstdio>

namespace Corvanta {

// A stdio stream closed when the scope ends, unless closed and checked before.
class StdioFile {
 public:
  explicit StdioFile(FILE* f) : file(f) {}
  ~StdioFile() { close(); }
  StdioFile(const StdioFile&) = delete;
  StdioFile& operator=(const StdioFile&) = delete;
  FILE* get() const { return file; }
  explicit operator bool() const { return file != nullptr; }
  // False when buffered data could not be written or the close failed.
  bool close() {
    if (!file) return true;
    const bool ok = std::fclose(file) == 0;
    file = nullptr;
    return ok;
  }

 private:
  FILE* file;
};

}  // namespace Corvanta
