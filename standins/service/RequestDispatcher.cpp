#include "RequestDispatcher.h"

#include <algorithm>

#include "base/DataInput.h"
#include "base/WideString.h"
#include "service/ServiceMessage.h"

using namespace Corvanta;

RequestDispatcher::RequestDispatcher(std::vector<ServiceKey> acceptedKeys)
    : keys_(std::move(acceptedKeys)) {}

void RequestDispatcher::add(const std::string& requestName, RequestHandler handler) {
  handlers_[requestName] = std::move(handler);
}

bool RequestDispatcher::handles(const std::string& requestName) const {
  return handlers_.find(requestName) != handlers_.end();
}

bool RequestDispatcher::keyAccepted(const RequestHeaderData& header) const {
  if (!header.keyPresent) return false;
  return std::find(keys_.begin(), keys_.end(), header.key) != keys_.end();
}

void RequestDispatcher::dispatch(const ServiceRequest& request, BufferDataOutput& reply) const {
  if (request.hasHeader && !keyAccepted(request.header)) {
    writeErrorResponse(reply, kErrorBadKey, L"Invalid client key");
    return;
  }
  auto handler = handlers_.find(request.name);
  if (handler == handlers_.end()) {
    writeErrorResponse(reply, kErrorNotSupported,
                       L"Request not supported: " + toWideString(request.name));
    return;
  }
  handler->second(request, reply);
}

uint64_t feedbackHash(const unsigned char* bytes, size_t length) {
  uint64_t hash = 14695981039346656037ull;
  for (size_t i = 0; i < length; ++i) {
    hash ^= bytes[i];
    hash *= 1099511628211ull;
  }
  return hash;
}

void addFeedbackHandlers(RequestDispatcher& dispatcher) {
  dispatcher.add("FeedbackRequest", [](const ServiceRequest& request, BufferDataOutput& reply) {
    BufferDataInput in("FeedbackRequest", request.bytes.data() + request.bodyOffset,
                       request.bytes.size() - request.bodyOffset);
    bool error = false;
    int length = in.readInt(&error);
    const unsigned char* blob = request.bytes.data() + request.bodyOffset + 4;
    writeOKResponse(reply, 2, length, static_cast<int64_t>(feedbackHash(blob, length)));
  });
  dispatcher.add("TagFeedbackRequest", [](const ServiceRequest& request, BufferDataOutput& reply) {
    BufferDataInput in("TagFeedbackRequest", request.bytes.data() + request.bodyOffset,
                       request.bytes.size() - request.bodyOffset);
    bool error = false;
    writeOKResponse(reply, 2, in.readInt(&error), 0);
  });
}
