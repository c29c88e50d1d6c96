#pragma once

// Drives a save through the file-system seam: once with each of its calls
// failing, once with the process ending at each of them (as a crash or a
// kill would). Every run happens in a child process, so that a save that
// ends the process ends only the child, and so that the next run that looks
// at the file (recovery, the next save) is a new process as after a crash.

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>

#include "base/SaveIo.h"

namespace savefaults {

inline constexpr int kSaved = 0;
inline constexpr int kFailed = 1;
inline constexpr int kEnded = 86;

// The step's answer (kSaved or kFailed), or kEnded when the plan ended it.
// prepare runs first, outside the plan (the reading before a save).
inline int inChild(const std::function<bool()>& step, const Corvanta::saveio::Plan& plan = {},
                   long* calls = nullptr, const std::function<void()>& prepare = nullptr) {
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) return -1;
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(pipeFds[0]);
    if (prepare) prepare();
    Corvanta::saveio::setPlan(plan);
    const bool ok = step();
    const long made = Corvanta::saveio::calls();
    (void)!::write(pipeFds[1], &made, sizeof made);
    std::fflush(nullptr);
    ::_exit(ok ? kSaved : kFailed);
  }
  ::close(pipeFds[1]);
  long made = 0;
  if (::read(pipeFds[0], &made, sizeof made) == sizeof made && calls) *calls = made;
  ::close(pipeFds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// How many seam calls one undisturbed run of the step makes (after setUp).
inline long callsOf(const std::function<void()>& setUp, const std::function<bool()>& step,
                    const std::function<void()>& prepare = nullptr) {
  setUp();
  long calls = 0;
  inChild(step, {}, &calls, prepare);
  return calls;
}

// For every call of the step: setUp, the step with that call failing (then
// check(answer, false, n)), and setUp, the step ending at that call (then
// check(kEnded, true, n)). Answers how many calls the step makes.
inline long everyCall(const std::function<void()>& setUp, const std::function<bool()>& step,
                      const std::function<void(int, bool, long)>& check,
                      const std::function<void()>& prepare = nullptr) {
  const long total = callsOf(setUp, step, prepare);
  for (long n = 1; n <= total; ++n) {
    Corvanta::saveio::Plan fail;
    fail.failAt = n;
    setUp();
    check(inChild(step, fail, nullptr, prepare), false, n);
    Corvanta::saveio::Plan end;
    end.exitAt = n;
    end.exitStatus = kEnded;
    setUp();
    check(inChild(step, end, nullptr, prepare), true, n);
  }
  return total;
}

}  // namespace savefaults
