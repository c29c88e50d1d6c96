#include "RequestInput.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

RequestInput::RequestInput(int fd, size_t limit, int idleMs, const std::atomic<bool>* stopping)
    : DataInput("Connection"), fd_(fd), limit_(limit), idleMs_(idleMs), stopping_(stopping) {
  buffer_.resize(16384);
}

RequestInput::RequestInput(std::vector<unsigned char> bytes)
    : DataInput("Tunnel"), limit_(bytes.size()), buffer_(std::move(bytes)) {
  end_ = buffer_.size();
}

bool RequestInput::fill() {
  if (fd_ < 0) return false;
  start_ = end_ = 0;
  int waited = 0;
  for (;;) {
    if (stopping_ != nullptr && stopping_->load()) return false;
    pollfd waiter{fd_, POLLIN, 0};
    int ready = poll(&waiter, 1, 100);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return false;
    if (ready == 0) {
      waited += 100;
      if (waited >= idleMs_) return false;
      continue;
    }
    ssize_t got = ::recv(fd_, buffer_.data(), buffer_.size(), 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    end_ = static_cast<size_t>(got);
    return true;
  }
}

size_t RequestInput::read(unsigned char* buffer, size_t length) {
  size_t done = 0;
  while (done < length) {
    if (captured_.size() >= limit_) break;
    if (start_ == end_ && !fill()) break;
    size_t take = std::min({length - done, end_ - start_, limit_ - captured_.size()});
    std::memcpy(buffer + done, buffer_.data() + start_, take);
    captured_.insert(captured_.end(), buffer_.data() + start_, buffer_.data() + start_ + take);
    start_ += take;
    done += take;
  }
  if (done < length) fail("Too few bytes");
  return done;
}

uint64_t RequestInput::remainingBytes() const {
  if (fd_ < 0) return end_ - start_;
  return captured_.size() >= limit_ ? 0 : limit_ - captured_.size();
}

bool RequestInput::waitForRequest() {
  if (start_ < end_) return true;
  return fill();
}

std::vector<unsigned char> RequestInput::takeCaptured() {
  std::vector<unsigned char> taken;
  taken.swap(captured_);
  return taken;
}
