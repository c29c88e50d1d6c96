// Requests reach the service stand-in from any client: the parser must find
// the end of every request, or refuse it, for any bytes, and the handlers
// must answer what the parser accepted. Odd first byte: the bytes are the
// whole stream of direct requests. Even: the next byte picks a request
// class whose start and header (with an accepted key) are written here, and
// the rest is its body, so the handlers are reached too.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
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
  ServiceServer server{ServerOptions{}, dispatcher};  // never listens
  OnlineLookups lookups{CatalogueOptions{}};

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
