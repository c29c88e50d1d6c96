#include "ServiceServer.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "RequestParser.h"
#include "base/Base64.h"
#include "base/DataOutput.h"
#include "base/WideString.h"
#include "service/ServiceMessage.h"

using namespace Corvanta;

namespace {

constexpr size_t kMaxDirectRequest = size_t{16} << 20;
constexpr size_t kMaxHttpHead = size_t{8} << 20;
constexpr size_t kMaxHttpBody = size_t{8} << 20;
constexpr size_t kMaxConnections = 256;

bool sendAllBytes(int fd, const void* data, size_t n) {
  const char* p = static_cast<const char*>(data);
  size_t done = 0;
  while (done < n) {
    ssize_t moved = ::send(fd, p + done, n - done, MSG_NOSIGNAL);
    if (moved < 0 && errno == EINTR) continue;
    if (moved <= 0) return false;
    done += static_cast<size_t>(moved);
  }
  return true;
}

bool equalsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

std::string trim(std::string_view text) {
  size_t start = 0, end = text.size();
  while (start < end && std::isspace(static_cast<unsigned char>(text[start]))) ++start;
  while (end > start && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
  return std::string(text.substr(start, end - start));
}

std::string lengthPrefixed(const std::vector<unsigned char>& reply) {
  std::string framed;
  framed.reserve(reply.size() + 4);
  uint32_t n = static_cast<uint32_t>(reply.size());
  framed.push_back(static_cast<char>(n >> 24));
  framed.push_back(static_cast<char>(n >> 16));
  framed.push_back(static_cast<char>(n >> 8));
  framed.push_back(static_cast<char>(n));
  framed.append(reinterpret_cast<const char*>(reply.data()), reply.size());
  return framed;
}

void sendHttp(int fd, const HttpResponse& response, bool truncate) {
  std::string head = "HTTP/1.0 " + std::to_string(response.status) + " " + response.reason +
                     "\r\nContent-Type: " + response.contentType +
                     "\r\nContent-Length: " + std::to_string(response.body.size()) + "\r\n\r\n";
  sendAllBytes(fd, head.data(), head.size());
  size_t n = truncate ? response.body.size() / 2 : response.body.size();
  sendAllBytes(fd, response.body.data(), n);
}

// The head of an HTTP request: request line and header lines.
bool readHttpHead(RequestInput& in, std::string& head) {
  unsigned char c;
  while (head.size() < kMaxHttpHead) {
    if (in.read(&c, 1) < 1) return false;
    head.push_back(static_cast<char>(c));
    if (head.size() >= 4 && head.compare(head.size() - 4, 4, "\r\n\r\n") == 0) return true;
  }
  return false;
}

bool parseHttpHead(const std::string& head, HttpRequest& request) {
  size_t lineEnd = head.find("\r\n");
  std::string line = head.substr(0, lineEnd);
  size_t first = line.find(' ');
  size_t second = first == std::string::npos ? first : line.find(' ', first + 1);
  if (second == std::string::npos) return false;
  request.method = line.substr(0, first);
  request.target = line.substr(first + 1, second - first - 1);
  if (line.compare(second + 1, 5, "HTTP/") != 0) return false;
  std::string target = request.target;
  if (target.rfind("http://", 0) == 0) {
    // The form a proxy receives: the host goes, the path stays.
    request.absolute = true;
    size_t slash = target.find('/', 7);
    target = slash == std::string::npos ? "/" : target.substr(slash);
  }
  if (target.empty() || target[0] != '/') return false;
  size_t question = target.find('?');
  request.path = target.substr(0, question);
  if (question != std::string::npos) request.query = target.substr(question + 1);
  size_t at = lineEnd + 2;
  while (at < head.size()) {
    size_t end = head.find("\r\n", at);
    if (end == std::string::npos || end == at) break;
    std::string header = head.substr(at, end - at);
    size_t colon = header.find(':');
    if (colon == std::string::npos) return false;
    request.headers.emplace_back(trim(header.substr(0, colon)), trim(header.substr(colon + 1)));
    at = end + 2;
  }
  return true;
}

HttpResponse simpleResponse(int status, std::string reason) {
  HttpResponse response;
  response.status = status;
  response.reason = std::move(reason);
  return response;
}

}  // namespace

const std::string* HttpRequest::header(std::string_view name) const {
  for (const auto& entry : headers) {
    if (equalsNoCase(entry.first, name)) return &entry.second;
  }
  return nullptr;
}

std::optional<std::string> HttpRequest::parameter(std::string_view name) const {
  size_t at = 0;
  while (at <= query.size()) {
    size_t end = query.find('&', at);
    if (end == std::string::npos) end = query.size();
    std::string_view pair(query.data() + at, end - at);
    if (pair.size() > name.size() && pair.substr(0, name.size()) == name &&
        pair[name.size()] == '=') {
      return std::string(pair.substr(name.size() + 1));
    }
    at = end + 1;
  }
  return std::nullopt;
}

ServiceServer::ServiceServer(ServerOptions options, RequestDispatcher& dispatcher)
    : options_(std::move(options)), dispatcher_(dispatcher) {}

ServiceServer::~ServiceServer() { reap(true); }

bool ServiceServer::listen() {
  if (!listener_.create()) return false;
  sockaddr_in address{};
  makeAddress(&address, "127.0.0.1", options_.port);
  if (!listener_.bind(address)) return false;
  if (::listen(listener_.fd, 128) != 0) return false;
  socklen_t size = sizeof address;
  getsockname(listener_.fd, reinterpret_cast<sockaddr*>(&address), &size);
  port_ = ntohs(address.sin_port);
  return true;
}

void ServiceServer::addHttpHandler(const std::string& path, HttpHandler handler) {
  httpHandlers_[path] = std::move(handler);
}

void ServiceServer::run(const std::atomic<bool>& stopping) {
  stopping_ = &stopping;
  while (!stopping) {
    pollfd waiter{listener_.fd, POLLIN, 0};
    int ready = poll(&waiter, 1, 100);
    reap(false);
    if (ready <= 0) continue;
    int fd = ::accept4(listener_.fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    if (connections_.size() >= kMaxConnections) {
      ::close(fd);  // a flood of clients must not exhaust the threads
      continue;
    }
    auto done = std::make_shared<std::atomic<bool>>(false);
    connections_.push_back(Connection{std::thread([this, fd, done] {
                                        serve(fd);
                                        ::close(fd);
                                        *done = true;
                                      }),
                                      done});
  }
  reap(true);
}

void ServiceServer::reap(bool all) {
  for (auto it = connections_.begin(); it != connections_.end();) {
    if (all || *it->done) {
      if (it->thread.joinable()) it->thread.join();
      it = connections_.erase(it);
    } else {
      ++it;
    }
  }
}

void ServiceServer::serve(int fd) {
  try {
    RequestInput in(fd, kMaxDirectRequest, options_.idleMs, stopping_);
    if (!in.waitForRequest()) return;
    if (std::isalpha(in.peek())) {
      serveHttp(fd, in);
    } else {
      serveDirect(fd, in);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "trivenna-service: connection failed: %s\n", e.what());
  }
}

ServiceServer::Outcome ServiceServer::malformed(const std::string& problem) {
  Outcome outcome;
  BufferDataOutput out;
  writeErrorResponse(out, kErrorMalformed, L"Malformed request: " + toWideString(problem));
  outcome.reply = std::move(out.bytes());
  return outcome;
}

ServiceServer::Outcome ServiceServer::answer(const ServiceRequest& request) {
  Outcome outcome;
  long n = ++requests_;
  if (options_.fault != Fault::kNone && n > options_.faultAfter) outcome.fault = options_.fault;
  BufferDataOutput out;
  if (outcome.fault == Fault::kError) {
    writeErrorResponse(out, kErrorInjected, L"Service unavailable");
    outcome.fault = Fault::kNone;
  } else {
    dispatcher_.dispatch(request, out);
  }
  outcome.reply = std::move(out.bytes());
  return outcome;
}

void ServiceServer::stall(int fd) {
  char sink[4096];
  while (!*stopping_) {
    pollfd waiter{fd, POLLIN, 0};
    int ready = poll(&waiter, 1, 100);
    if (ready < 0 && errno != EINTR) return;
    if (ready > 0 && ::recv(fd, sink, sizeof sink, 0) <= 0) return;
  }
}

void ServiceServer::serveDirect(int fd, RequestInput& in) {
  static constexpr unsigned char kGarbage[] = {0xff, 0xff, 0xff, 0xf0, 'g', 'a', 'r', 'b'};
  for (;;) {
    ServiceRequest request;
    std::string problem;
    if (!parseRequest(in, request, &problem)) {
      // The request's end is unknown, so the connection cannot go on.
      Outcome outcome = malformed(problem);
      std::string framed = lengthPrefixed(outcome.reply);
      sendAllBytes(fd, framed.data(), framed.size());
      return;
    }
    Outcome outcome = answer(request);
    std::string framed = lengthPrefixed(outcome.reply);
    switch (outcome.fault) {
      case Fault::kClose:
        return;
      case Fault::kTruncate:
        sendAllBytes(fd, framed.data(), 4 + outcome.reply.size() / 2);
        return;
      case Fault::kStall:
        stall(fd);
        return;
      case Fault::kGarbage:
        sendAllBytes(fd, kGarbage, sizeof kGarbage);
        return;
      default:
        if (!sendAllBytes(fd, framed.data(), framed.size())) return;
    }
    if (!in.waitForRequest()) return;
  }
}

HttpResponse ServiceServer::tunnel(const HttpRequest& request, Fault* fault) {
  std::optional<std::string> text = request.parameter("REQUEST");
  if (!text) return simpleResponse(400, "Bad Request");
  int length = 0;
  std::unique_ptr<unsigned char[]> bytes =
      base64Decode(text->data(), static_cast<int>(text->size()), &length);
  std::vector<unsigned char> message(bytes.get(), bytes.get() + (bytes ? length : 0));
  RequestInput in(std::move(message));
  ServiceRequest parsed;
  std::string problem;
  Outcome outcome;
  if (!parseRequest(in, parsed, &problem)) {
    outcome = malformed(problem);
  } else if (!in.atEnd()) {
    outcome = malformed("Bytes after the request");
  } else {
    outcome = answer(parsed);
  }
  *fault = outcome.fault;
  std::string framed = lengthPrefixed(outcome.reply);
  HttpResponse response;
  response.body = base64Encode(reinterpret_cast<const unsigned char*>(framed.data()),
                               static_cast<int>(framed.size()));
  return response;
}

void ServiceServer::serveHttp(int fd, RequestInput& in) {
  std::string head;
  HttpRequest request;
  if (!readHttpHead(in, head) || !parseHttpHead(head, request)) {
    sendHttp(fd, simpleResponse(400, "Bad Request"), false);
    return;
  }
  if (const std::string* length = request.header("Content-Length")) {
    long n = std::strtol(length->c_str(), nullptr, 10);
    if (n < 0 || static_cast<size_t>(n) > kMaxHttpBody) {
      sendHttp(fd, simpleResponse(413, "Payload Too Large"), false);
      return;
    }
    request.body.resize(static_cast<size_t>(n));
    if (n > 0 && in.read(reinterpret_cast<unsigned char*>(request.body.data()),
                         static_cast<size_t>(n)) < static_cast<size_t>(n)) {
      return;
    }
  }
  if (request.absolute && options_.proxyAuth) {
    const std::string* given = request.header("Proxy-Authorization");
    std::string expected =
        "Basic " + base64Encode(reinterpret_cast<const unsigned char*>(options_.proxyAuth->data()),
                                static_cast<int>(options_.proxyAuth->size()));
    if (given == nullptr || *given != expected) {
      sendHttp(fd, simpleResponse(407, "Proxy Authentication Required"), false);
      return;
    }
  }
  if (request.path == "/proxy/index.jsp") {
    Fault fault = Fault::kNone;
    HttpResponse response = tunnel(request, &fault);
    switch (fault) {
      case Fault::kClose:
        return;
      case Fault::kStall:
        stall(fd);
        return;
      case Fault::kGarbage: {
        static constexpr char kGarbage[] = "\x01\x02 no reply here";
        sendAllBytes(fd, kGarbage, sizeof kGarbage - 1);
        return;
      }
      default:
        sendHttp(fd, response, fault == Fault::kTruncate);
        return;
    }
  }
  auto handler = httpHandlers_.find(request.path);
  if (handler == httpHandlers_.end()) {
    sendHttp(fd, simpleResponse(404, "Not Found"), false);
    return;
  }
  sendHttp(fd, handler->second(request), false);
}
