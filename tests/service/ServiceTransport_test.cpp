#include "service/ServiceTransport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

#include "ServiceTestSupport.h"
#include "base/Base64.h"
#include "base/Locks.h"
#include "base/Log.h"
#include "service/ServiceFailures.h"

using namespace Corvanta;
using servicetest::acknowledges;
using servicetest::DeadPort;
using servicetest::errorCode;
using servicetest::feedbackRequest;
using servicetest::numberedBlob;
using servicetest::ScriptedPeer;
using servicetest::StandIn;
using servicetest::WorkingFolder;

namespace {

std::time_t fakeNow = 0;
std::time_t fakeClock() { return fakeNow; }

class ServiceTransportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    servicetest::freshTransport();
    setLogFilePath((folder_.path() / "log.txt").wstring());
  }
  void TearDown() override {
    resetServiceTransport();
    setLogFilePath(nullptr);
  }
  // The stand-in's answer to a numbered feedback request.
  static bool roundTrip(uint32_t n) {
    std::vector<unsigned char> blob = numberedBlob(n);
    return acknowledges(sendRequest(feedbackRequest(blob)), blob);
  }
  std::string log() const { return folder_.read("log.txt"); }
  std::string connectionLog() const { return folder_.read("connection.txt"); }

  WorkingFolder folder_;
};

TEST_F(ServiceTransportTest, DirectRequestsShareOneConnection) {
  StandIn service;
  setServiceHost(service.hostAndPort().c_str());
  EXPECT_EQ(servicePort(), service.port());
  EXPECT_EQ(serviceHost(), "127.0.0.1");
  ASSERT_TRUE(roundTrip(1));
  Socket* first = openServiceConnection(false);
  ASSERT_NE(first, nullptr);
  ASSERT_TRUE(roundTrip(2));
  EXPECT_EQ(openServiceConnection(false), first);
  EXPECT_FALSE(proxyModeOn());
  EXPECT_EQ(networkStage.load(), 25);

  // Dropped by closeServiceConnection, the next request dials at once.
  closeServiceConnection();
  ASSERT_TRUE(roundTrip(3));
}

TEST_F(ServiceTransportTest, UnknownKeyGetsTheServicesErrorReply) {
  StandIn service;
  setServiceHost(service.hostAndPort().c_str());
  ASSERT_TRUE(setServiceKey(L"ffffffffffffffffffffffffffffffff", 1));
  EXPECT_EQ(errorCode(sendRequest(feedbackRequest(numberedBlob(1)))), 1);
  setServiceKey(nullptr, 0);  // no key at all
  EXPECT_EQ(errorCode(sendRequest(feedbackRequest(numberedBlob(1)))), 1);
  // The connection survives a refused key.
  setServiceKey(servicetest::kTestKey, 1);
  EXPECT_TRUE(roundTrip(2));
}

TEST_F(ServiceTransportTest, ZeroLengthReplyIsAnEmptyReplyNotAFailure) {
  std::vector<unsigned char> request = feedbackRequest(numberedBlob(9));
  ScriptedPeer peer([n = request.size()](int fd) {
    ScriptedPeer::readBytes(fd, n);
    ScriptedPeer::sendText(fd, std::string_view("\0\0\0\0", 4));
    ScriptedPeer::drain(fd);
  });
  setServiceHost(("127.0.0.1:" + std::to_string(peer.port())).c_str());
  ServiceReply reply = sendRequest(request);
  ASSERT_TRUE(reply);
  EXPECT_TRUE(reply->empty());
  resetServiceTransport();
}

TEST_F(ServiceTransportTest, TunnelToTheServiceWebPort) {
  StandIn service;
  connectionLogging = true;
  serviceWebPort = service.port();
  setProxy(L"localhost", service.port());  // the service host itself
  ASSERT_TRUE(proxyModeOn());
  ASSERT_TRUE(roundTrip(4));
  EXPECT_EQ(networkStage.load(), 25);
  std::string logged = connectionLog();
  EXPECT_NE(logged.find("SEND DATA - USING PROXY"), std::string::npos);
  EXPECT_NE(logged.find("GET /proxy/index.jsp?LOG=1&REQUEST="), std::string::npos);
  EXPECT_NE(logged.find("Host: localhost\r\n"), std::string::npos);
  EXPECT_EQ(openServiceConnection(true), nullptr);  // no direct connection in proxy mode
}

TEST_F(ServiceTransportTest, ThroughARealProxyWithBasicAuthorisation) {
  StandIn proxy({"--proxy-auth", "ann:s3cret"});
  connectionLogging = true;
  setProxy(L"127.0.0.1", proxy.port());
  setProxyAuth(L"ann", L"s3cret");
  ASSERT_TRUE(roundTrip(5));
  EXPECT_NE(connectionLog().find("GET http://localhost/proxy/index.jsp?LOG=1&REQUEST="),
            std::string::npos);

  setProxyAuth(L"ann", L"wrong");
  EXPECT_FALSE(sendRequest(feedbackRequest(numberedBlob(6))));  // 407 has no reply in it
  setProxyAuth(nullptr, nullptr);
  EXPECT_FALSE(sendRequest(feedbackRequest(numberedBlob(6))));
  // Proxy mode never falls back, and stays on.
  EXPECT_TRUE(proxyModeOn());
}

TEST_F(ServiceTransportTest, OneFallbackToTheTunnelPerRun) {
  StandIn service;
  DeadPort dead;
  setServiceHost(("localhost:" + std::to_string(dead.port())).c_str());
  serviceWebPort = service.port();
  connectionLogging = true;
  ASSERT_TRUE(roundTrip(7));
  EXPECT_TRUE(proxyModeOn());
  EXPECT_FALSE(proxyFallbackEnabled());
  EXPECT_EQ(proxyHost(), L"localhost");
  EXPECT_EQ(proxyPort(), service.port());
  EXPECT_NE(connectionLog().find("GET /proxy/index.jsp?LOG=1&REQUEST="), std::string::npos);
  // Proxy mode stays on for the rest of the run.
  ASSERT_TRUE(roundTrip(8));
  EXPECT_TRUE(proxyModeOn());
}

TEST_F(ServiceTransportTest, FailedFallbackReturnsToDirectModeForGood) {
  DeadPort direct, web;
  setProxy(L"127.0.0.9", 3128);
  setProxy(nullptr, 0);  // remembered, but off
  setServiceHost(("localhost:" + std::to_string(direct.port())).c_str());
  serviceWebPort = web.port();
  EXPECT_FALSE(sendRequest(feedbackRequest(numberedBlob(1))));
  EXPECT_FALSE(proxyModeOn());
  EXPECT_FALSE(proxyFallbackEnabled());
  EXPECT_EQ(proxyHost(), L"127.0.0.9");
  EXPECT_EQ(proxyPort(), 3128);
  EXPECT_NE(log().find("Error (3)"), std::string::npos);

  // Even with a working tunnel now, no second fallback happens.
  StandIn service;
  serviceWebPort = service.port();
  EXPECT_FALSE(sendRequest(feedbackRequest(numberedBlob(2))));
  EXPECT_FALSE(proxyModeOn());
}

TEST_F(ServiceTransportTest, HostOptionNeverFallsBack) {
  StandIn service;
  DeadPort dead;
  setServiceHost(("localhost:" + std::to_string(dead.port())).c_str());
  disableProxyFallback();
  serviceWebPort = service.port();
  EXPECT_FALSE(sendRequest(feedbackRequest(numberedBlob(1))));
  EXPECT_FALSE(proxyModeOn());
}

TEST_F(ServiceTransportTest, FailedDialWaitsThreeHundredSeconds) {
  setTransportClock(fakeClock);
  DeadPort dead;
  StandIn service;
  disableProxyFallback();
  fakeNow = 1000;
  setServiceHost(("127.0.0.1:" + std::to_string(dead.port())).c_str());
  EXPECT_FALSE(sendRequest(feedbackRequest(numberedBlob(1))));
  // A refused connection gives the service up for the run; the rule below
  // is the transport's own, seen once that is undone.
  EXPECT_TRUE(serviceGivenUp());
  resetServiceFailures();
  // The service is back, but a dial before second 300 is not tried.
  setServiceHost(service.hostAndPort().c_str());
  fakeNow = 1299;
  EXPECT_FALSE(sendRequest(feedbackRequest(numberedBlob(2))));
  EXPECT_EQ(networkStage.load(), 25);
  fakeNow = 1300;
  EXPECT_TRUE(roundTrip(3));

  // Forcing dials within the 300 seconds too.
  closeServiceConnection();
  setServiceHost(("127.0.0.1:" + std::to_string(dead.port())).c_str());
  EXPECT_FALSE(sendRequest(feedbackRequest(numberedBlob(4))));
  resetServiceFailures();
  setServiceHost(service.hostAndPort().c_str());
  EXPECT_EQ(openServiceConnection(false), nullptr);
  EXPECT_NE(openServiceConnection(true), nullptr);
}

TEST_F(ServiceTransportTest, HostThatDoesNotResolveFails) {
  disableProxyFallback();
  setServiceHost("no-such-host.invalid:10001");
  EXPECT_FALSE(sendRequest(feedbackRequest(numberedBlob(1))));
  setProxy(L"no-such-host.invalid", 8080);
  EXPECT_FALSE(sendRequest(feedbackRequest(numberedBlob(1))));
  EXPECT_NE(log().find("gethostbyname failed: no-such-host.invalid\n"), std::string::npos);
}

struct FaultCase {
  const char* fault;
  const char* logged;  // the program log line of a direct exchange
};

class TransportFaultTest : public ServiceTransportTest,
                           public ::testing::WithParamInterface<FaultCase> {};

TEST_P(TransportFaultTest, FailsCleanlyAndRecovers) {
  serviceSocketTimeoutMs = 300;
  StandIn service({"--fault", GetParam().fault, "--fault-after", "1"});
  setServiceHost(service.hostAndPort().c_str());
  disableProxyFallback();
  ASSERT_TRUE(roundTrip(1));
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(sendRequest(feedbackRequest(numberedBlob(2))));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
  EXPECT_NE(log().find(GetParam().logged), std::string::npos) << log();
  EXPECT_TRUE(service.alive());
  // The broken connection is gone; the next request dials at once.
  EXPECT_EQ(openServiceConnection(false) != nullptr, true);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, TransportFaultTest,
    ::testing::Values(FaultCase{"close", "Error communicating with server (2) : 0"},
                      FaultCase{"stall", "Error communicating with server (2) : 0"},
                      // A length beyond the cap is never allocated.
                      FaultCase{"garbage", "Error communicating with server (3) : 4294967280/0"},
                      FaultCase{"truncate", "Error communicating with server (3) : "}),
    [](const auto& info) { return std::string(info.param.fault); });

// A connection the service dropped while idle is dialled again before the
// request: no failure, nothing logged.
TEST_F(ServiceTransportTest, DroppedIdleConnectionIsDialledAgain) {
  StandIn service({"--idle-ms", "100"});
  setServiceHost(service.hostAndPort().c_str());
  disableProxyFallback();
  ASSERT_TRUE(roundTrip(1));
  Socket* connection = openServiceConnection(false);
  ASSERT_NE(connection, nullptr);
  for (int i = 0; i < 200 && !connection->hasUnread(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(connection->hasUnread());  // the service's close waits unread
  ASSERT_TRUE(roundTrip(2));
  EXPECT_EQ(log().find("Error communicating"), std::string::npos) << log();
  EXPECT_FALSE(serviceGivenUp());
}

// Two time-outs in a row give the service up for the run: later requests
// fail at once without a dial.
TEST_F(ServiceTransportTest, TwoTimeOutsInARowGiveTheServiceUp) {
  serviceSocketTimeoutMs = 200;
  StandIn service({"--fault", "stall"});
  setServiceHost(service.hostAndPort().c_str());
  disableProxyFallback();
  EXPECT_FALSE(sendRequest(feedbackRequest(numberedBlob(1))));
  EXPECT_FALSE(serviceGivenUp());
  EXPECT_FALSE(sendRequest(feedbackRequest(numberedBlob(2))));
  EXPECT_TRUE(serviceGivenUp());
  closeServiceConnection();
  EXPECT_FALSE(sendRequest(feedbackRequest(numberedBlob(3))));
  EXPECT_EQ(networkStage.load(), 20);
}

// One deadline for the whole reply: a peer that drips its reply one byte at
// a time, each within the time-out, still fails the exchange at the
// deadline.
TEST_F(ServiceTransportTest, DrippedReplyEndsAtTheDeadline) {
  serviceSocketTimeoutMs = 300;
  std::atomic<bool> done{false};
  ScriptedPeer peer([&done](int fd) {
    char request[4096];
    if (::recv(fd, request, sizeof request, 0) <= 0) return;
    const unsigned char reply[] = {0, 0, 0, 100};
    for (int i = 0; i < 104 && !done; ++i) {
      const unsigned char byte = i < 4 ? reply[i] : 0;
      if (::send(fd, &byte, 1, MSG_NOSIGNAL) != 1) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });
  setServiceHost(("127.0.0.1:" + std::to_string(peer.port())).c_str());
  disableProxyFallback();
  EXPECT_FALSE(sendRequest(feedbackRequest(numberedBlob(1))));
  done = true;
  EXPECT_NE(log().find("Error communicating with server (3) : 100/"), std::string::npos) << log();
}

TEST_F(ServiceTransportTest, InjectedErrorReplyArrivesAsAReply) {
  StandIn service({"--fault", "error"});
  setServiceHost(service.hostAndPort().c_str());
  EXPECT_EQ(errorCode(sendRequest(feedbackRequest(numberedBlob(1)))), 3);
}

TEST_F(ServiceTransportTest, TunnelFaultsGiveNoReply) {
  serviceSocketTimeoutMs = 300;
  for (const char* fault : {"close", "stall", "truncate", "garbage"}) {
    StandIn service({"--fault", fault});
    resetServiceTransport();
    setProxy(L"127.0.0.1", service.port());
    EXPECT_FALSE(sendRequest(feedbackRequest(numberedBlob(1)))) << fault;
  }
}

TEST_F(ServiceTransportTest, ProxyReplyOfFourBytesOrFewerIsNoReply) {
  struct Case {
    std::string body;
    std::optional<size_t> replyLength;
  };
  auto encode = [](std::vector<unsigned char> bytes) {
    return base64Encode(bytes.data(), static_cast<int>(bytes.size()));
  };
  std::vector<Case> cases = {
      {encode({0, 0, 0, 0}), std::nullopt},
      {encode({0, 0, 0, 1, 0x41}), 1},
      // A reply cut short is no reply; bytes past the stated length are dropped.
      {encode({0, 0, 0, 9, 0x41, 0x42}), std::nullopt},
      {"\r\n  " + encode({0, 0, 0, 2, 0x41, 0x42, 0x43}), 2},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    ScriptedPeer peer([&c](int fd) {
      ScriptedPeer::readHttpHead(fd);
      ScriptedPeer::sendText(fd, "HTTP/1.0 200 OK\r\n\r\n" + c.body);
    });
    resetServiceTransport();
    setProxy(L"127.0.0.1", peer.port());
    ServiceReply reply = sendRequest(feedbackRequest(numberedBlob(1)));
    ASSERT_EQ(reply.has_value(), c.replyLength.has_value()) << c.body;
    if (reply) {
      EXPECT_EQ(reply->size(), *c.replyLength) << c.body;
    }
  }
}

TEST_F(ServiceTransportTest, OneRequestInFlight) {
  // The stalled request holds the transport far longer than the second
  // caller's short wait may take on a loaded machine; stopping the stand-in
  // ends it early.
  serviceSocketTimeoutMs = 8000;
  std::optional<StandIn> service;
  service.emplace(std::vector<std::string>{"--fault", "stall"});
  setServiceHost(service->hostAndPort().c_str());
  disableProxyFallback();
  networkStage = 0;
  std::thread slow([] { sendRequest(feedbackRequest(numberedBlob(1))); });
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (networkStage.load() < 22 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(sendRequest(feedbackRequest(numberedBlob(2))));
  EXPECT_EQ(networkStage.load(), 21);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(4000));
  service.reset();
  slow.join();
}

TEST_F(ServiceTransportTest, ConnectionLogHoldsNoSecrets) {
  StandIn service({"--proxy-auth", "ann:pa55word"});
  connectionLogging = true;
  setServiceHost(service.hostAndPort().c_str());
  ASSERT_TRUE(roundTrip(1));  // direct
  resetServiceTransport();
  setProxy(L"127.0.0.1", service.port());
  setProxyAuth(L"ann", L"pa55word");
  ASSERT_TRUE(roundTrip(2));  // through the proxy
  // An HTTP lookup carrying the key text, in upper case.
  int status = 0;
  std::string text = std::string("/tpx/1/track?cid=") + "0123456789ABCDEFFEDCBA9876543210" +
                     " HTTP/1.0\r\nHost: localhost\r\n";
  httpRequest("GET", "localhost", 80, text, "", &status, 0);
  EXPECT_EQ(status, 404);

  std::string logged = connectionLog();
  ASSERT_NE(logged.find("SEND DATA - DIRECT CONNECTION"), std::string::npos);
  ASSERT_NE(logged.find("*** RESPONSE ***"), std::string::npos);
  ASSERT_NE(logged.find("cid=00000000000000000000000000000000"), std::string::npos);
  std::string lower = logged;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  EXPECT_EQ(lower.find("0123456789abcdeffedcba9876543210"), std::string::npos);
  EXPECT_EQ(lower.find("proxy-authorization"), std::string::npos);
  std::string credentials = "ann:pa55word";
  EXPECT_EQ(logged.find(base64Encode(reinterpret_cast<const unsigned char*>(credentials.data()),
                                     static_cast<int>(credentials.size()))),
            std::string::npos);
  EXPECT_EQ(logged.find("pa55word"), std::string::npos);

  // The logged requests decode to the request with the key zeroed.
  ServiceKey key = *serviceKeyBytes();
  std::vector<unsigned char> expected = feedbackRequest(numberedBlob(1));
  auto at = std::search(expected.begin(), expected.end(), key.begin(), key.end());
  ASSERT_NE(at, expected.end());
  std::fill(at, at + 16, 0);
  std::string zeroed = base64Encode(expected.data(), static_cast<int>(expected.size()));
  EXPECT_NE(logged.find("*** REQUEST ***\n" + zeroed + "\n"), std::string::npos);
  std::vector<unsigned char> proxied = feedbackRequest(numberedBlob(2));
  at = std::search(proxied.begin(), proxied.end(), key.begin(), key.end());
  std::fill(at, at + 16, 0);
  EXPECT_NE(
      logged.find("REQUEST=" + base64Encode(proxied.data(), static_cast<int>(proxied.size()))),
      std::string::npos);
}

TEST_F(ServiceTransportTest, NothingIsLoggedWhileConnectionLoggingIsOff) {
  StandIn service;
  setServiceHost(service.hostAndPort().c_str());
  ASSERT_TRUE(roundTrip(1));
  EXPECT_FALSE(std::filesystem::exists(folder_.path() / "connection.txt"));
}

}  // namespace
