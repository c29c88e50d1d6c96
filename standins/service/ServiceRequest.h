#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "service/RequestHeader.h"
#include "service/ServiceMessage.h"

// One request message as the service received it. The parser has read it
// to its end once; handlers read their body again from bodyOffset with the
// project's record code.
struct ServiceRequest {
  std::string name;  // short class name, e.g. "FeedbackRequest"
  int version = 0;
  bool hasHeader = false;
  Corvanta::RequestHeaderData header;
  int replyFieldMask = 0;            // lookups only
  std::vector<unsigned char> bytes;  // the whole message
  size_t leadInOffset = 0;           // after the version byte
  size_t bodyOffset = 0;             // after the header
};
