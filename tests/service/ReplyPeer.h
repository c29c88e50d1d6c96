#pragma once

// A loopback peer in the direct-mode form of the service: it records each
// request and answers it with the next reply of its queue (closing the
// connection when the queue is empty), so that tests can hand the client
// any reply bytes at all.

#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "ServiceTestSupport.h"
#include "base/DataOutput.h"
#include "service/ServiceTransport.h"

namespace servicetest {

class ReplyPeer {
 public:
  using Bytes = std::vector<unsigned char>;

  ReplyPeer() : peer_([this](int fd) { serve(fd); }) {}

  void queue(Bytes reply) {
    std::lock_guard lock(mutex_);
    replies_.push_back(std::move(reply));
  }
  std::vector<Bytes> requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }
  int port() const { return peer_.port(); }

  // The client's transport pointed at this peer, with no fallback.
  void connectClient() const {
    freshTransport();
    Corvanta::setServiceHost(("127.0.0.1:" + std::to_string(port())).c_str());
    Corvanta::disableProxyFallback();
  }

 private:
  // One request: the bytes that arrive until the line is quiet. The client
  // sends a request in one go, so a short pause ends it.
  static Bytes readRequest(int fd) {
    Bytes bytes;
    int waitMs = 5000;
    for (;;) {
      pollfd waiter{fd, POLLIN, 0};
      if (poll(&waiter, 1, waitMs) <= 0) return bytes;
      unsigned char piece[4096];
      ssize_t got = recv(fd, piece, sizeof piece, 0);
      if (got <= 0) return bytes;
      bytes.insert(bytes.end(), piece, piece + got);
      waitMs = 50;
    }
  }

  void serve(int fd) {
    for (;;) {
      Bytes request = readRequest(fd);
      if (request.empty()) return;
      Bytes reply;
      {
        std::lock_guard lock(mutex_);
        requests_.push_back(std::move(request));
        if (replies_.empty()) return;
        reply = std::move(replies_.front());
        replies_.pop_front();
      }
      const auto n = static_cast<uint32_t>(reply.size());
      Bytes framed{static_cast<unsigned char>(n >> 24), static_cast<unsigned char>(n >> 16),
                   static_cast<unsigned char>(n >> 8), static_cast<unsigned char>(n)};
      framed.insert(framed.end(), reply.begin(), reply.end());
      send(fd, framed.data(), framed.size(), MSG_NOSIGNAL);
    }
  }

  mutable std::mutex mutex_;
  std::deque<Bytes> replies_;
  std::vector<Bytes> requests_;
  ScriptedPeer peer_;  // last: its thread starts at once
};

}  // namespace servicetest
