#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "service/Socket.h"

namespace Corvanta {

// Where the headers of a response end (the index of the blank line's CR LF
// CR LF), or npos.
size_t httpHeadersEnd(std::string_view response);
// The body as the headers frame it: chunks decoded whole, or cut to
// Content-Length; nothing when the chunk framing is broken or cut short.
// Header names are matched without letter case.
std::optional<std::string> decodeHttpBody(std::string_view headers, std::string_view body);

// Reads one response into text until it is whole by the deadline: its
// Content-Length of body bytes, its last chunk, or (without either) the
// peer's close. False when it is not whole (or would grow beyond limit),
// with the reason in *end.
bool readHttpResponse(Socket& socket, Deadline deadline, size_t limit, std::string& text,
                      ReceiveEnd* end);

}  // namespace Corvanta
