#include "tags/FileFormat.h"

#include <cwchar>
#include <vector>

namespace Corvanta {

namespace {

std::vector<FileFormat*>& registeredFormats() {
  static std::vector<FileFormat*> formats;
  return formats;
}

wchar_t foldAsciiCase(wchar_t c) {
  return (c >= L'A' && c <= L'Z') ? wchar_t(c + (L'a' - L'A')) : c;
}

}  // namespace

bool pathHasExtension(const wchar_t* path, int32_t length, const wchar_t* ext) {
  if (path == nullptr || ext == nullptr || length <= 0) return false;
  const auto extLength = static_cast<int32_t>(std::wcslen(ext));
  if (length <= extLength) return false;  // a bare extension is no file name
  const wchar_t* tail = path + (length - extLength);
  for (int32_t i = 0; i < extLength; ++i) {
    if (foldAsciiCase(tail[i]) != foldAsciiCase(ext[i])) return false;
  }
  return true;
}

void registerFileFormat(void* /*context*/, FileFormat* format) {
  if (format != nullptr) registeredFormats().push_back(format);
}

FileFormat* findFileFormat(const wchar_t* path, int32_t length) {
  if (path == nullptr || length <= 0) return nullptr;
  for (FileFormat* format : registeredFormats()) {
    if (format->acceptsPath(path, length)) return format;
  }
  return nullptr;
}

FileFormat* getFileFormat(const wchar_t* path) {
  if (path == nullptr) return nullptr;
  return findFileFormat(path, static_cast<int32_t>(std::wcslen(path)));
}

}  // namespace Corvanta
