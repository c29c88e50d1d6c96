#pragma once

// Running helper programs (encoders, the stand-ins) from tests and
// benchmarks. Header-only, so a benchmark can use it without the test
// support library.

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace testproc {

// Runs a program without a shell (found on PATH when the name has no '/');
// standard output goes to outPath (or /dev/null), standard error to
// /dev/null. Answers the exit status, or -1 when the program could not be
// started or did not exit normally (a crash).
inline int run(const std::vector<std::string>& args, const std::string& outPath = "/dev/null") {
  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int null = open("/dev/null", O_WRONLY);
    if (out >= 0) dup2(out, 1);
    if (null >= 0) dup2(null, 2);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// True when a program of that name is on PATH.
inline bool haveProgram(const std::string& name) {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return false;
  std::string all(path);
  size_t start = 0;
  while (start <= all.size()) {
    size_t colon = all.find(':', start);
    if (colon == std::string::npos) colon = all.size();
    const std::string candidate = all.substr(start, colon - start) + "/" + name;
    if (::access(candidate.c_str(), X_OK) == 0) return true;
    start = colon + 1;
  }
  return false;
}

}  // namespace testproc
