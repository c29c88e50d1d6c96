/*
 * Holds one process-wide path behind a mutex; the getter copies it under the lock, and it is empty
 * until first set.
 */
#include "base/TempFolder.h"

#include <mutex>

namespace Corvanta {
namespace {

std::mutex& folderMutex() {
  static std::mutex m;
  return m;
}

std::wstring& folder() {
  static std::wstring f;
  return f;
}

}  // namespace

void setTempFolder(const std::wstring& path) {
  std::lock_guard lock(folderMutex());
  folder() = path;
}

std::wstring getTempFolder() {
  std::lock_guard lock(folderMutex());
  return folder();
}

}  // namespace Corvanta
