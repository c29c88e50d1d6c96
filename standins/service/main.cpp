// trivenna-service: the loopback stand-in for the identification service.
//
//   trivenna-service [--port N] [--key HEX]... [--fault KIND] [--fault-after N]
//                    [--proxy-auth USER:PASSWORD] [--idle-ms N]
//                    [--db FILE] [--seed FILE]... [--http-port N]
//
// Listens on 127.0.0.1 (port 10001 unless told; --port 0 picks a free port
// and prints it on standard output, as --http-port 0 prints its port on the
// next line). KIND: close, truncate, stall, garbage,
// error. Ends on SIGTERM or SIGINT.

#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "CatalogueSeed.h"
#include "CatalogueService.h"
#include "OnlineLookups.h"
#include "RequestDispatcher.h"
#include "ServiceServer.h"
#include "base/WideString.h"

using namespace Corvanta;

namespace {

std::atomic<bool> stopping{false};

void onSignal(int) { stopping = true; }

int usage(const char* problem) {
  std::fprintf(stderr, "trivenna-service: %s\n", problem);
  std::fprintf(stderr,
               "usage: trivenna-service [--port N] [--key HEX]... [--fault "
               "close|truncate|stall|garbage|error] [--fault-after N] [--proxy-auth USER:PASSWORD] "
               "[--idle-ms N] [--db FILE] [--seed FILE]... [--http-port N]\n%s%s",
               kCatalogueUsage, kSeedFormat);
  return 1;
}

bool number(const char* text, int low, int high, int* out) {
  char* end = nullptr;
  long value = std::strtol(text, &end, 10);
  if (end == text || *end != 0 || value < low || value > high) return false;
  *out = static_cast<int>(value);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::setlocale(LC_CTYPE, "C.UTF-8");
  ServerOptions options;
  CatalogueOptions catalogueOptions;
  std::string problem;
  std::vector<ServiceKey> keys;
  for (int i = 1; i < argc; ++i) {
    std::string option = argv[i];
    const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
    if (option == "--help") return usage("the stand-in for the identification service");
    if (value == nullptr) return usage(("missing value after " + option).c_str());
    ++i;
    if (option == "--port") {
      if (!number(value, 0, 65535, &options.port)) return usage("bad port");
    } else if (option == "--key") {
      ServiceKey key{};
      if (!parseServiceKey(toWideString(value).c_str(), key)) return usage("bad key");
      keys.push_back(key);
    } else if (option == "--fault") {
      std::string kind = value;
      if (kind == "close")
        options.fault = Fault::kClose;
      else if (kind == "truncate")
        options.fault = Fault::kTruncate;
      else if (kind == "stall")
        options.fault = Fault::kStall;
      else if (kind == "garbage")
        options.fault = Fault::kGarbage;
      else if (kind == "error")
        options.fault = Fault::kError;
      else
        return usage("bad fault");
    } else if (option == "--fault-after") {
      if (!number(value, 0, 1 << 30, &options.faultAfter)) return usage("bad request count");
    } else if (option == "--proxy-auth") {
      if (std::strchr(value, ':') == nullptr) return usage("bad proxy credentials");
      options.proxyAuth = value;
    } else if (option == "--idle-ms") {
      if (!number(value, 100, 1 << 30, &options.idleMs)) return usage("bad idle time");
    } else if (int taken = takeCatalogueOption(option, value, catalogueOptions, &problem)) {
      if (taken < 0) return usage(problem.c_str());
    } else {
      return usage(("unknown option " + option).c_str());
    }
  }
  if (keys.empty()) {
    ServiceKey key{};
    parseServiceKey(kDemoServiceKey, key);
    keys.push_back(key);
  }

  std::signal(SIGPIPE, SIG_IGN);
  struct sigaction action {};
  action.sa_handler = onSignal;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);

  RequestDispatcher dispatcher(std::move(keys));
  addFeedbackHandlers(dispatcher);
  bool chosen = options.port == 0;
  ServiceServer server(options, dispatcher);
  CatalogueService catalogue;
  if (!catalogue.start(catalogueOptions, dispatcher, server, options, &problem)) {
    std::fprintf(stderr, "trivenna-service: %s\n", problem.c_str());
    return 1;
  }
  OnlineLookups lookups(catalogueOptions);
  lookups.addHandlers(dispatcher, server);
  if (!server.listen()) {
    std::fprintf(stderr, "trivenna-service: cannot listen on 127.0.0.1 port %d: %s\n", options.port,
                 std::strerror(errno));
    return 1;
  }
  if (chosen) {
    std::printf("%d\n", server.port());
    std::fflush(stdout);
  }
  if (!catalogue.listen(&problem)) {
    std::fprintf(stderr, "trivenna-service: %s\n", problem.c_str());
    return 1;
  }
  catalogue.runInBackground(stopping);
  server.run(stopping);
  catalogue.join();
  return 0;
}
