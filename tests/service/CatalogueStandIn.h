#pragma once

// trivenna-service with its catalogue options, on free loopback ports: the
// service port and, with an HTTP port asked for, the track lookup's own.

#include <stdexcept>
#include <string>
#include <vector>

#include "StandInProcess.h"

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
    const std::vector<int> ports = process_.start(std::move(words), withHttp ? 2 : 1, 60000);
    port_ = ports[0];
    if (withHttp) httpPort_ = ports[1];
    if (port_ <= 0 || (withHttp && httpPort_ <= 0)) {
      stop();
      throw std::runtime_error("trivenna-service did not start");
    }
  }
  CatalogueStandIn(const CatalogueStandIn&) = delete;
  CatalogueStandIn& operator=(const CatalogueStandIn&) = delete;

  int port() const { return port_; }
  int httpPort() const { return httpPort_; }
  std::string hostAndPort() const { return "127.0.0.1:" + std::to_string(port_); }

  void stop() { process_.stop(); }

 private:
  StandInProcess process_;
  int port_ = 0;
  int httpPort_ = 0;
};

}  // namespace servicetest
