#pragma once

#include <string>

#include "RequestInput.h"
#include "ServiceRequest.h"

// Largest count of list entries a request may announce.
inline constexpr int kMaxRequestEntries = 100000;

// Reads one whole request message: class name, version, lead-in, header and
// every item of the class's body, so that the input stands at the first byte
// of the next request. False with *problem set for anything malformed: an
// unknown class, another version, a count out of range or short input.
bool parseRequest(RequestInput& in, ServiceRequest& request, std::string* problem);
