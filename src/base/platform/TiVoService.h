#pragma once

#include <string>

struct AvahiClient;
struct AvahiEntryGroup;
struct AvahiThreadedPoll;

namespace Corvanta {

// One announced DNS-SD service and the delegate that reports its fate to the
// console. Made by publishService, ended by stopService.
class TiVoService {
 public:
  TiVoService(int port, std::string type, std::string announcedName);
  ~TiVoService();
  TiVoService(const TiVoService&) = delete;
  TiVoService& operator=(const TiVoService&) = delete;

  // Connects to the daemon and publishes; false when the service object could
  // not be set up (no daemon answering, among others).
  bool publish();

  // Delegate messages.
  void willPublish() {}
  void didNotPublish(int errorCode);
  void didStop();

 private:
  static void clientChanged(AvahiClient* client, int state, void* self);
  static void groupChanged(AvahiEntryGroup* group, int state, void* self);
  void addService(AvahiClient* client);

  int port_;
  std::string type_;
  std::string name_;
  std::string domain_;
  AvahiThreadedPoll* poll_ = nullptr;
  AvahiClient* client_ = nullptr;
  AvahiEntryGroup* group_ = nullptr;
  bool running_ = false;
};

}  // namespace Corvanta
