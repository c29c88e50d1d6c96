#include "service/ServiceTransport.h"

#include <sched.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "base/Base64.h"
#include "base/Locks.h"
#include "base/Log.h"
#include "base/WideString.h"
#include "service/Feedback.h"
#include "service/HttpResponse.h"
#include "service/ServiceFailures.h"
#include "service/Socket.h"
#include "service/TransportState.h"

namespace Corvanta {

std::atomic<bool> connectionLogging{false};
std::atomic<int> serviceSocketTimeoutMs{30000};
std::atomic<int> serviceWebPort{80};

TransportState serviceTransportState;

namespace {

std::atomic<TransportClock> clockFunction{nullptr};
std::atomic<bool> inFlight{false};

std::time_t now() {
  TransportClock clock = clockFunction.load();
  return clock != nullptr ? clock() : std::time(nullptr);
}

template <class... Values>
void logf(const char* format, Values... values) {
  char line[128];
  std::snprintf(line, sizeof line, format, values...);
  logMessage(0, line);
}

uint32_t bigEndian32(const unsigned char* p) {
  return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
         (static_cast<uint32_t>(p[2]) << 8) | p[3];
}

bool sameHost(const std::optional<std::wstring>& wide, const std::string& narrow) {
  return wide && toUTF8(*wide) == narrow;
}

// The proxy-mode request; logged = the form for the connection log.
std::string buildProxyRequest(const unsigned char* bytes, size_t length, bool logged) {
  bool direct = sameHost(serviceTransportState.proxyHost, serviceTransportState.serviceHost) &&
                serviceTransportState.proxyPort == serviceWebPort;
  std::string text = direct
                         ? "GET /proxy/index.jsp?"
                         : "GET http://" + serviceTransportState.serviceHost + "/proxy/index.jsp?";
  if (connectionLogging) text += "LOG=1&";
  text += "REQUEST=";
  if (logged) {
    std::vector<unsigned char> copy = scrubServiceKey(bytes, length);
    text += base64Encode(copy.data(), static_cast<int>(copy.size()));
  } else {
    text += base64Encode(bytes, static_cast<int>(length));
  }
  text += " HTTP/1.0\r\nHost: " + serviceTransportState.serviceHost + "\r\n";
  if (serviceTransportState.proxyAuth && !direct && !logged) {
    std::string credentials =
        toUTF8(serviceTransportState.proxyUser) + ":" + toUTF8(serviceTransportState.proxyPassword);
    text += "Proxy-Authorization: Basic " +
            base64Encode(reinterpret_cast<const unsigned char*>(credentials.data()),
                         static_cast<int>(credentials.size())) +
            "\r\n";
  }
  text += "\r\n";
  return text;
}

void logBinary(const char* title, const unsigned char* bytes, size_t length) {
  std::vector<unsigned char> copy = scrubServiceKey(bytes, length);
  logConnection(title);
  logConnection(base64Encode(copy.data(), static_cast<int>(copy.size())));
}

// How the last attempt of an exchange failed, for the decision to give the
// service up, which is taken once the request has had every attempt (the
// fallback to the tunnel included).
enum class AttemptFailure { kNone, kTimedOut, kUnreachable };
AttemptFailure lastAttemptFailure = AttemptFailure::kNone;
std::string lastAttemptPeer;

void noteAttemptFailure(AttemptFailure failure, const std::string& peer) {
  lastAttemptFailure = failure;
  lastAttemptPeer = peer;
}

// A request that had no answer in any attempt.
void noteUnanswered() {
  if (lastAttemptFailure == AttemptFailure::kTimedOut) noteServiceTimedOut(lastAttemptPeer);
  if (lastAttemptFailure == AttemptFailure::kUnreachable) noteServiceUnreachable(lastAttemptPeer);
}

// A dial that failed: reported, and a service that cannot be reached at
// all is not asked again in this run (a dial that timed out counts as one
// time-out).
void noteConnectFailure(int error, const std::string& peer) {
  if (error == kConnectTimedOut) {
    reportServiceFailure(ServiceFailure::kTimedOut, peer, "connecting");
    noteAttemptFailure(AttemptFailure::kTimedOut, peer);
    return;
  }
  reportServiceFailure(ServiceFailure::kCannotConnect, peer, std::strerror(error));
  noteAttemptFailure(AttemptFailure::kUnreachable, peer);
}

std::string directPeer() {
  return identificationPeer(serviceTransportState.serviceHost, serviceTransportState.servicePort);
}

// Drops the direct connection without the feedback flush of
// closeServiceConnection (the exchange that drops it is still in flight).
void dropConnection() {
  serviceTransportState.connection.reset();
  serviceTransportState.lastDial = 0;
}

// A receive that ended short: reported, and a time-out noted for the
// decision to give the service up.
void failedReceive(ReceiveEnd end, const std::string& peer) {
  if (end == ReceiveEnd::kTimedOut) noteAttemptFailure(AttemptFailure::kTimedOut, peer);
  reportServiceFailure(failureOf(end), peer);
}

enum class Attempt { kAnswered, kFailed, kRetry };

// One request and its reply on the direct connection. A connection that was
// used before and that the peer dropped is dialled again once (kRetry).
Attempt exchangeDirect(const unsigned char* bytes, size_t length, bool mayRetry,
                       std::vector<unsigned char>& reply) {
  networkStage = 31;
  if (connectionLogging)
    logConnection("****************************\nSEND DATA - DIRECT CONNECTION");
  networkStage = 46;
  bool reused = serviceTransportState.connection != nullptr;
  // Bytes that wait unread belong to no request of ours: the stream is out
  // of step (or the peer closed it). Either way it is dialled again.
  if (reused && serviceTransportState.connection->hasUnread()) {
    dropConnection();
    reused = false;
  }
  Socket* socket = openServiceConnection(false);
  networkStage = 47;
  if (socket == nullptr) return Attempt::kFailed;
  const std::string peer = directPeer();
  networkStage = 48;
  if (connectionLogging) logBinary("*** REQUEST ***", bytes, length);
  networkStage = 49;
  size_t sent = socket->sendExactly(bytes, length);
  networkStage = 50;
  if (sent < length) {
    closeServiceConnection();
    logf("Error communicating with server (1) : %lld/%lld", static_cast<long long>(sent),
         static_cast<long long>(length));
    if (reused && mayRetry) return Attempt::kRetry;
    reportServiceFailure(ServiceFailure::kClosed, peer);
    return Attempt::kFailed;
  }
  networkStage = 51;
  // One deadline for the whole reply, however its bytes come.
  const Deadline deadline = deadlineAfter(serviceSocketTimeoutMs);
  unsigned char prefix[4];
  size_t got = 0;
  ReceiveEnd end = socket->receiveExactlyBy(prefix, 4, deadline, &got);
  networkStage = 52;
  if (got < 4) {
    networkStage = 53;
    closeServiceConnection();
    networkStage = 54;
    logf("Error communicating with server (2) : %lld", static_cast<long long>(got));
    if (got == 0 && reused && mayRetry &&
        (end == ReceiveEnd::kClosed || end == ReceiveEnd::kFailed))
      return Attempt::kRetry;
    failedReceive(end, peer);
    return Attempt::kFailed;
  }
  networkStage = 55;
  uint32_t n = bigEndian32(prefix);
  reply.clear();
  got = 0;
  if (n <= kMaxReplyLength) {
    // Grown as the bytes come, not allocated as announced.
    constexpr size_t kPiece = 64 * 1024;
    while (got < n) {
      const size_t piece = std::min<size_t>(kPiece, n - got);
      reply.resize(got + piece);
      size_t moved = 0;
      end = socket->receiveExactlyBy(reply.data() + got, piece, deadline, &moved);
      got += moved;
      if (end != ReceiveEnd::kDone) break;
    }
    reply.resize(got);
  }
  networkStage = 56;
  if (n > kMaxReplyLength || got < n) {
    networkStage = 57;
    closeServiceConnection();
    networkStage = 58;
    logf("Error communicating with server (3) : %lld/%lld", static_cast<long long>(n),
         static_cast<long long>(got));
    if (n > kMaxReplyLength)
      reportServiceFailure(ServiceFailure::kBadReply, peer,
                           "a reply length of " + std::to_string(n));
    else
      failedReceive(end, peer);
    return Attempt::kFailed;
  }
  networkStage = 59;
  noteServiceAnswered();
  if (connectionLogging) logBinary("*** RESPONSE ***", reply.data(), reply.size());
  return Attempt::kAnswered;
}

ServiceReply sendDirect(const unsigned char* bytes, size_t length) {
  std::vector<unsigned char> reply;
  Attempt attempt = exchangeDirect(bytes, length, true, reply);
  if (attempt == Attempt::kRetry) attempt = exchangeDirect(bytes, length, false, reply);
  if (attempt != Attempt::kAnswered) return std::nullopt;
  return reply;
}

ServiceReply sendProxy(const unsigned char* bytes, size_t length) {
  networkStage = 32;
  networkStage = 33;
  if (connectionLogging) logConnection("***********************\nSEND DATA - USING PROXY");
  std::string request = buildProxyRequest(bytes, length, false);
  std::string host =
      serviceTransportState.proxyHost ? toUTF8(*serviceTransportState.proxyHost) : std::string();
  const std::string peer = identificationPeer(host, serviceTransportState.proxyPort);
  sockaddr_in address{};
  if (!serviceTransportState.proxyHost ||
      !makeAddress(&address, host.c_str(), serviceTransportState.proxyPort)) {
    logMessage(0, "gethostbyname failed: " +
                      (serviceTransportState.proxyHost ? host : std::string("null")));
    reportServiceFailure(ServiceFailure::kCannotConnect, peer, "the host does not resolve");
    noteAttemptFailure(AttemptFailure::kUnreachable, peer);
    return std::nullopt;
  }
  networkStage = 34;
  Socket socket;
  bool created = socket.create();
  networkStage = 35;
  if (!created) {
    logMessage(0, "Error (2)");
    return std::nullopt;
  }
  socket.setTimeouts(serviceSocketTimeoutMs);
  networkStage = 36;
  if (!socket.connect(address)) {
    networkStage = 37;
    logMessage(0, "Error (3)");
    noteConnectFailure(socket.connectError, peer);
    return std::nullopt;
  }
  networkStage = 38;
  if (connectionLogging) {
    logConnection("*** REQUEST ***");
    logConnection(buildProxyRequest(bytes, length, true));
  }
  networkStage = 39;
  socket.sendExactly(request.data(), request.size());
  networkStage = 40;
  std::string response;
  ReceiveEnd ended = ReceiveEnd::kDone;
  bool whole = readHttpResponse(socket, deadlineAfter(serviceSocketTimeoutMs),
                                kMaxHttpResponseLength, response, &ended);
  if (!whole) {
    if (ended == ReceiveEnd::kFailed)
      reportServiceFailure(ServiceFailure::kBadReply, peer);
    else
      failedReceive(ended, peer);
  }
  // Read as text: a zero byte ends it.
  response.resize(strnlen(response.data(), response.size()));
  if (connectionLogging) {
    logConnection("*** RESPONSE ***");
    logConnection(response);
  }
  networkStage = 41;
  int status = 0;
  std::string body = whole ? parseHttpResponse(response, &status) : std::string();
  networkStage = 43;
  socket.close();
  networkStage = 44;
  if (!whole) return std::nullopt;
  int decodedLength = 0;
  std::unique_ptr<unsigned char[]> decoded =
      base64Decode(body.data(), static_cast<int>(body.size()), &decodedLength);
  // A reply cut short fails as it does on a direct connection; bytes beyond
  // the stated length are not part of the reply.
  size_t n = decoded != nullptr && decodedLength >= 5 ? bigEndian32(decoded.get()) : 0;
  if (decoded == nullptr || decodedLength < 5 || n > static_cast<size_t>(decodedLength) - 4) {
    reportServiceFailure(ServiceFailure::kBadReply, peer);
    return std::nullopt;
  }
  noteServiceAnswered();
  networkStage = 45;
  return std::vector<unsigned char>(decoded.get() + 4, decoded.get() + 4 + n);
}

class InFlight {
 public:
  InFlight() {
    for (int i = 0; i < 600; ++i) {
      if (!inFlight.exchange(true)) {
        held_ = true;
        return;
      }
      sched_yield();
    }
  }
  ~InFlight() {
    if (held_) inFlight = false;
  }
  InFlight(const InFlight&) = delete;
  InFlight& operator=(const InFlight&) = delete;
  bool held() const { return held_; }

 private:
  bool held_ = false;
};

}  // namespace

void setTransportClock(TransportClock clock) { clockFunction = clock; }

ServiceReply sendData(const unsigned char* bytes, size_t length) {
  return serviceTransportState.proxyMode ? sendProxy(bytes, length) : sendDirect(bytes, length);
}

ServiceReply sendRequest(const unsigned char* bytes, size_t length) {
  networkStage = 20;
  // A service given up on, or a program that is stopping, is not asked.
  if (serviceGivenUp() || transportCancelled.load()) return std::nullopt;
  InFlight flight;
  if (!flight.held()) {
    networkStage = 21;
    return std::nullopt;
  }
  ServiceReply reply;
  try {
    networkStage = 22;
    lastAttemptFailure = AttemptFailure::kNone;
    reply = sendData(bytes, length);
    networkStage = 23;
    if (serviceTransportState.proxyMode || reply || !serviceTransportState.proxyFallback ||
        transportCancelled.load()) {
      networkStage = 25;
      if (!reply) noteUnanswered();
      return reply;
    }
    networkStage = 24;
    std::optional<std::wstring> savedHost = serviceTransportState.proxyHost;
    int savedPort = serviceTransportState.proxyPort;
    serviceTransportState.proxyFallback = false;
    std::wstring fallbackHost = toWideString(kDefaultServiceHost);
    setProxy(fallbackHost.c_str(), serviceWebPort);
    lastAttemptFailure = AttemptFailure::kNone;
    reply = sendData(bytes, length);
    if (!reply) {
      noteUnanswered();
      setProxy(savedHost ? savedHost->c_str() : nullptr, savedPort);
      serviceTransportState.proxyMode = false;
    }
    return reply;
  } catch (...) {
    networkStage = 25;
    return reply;
  }
}

Socket* openServiceConnection(bool force) {
  if (serviceTransportState.proxyMode) return nullptr;
  if (serviceTransportState.connection) return serviceTransportState.connection.get();
  std::time_t current = now();
  if (!force && serviceTransportState.lastDial > 0 &&
      current - serviceTransportState.lastDial < 300)
    return nullptr;
  serviceTransportState.lastDial = current;
  try {
    auto socket = std::make_unique<Socket>();
    sockaddr_in address{};
    if (!makeAddress(&address, serviceTransportState.serviceHost.c_str(),
                     serviceTransportState.servicePort)) {
      logMessage(0, "gethostbyname failed: " + serviceTransportState.serviceHost);
      reportServiceFailure(ServiceFailure::kCannotConnect, directPeer(),
                           "the host does not resolve");
      noteAttemptFailure(AttemptFailure::kUnreachable, directPeer());
      return nullptr;
    }
    if (!socket->create()) return nullptr;
    socket->setTimeouts(serviceSocketTimeoutMs);
    if (!socket->connect(address)) {  // the descriptor is already closed
      noteConnectFailure(socket->connectError, directPeer());
      return nullptr;
    }
    serviceTransportState.connection = std::move(socket);
    return serviceTransportState.connection.get();
  } catch (...) {
    if (verboseLogging) logMessage(0, "Error establishing connection.");
    serviceTransportState.connection.reset();
    return nullptr;
  }
}

void closeServiceConnection() {
  flushFeedback();
  if (serviceTransportState.proxyMode || !serviceTransportState.connection) return;
  serviceTransportState.lastDial = 0;
  try {
    serviceTransportState.connection->close();
  } catch (...) {
    if (verboseLogging) logMessage(0, "Error cleaning connection (2)");
  }
  serviceTransportState.connection.reset();
}

void setServiceHost(const char* host) {
  if (host == nullptr) return;
  std::string text(host);
  size_t colon = text.find(':');
  if (colon != std::string::npos) {
    serviceTransportState.servicePort = std::atoi(text.c_str() + colon + 1);
    text.resize(colon);
  }
  serviceTransportState.serviceHost = text;
}

void setProxy(const wchar_t* host, int port) {
  if (host == nullptr) {
    serviceTransportState.proxyMode = false;
    serviceTransportState.realProxy = false;
    return;
  }
  serviceTransportState.proxyHost = std::wstring(host);
  serviceTransportState.proxyPort = port;
  serviceTransportState.proxyMode = true;
  serviceTransportState.realProxy = toUTF8(host) != kDefaultServiceHost;
}

void setProxyAuth(const wchar_t* user, const wchar_t* password) {
  if (user == nullptr) {
    serviceTransportState.proxyAuth = false;
    return;
  }
  serviceTransportState.proxyUser = user;
  serviceTransportState.proxyPassword = password != nullptr ? password : L"";
  serviceTransportState.proxyAuth = true;
}

void disableProxyFallback() { serviceTransportState.proxyFallback = false; }

std::string serviceHost() { return serviceTransportState.serviceHost; }
int servicePort() { return serviceTransportState.servicePort; }
bool proxyModeOn() { return serviceTransportState.proxyMode; }
std::optional<std::wstring> proxyHost() { return serviceTransportState.proxyHost; }
int proxyPort() { return serviceTransportState.proxyPort; }
bool proxyFallbackEnabled() { return serviceTransportState.proxyFallback; }

void resetServiceTransport() {
  serviceTransportState.connection.reset();
  serviceTransportState = TransportState{};
  inFlight = false;
  resetServiceFailures();
}

}  // namespace Corvanta
