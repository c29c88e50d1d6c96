#include "tool/Interrupt.h"

#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <thread>
#include <utility>

#include "base/Process.h"
#include "base/platform/Platform.h"

namespace {

std::atomic<int> firstSignal{0};
int signalFd = -1;
int endFd = -1;
std::thread watcher;
std::function<void()> firstAction;

void watch() {
  pollfd waiting[2] = {{signalFd, POLLIN, 0}, {endFd, POLLIN, 0}};
  for (;;) {
    if (::poll(waiting, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (waiting[1].revents != 0) return;
    if (waiting[0].revents == 0) continue;
    signalfd_siginfo info{};
    if (::read(signalFd, &info, sizeof info) != static_cast<ssize_t>(sizeof info)) continue;
    const int number = static_cast<int>(info.ssi_signo);
    int none = 0;
    if (firstSignal.compare_exchange_strong(none, number)) {
      if (firstAction) firstAction();
      continue;
    }
    // Asked twice: at once, and without touching the files.
    Corvanta::killChildGroups();
    Corvanta::removeTempDirectory();
    ::_exit(128 + number);
  }
}

}  // namespace

void startInterruptWatch(std::function<void()> onFirst) {
  if (watcher.joinable()) return;
  sigset_t set;
  sigemptyset(&set);
  // A signal the program was started to ignore (a background job of a
  // script) stays ignored.
  for (int number : {SIGINT, SIGTERM}) {
    struct sigaction current {};
    if (::sigaction(number, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) continue;
    sigaddset(&set, number);
  }
  if (sigisemptyset(&set)) return;
  if (::pthread_sigmask(SIG_BLOCK, &set, nullptr) != 0) return;
  signalFd = ::signalfd(-1, &set, SFD_CLOEXEC);
  endFd = ::eventfd(0, EFD_CLOEXEC);
  if (signalFd < 0 || endFd < 0) {
    // Without a watcher the signals keep their usual effect.
    if (signalFd >= 0) ::close(signalFd);
    if (endFd >= 0) ::close(endFd);
    signalFd = endFd = -1;
    ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    return;
  }
  firstAction = std::move(onFirst);
  watcher = std::thread(watch);
  // A run that ends with exit() (a reported error) ends the watch first.
  static bool registered = false;
  if (!registered) {
    std::atexit([] { endInterruptWatch(); });
    registered = true;
  }
}

void endInterruptWatch() {
  if (!watcher.joinable()) return;
  const uint64_t one = 1;
  ssize_t ignored = ::write(endFd, &one, sizeof one);
  (void)ignored;
  watcher.join();
  ::close(signalFd);
  ::close(endFd);
  signalFd = endFd = -1;
}

int interruptSignal() { return firstSignal.load(); }
