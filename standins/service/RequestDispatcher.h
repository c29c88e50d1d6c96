#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "ServiceRequest.h"
#include "base/DataOutput.h"
#include "service/RequestHeader.h"

// The service's error codes.
inline constexpr int kErrorBadKey = 1;
inline constexpr int kErrorMalformed = 2;
inline constexpr int kErrorInjected = 3;
inline constexpr int kErrorNotSupported = 4;

// The client key the stand-in accepts when no --key is given (a demo key,
// a setting like any other; never a real one).
inline constexpr const wchar_t* kDemoServiceKey = L"7b3e0c52a9d14f68e2c5b79a0f3d6148";

// Writes the whole reply message (class name first) for one request.
using RequestHandler = std::function<void(const ServiceRequest&, Corvanta::BufferDataOutput&)>;

// Maps request class names to the handlers that answer them, after the
// key check that every request with a header passes first.
class RequestDispatcher {
 public:
  explicit RequestDispatcher(std::vector<Corvanta::ServiceKey> acceptedKeys);

  // Replaces the handler of a class; later request handlers plug in here.
  void add(const std::string& requestName, RequestHandler handler);
  bool handles(const std::string& requestName) const;

  // The reply to a request: the handler's, or the service's ErrorResponse
  // for an unknown key or a class without a handler.
  void dispatch(const ServiceRequest& request, Corvanta::BufferDataOutput& reply) const;

  bool keyAccepted(const Corvanta::RequestHeaderData& header) const;

 private:
  std::vector<Corvanta::ServiceKey> keys_;
  std::map<std::string, RequestHandler, std::less<>> handlers_;
};

// The handlers that need no catalogue: feedback and tag feedback are
// acknowledged with an OKResponse (version 2: the blob's length and a hash
// of its bytes; for tag feedback the row count).
void addFeedbackHandlers(RequestDispatcher& dispatcher);

// 64-bit FNV-1a, the hash of the feedback acknowledgement.
uint64_t feedbackHash(const unsigned char* bytes, size_t length);
