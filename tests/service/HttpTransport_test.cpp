/*
 * Checks the HTTP client at two levels: the text parsers run on literal replies, and whole
 * requests go over loopback to a ScriptedPeer whose handler plays the server. The fixture's
 * handler stores the request head under a mutex before it sends its reply, so once a request has
 * returned its body, received() yields the head that belonged to it. Proxy settings are made
 * through free functions and not on an object, so the fixture starts from a fresh transport and
 * resets it after each test; otherwise one test's proxy would reach into the next.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "ServiceTestSupport.h"
#include "base/Base64.h"
#include "service/ServiceTransport.h"

using namespace Corvanta;
using servicetest::ScriptedPeer;

namespace {

TEST(HttpTransportTest, ParseHttpResponse) {
  struct Case {
    std::string text;
    int status;
    std::string body;
  };
  // Blanks and line breaks in front of a body are dropped while those behind it stay, so " \r\n
  // body \r\n" gives "body \r\n". Chunk sizes are hexadecimal: 3, A and 4 make 3 + 10 + 4 = 17
  // characters, with the extension ";x=1" and the trailer "T: 1" left out.
  for (const Case& c : std::vector<Case>{
           {"HTTP/1.1 404 Not Found\r\n\r\nabc", 404, "abc"},
           {"HTTP/1.0 200 OK\r\nA: b\r\n\r\n \r\n body \r\n", 200, "body \r\n"},
           {"HTTP/1.0 200 OK\r\n\r\n   ", 200, "   "},  // only white space stays
           {"HTTP/1.0 OK\r\n\r\nx", 500, "x"},          // no digit after the blank
           {"ICY 200 OK\r\n\r\nx", 500, "x"},
           {"no headers at all", 500, "no headers at all"},
           // Chunks are decoded whole, the header name in any case.
           {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n", 200,
            "hello"},
           {"HTTP/1.1 200 OK\r\ntransfer-encoding: Chunked\r\n\r\n"
            "3;x=1\r\n<a>\r\nA\r\n0123456789\r\n4\r\n</a>\r\n0\r\nT: 1\r\n\r\n",
            200, "<a>0123456789</a>"},
           // Framing that does not hold gives no body.
           {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nhello\r\n0\r\n\r\n", 200,
            ""},
           {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n9\r\nhello\r\n", 200, ""},
           // Content-Length cuts what follows the body.
           {"HTTP/1.0 200 OK\r\nContent-Length: 3\r\n\r\nabcdef", 200, "abc"},
       }) {
    // Starts at 0 so that a 500 for an unreadable status line must have been written by the
    // parser.
    int status = 0;
    EXPECT_EQ(parseHttpResponse(c.text, &status), c.body) << c.text;
    EXPECT_EQ(status, c.status) << c.text;
  }
}

// parseStatusLine answers 0 where parseHttpResponse reports 500, and it needs a blank behind the
// number: "HTTP/1.0 302" alone gives 0. cutHeaders drops the empty line together with the line end
// before it.
TEST(HttpTransportTest, StatusLinesAndHeaders) {
  EXPECT_EQ(parseStatusLine("HTTP/1.0 302 Found"), 302);
  EXPECT_EQ(parseStatusLine("HTTP/1.0 302"), 0);
  EXPECT_EQ(parseStatusLine(""), 0);
  EXPECT_EQ(cutHeaders("HTTP/1.0 200 OK\r\nA: b\r\n\r\nbody"), "HTTP/1.0 200 OK\r\nA: b");
  EXPECT_EQ(cutHeaders("no end"), "no end");
}

class HttpRequestTest : public ::testing::Test {
 protected:
  void SetUp() override { servicetest::freshTransport(); }
  void TearDown() override { resetServiceTransport(); }

  // A peer answering every request with reply, keeping the last request.
  std::unique_ptr<ScriptedPeer> peer(const std::string& reply) {
    // The reply is captured by value because the handler runs after peer() has returned. It also
    // uses the fixture through this, so the peer has to be destroyed before the fixture, as the
    // tests' local unique_ptr sees to.
    return std::make_unique<ScriptedPeer>([this, reply](int fd) {
      std::string head = ScriptedPeer::readHttpHead(fd);
      // Taken after the blocking read, so received() does not have to wait for a client that is
      // still sending.
      std::lock_guard<std::mutex> hold(mutex_);
      received_ = head;
      ScriptedPeer::sendText(fd, reply);
    });
  }
  std::string received() {
    std::lock_guard<std::mutex> hold(mutex_);
    return received_;
  }

  std::mutex mutex_;
  std::string received_;
};

TEST_F(HttpRequestTest, ChunkedBodyIsDecodedWhole) {
  auto server = peer(
      "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n6\r\n "
      "world\r\n0\r\n\r\n");
  int status = 0;
  std::optional<std::string> body =
      httpRequest("GET", "127.0.0.1", server->port(), "/x HTTP/1.0\r\n", "", &status, 2000);
  ASSERT_TRUE(body);
  EXPECT_EQ(*body, "hello world");
  EXPECT_EQ(status, 200);
  // The caller's path argument brings the protocol version and its line end; the request puts the
  // method in front and the closing empty line behind.
  EXPECT_EQ(received(), "GET /x HTTP/1.0\r\n\r\n");
}

// A server that keeps the connection open after a whole reply: the reply
// ends with its Content-Length (or last chunk), not with the time-out.
TEST_F(HttpRequestTest, WholeReplyOnAnOpenConnectionEndsTheRequest) {
  for (const std::string reply :
       {std::string("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello"),
        std::string(
            "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n")}) {
    ScriptedPeer server([reply](int fd) {
      ScriptedPeer::readHttpHead(fd);
      ScriptedPeer::sendText(fd, reply);
      char c;
      // recv returns 0 once the client closes, which ends the handler. A client that waited for
      // the server to close first would sit here until its 20000 ms ran out.
      while (::recv(fd, &c, 1, 0) > 0) {  // open until the client closes
      }
    });
    int status = 0;
    std::optional<std::string> body =
        httpRequest("GET", "127.0.0.1", server.port(), "/x HTTP/1.0\r\n", "", &status, 20000);
    ASSERT_TRUE(body) << reply;
    EXPECT_EQ(*body, "hello");
  }
}

// One deadline for the whole reply: bytes that come slowly do not keep the
// request waiting beyond it.
TEST_F(HttpRequestTest, DrippedReplyEndsAtTheDeadline) {
  // Declared before the server, so it is still alive while the server's handler is being wound up.
  std::atomic<bool> done{false};
  ScriptedPeer server([&done](int fd) {
    ScriptedPeer::readHttpHead(fd);
    // 19 header bytes and 200 body bytes at 20 ms apiece take over 4 seconds, far beyond the 300
    // ms allowed.
    const std::string reply = "HTTP/1.0 200 OK\r\n\r\n" + std::string(200, 'x');
    for (char c : reply) {
      // After the deadline the client is gone; without MSG_NOSIGNAL a send to the closed socket
      // could end the test process with SIGPIPE.
      if (done || ::send(fd, &c, 1, MSG_NOSIGNAL) != 1) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });
  int status = 0;
  // Each byte comes well within the time-out, the whole reply does not.
  EXPECT_FALSE(httpRequest("GET", "127.0.0.1", server.port(), "/x HTTP/1.0\r\n", "", &status, 300));
  done = true;
}

TEST_F(HttpRequestTest, EmptyBodyIsNoBodyButKeepsTheStatus) {
  auto server = peer("HTTP/1.0 204 No Content\r\n\r\n");
  int status = 0;
  // No body comes back, yet status is filled, so callers must look at both. The time-out of 0 does
  // not mean that the request expires at once.
  EXPECT_FALSE(
      httpRequest("POST", "127.0.0.1", server->port(), "/p HTTP/1.0\r\n", "a=1", &status, 0));
  EXPECT_EQ(status, 204);
}

TEST_F(HttpRequestTest, RealProxyGetsTheAbsoluteFormAndCredentials) {
  auto server = peer("HTTP/1.0 200 OK\r\n\r\nok");
  std::wstring proxy = L"127.0.0.1";
  setProxy(proxy.c_str(), server->port());
  setProxyAuth(L"ann", L"s3cret");
  int status = 0;
  // The host name need not resolve, since the connection goes to the proxy. Port 8443 is written
  // into the absolute URL, while port 80 in the next request is left out.
  ASSERT_TRUE(httpRequest("GET", "catalogue.example", 8443, "/hvx.jsp?cvr=23 HTTP/1.0\r\n", "",
                          &status, 0));
  std::string credentials = "ann:s3cret";
  EXPECT_EQ(received(),
            "GET http://catalogue.example:8443/hvx.jsp?cvr=23 HTTP/1.0\r\n"
            "Proxy-Authorization: Basic " +
                base64Encode(reinterpret_cast<const unsigned char*>(credentials.data()),
                             static_cast<int>(credentials.size())) +
                "\r\n\r\n");
  ASSERT_TRUE(httpRequest("GET", "localhost", 80, "/tpx/1/track HTTP/1.0\r\n", "", &status, 0));
  // rfind with position 0 tests for a prefix, because the credentials line follows.
  EXPECT_EQ(received().rfind("GET http://localhost/tpx/1/track HTTP/1.0\r\n", 0), 0u);

  // Without a real proxy the request goes straight to the host.
  setProxy(nullptr, 0);
  auto direct = peer("HTTP/1.0 200 OK\r\n\r\nok");
  ASSERT_TRUE(httpRequest("GET", "127.0.0.1", direct->port(), "/y HTTP/1.0\r\n", "", &status, 0));
  // The path is relative again and no Proxy-Authorization line is sent.
  EXPECT_EQ(received(), "GET /y HTTP/1.0\r\n\r\n");
}

TEST_F(HttpRequestTest, HttpGetNeedsStatus200AndABody) {
  auto server = peer("HTTP/1.0 200 OK\r\n\r\nbytes");
  std::wstring url = L"http://127.0.0.1:" + std::to_wstring(server->port()) + L"/a/b?c=d";
  std::string text;
  ASSERT_TRUE(httpGetString(url.c_str(), text));
  EXPECT_EQ(text, "bytes");
  EXPECT_EQ(received(),
            "GET /a/b?c=d HTTP/1.0\r\nHost: 127.0.0.1\r\nUser-Agent: Velmora Mixer\r\n\r\n");

  auto missing = peer("HTTP/1.0 404 Not Found\r\n\r\nnope");
  url = L"http://127.0.0.1:" + std::to_wstring(missing->port()) + L"/";
  // Holds one byte beforehand, so that finding it empty shows that a failed httpGet clears its
  // output.
  std::vector<unsigned char> bytes{1};
  EXPECT_FALSE(httpGet(url.c_str(), bytes));
  EXPECT_TRUE(bytes.empty());
  EXPECT_FALSE(httpGet(L"ftp://127.0.0.1/", bytes));
  EXPECT_FALSE(httpGetString(L"http://no-such-host.invalid/", text));
}

TEST_F(HttpRequestTest, ExchangeSendsTheTextAsItIs) {
  auto server = peer("HTTP/1.0 200 OK\r\n\r\n  answer");
  // The leading blanks of the reply body are dropped here too. Failure is reported as an empty
  // string, as the dead port and the unknown host below show.
  EXPECT_EQ(httpExchange("127.0.0.1", server->port(), "GET / HTTP/1.0\r\n\r\n"), "answer");
  EXPECT_EQ(received(), "GET / HTTP/1.0\r\n\r\n");
  servicetest::DeadPort dead;
  EXPECT_EQ(httpExchange("127.0.0.1", dead.port(), "GET / HTTP/1.0\r\n\r\n"), "");
  EXPECT_EQ(httpExchange("no-such-host.invalid", 80, "GET / HTTP/1.0\r\n\r\n"), "");
}

}  // namespace
