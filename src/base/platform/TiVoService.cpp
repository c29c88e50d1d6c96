/*
 * Announces one service over DNS-SD through Avahi and logs failures and the stop to the console.
 * publishService swaps the service in the slot; its publish call creates the client and starts a
 * poll thread, and client callbacks lead to addService once the daemon is running. Group callbacks
 * report a later collision or failure. So a true result from publish means that the client and its
 * thread are up, not that the name is already announced.
 */
#include "base/platform/TiVoService.h"

#include <avahi-client/client.h>
#include <avahi-client/publish.h>
#include <avahi-common/error.h>
#include <avahi-common/thread-watch.h>

#include <cstdio>
#include <memory>

#include "base/platform/HostName.h"
#include "base/platform/Platform.h"

namespace Corvanta {
namespace {

// The published-service slot; used only by the thread that publishes and stops.
std::unique_ptr<TiVoService> publishedService;

}  // namespace

TiVoService::TiVoService(int port, std::string type, std::string announcedName)
    : port_(port), type_(std::move(type)), name_(std::move(announcedName)) {
  // Bonjour types may be written fully qualified ("_x._tcp."); Avahi wants no final dot.
  if (type_.size() > 1 && type_.back() == '.') type_.pop_back();
}

// The thread is stopped first, so that no callback can run on a service being taken apart, and the
// client goes before the poll it is attached to. running_ is still false when publish failed
// midway, and then no stop is logged.
TiVoService::~TiVoService() {
  if (poll_ && running_) avahi_threaded_poll_stop(poll_);
  bool wasPublished = running_;
  if (client_) avahi_client_free(client_);  // frees the entry group too
  if (poll_) avahi_threaded_poll_free(poll_);
  if (wasPublished) didStop();
}

// A failing step leaves what was made so far in the members, for the destructor to free.
bool TiVoService::publish() {
  poll_ = avahi_threaded_poll_new();
  if (!poll_) return false;
  int error = 0;
  // The first state change arrives from inside avahi_client_new, on this thread.
  client_ = avahi_client_new(
      avahi_threaded_poll_get(poll_), static_cast<AvahiClientFlags>(0),
      [](AvahiClient* c, AvahiClientState s, void* self) { clientChanged(c, s, self); }, this,
      &error);
  if (!client_) return false;
  if (avahi_threaded_poll_start(poll_) < 0) return false;
  running_ = true;
  return true;
}

void TiVoService::clientChanged(AvahiClient* client, int state, void* self) {
  auto* service = static_cast<TiVoService*>(self);
  switch (state) {
    case AVAHI_CLIENT_S_RUNNING:
      if (!service->group_) service->addService(client);
      break;
    case AVAHI_CLIENT_S_COLLISION:
    case AVAHI_CLIENT_S_REGISTERING:
      if (service->group_) avahi_entry_group_reset(service->group_);
      break;
    case AVAHI_CLIENT_FAILURE:
      // client_ is still null while avahi_client_new runs; a failure at that moment is left to
      // publish, whose false result publishService logs.
      if (service->client_) service->didNotPublish(avahi_client_errno(client));
      break;
    default:
      break;
  }
}

// Takes the client as an argument because client_ is not yet assigned when the first callback
// arrives.
void TiVoService::addService(AvahiClient* client) {
  const char* domain = avahi_client_get_domain_name(client);
  domain_ = domain ? domain : "";
  group_ = avahi_entry_group_new(
      client,
      [](AvahiEntryGroup* g, AvahiEntryGroupState s, void* self) { groupChanged(g, s, self); },
      this);
  if (!group_) {
    didNotPublish(avahi_client_errno(client));
    return;
  }
  willPublish();
  if (avahi_entry_group_add_service(group_, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC,
                                    static_cast<AvahiPublishFlags>(0), name_.c_str(), type_.c_str(),
                                    nullptr, nullptr, static_cast<uint16_t>(port_), nullptr) < 0 ||
      avahi_entry_group_commit(group_) < 0)
    didNotPublish(avahi_client_errno(client));
}

void TiVoService::groupChanged(AvahiEntryGroup* group, int state, void* self) {
  auto* service = static_cast<TiVoService*>(self);
  if (state == AVAHI_ENTRY_GROUP_COLLISION || state == AVAHI_ENTRY_GROUP_FAILURE)
    service->didNotPublish(avahi_client_errno(avahi_entry_group_get_client(group)));
}

void TiVoService::didNotPublish(int errorCode) {
  char line[1024];
  // Long names are cut: at most 1023 characters and the final zero fit.
  std::snprintf(line, sizeof line, "An error occurred with service %s.%s.%s, error code = %d",
                name_.c_str(), type_.c_str(), domain_.c_str(), errorCode);
  nsLog(line);
}

void TiVoService::didStop() { nsLog("Stopped service"); }

void publishService(int port, const std::string& type, const std::string& name) {
  // The old service is ended before the new one starts, so two never run together.
  publishedService.reset();
  auto service =
      std::make_unique<TiVoService>(port, type, announcedServiceName(name, systemHostName()));
  if (!service->publish()) {
    nsLog("An error occurred initializing the NSNetService object.");
    return;  // the half-made service is released without a stop message
  }
  publishedService = std::move(service);
}

void stopService() { publishedService.reset(); }

}  // namespace Corvanta
