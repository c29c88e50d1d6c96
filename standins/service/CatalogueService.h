#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Catalogue.h"
#include "RequestDispatcher.h"
#include "ServiceServer.h"

// The catalogue's command-line options.
struct CatalogueOptions {
  std::string db;  // empty: in memory
  std::vector<std::string> seeds;
  std::optional<int> httpPort;  // the track lookup's own port; 0 = choose and print
};

inline constexpr const char* kCatalogueUsage =
    "  --db FILE        keep the catalogue in this SQLite file (default: in memory)\n"
    "  --seed FILE      load tracks from a seed file (may be repeated)\n"
    "  --http-port N    answer the HTTP track lookup on this port too (0: choose and print)\n";

// 1 when the option is the catalogue's (value taken), 0 when it is not, -1
// for a bad value (problem set).
int takeCatalogueOption(const std::string& option, const char* value, CatalogueOptions& options,
                        std::string* problem);

// The catalogue behind the service's handlers, with the track lookup's own
// HTTP port when one is asked for.
class CatalogueService {
 public:
  ~CatalogueService();

  // Opens and seeds the catalogue and plugs its handlers in.
  bool start(const CatalogueOptions& options, RequestDispatcher& dispatcher, ServiceServer& server,
             const ServerOptions& serverOptions, std::string* problem);
  // Binds the HTTP port (when asked for); prints it when it was chosen.
  bool listen(std::string* problem);
  // Serves the HTTP port beside the main server until stopping turns true.
  void runInBackground(const std::atomic<bool>& stopping);
  void join();

 private:
  Catalogue catalogue_;
  std::optional<int> httpPort_;
  std::unique_ptr<ServiceServer> httpServer_;
  std::thread thread_;
};
