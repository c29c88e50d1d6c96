#pragma once

#include <string>

namespace Corvanta {

// The folder for temporary and result files. Written once during start-up
// (initTempDirectory), before any worker exists, and only read afterwards.
void setTempFolder(const std::wstring& path);
std::wstring getTempFolder();

}  // namespace Corvanta
