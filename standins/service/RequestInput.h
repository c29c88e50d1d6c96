#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/DataInput.h"

// Reads one request at a time from a connection (or from decoded tunnel
// bytes) and keeps a copy of every byte a request consumed. Direct requests
// carry no length, so the parser's reads are what find the end.
class RequestInput : public Corvanta::DataInput {
 public:
  // A connection: reads wait at most idleMs for more bytes, and stop when
  // stopping turns true.
  RequestInput(int fd, size_t limit, int idleMs, const std::atomic<bool>* stopping);
  // Bytes in memory.
  explicit RequestInput(std::vector<unsigned char> bytes);

  size_t read(unsigned char* buffer, size_t length) override;
  uint64_t remainingBytes() const override;

  // Waits for the first byte of the next request without consuming it;
  // false when the peer closed, the wait timed out or the server stops.
  bool waitForRequest();
  // The first byte that the next read will deliver (after waitForRequest).
  unsigned char peek() const { return buffer_[start_]; }
  // Bytes consumed since the last takeCaptured.
  std::vector<unsigned char> takeCaptured();
  size_t position() const { return captured_.size(); }
  // Bytes that are buffered or still unread in memory.
  bool atEnd() const { return fd_ < 0 && start_ == end_; }

 private:
  bool fill();

  int fd_ = -1;
  size_t limit_;
  int idleMs_ = 0;
  const std::atomic<bool>* stopping_ = nullptr;
  std::vector<unsigned char> buffer_;
  size_t start_ = 0;
  size_t end_ = 0;
  std::vector<unsigned char> captured_;
};
