#include "service/HttpResponse.h"

#include <cctype>
#include <cstdint>

namespace Corvanta {
namespace {

constexpr std::string_view kHeadersEnd = "\r\n\r\n";

bool sameNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// The value of the first header of that name, without blanks around it.
std::optional<std::string_view> headerValue(std::string_view headers, std::string_view name) {
  size_t at = headers.find('\n');  // the status line is no header
  while (at != std::string_view::npos && at + 1 < headers.size()) {
    const size_t start = at + 1;
    size_t end = headers.find('\n', start);
    std::string_view line =
        headers.substr(start, end == std::string_view::npos ? end : end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const size_t colon = line.find(':');
    if (colon != std::string_view::npos && sameNoCase(line.substr(0, colon), name)) {
      std::string_view value = line.substr(colon + 1);
      while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
        value.remove_prefix(1);
      while (!value.empty() && (value.back() == ' ' || value.back() == '\t'))
        value.remove_suffix(1);
      return value;
    }
    at = end;
  }
  return std::nullopt;
}

bool isChunked(std::string_view headers) {
  std::optional<std::string_view> coding = headerValue(headers, "Transfer-Encoding");
  if (!coding) return false;
  // The last coding is the one that frames the body.
  std::string_view last = *coding;
  const size_t comma = last.rfind(',');
  if (comma != std::string_view::npos) last.remove_prefix(comma + 1);
  while (!last.empty() && last.front() == ' ') last.remove_prefix(1);
  return sameNoCase(last, "chunked");
}

// Content-Length as a number; nothing when absent or not a plain number.
std::optional<size_t> contentLength(std::string_view headers) {
  std::optional<std::string_view> value = headerValue(headers, "Content-Length");
  if (!value || value->empty() || value->size() > 18) return std::nullopt;
  size_t n = 0;
  for (char c : *value) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
    n = n * 10 + static_cast<size_t>(c - '0');
  }
  return n;
}

enum class Chunks { kMore, kDone, kBroken };

// Walks the chunks from *at (the start of a size line); appends their data
// to out when given. Stops before a chunk that has not wholly arrived.
Chunks scanChunks(std::string_view body, size_t* at, std::string* out) {
  for (;;) {
    const size_t lineEnd = body.find('\n', *at);
    if (lineEnd == std::string_view::npos)
      return body.size() - *at > 1024 ? Chunks::kBroken : Chunks::kMore;
    uint64_t size = 0;
    size_t p = *at;
    int digits = 0;
    for (; p < lineEnd && std::isxdigit(static_cast<unsigned char>(body[p])); ++p, ++digits) {
      if (digits == 15) return Chunks::kBroken;
      const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(body[p])));
      size = size * 16 + static_cast<uint64_t>(c <= '9' ? c - '0' : c - 'a' + 10);
    }
    // A size, then perhaps extensions after ";" or blanks.
    if (digits == 0 ||
        (p < lineEnd && body[p] != ';' && body[p] != ' ' && body[p] != '\t' && body[p] != '\r'))
      return Chunks::kBroken;
    if (size == 0) return Chunks::kDone;  // trailers are not needed
    const size_t dataStart = lineEnd + 1;
    if (body.size() - dataStart < size) return Chunks::kMore;
    size_t next = dataStart + static_cast<size_t>(size);
    // The data ends with CR LF (a bare LF is taken too).
    if (next < body.size() && body[next] == '\r') ++next;
    if (next >= body.size()) return Chunks::kMore;
    if (body[next] != '\n') return Chunks::kBroken;
    if (out) out->append(body.substr(dataStart, static_cast<size_t>(size)));
    *at = next + 1;
  }
}

}  // namespace

size_t httpHeadersEnd(std::string_view response) { return response.find(kHeadersEnd); }

std::optional<std::string> decodeHttpBody(std::string_view headers, std::string_view body) {
  if (isChunked(headers)) {
    std::string out;
    size_t at = 0;
    if (scanChunks(body, &at, &out) != Chunks::kDone) return std::nullopt;
    return out;
  }
  if (std::optional<size_t> length = contentLength(headers)) {
    if (body.size() < *length) return std::nullopt;
    return std::string(body.substr(0, *length));
  }
  return std::string(body);
}

bool readHttpResponse(Socket& socket, Deadline deadline, size_t limit, std::string& text,
                      ReceiveEnd* end) {
  size_t headersEnd = std::string::npos;
  bool chunked = false;
  std::optional<size_t> length;
  size_t chunkAt = 0;
  char piece[16384];
  *end = ReceiveEnd::kDone;
  for (;;) {
    if (headersEnd == std::string::npos) {
      headersEnd = httpHeadersEnd(text);
      if (headersEnd != std::string::npos) {
        const std::string_view headers(text.data(), headersEnd);
        chunked = isChunked(headers);
        if (!chunked) length = contentLength(headers);
      }
    }
    if (headersEnd != std::string::npos) {
      const std::string_view body = std::string_view(text).substr(headersEnd + kHeadersEnd.size());
      if (chunked) {
        const Chunks state = scanChunks(body, &chunkAt, nullptr);
        if (state == Chunks::kDone) return true;
        if (state == Chunks::kBroken) {
          *end = ReceiveEnd::kFailed;
          return false;
        }
      } else if (length && body.size() >= *length) {
        return true;
      }
    }
    size_t got = 0;
    const ReceiveEnd received = socket.receiveSome(piece, sizeof piece, deadline, &got);
    if (received == ReceiveEnd::kClosed) {
      // Without framing, the close ends the response.
      if (chunked || length) *end = ReceiveEnd::kClosed;
      return !chunked && !length;
    }
    if (received != ReceiveEnd::kDone) {
      *end = received;
      return false;
    }
    if (text.size() + got > limit) {
      *end = ReceiveEnd::kFailed;
      return false;
    }
    text.append(piece, got);
  }
}

}  // namespace Corvanta
