#include "service/ServiceFailures.h"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <set>
#include <utility>

namespace Corvanta {
namespace {

std::mutex failuresMutex;
std::set<std::pair<int, std::string>> reported;
int timeOutsInARow = 0;
std::atomic<bool> givenUp{false};

const char* textOf(ServiceFailure kind) {
  switch (kind) {
    case ServiceFailure::kCannotConnect:
      return "cannot connect";
    case ServiceFailure::kTimedOut:
      return "timed out";
    case ServiceFailure::kClosed:
      return "closed the connection before the reply was whole";
    case ServiceFailure::kBadReply:
      return "bad reply";
    case ServiceFailure::kErrorReply:
      return "answered with an error";
  }
  return "failed";
}

void printLine(const std::string& line) {
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
}

void giveUp(const std::string& peer) {
  if (givenUp.exchange(true)) return;
  printLine(peer + ": not contacted again in this run\n");
}

}  // namespace

void reportServiceFailure(ServiceFailure kind, const std::string& peer, const std::string& detail) {
  if (transportCancelled.load()) return;
  std::lock_guard lock(failuresMutex);
  if (!reported.emplace(static_cast<int>(kind), peer).second) return;
  std::string line = peer + ": " + textOf(kind);
  if (!detail.empty()) line += " (" + detail + ")";
  printLine(line + "\n");
}

ServiceFailure failureOf(ReceiveEnd end) {
  switch (end) {
    case ReceiveEnd::kTimedOut:
      return ServiceFailure::kTimedOut;
    case ReceiveEnd::kClosed:
    case ReceiveEnd::kFailed:
      return ServiceFailure::kClosed;
    default:
      return ServiceFailure::kBadReply;
  }
}

void noteServiceTimedOut(const std::string& peer) {
  if (transportCancelled.load()) return;
  std::lock_guard lock(failuresMutex);
  if (++timeOutsInARow >= 2) giveUp(peer);
}

void noteServiceUnreachable(const std::string& peer) {
  if (transportCancelled.load()) return;
  std::lock_guard lock(failuresMutex);
  giveUp(peer);
}

void noteServiceAnswered() {
  std::lock_guard lock(failuresMutex);
  timeOutsInARow = 0;
}

bool serviceGivenUp() { return givenUp.load(); }

std::string identificationPeer(const std::string& host, int port) {
  return "Identification service " + host + ":" + std::to_string(port);
}

void resetServiceFailures() {
  std::lock_guard lock(failuresMutex);
  reported.clear();
  timeOutsInARow = 0;
  givenUp = false;
}

}  // namespace Corvanta
