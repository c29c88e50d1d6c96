#include <clocale>
#include <cstdio>
#include <exception>

#include "base/platform/Platform.h"
#include "tool/Interrupt.h"
#include "tool/StartUp.h"
#include "tool/Threads.h"

int main(int argc, char** argv) {
  std::setlocale(LC_CTYPE, "C.UTF-8");
  savedArgc = argc;
  savedArgv = argv;
  // Before any other thread: they all inherit the blocked signals.
  startInterruptWatch(&stopRunOnInterrupt);
  const int result = Corvanta::runInAutoreleasePool([]() -> int {
    try {
      return runCommandLine();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "%s\n", e.what());
    } catch (...) {
      std::fputs("Unexpected error\n", stderr);
    }
    return 1;
  });
  joinThreads();
  endInterruptWatch();
  // Results that never reached standard output (a full disk) are an error.
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fputs("Error writing to standard output\n", stderr);
    return 1;
  }
  return result;
}
