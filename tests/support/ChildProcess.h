#pragma once

// Running helper programs (encoders, the stand-ins) from tests and
// benchmarks. Header-only, so a benchmark can use it without the test
// support library.

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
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

// A text between single quotes, for shell commands on temporary paths
// (which hold no quote).
inline std::string shellQuoted(const std::string& s) { return "'" + s + "'"; }

// Runs a shell command; true when it exits with status 0.
inline bool shell(const std::string& command) { return std::system(command.c_str()) == 0; }

// Standard output of a shell command; the exit status in *status.
inline std::string shellOutput(const std::string& command, int* status = nullptr) {
  std::string out;
  FILE* p = ::popen(command.c_str(), "r");
  if (!p) return out;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
  const int s = ::pclose(p);
  if (status) *status = s;
  return out;
}

// The lines of a text, each without its '\n'; a last line without one is
// left out.
inline std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> result;
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    result.push_back(text.substr(start, end - start));
  return result;
}

}  // namespace testproc
