#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Corvanta {

class DataInput;
class DataOutput;

// Every message starts with its class name: this prefix and the short name.
inline constexpr std::string_view kServiceClassPrefix = "music.cpp.server.";

// What stands between a request's version byte and its header.
enum class RequestLeadIn {
  kNone,
  kReplyFieldMask,  // int
  kArtistRequest,   // int 15, int 1, bool false, bool false
  kBoolTrue,        // bool true
};

struct RequestClass {
  std::string_view name;  // short name
  unsigned char version;
  RequestLeadIn leadIn;
  bool hasHeader;
};

// The request classes that this system sends, with their versions.
const RequestClass* findRequestClass(std::string_view shortName);

// The class name (prefix and short name) as UTF, then the version byte of the
// request class. Throws for a name that is not a request class.
void writeRequestStart(DataOutput& out, std::string_view shortName);
// The class name of a reply (prefix and short name) as UTF.
void writeMessageName(DataOutput& out, std::string_view shortName);

// Reads a class name; null when the stream failed.
std::optional<std::wstring> readMessageName(DataInput& in, bool* error);
// Whether the full class name is the prefix followed by shortName.
bool isMessage(const std::wstring& className, std::string_view shortName);
// The short name when the class name carries the prefix.
std::optional<std::string> shortMessageName(const std::wstring& className);

// ErrorResponse body: byte version 1, byte code, UTF message, long.
struct ErrorResponse {
  int code = 0;
  std::optional<std::wstring> message;
  int64_t value = 0;
};
// Reads the body after the class name. A version other than 1 throws
// versionMessage ("unsupported version" unless the exchange names another).
// The message, when read, goes to the program log as a plain line.
ErrorResponse readErrorResponse(DataInput& in, bool* error,
                                const char* versionMessage = "unsupported version");
void writeErrorResponse(DataOutput& out, int code, std::wstring_view message, int64_t value = 0);

// OKResponse body: byte version 1-2, int (version 2), long.
struct OKResponse {
  int version = 0;
  int number = 0;
  int64_t value = 0;
};
OKResponse readOKResponse(DataInput& in, bool* error,
                          const char* versionMessage = "unsupported version");
void writeOKResponse(DataOutput& out, int version, int number, int64_t value);

// Handles a reply that is not the expected class: an ErrorResponse is read
// and logged; anything else is ignored. True when it was an ErrorResponse.
bool handleOtherReply(const std::wstring& className, DataInput& in, bool* error,
                      const char* versionMessage = "unsupported version");

}  // namespace Corvanta
