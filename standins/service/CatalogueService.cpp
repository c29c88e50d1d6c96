#include "CatalogueService.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "CatalogueHandlers.h"

int takeCatalogueOption(const std::string& option, const char* value, CatalogueOptions& options,
                        std::string* problem) {
  if (option == "--db") {
    options.db = value;
  } else if (option == "--seed") {
    options.seeds.emplace_back(value);
  } else if (option == "--http-port") {
    char* end = nullptr;
    const long port = std::strtol(value, &end, 10);
    if (end == value || *end != 0 || port < 0 || port > 65535) {
      *problem = "bad HTTP port";
      return -1;
    }
    options.httpPort = static_cast<int>(port);
  } else {
    return 0;
  }
  return 1;
}

CatalogueService::~CatalogueService() { join(); }

bool CatalogueService::start(const CatalogueOptions& options, RequestDispatcher& dispatcher,
                             ServiceServer& server, const ServerOptions& serverOptions,
                             std::string* problem) {
  if (!catalogue_.open(options.db, problem)) return false;
  for (const std::string& seed : options.seeds) {
    if (!catalogue_.loadSeed(seed, problem)) return false;
  }
  addCatalogueHandlers(dispatcher, catalogue_);
  addTrackLookupHandler(server, catalogue_, dispatcher);
  httpPort_ = options.httpPort;
  if (httpPort_) {
    ServerOptions httpOptions = serverOptions;
    httpOptions.port = *httpPort_;
    httpOptions.fault = Fault::kNone;
    httpServer_ = std::make_unique<ServiceServer>(httpOptions, dispatcher);
    addTrackLookupHandler(*httpServer_, catalogue_, dispatcher);
  }
  return true;
}

bool CatalogueService::listen(std::string* problem) {
  if (!httpServer_) return true;
  if (!httpServer_->listen()) {
    *problem = "cannot listen on 127.0.0.1 port " + std::to_string(*httpPort_) + ": " +
               std::strerror(errno);
    return false;
  }
  if (*httpPort_ == 0) {
    std::printf("%d\n", httpServer_->port());
    std::fflush(stdout);
  }
  return true;
}

void CatalogueService::runInBackground(const std::atomic<bool>& stopping) {
  if (httpServer_) thread_ = std::thread([this, &stopping] { httpServer_->run(stopping); });
}

void CatalogueService::join() {
  if (thread_.joinable()) thread_.join();
}
