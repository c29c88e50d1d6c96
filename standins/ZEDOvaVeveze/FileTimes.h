#pragma once

#include <sys/stat.h>

#include <optional>
#include <string>

namespace zedova {

// Access and modification times of a file, to be put back after a write.
struct FileTimes {
  timespec access;
  timespec modified;
};

std::optional<FileTimes> readFileTimes(const std::string& path);
bool restoreFileTimes(const std::string& path, const FileTimes& times);

}  // namespace zedova
