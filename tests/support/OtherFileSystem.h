#pragma once

// A scratch folder on another file system than a given folder, for moves
// that cannot be one rename. Empty where the machine has none to write to:
// the test then skips.

#include <stdlib.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace testfs {

class OtherFileSystemDir {
 public:
  explicit OtherFileSystemDir(const std::string& near) {
    struct stat here;
    if (::stat(near.c_str(), &here) != 0) return;
    const char* chosen = std::getenv("KESTRUNE_OTHER_FS");
    for (const char* candidate : {chosen, "/dev/shm", "/run/shm", "/var/tmp", "/tmp", "/run"}) {
      struct stat there;
      if (!candidate || ::stat(candidate, &there) != 0 || there.st_dev == here.st_dev) continue;
      std::string pattern = std::string(candidate) + "/kestrune-otherfs-XXXXXX";
      if (::mkdtemp(pattern.data())) {
        dir = pattern;
        return;
      }
    }
  }
  ~OtherFileSystemDir() {
    std::error_code ignored;
    if (!dir.empty()) std::filesystem::remove_all(dir, ignored);
  }
  OtherFileSystemDir(const OtherFileSystemDir&) = delete;
  OtherFileSystemDir& operator=(const OtherFileSystemDir&) = delete;

  bool found() const { return !dir.empty(); }
  const std::string& path() const { return dir; }
  std::string file(const std::string& name) const { return dir + "/" + name; }

 private:
  std::string dir;
};

}  // namespace testfs
