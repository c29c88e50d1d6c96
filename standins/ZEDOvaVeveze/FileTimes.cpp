#include "FileTimes.h"

#include <fcntl.h>

namespace zedova {

std::optional<FileTimes> readFileTimes(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return std::nullopt;
  return FileTimes{st.st_atim, st.st_mtim};
}

bool restoreFileTimes(const std::string& path, const FileTimes& times) {
  const timespec both[2] = {times.access, times.modified};
  return utimensat(AT_FDCWD, path.c_str(), both, 0) == 0;
}

}  // namespace zedova
