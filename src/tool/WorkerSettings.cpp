#include "tool/WorkerSettings.h"

#include <algorithm>
#include <optional>
#include <thread>

bool workerLogging = false;
int archiveMode = 0;
int jobWorkerCount = 1;

namespace {
std::optional<std::wstring> installDir;
}  // namespace

int jobWorkerCountFor(int requested) {
  const int processors = std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
  return std::clamp(requested, 1, processors);
}

void setInstallDir(const wchar_t* folder) {
  if (folder)
    installDir = folder;
  else
    installDir.reset();
}

const wchar_t* getInstallDir() { return installDir ? installDir->c_str() : nullptr; }
