#pragma once

// trivenna-service with its catalogue options, on free loopback ports: the
// service port and, with an HTTP port asked for, the track lookup's own.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

namespace servicetest {

class CatalogueStandIn {
 public:
  // options: the catalogue's (--seed, --db, --key ...); --port 0 is added,
  // and --http-port 0 when withHttp.
  CatalogueStandIn(std::vector<std::string> options, bool withHttp, const std::string& program) {
    std::vector<std::string> words{program, "--port", "0"};
    if (withHttp) {
      words.push_back("--http-port");
      words.push_back("0");
    }
    words.insert(words.end(), options.begin(), options.end());
    std::vector<char*> argv;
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
    const size_t lines = withHttp ? 2 : 1;
    std::string text;
    pollfd waiter{pipeFds[0], POLLIN, 0};
    auto count = [&] { return static_cast<size_t>(std::count(text.begin(), text.end(), '\n')); };
    while (count() < lines && poll(&waiter, 1, 60000) > 0) {
      char c[64];
      ssize_t got = read(pipeFds[0], c, sizeof c);
      if (got <= 0) break;
      text.append(c, static_cast<size_t>(got));
    }
    close(pipeFds[0]);
    port_ = std::atoi(text.c_str());
    if (withHttp && text.find('\n') != std::string::npos) {
      httpPort_ = std::atoi(text.c_str() + text.find('\n') + 1);
    }
    if (port_ <= 0 || (withHttp && httpPort_ <= 0)) {
      stop();
      throw std::runtime_error("trivenna-service did not start");
    }
  }
  ~CatalogueStandIn() { stop(); }
  CatalogueStandIn(const CatalogueStandIn&) = delete;
  CatalogueStandIn& operator=(const CatalogueStandIn&) = delete;

  int port() const { return port_; }
  int httpPort() const { return httpPort_; }
  std::string hostAndPort() const { return "127.0.0.1:" + std::to_string(port_); }

  void stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  int port_ = 0;
  int httpPort_ = 0;
};

}  // namespace servicetest
