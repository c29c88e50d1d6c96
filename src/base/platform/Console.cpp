#include <unistd.h>

#include <string>

#include "base/WideString.h"
#include "base/platform/Platform.h"

namespace Corvanta {

void nsLog(const char* text) {
  std::string line = text ? text : "";
  line += '\n';
  // One write, so lines from different threads stay whole.
  [[maybe_unused]] ssize_t n = ::write(STDERR_FILENO, line.data(), line.size());
}

void nsLog(const wchar_t* text) { nsLog(toUTF8(text).c_str()); }

}  // namespace Corvanta
