/*
 * Finds programs, runs them and controls child processes. runProgram does a whole run itself: it
 * forks, lets prepareChild set up the child, learns through a pipe whether exec worked, and reaps
 * the child. The other functions are building blocks for callers that fork themselves: they list
 * the child's group, wait with waitForChildEnd, unlist the group and only then reap. The group
 * list is shared between threads under one mutex.
 */
#include "base/Process.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>

#include "base/Log.h"
#include "base/WideString.h"

namespace Corvanta {

std::string findInPath(const char* name) {
  const char* path = std::getenv("PATH");
  if (!path || !name) return std::string();
  std::string_view rest(path);
  while (!rest.empty()) {
    size_t colon = rest.find(':');
    std::string_view entry = rest.substr(0, colon);
    rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    // Empty entries are skipped, not read as the current folder. With "/usr/bin::/bin/" only the
    // two named folders are tried.
    if (entry.empty()) continue;
    std::string candidate(entry);
    if (candidate.back() != '/') candidate += '/';
    candidate += name;
    struct stat record;
    if (::stat(candidate.c_str(), &record) == 0 && !S_ISDIR(record.st_mode)) return candidate;
  }
  return std::string();
}

bool waitForChildEnd(pid_t child, int limitMs) {
  siginfo_t info{};
  if (limitMs < 0) {
    // WNOWAIT leaves the ended child as a zombie, so the caller still has to reap it. Only an
    // interrupted wait is repeated; any other error ends it with true.
    while (::waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOWAIT) != 0 &&
           errno == EINTR) {
    }
    return true;
  }
  // Fixed once, so early wake-ups do not lengthen the wait. A limit of 0 checks the child once and
  // returns.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
  // The process descriptor becomes readable when the child ends.
  const int fd = static_cast<int>(::syscall(SYS_pidfd_open, child, 0));
  for (;;) {
    // With WNOHANG, waitid also succeeds when the child is still running; a process id left at 0
    // tells that case apart.
    info.si_pid = 0;
    if (::waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
      if (errno == EINTR) continue;
      break;  // not our child (any more): nothing to wait for
    }
    if (info.si_pid == child) break;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          deadline - std::chrono::steady_clock::now())
                          .count();
    if (left <= 0) {
      if (fd >= 0) ::close(fd);
      return false;
    }
    if (fd >= 0) {
      struct pollfd wake = {fd, POLLIN, 0};
      ::poll(&wake, 1, static_cast<int>(left));
    } else {
      // Kernels without process descriptors: look again shortly.
      ::usleep(static_cast<useconds_t>(std::min<long long>(left, 10) * 1000));
    }
  }
  if (fd >= 0) ::close(fd);
  return true;
}

// A blocked signal mask survives both fork and exec, so without the reset the new program would
// start with those signals blocked.
void prepareChild(bool ownGroup, int standardOutput) {
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  if (ownGroup) ::setpgid(0, 0);
  if (standardOutput >= 0 && standardOutput != 1) ::dup2(standardOutput, 1);
}

namespace {

std::mutex childGroupsMutex;
std::set<pid_t> childGroups;

}  // namespace

void addChildGroup(pid_t group) {
  std::lock_guard lock(childGroupsMutex);
  childGroups.insert(group);
}

void removeChildGroup(pid_t group) {
  std::lock_guard lock(childGroupsMutex);
  childGroups.erase(group);
}

void killChildGroups() {
  std::lock_guard lock(childGroupsMutex);
  // A negative id addresses the whole group. The lock is held throughout, so removeChildGroup, and
  // the reaping that follows it, must wait until the kills are sent.
  for (pid_t group : childGroups) ::kill(-group, SIGKILL);
}

// execv does not search PATH, so arguments[0] must be a path, such as findInPath returns.
bool runProgram(const std::vector<std::wstring>& arguments) {
  if (arguments.empty()) return false;
  // Everything the child needs is made here: after fork it only execs and exits.
  std::vector<std::string> args;
  args.reserve(arguments.size());
  for (const auto& a : arguments) args.push_back(toUTF8(a));
  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  // These pointers lead into the strings of args, which must not change or move before the exec.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  // A failed exec is reported through this pipe, which a successful exec closes.
  int report[2];
  // O_CLOEXEC is set at creation, so a program started meanwhile by another thread cannot inherit
  // the write end and hold up the read below.
  if (::pipe2(report, O_CLOEXEC) != 0) return false;
  pid_t child = ::fork();
  if (child < 0) {
    ::close(report[0]);
    ::close(report[1]);
    return false;
  }
  if (child == 0) {
    prepareChild(false, -1);
    ::execv(argv[0], argv.data());
    // Saved first, because write may change errno.
    int error = errno;
    [[maybe_unused]] ssize_t n = ::write(report[1], &error, sizeof error);
    ::_exit(1);
  }
  ::close(report[1]);
  int error = 0;
  ssize_t got;
  // Ends with 0 bytes once exec has closed the child's write end. The parent's own write end had
  // to be closed before this, or the read would never end.
  do got = ::read(report[0], &error, sizeof error);
  while (got < 0 && errno == EINTR);
  ::close(report[0]);
  if (got > 0) logMessage(0, "execv failed");

  int status = 0;
  pid_t done;
  do done = ::waitpid(child, &status, 0);  // this child only
  while (done < 0 && errno == EINTR);
  return done == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace Corvanta
