#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "RequestDispatcher.h"
#include "RequestInput.h"
#include "service/Socket.h"

// Misbehaviour the stand-in can be told to show, for the client's tests.
enum class Fault {
  kNone,
  kClose,     // read the request, close without a reply
  kTruncate,  // send the reply's start, then close
  kStall,     // read the request, never answer
  kGarbage,   // answer bytes that are no reply at all
  kError,     // answer every request with an ErrorResponse
};

struct ServerOptions {
  int port = 10001;
  Fault fault = Fault::kNone;
  int faultAfter = 0;                    // requests served well before the fault starts
  std::optional<std::string> proxyAuth;  // "user:password" demanded of proxy-form requests
  int idleMs = 3600000;                  // an idle connection is closed after this
};

struct HttpRequest {
  std::string method;
  std::string target;  // as on the request line
  bool absolute = false;
  std::string path;
  std::string query;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;

  // The value of a header (name compared without case), or null.
  const std::string* header(std::string_view name) const;
  // The value of a query parameter, or null.
  std::optional<std::string> parameter(std::string_view name) const;
};

struct HttpResponse {
  int status = 200;
  std::string reason = "OK";
  std::string contentType = "text/plain";
  std::string body;
};

using HttpHandler = std::function<HttpResponse(const HttpRequest&)>;

// The loopback server: one thread per connection. A connection whose first
// byte is a letter carries one HTTP request (the proxy tunnel or a web
// endpoint); any other carries direct requests until the client closes.
class ServiceServer {
 public:
  ServiceServer(ServerOptions options, RequestDispatcher& dispatcher);
  ~ServiceServer();

  // Binds 127.0.0.1 at the options' port (0: any free port).
  bool listen();
  int port() const { return port_; }
  // Serves until stopping turns true; joins every connection thread.
  void run(const std::atomic<bool>& stopping);

  // Web endpoints by path; "/proxy/index.jsp" is the tunnel and built in.
  void addHttpHandler(const std::string& path, HttpHandler handler);

 private:
  struct Outcome {
    Fault fault = Fault::kNone;
    std::vector<unsigned char> reply;
  };
  struct Connection {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };

  void serve(int fd);
  void serveDirect(int fd, RequestInput& in);
  void serveHttp(int fd, RequestInput& in);
  Outcome answer(const ServiceRequest& request);
  Outcome malformed(const std::string& problem);
  HttpResponse tunnel(const HttpRequest& request, Fault* fault);
  void stall(int fd);
  void reap(bool all);

  ServerOptions options_;
  RequestDispatcher& dispatcher_;
  Corvanta::Socket listener_;
  int port_ = 0;
  const std::atomic<bool>* stopping_ = nullptr;
  std::atomic<long> requests_{0};
  std::map<std::string, HttpHandler, std::less<>> httpHandlers_;
  std::vector<Connection> connections_;
};
