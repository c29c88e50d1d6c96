#pragma once

#include <string>

#include "service/Socket.h"

namespace Corvanta {

// What went wrong in an exchange with a service.
enum class ServiceFailure { kCannotConnect, kTimedOut, kClosed, kBadReply, kErrorReply };

// One line on standard error for each kind of failure and peer in a run,
// naming the peer ("Identification service localhost:10001: timed out").
// detail, when not empty, follows in parentheses. Nothing is printed while
// the program is stopping.
void reportServiceFailure(ServiceFailure kind, const std::string& peer,
                          const std::string& detail = {});
// The kind for a receive that ended short of its bytes.
ServiceFailure failureOf(ReceiveEnd end);

// The identification service is given up on for the rest of the run after
// two exchanges in a row timed out, or once it could not be connected to;
// an answer ends a run of time-outs.
void noteServiceTimedOut(const std::string& peer);
void noteServiceUnreachable(const std::string& peer);
void noteServiceAnswered();
bool serviceGivenUp();

// "Identification service host:port".
std::string identificationPeer(const std::string& host, int port);

// Back to the start of a run (for tests).
void resetServiceFailures();

}  // namespace Corvanta
