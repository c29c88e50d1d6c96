/*
 * Checks connecting, data transfer and address look-up over real loopback sockets, plus the growth
 * of ByteBuffer. The connect tests cover refusal, silence and success. In the transfer tests a
 * scripted peer plays the other end, so the bytes that arrive and the point where the stream ends
 * are known in advance. Each test makes its own sockets and peers and leaves nothing for the next,
 * so their order does not matter.
 */
#include "service/Socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <vector>

#include "ServiceTestSupport.h"

using namespace Corvanta;

namespace {

sockaddr_in loopback(int port) {
  sockaddr_in address{};
  EXPECT_TRUE(makeAddress(&address, "127.0.0.1", port));
  return address;
}

TEST(SocketTest, RefusedConnectReportsTheErrorAndClosesTheDescriptor) {
  servicetest::DeadPort dead;
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address = loopback(dead.port());
  // The error comes back as the result, not through errno. The failed call has closed fd itself,
  // so the test must not close it again.
  EXPECT_EQ(connectWithTimeout(fd, address, sizeof address, 2), ECONNREFUSED);
  EXPECT_EQ(fcntl(fd, F_GETFD), -1);  // already closed
  EXPECT_EQ(errno, EBADF);

  Socket wrapped;
  ASSERT_TRUE(wrapped.create());
  EXPECT_FALSE(wrapped.connect(address));
  EXPECT_EQ(wrapped.fd, -1);
}

TEST(SocketTest, ConnectThatNobodyAnswersTimesOut) {
  // A listener whose accept queue is full drops further handshakes.
  int listener = socket(AF_INET, SOCK_STREAM, 0);
  // Port 0 lets the kernel pick a free port; getsockname below writes the real number back into
  // address for the connects.
  sockaddr_in address = loopback(0);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(listener, 0), 0);
  socklen_t size = sizeof address;
  getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size);
  std::vector<int> fillers;
  int result = 0;
  auto start = std::chrono::steady_clock::now();
  // A backlog of 0 can still let connections complete, so up to 8 are made and held until one goes
  // unanswered. start is set anew for each try, so waited covers the last one alone.
  for (int i = 0; i < 8 && result == 0; ++i) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    start = std::chrono::steady_clock::now();
    result = connectWithTimeoutMs(fd, address, sizeof address, 300);
    if (result == 0) fillers.push_back(fd);
  }
  auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(result, kConnectTimedOut);
  EXPECT_GE(waited, std::chrono::milliseconds(250));
  for (int fd : fillers) close(fd);
  close(listener);
}

TEST(SocketTest, ConnectedSocketMovesWholeBuffers) {
  servicetest::ScriptedPeer echo([](int fd) {
    // The peer takes all 100000 bytes before it sends any. If it echoed piece by piece, both ends
    // could block on full buffers while the client is still in sendAll.
    auto bytes = servicetest::ScriptedPeer::readBytes(fd, 100000);
    send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
  });
  Socket socket;
  ASSERT_TRUE(socket.create());
  ASSERT_TRUE(socket.connect(loopback(echo.port())));
  int flags = fcntl(socket.fd, F_GETFL);
  EXPECT_EQ(flags & O_NONBLOCK, 0);  // back in blocking mode
  std::vector<unsigned char> out(100000), in(100000);
  // The value changes from byte to byte (index 37 gives 259, stored as 3), so a lost or shifted
  // piece shows up in the comparison.
  for (size_t i = 0; i < out.size(); ++i) out[i] = static_cast<unsigned char>(i * 7);
  EXPECT_EQ(socket.sendAll(out.data(), 100000), 100000);
  EXPECT_EQ(socket.recvAll(in.data(), 100000), 100000);
  EXPECT_EQ(in, out);
  // The peer has closed: nothing more comes.
  EXPECT_EQ(socket.recvAll(in.data(), 1), 0);
}

// What moved before the peer closed, and a read to the end that stops at
// its limit.
TEST(SocketTest, ShortTransfersAndReadsToTheEnd) {
  const std::string sent(10000, 'z');
  servicetest::ScriptedPeer peer([&](int fd) { servicetest::ScriptedPeer::sendText(fd, sent); });
  auto connected = [&](Socket& socket) {
    return socket.create() && socket.connect(loopback(peer.port()));
  };
  Socket first;
  ASSERT_TRUE(connected(first));
  std::vector<unsigned char> in(20000);
  // Starts at 1 so that the 0 checked below must have been written by the call.
  ssize_t last = 1;
  EXPECT_EQ(first.receiveExactly(in.data(), in.size(), &last), sent.size());
  EXPECT_EQ(last, 0);  // the peer closed

  // The limit counts the 5 characters of "head:" already in text. With 10000 the text ends exactly
  // at its limit and is still whole; with 9999 one byte is left over and the answer is false.
  for (size_t limit : {size_t{20000}, size_t{10000}, size_t{9999}}) {
    Socket socket;
    ASSERT_TRUE(connected(socket));
    std::string text = "head:";
    const bool whole = socket.receiveToEnd(text, limit + 5);
    EXPECT_EQ(whole, limit >= sent.size()) << limit;
    if (whole) EXPECT_EQ(text, "head:" + sent);
    EXPECT_LE(text.size(), limit + 5);
  }
}

TEST(SocketTest, NonBlockingSwitch) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  EXPECT_EQ(setNonBlocking(fd, true), 0);
  EXPECT_NE(fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
  EXPECT_EQ(setNonBlocking(fd, true), 0);
  EXPECT_EQ(setNonBlocking(fd, false), 0);
  EXPECT_EQ(fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
  close(fd);
  // The failure is answered as an errno value, not as -1.
  EXPECT_EQ(setNonBlocking(fd, true), EBADF);
}

TEST(SocketTest, AddressesResolveOrFail) {
  sockaddr_in address{};
  ASSERT_TRUE(makeAddress(&address, "localhost", 10001));
  EXPECT_EQ(ntohl(address.sin_addr.s_addr), INADDR_LOOPBACK);
  EXPECT_EQ(ntohs(address.sin_port), 10001);
  EXPECT_EQ(address.sin_family, AF_INET);

  // The all-ones literal is kept without a look-up but counts as not found.
  EXPECT_FALSE(makeAddress(&address, "255.255.255.255", 80));
  EXPECT_EQ(address.sin_addr.s_addr, INADDR_NONE);

  // A name that does not resolve never becomes 0.0.0.0 silently.
  EXPECT_FALSE(makeAddress(&address, "no-such-host.invalid", 80));
  EXPECT_FALSE(makeAddress(&address, nullptr, 80));
  // The first call put 10001 in the port; this one takes no port and must leave 0.
  EXPECT_TRUE(makeAnyAddress(&address, "127.0.0.1"));
  EXPECT_EQ(address.sin_port, 0);
}

TEST(SocketTest, ByteBufferGrowth) {
  ByteBuffer buffer;
  const unsigned char ten[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  buffer.append(ten, 10);
  EXPECT_EQ(buffer.capacity, 20);
  EXPECT_EQ(buffer.length, 10);
  buffer.append(ten, 10);
  EXPECT_EQ(buffer.capacity, 20);  // fits exactly
  buffer.append(ten, 1);
  // Growth goes to twice the length needed, not twice the old capacity: 21 bytes give 42, not 40.
  // reserve, in contrast, takes the exact size asked for.
  EXPECT_EQ(buffer.capacity, 42);
  EXPECT_EQ(buffer.length, 21);
  EXPECT_EQ(buffer.data[20], 1);
  EXPECT_EQ(buffer.data[19], 10);
  buffer.reserve(10);  // never shrinks
  EXPECT_EQ(buffer.capacity, 42);
  buffer.reserve(100);
  EXPECT_EQ(buffer.capacity, 100);
  EXPECT_EQ(buffer.data[20], 1);
}

}  // namespace
