// Requests reach the service stand-in from any client: the parser must find
// the end of every request, or refuse it, for any bytes, and the handlers
// must answer what the parser accepted. First byte 1 (mod 4): the bytes are
// the whole stream of direct requests. 3: they are sent to the listening
// server over loopback as one connection (HTTP when they start with a
// letter: the proxy tunnel and the web endpoints). Even: the next byte picks
// a request class whose start and header (with an accepted key) are written
// here, and the rest is its body, so the handlers are reached too.
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "Catalogue.h"
#include "CatalogueHandlers.h"
#include "OnlineLookups.h"
#include "RequestDispatcher.h"
#include "RequestInput.h"
#include "RequestParser.h"
#include "ServiceServer.h"
#include "base/DataOutput.h"
#include "service/RequestHeader.h"
#include "service/ServiceMessage.h"
#include "service/Socket.h"

using namespace Corvanta;

namespace {

constexpr std::string_view kClasses[] = {
    "SubmitAnalysisRequest", "FPLookupRequest",        "SHALookupRequest",  "NameLookupRequest",
    "SongIDRequest",         "RapidNameLookupRequest", "ZYNTLookupRequest", "GenreRequest",
    "ArtistRequest",         "ArtistIDRequest",        "FeedbackRequest",   "TagFeedbackRequest",
    "UpdateRequest",         "MusicSourceRequest",     "MetaDataRequest",
};

ServiceKey demoKey() {
  ServiceKey key{};
  parseServiceKey(kDemoServiceKey, key);
  return key;
}

struct Service {
  RequestDispatcher dispatcher{{demoKey()}};
  Catalogue catalogue;
  ServiceServer server{serverOptions(), dispatcher};
  OnlineLookups lookups{CatalogueOptions{}};
  std::atomic<bool> stopping{false};
  std::thread serving;

  Service() {
    std::string problem;
    if (!catalogue.open("", &problem)) __builtin_trap();
    Track track;
    track.title = L"Blue";
    track.artist = L"Ann";
    track.album = L"Sky";
    track.genre = L"Rock";
    track.seconds = 200;
    catalogue.add(track);
    addFeedbackHandlers(dispatcher);
    addCatalogueHandlers(dispatcher, catalogue);
    lookups.addHandlers(dispatcher, server);
    setServiceKey(kDemoServiceKey, 1);
    if (!server.listen()) __builtin_trap();
    serving = std::thread([this] { server.run(stopping); });
  }
  ~Service() {
    stopping = true;
    serving.join();
  }

  static ServerOptions serverOptions() {
    ServerOptions options;
    options.port = 0;
    options.idleMs = 1000;
    return options;
  }

  // One connection: the bytes, the end of sending, then whatever comes back
  // until the server closes.
  void converse(const uint8_t* data, size_t size) const {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    makeAddress(&address, "127.0.0.1", server.port());
    // The fuzzer's own timer signal may interrupt any of these calls.
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      if (errno != EINTR) __builtin_trap();
      pollfd waiter{fd, POLLOUT, 0};
      while (poll(&waiter, 1, 10000) < 0 && errno == EINTR) {
      }
    }
    for (size_t sent = 0; sent < size;) {
      ssize_t moved = send(fd, data + sent, size - sent, MSG_NOSIGNAL);
      if (moved < 0 && errno == EINTR) continue;
      if (moved <= 0) break;
      sent += static_cast<size_t>(moved);
    }
    shutdown(fd, SHUT_WR);
    char sink[4096];
    for (;;) {
      pollfd waiter{fd, POLLIN, 0};
      int ready = poll(&waiter, 1, 10000);
      if (ready < 0 && errno == EINTR) continue;
      if (ready == 0) __builtin_trap();  // the server must answer or close
      if (ready < 0) break;
      ssize_t got = recv(fd, sink, sizeof sink, 0);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
    }
    close(fd);
  }
};

std::vector<unsigned char> requestStart(unsigned selector) {
  const std::string_view name = kClasses[selector % std::size(kClasses)];
  const RequestClass* kind = findRequestClass(name);
  BufferDataOutput out;
  writeRequestStart(out, name);
  switch (kind->leadIn) {
    case RequestLeadIn::kReplyFieldMask:
      out.writeInt(-1);
      break;
    case RequestLeadIn::kArtistRequest:
      out.writeInt(15);
      out.writeInt(1);
      out.writeBool(false);
      out.writeBool(false);
      break;
    case RequestLeadIn::kBoolTrue:
      out.writeBool(true);
      break;
    case RequestLeadIn::kNone:
      break;
  }
  if (kind->hasHeader) writeDefaultRequestHeader(out, getClientWord(), 2);
  return out.bytes();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Service service;
  if (size < 2 || size > (1u << 16)) return 0;
  if ((data[0] & 3) == 3) {
    service.converse(data + 1, size - 1);
    return 0;
  }
  std::vector<unsigned char> bytes;
  if (data[0] & 1) {
    bytes.assign(data + 1, data + size);
  } else {
    bytes = requestStart(data[1]);
    bytes.insert(bytes.end(), data + 2, data + size);
  }
  RequestInput in(std::move(bytes));
  try {
    while (!in.atEnd()) {
      ServiceRequest request;
      std::string problem;
      if (!parseRequest(in, request, &problem)) {
        if (problem.empty()) __builtin_trap();  // a refusal always says why
        break;
      }
      BufferDataOutput reply;
      service.dispatcher.dispatch(request, reply);
    }
  } catch (const std::exception&) {
    // The server answers a throwing handler by closing the connection.
  }
  return 0;
}
