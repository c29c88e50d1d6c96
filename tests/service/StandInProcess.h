#pragma once

// trivenna-service as a child process: started with its words, it prints the
// ports it listens on, one a line, and runs until stopped. Header-only, so a
// benchmark can use it too.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

namespace servicetest {

class StandInProcess {
 public:
  StandInProcess() = default;
  ~StandInProcess() { stop(); }
  StandInProcess(const StandInProcess&) = delete;
  StandInProcess& operator=(const StandInProcess&) = delete;

  // Runs words[0] with the words and reads the first lines of its standard
  // output, waiting at most timeoutMs for each piece. Answers one port a
  // line, 0 for a line that did not come. Throws when no pipe can be made.
  std::vector<int> start(std::vector<std::string> words, size_t lines, int timeoutMs) {
    std::vector<char*> argv;
    argv.reserve(words.size() + 1);
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    pid_ = fork();
    if (pid_ == 0) {
      dup2(pipeFds[1], 1);
      execv(argv[0], argv.data());
      _exit(127);
    }
    close(pipeFds[1]);
    std::string text;
    size_t newlines = 0;
    pollfd waiter{pipeFds[0], POLLIN, 0};
    while (newlines < lines && poll(&waiter, 1, timeoutMs) > 0) {
      char c[64];
      const ssize_t got = read(pipeFds[0], c, sizeof c);
      if (got <= 0) break;
      for (ssize_t i = 0; i < got; ++i) newlines += c[i] == '\n';
      text.append(c, static_cast<size_t>(got));
    }
    close(pipeFds[0]);
    std::vector<int> ports(lines, 0);
    size_t at = 0;
    for (size_t i = 0; i < lines && at != std::string::npos; ++i) {
      ports[i] = std::atoi(text.c_str() + at);
      at = text.find('\n', at);
      if (at != std::string::npos) ++at;
    }
    return ports;
  }

  // The child is still running.
  bool alive() const { return pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0; }

  void stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
};

}  // namespace servicetest
