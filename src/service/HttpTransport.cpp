#include <sys/socket.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "base/Base64.h"
#include "base/Locks.h"
#include "base/Log.h"
#include "base/WideString.h"
#include "service/HttpResponse.h"
#include "service/ServiceFailures.h"
#include "service/ServiceTransport.h"
#include "service/Socket.h"
#include "service/TransportState.h"

namespace Corvanta {

namespace {

int statusOf(std::string_view text) {
  if (text.substr(0, 7) != "HTTP/1.") return 500;
  size_t blank = text.find(' ');
  if (blank == std::string_view::npos || blank + 1 >= text.size() ||
      !std::isdigit(static_cast<unsigned char>(text[blank + 1]))) {
    return 500;
  }
  return std::atoi(std::string(text.substr(blank + 1, 12)).c_str());
}

std::string httpPeer(const std::string& host, int port) {
  return "HTTP lookup " + host + ":" + std::to_string(port);
}

// Connects a new socket with the given time-outs; logs the failures, and
// reports them on standard error when a peer is named.
bool dial(Socket& socket, const std::string& host, int port, int timeoutMs, bool logged,
          const std::string& peer = {}) {
  sockaddr_in address{};
  if (!makeAddress(&address, host.c_str(), port)) {
    if (logged) logMessage(0, "gethostbyname failed: " + (host.empty() ? "null" : host));
    if (!peer.empty())
      reportServiceFailure(ServiceFailure::kCannotConnect, peer, "the host does not resolve");
    return false;
  }
  networkStage = 34;
  bool created = socket.create();
  networkStage = 35;
  if (!created) {
    if (logged) logMessage(0, "Error (2)");
    return false;
  }
  socket.setTimeouts(timeoutMs);
  networkStage = 36;
  if (!socket.connect(address)) {
    networkStage = 37;
    if (logged) logMessage(0, "Error (3)");
    if (!peer.empty()) {
      const int error = socket.connectError;
      if (error == kConnectTimedOut)
        reportServiceFailure(ServiceFailure::kTimedOut, peer, "connecting");
      else
        reportServiceFailure(ServiceFailure::kCannotConnect, peer, std::strerror(error));
    }
    return false;
  }
  return true;
}

// Status, and the body as its headers frame it (empty without the blank
// line that ends the headers).
std::string framedBody(std::string_view response, bool* broken) {
  *broken = false;
  const size_t end = httpHeadersEnd(response);
  if (end == std::string_view::npos) return {};
  std::optional<std::string> body =
      decodeHttpBody(response.substr(0, end), response.substr(end + 4));
  if (!body) {
    *broken = true;
    return {};
  }
  return std::move(*body);
}

}  // namespace

std::optional<std::string> httpRequest(const char* method, const char* host, int port,
                                       std::string_view text, std::string_view body, int* status,
                                       int timeoutMs) {
  if (status != nullptr) *status = 500;
  std::string target = host != nullptr ? host : "";
  std::string connectHost = target;
  int connectPort = port;
  std::string request = method;
  bool throughProxy = serviceTransportState.proxyMode && serviceTransportState.realProxy &&
                      serviceTransportState.proxyHost;
  if (throughProxy) {
    connectHost = toUTF8(*serviceTransportState.proxyHost);
    connectPort = serviceTransportState.proxyPort;
    if (target != connectHost || port != connectPort) {
      // The absolute form names the target's port unless it is the default.
      request += " http://" + target;
      if (port != 80) request += ":" + std::to_string(port);
    } else {
      request += " ";
    }
  } else {
    request += " ";
  }
  request.append(text);
  if (throughProxy && serviceTransportState.proxyAuth) {
    std::string credentials =
        toUTF8(serviceTransportState.proxyUser) + ":" + toUTF8(serviceTransportState.proxyPassword);
    request += "Proxy-Authorization: Basic " +
               base64Encode(reinterpret_cast<const unsigned char*>(credentials.data()),
                            static_cast<int>(credentials.size())) +
               "\r\n";
  }
  request += "\r\n";
  if (!body.empty()) request.append(body);

  // 0: the transport's reply time-out (30 s unless a setting shortens it).
  const int limitMs = timeoutMs == 0 ? serviceSocketTimeoutMs.load() : timeoutMs;
  const std::string peer = httpPeer(connectHost, connectPort);
  Socket socket;
  if (!dial(socket, connectHost, connectPort, limitMs, true, peer)) return std::nullopt;
  networkStage = 38;
  if (connectionLogging) {
    logConnection("*** REQUEST ***");
    logConnection(request);
  }
  networkStage = 39;
  socket.sendExactly(request.data(), request.size());
  networkStage = 40;
  // One deadline for the whole response, however its bytes come.
  std::string received;
  ReceiveEnd ended = ReceiveEnd::kDone;
  const bool whole =
      readHttpResponse(socket, deadlineAfter(limitMs), kMaxHttpResponseLength, received, &ended);
  std::string_view response(received);
  if (connectionLogging) {
    logConnection("*** RESPONSE ***");
    logConnection(response);
  }
  networkStage = 41;
  int code = statusOf(response);
  bool broken = false;
  std::string rest = whole ? framedBody(response, &broken) : std::string();
  networkStage = 43;
  socket.close();
  if (status != nullptr) *status = code;
  if (!whole)
    reportServiceFailure(
        ended == ReceiveEnd::kFailed ? ServiceFailure::kBadReply : failureOf(ended), peer);
  else if (broken)
    reportServiceFailure(ServiceFailure::kBadReply, peer);
  if (!whole || rest.empty()) return std::nullopt;
  networkStage = 45;
  return rest;
}

std::string parseHttpResponse(std::string_view text, int* status) {
  if (status != nullptr) *status = statusOf(text);
  std::string decoded;
  std::string_view rest = text;
  size_t end = httpHeadersEnd(text);
  if (end != std::string_view::npos) {
    bool broken = false;
    decoded = framedBody(text, &broken);
    rest = decoded;
  }
  size_t start = 0;
  while (start < rest.size() && std::isspace(static_cast<unsigned char>(rest[start]))) ++start;
  if (start < rest.size()) rest.remove_prefix(start);
  return std::string(rest);
}

bool httpGet(const wchar_t* url, std::vector<unsigned char>& bytes) {
  bytes.clear();
  if (url == nullptr) return false;
  std::string text = toUTF8(url);
  if (text.rfind("http://", 0) != 0) return false;
  std::string rest = text.substr(7);
  size_t hostEnd = rest.find_first_of(":/");
  std::string host = rest.substr(0, hostEnd);
  size_t slash = rest.find('/');
  int port = 80;
  if (hostEnd != std::string::npos && rest[hostEnd] == ':') {
    port = std::atoi(rest.c_str() + hostEnd + 1);
  }
  std::string path = slash == std::string::npos ? "/" : rest.substr(slash);
  std::string request =
      path + " HTTP/1.0\r\nHost: " + host + "\r\n" + "User-Agent: Velmora Mixer\r\n";
  int status = 0;
  std::optional<std::string> body =
      httpRequest("GET", host.c_str(), port, request, std::string_view(), &status, 0);
  if (status != 200 || !body || body->empty()) return false;
  bytes.assign(body->begin(), body->end());
  return true;
}

bool httpGetString(const wchar_t* url, std::string& text) {
  std::vector<unsigned char> bytes;
  if (!httpGet(url, bytes)) {
    text.clear();
    return false;
  }
  text.assign(bytes.begin(), bytes.end());
  return true;
}

std::string httpExchange(const char* host, int port, std::string_view request) {
  Socket socket;
  const int limitMs = serviceSocketTimeoutMs.load();
  if (!dial(socket, host != nullptr ? host : "", port, limitMs, false)) return std::string();
  socket.sendExactly(request.data(), request.size());
  std::string received;
  ReceiveEnd ended = ReceiveEnd::kDone;
  if (!readHttpResponse(socket, deadlineAfter(limitMs), kMaxHttpResponseLength, received, &ended))
    return std::string();
  std::string_view response(received);
  // Read as text: a zero byte ends it.
  response = response.substr(0, strnlen(response.data(), response.size()));
  return parseHttpResponse(response, nullptr);
}

int parseStatusLine(std::string_view line) {
  size_t first = line.find(' ');
  if (first == std::string_view::npos) return 0;
  size_t second = line.find(' ', first + 1);
  if (second == std::string_view::npos) return 0;
  return std::atoi(std::string(line.substr(first + 1, second - first - 1)).c_str());
}

std::string cutHeaders(std::string_view text) {
  size_t end = text.find("\r\n\r\n");
  return std::string(end == std::string_view::npos ? text : text.substr(0, end));
}

}  // namespace Corvanta
