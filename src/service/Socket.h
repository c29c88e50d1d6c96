#pragma once

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace Corvanta {

// Error number that connectWithTimeout answers when the peer did not answer
// in time.
inline constexpr int kConnectTimedOut = 101;

// Connect time-out used when a caller passes 0 (milliseconds; 60 s). Tests
// shorten it.
extern std::atomic<int> defaultConnectTimeoutMs;

// Set when the program is stopping: every wait for a peer ends at once.
extern std::atomic<bool> transportCancelled;

// A moment by which a reply must be whole.
using Deadline = std::chrono::steady_clock::time_point;
Deadline deadlineAfter(int milliseconds);

// How a receive with a deadline ended.
enum class ReceiveEnd { kDone, kClosed, kTimedOut, kFailed, kCancelled };

// Sets or clears O_NONBLOCK; 0 on success (also when nothing had to change),
// otherwise the error number.
int setNonBlocking(int fd, bool on);

// Connects fd, waiting at most the given time. 0 when connected (fd back in
// blocking mode); otherwise an error number (kConnectTimedOut for the
// time-out) and fd is already closed: the caller must not close it again.
int connectWithTimeout(int fd, const sockaddr_in& address, socklen_t length, int seconds);
int connectWithTimeoutMs(int fd, const sockaddr_in& address, socklen_t length, int milliseconds);
// connectWithTimeout with the default time-out when seconds is 0.
int connectSocket(int fd, const sockaddr_in& address, socklen_t length, int seconds);

// Fills an IPv4 address from dotted text or a host name (its first IPv4
// address). False when the host does not resolve; the address is then
// 0.0.0.0 and must not be used.
bool makeAddress(sockaddr_in* address, const char* host, int port);
bool makeAnyAddress(sockaddr_in* address, const char* host);
bool makeAddressWithPort(sockaddr_in* address, const char* host, int port);

// One IPv4 stream socket descriptor. Only a descriptor made by create()
// (valid) is closed by the destructor.
class Socket {
 public:
  Socket() = default;
  ~Socket();
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;

  bool create();
  void close();
  bool bind(const sockaddr_in& address);
  bool listen();  // backlog 5
  // Connects with the default time-out; a failed connect leaves fd -1.
  bool connect(const sockaddr_in& address);
  bool connect(const sockaddr_in& address, int timeoutMs);
  // n on success, else the result (0 or negative) of the first call that
  // moved nothing.
  int sendAll(const unsigned char* bytes, int n);
  int recvAll(unsigned char* buffer, int n);
  // The number of bytes that moved before a call moved nothing (n when all
  // did); that call's result (0 or negative) in *last when asked.
  size_t sendExactly(const void* bytes, size_t n, ssize_t* last = nullptr);
  size_t receiveExactly(void* buffer, size_t n, ssize_t* last = nullptr);
  // Appends what the peer sends until it closes (or fails); false, with the
  // text read so far, once the text would grow beyond limit bytes.
  bool receiveToEnd(std::string& text, size_t limit);
  // Waits until the deadline for bytes and takes up to max of them (the
  // count in *got; kDone when some came).
  ReceiveEnd receiveSome(void* buffer, size_t max, Deadline deadline, size_t* got);
  // Exactly n bytes by the deadline; how many came in *got.
  ReceiveEnd receiveExactlyBy(void* buffer, size_t n, Deadline deadline, size_t* got);
  // Whether bytes or the peer's close wait unread (a connection that is
  // not in step with its requests any more).
  bool hasUnread() const;
  bool setOption(int option, const void* value, socklen_t length);
  bool getOption(int option, void* value, socklen_t* length) const;
  // Receive and send time-outs in milliseconds.
  bool setTimeouts(int milliseconds);

  int fd = -1;
  bool valid = false;
  int connectError = 0;  // the error number of the last failed connect
};

// A growable byte array.
class ByteBuffer {
 public:
  // Exactly n bytes when n exceeds the capacity.
  void reserve(int32_t n);
  // Grows to 2 x (n + capacity) when the bytes do not fit.
  void append(const unsigned char* bytes, int32_t n);

  std::unique_ptr<unsigned char[]> data;
  int32_t length = 0;
  int32_t capacity = 0;
};

inline bool byteEquals(unsigned char a, unsigned char b) { return a == b; }

}  // namespace Corvanta
