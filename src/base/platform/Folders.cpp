/*
 * Answers questions about folders and volumes from the environment, the user database, /proc and
 * statvfs. Paths are handled as UTF-8 bytes and become wide strings on return; getDiskSpace
 * converts the other way.
 */
#include <limits.h>
#include <pwd.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/WideString.h"
#include "base/platform/Platform.h"

namespace Corvanta {
namespace {

std::string homeFolder() {
  const char* home = std::getenv("HOME");
  if (home && *home) return home;
  struct passwd entry;
  struct passwd* found = nullptr;
  char buffer[4096];
  // A missing user entry also returns 0, with found left null. pw_dir points into buffer, so it is
  // copied into the returned string.
  if (getpwuid_r(getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found && found->pw_dir)
    return found->pw_dir;
  return std::string();
}

// Mount points in /proc/self/mounts write space, tab, newline and backslash
// as octal escapes ("\040").
std::string unescapeMountField(const char* field) {
  std::string out;
  for (const char* p = field; *p; ++p) {
    // A first digit of at most 3 keeps the value within one byte: "\040" gives 0*64 + 4*8 + 0 =
    // 32, a space. A short tail fails at the terminating zero before anything past it is read.
    if (p[0] == '\\' && p[1] >= '0' && p[1] <= '3' && p[2] >= '0' && p[2] <= '7' && p[3] >= '0' &&
        p[3] <= '7') {
      out += static_cast<char>((p[1] - '0') * 64 + (p[2] - '0') * 8 + (p[3] - '0'));
      p += 3;
    } else {
      out += *p;
    }
  }
  return out;
}

bool startsWith(const std::string& s, const char* prefix) {
  return s.compare(0, std::strlen(prefix), prefix) == 0;
}

}  // namespace

std::wstring getResourcesDirectory() {
  char path[PATH_MAX + 1];
  // readlink does not terminate its result, so the string is built from n.
  ssize_t n = ::readlink("/proc/self/exe", path, PATH_MAX);
  if (n <= 0) return std::wstring();
  std::string exe(path, static_cast<size_t>(n));
  auto slash = exe.rfind('/');
  if (slash == std::string::npos) return std::wstring();
  // "/opt/app/tool" gives "/opt/app", while "/tool" keeps its slash and gives "/".
  return toWideString(exe.substr(0, slash == 0 ? 1 : slash));
}

std::wstring getApplicationSupportDirectory() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  std::string base;
  if (xdg && xdg[0] == '/') {  // relative values are to be ignored
    base = xdg;
  } else {
    base = homeFolder() + "/.local/share";
  }
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  return toWideString(base + "/Corvanta");
}

void getRemovableMedia(std::vector<std::wstring>& media) {
  FILE* mounts = std::fopen("/proc/self/mounts", "re");
  if (!mounts) return;
  char line[4096];
  while (std::fgets(line, sizeof line, mounts)) {
    char* save = nullptr;
    char* device = strtok_r(line, " \t\n", &save);
    char* where = device ? strtok_r(nullptr, " \t\n", &save) : nullptr;
    if (!where) continue;
    // Unescaping must follow the split, or a space inside a mount point would cut the field short.
    std::string point = unescapeMountField(where);
    if (startsWith(point, "/media/") || startsWith(point, "/run/media/"))
      media.push_back(toWideString(point));
  }
  std::fclose(mounts);
}

bool getDiskSpace(const std::wstring& path, std::uint64_t& total, std::uint64_t& free) {
  total = 0;
  free = 0;
  std::string p = toUTF8(path);
  // Expands "~" and "~/Music", but leaves "~name" as an ordinary relative path.
  if (!p.empty() && p[0] == '~' && (p.size() == 1 || p[1] == '/')) p = homeFolder() + p.substr(1);
  if (p.empty()) return false;
  struct statvfs fs;
  if (::statvfs(p.c_str(), &fs) != 0) return false;
  total = static_cast<std::uint64_t>(fs.f_blocks) * fs.f_frsize;
  // Counts the blocks open to unprivileged users, which can be fewer than all free blocks. The
  // cast makes the product 64 bits wide.
  free = static_cast<std::uint64_t>(fs.f_bavail) * fs.f_frsize;
  return true;
}

int pathToFSSpec(const char* path, FileSpecRecord& spec) {
  constexpr int fileNotFound = -43;
  struct stat record;
  // A directory is answered like a missing file.
  if (!path || !*path || ::stat(path, &record) != 0 || S_ISDIR(record.st_mode)) return fileNotFound;
  spec.path = path;
  return 0;
}

}  // namespace Corvanta
