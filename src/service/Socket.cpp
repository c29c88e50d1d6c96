#include "service/Socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace Corvanta {

std::atomic<int> defaultConnectTimeoutMs{60000};
std::atomic<bool> transportCancelled{false};

Deadline deadlineAfter(int milliseconds) {
  return std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
}

int setNonBlocking(int fd, bool on) {
  int flags = fcntl(fd, F_GETFL, 0);
  if (flags < 0) return errno;
  bool isOn = (flags & O_NONBLOCK) != 0;
  if (isOn == on) return 0;
  flags = on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
  if (fcntl(fd, F_SETFL, flags) < 0) {
    int error = errno;
    std::fprintf(stderr, "fcntl failed: errno %d - %s\n", error, std::strerror(error));
    return error;
  }
  return 0;
}

static int failConnect(int fd, int error) {
  std::fprintf(stderr, "connect(%d) failed with error %d - %s\n", fd, error, std::strerror(error));
  ::close(fd);
  return error;
}

int connectWithTimeoutMs(int fd, const sockaddr_in& address, socklen_t length, int milliseconds) {
  int error = setNonBlocking(fd, true);
  if (error != 0) {
    ::close(fd);
    return error;
  }
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0) {
    setNonBlocking(fd, false);
    return 0;
  }
  if (errno != EINPROGRESS) return failConnect(fd, errno);

  pollfd waiter{fd, POLLOUT, 0};
  int ready;
  do {
    ready = poll(&waiter, 1, milliseconds);
  } while (ready < 0 && errno == EINTR);
  if (ready == 0) {
    ::close(fd);
    return kConnectTimedOut;
  }
  if (ready < 0) {
    error = errno;
    std::perror("select failed");
    ::close(fd);
    return error;
  }
  int pending = 0;
  socklen_t size = sizeof pending;
  if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &pending, &size) < 0) {
    pending = errno;
    std::fprintf(stderr, "getsockopt(%d) failed with errno %d - %s\n", fd, pending,
                 std::strerror(pending));
  }
  if (pending != 0) return failConnect(fd, pending);
  setNonBlocking(fd, false);
  return 0;
}

int connectWithTimeout(int fd, const sockaddr_in& address, socklen_t length, int seconds) {
  return connectWithTimeoutMs(fd, address, length, seconds * 1000);
}

int connectSocket(int fd, const sockaddr_in& address, socklen_t length, int seconds) {
  if (seconds == 0) return connectWithTimeoutMs(fd, address, length, defaultConnectTimeoutMs);
  return connectWithTimeout(fd, address, length, seconds);
}

bool makeAddress(sockaddr_in* address, const char* host, int port) {
  std::memset(address, 0, sizeof *address);
  address->sin_family = AF_INET;
  address->sin_port = htons(static_cast<uint16_t>(port));
  if (host == nullptr) return false;
  if (inet_pton(AF_INET, host, &address->sin_addr) == 1) {
    // The all-ones literal is kept but never counts as found.
    return address->sin_addr.s_addr != INADDR_NONE;
  }
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(host, nullptr, &hints, &found) != 0 || found == nullptr) return false;
  bool ok = false;
  for (addrinfo* entry = found; entry != nullptr; entry = entry->ai_next) {
    if (entry->ai_family == AF_INET && entry->ai_addrlen >= sizeof(sockaddr_in)) {
      address->sin_addr = reinterpret_cast<const sockaddr_in*>(entry->ai_addr)->sin_addr;
      ok = true;
      break;
    }
  }
  freeaddrinfo(found);
  return ok;
}

bool makeAnyAddress(sockaddr_in* address, const char* host) {
  return makeAddress(address, host, 0);
}

bool makeAddressWithPort(sockaddr_in* address, const char* host, int port) {
  return makeAddress(address, host, port);
}

Socket::~Socket() {
  if (valid && fd != -1) ::close(fd);
}

bool Socket::create() {
  fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  valid = fd != -1;
  return valid;
}

void Socket::close() {
  if (fd != -1) ::close(fd);
  fd = -1;
}

bool Socket::bind(const sockaddr_in& address) {
  int on = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  return ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
}

bool Socket::listen() { return ::listen(fd, 5) == 0; }

bool Socket::connect(const sockaddr_in& address) {
  return connect(address, defaultConnectTimeoutMs);
}

bool Socket::connect(const sockaddr_in& address, int timeoutMs) {
  if (fd == -1) return false;
  int result = connectWithTimeoutMs(fd, address, sizeof address, timeoutMs);
  connectError = result;
  if (result != 0) fd = -1;  // already closed
  return result == 0;
}

namespace {

// Calls move (which moves bytes from the offset it is given) until n bytes
// moved or a call moved nothing; the bytes moved, and that call's result in
// *last when asked.
template <class Move>
size_t moveAll(size_t n, ssize_t* last, Move move) {
  size_t done = 0;
  if (last) *last = 0;
  while (done < n) {
    const ssize_t moved = move(done);
    if (moved < 0 && errno == EINTR) continue;
    if (moved <= 0) {
      if (last) *last = moved;
      break;
    }
    done += static_cast<size_t>(moved);
  }
  return done;
}

}  // namespace

size_t Socket::sendExactly(const void* bytes, size_t n, ssize_t* last) {
  const auto* from = static_cast<const unsigned char*>(bytes);
  return moveAll(n, last, [&](size_t at) { return ::send(fd, from + at, n - at, MSG_NOSIGNAL); });
}

size_t Socket::receiveExactly(void* buffer, size_t n, ssize_t* last) {
  auto* to = static_cast<unsigned char*>(buffer);
  return moveAll(n, last, [&](size_t at) { return ::recv(fd, to + at, n - at, 0); });
}

int Socket::sendAll(const unsigned char* bytes, int n) {
  ssize_t last;
  return sendExactly(bytes, static_cast<size_t>(n), &last) == static_cast<size_t>(n)
             ? n
             : static_cast<int>(last);
}

int Socket::recvAll(unsigned char* buffer, int n) {
  ssize_t last;
  return receiveExactly(buffer, static_cast<size_t>(n), &last) == static_cast<size_t>(n)
             ? n
             : static_cast<int>(last);
}

bool Socket::receiveToEnd(std::string& text, size_t limit) {
  char piece[4096];
  for (;;) {
    const ssize_t got = ::recv(fd, piece, sizeof piece, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return true;
    if (text.size() + static_cast<size_t>(got) > limit) return false;
    text.append(piece, static_cast<size_t>(got));
  }
}

ReceiveEnd Socket::receiveSome(void* buffer, size_t max, Deadline deadline, size_t* got) {
  *got = 0;
  // A stop of the program is seen within a tenth of a second.
  constexpr long long kSliceMs = 100;
  for (;;) {
    if (transportCancelled.load()) return ReceiveEnd::kCancelled;
    const long long left = std::chrono::duration_cast<std::chrono::milliseconds>(
                               deadline - std::chrono::steady_clock::now())
                               .count();
    if (left <= 0) return ReceiveEnd::kTimedOut;
    pollfd waiter{fd, POLLIN, 0};
    const int ready = ::poll(&waiter, 1, static_cast<int>(std::min(left, kSliceMs)));
    if (ready < 0 && errno != EINTR) return ReceiveEnd::kFailed;
    if (ready <= 0) continue;
    const ssize_t n = ::recv(fd, buffer, max, MSG_DONTWAIT);
    if (n > 0) {
      *got = static_cast<size_t>(n);
      return ReceiveEnd::kDone;
    }
    if (n == 0) return ReceiveEnd::kClosed;
    if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
    return ReceiveEnd::kFailed;
  }
}

ReceiveEnd Socket::receiveExactlyBy(void* buffer, size_t n, Deadline deadline, size_t* got) {
  auto* to = static_cast<unsigned char*>(buffer);
  *got = 0;
  while (*got < n) {
    size_t piece = 0;
    const ReceiveEnd end = receiveSome(to + *got, n - *got, deadline, &piece);
    if (end != ReceiveEnd::kDone) return end;
    *got += piece;
  }
  return ReceiveEnd::kDone;
}

bool Socket::hasUnread() const {
  if (fd == -1) return false;
  pollfd waiter{fd, POLLIN, 0};
  int ready;
  do {
    ready = ::poll(&waiter, 1, 0);
  } while (ready < 0 && errno == EINTR);
  return ready > 0;
}

bool Socket::setOption(int option, const void* value, socklen_t length) {
  return setsockopt(fd, SOL_SOCKET, option, value, length) == 0;
}

bool Socket::getOption(int option, void* value, socklen_t* length) const {
  return getsockopt(fd, SOL_SOCKET, option, value, length) == 0;
}

bool Socket::setTimeouts(int milliseconds) {
  timeval limit{};
  limit.tv_sec = milliseconds / 1000;
  limit.tv_usec = static_cast<suseconds_t>(milliseconds % 1000) * 1000;
  bool receive = setOption(SO_RCVTIMEO, &limit, sizeof limit);
  bool send = setOption(SO_SNDTIMEO, &limit, sizeof limit);
  return receive && send;
}

void ByteBuffer::reserve(int32_t n) {
  if (n <= capacity) return;
  auto grown = std::make_unique<unsigned char[]>(static_cast<size_t>(n));
  if (length > 0) std::memcpy(grown.get(), data.get(), static_cast<size_t>(length));
  data = std::move(grown);
  capacity = n;
}

void ByteBuffer::append(const unsigned char* bytes, int32_t n) {
  if (n <= 0) return;
  if (static_cast<int64_t>(length) + n > capacity) {
    reserve(static_cast<int32_t>(2 * (static_cast<int64_t>(n) + capacity)));
  }
  std::memcpy(data.get() + length, bytes, static_cast<size_t>(n));
  length += n;
}

}  // namespace Corvanta
