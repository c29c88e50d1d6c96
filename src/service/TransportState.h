#pragma once

#include <ctime>
#include <memory>
#include <optional>
#include <string>

#include "service/ServiceTransport.h"
#include "service/Socket.h"

namespace Corvanta {

// The process-wide transport settings and connection. Set during start-up;
// afterwards touched only inside an exchange (one at a time) and read by
// httpRequest.
struct TransportState {
  std::string serviceHost = kDefaultServiceHost;
  int servicePort = kDefaultServicePort;
  bool proxyMode = false;
  bool realProxy = false;
  std::optional<std::wstring> proxyHost;
  int proxyPort = 0;
  bool proxyAuth = false;
  std::wstring proxyUser;
  std::wstring proxyPassword;
  bool proxyFallback = true;
  std::unique_ptr<Socket> connection;
  std::time_t lastDial = 0;
};

extern TransportState serviceTransportState;

}  // namespace Corvanta
