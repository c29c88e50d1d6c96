#include <ftw.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <string>

#include "base/TempFolder.h"
#include "base/WideString.h"
#include "base/platform/Platform.h"

namespace Corvanta {
namespace {

std::mutex privateFolderMutex;
std::string privateFolder;  // made by initTempDirectory, removed at exit

int removeEntry(const char* path, const struct stat*, int, struct FTW*) {
  ::remove(path);
  return 0;
}

void removePrivateFolder() {
  std::lock_guard lock(privateFolderMutex);
  if (privateFolder.empty()) return;
  ::nftw(privateFolder.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
  privateFolder.clear();
}

}  // namespace

void initTempDirectory() {
  std::lock_guard lock(privateFolderMutex);
  struct stat record;
  if (!privateFolder.empty() && ::stat(privateFolder.c_str(), &record) != 0)
    privateFolder.clear();  // removed behind our back: make a new one
  if (privateFolder.empty()) {
    const char* tmp = std::getenv("TMPDIR");
    std::string base = tmp && *tmp ? tmp : "/tmp";
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    // A private folder (mode 0700): the fixed temporary file names of the
    // program can then not be raced by other users.
    std::string pattern = base + "/kestrune-XXXXXX";
    if (!::mkdtemp(pattern.data())) return;  // the folder stays unset
    privateFolder = pattern;
    static bool registered = false;
    if (!registered) {
      std::atexit(removePrivateFolder);
      registered = true;
    }
  }
  setTempFolder(toWideString(privateFolder));
}

void removeTempDirectory() { removePrivateFolder(); }

}  // namespace Corvanta
