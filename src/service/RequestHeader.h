#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace Corvanta {

class DataInput;
class DataOutput;

// Who the client is. Set once at start-up (the front end sets both to
// "kestrune"), read by every request afterwards. Absent = null.
extern std::optional<std::wstring> clientName;
extern std::optional<std::wstring> clientKindName;

inline constexpr size_t kServiceKeyLength = 16;
using ServiceKey = std::array<unsigned char, kServiceKeyLength>;

// Header flag bits.
inline constexpr unsigned char kHeaderHasClientName = 0x02;
inline constexpr unsigned char kHeaderHasKey = 0x04;

// 16 for the name "kestrune", 0 for a null or empty name.
int getClientKind();
// Client kind << 8 | 0x170003, computed afresh: 0x00171003 for this program.
uint32_t getClientWord();

// Parses 32 hex digits (either case) into 16 bytes; the first digit of each
// pair is the low nibble. Converts as far as the text is good; false when the
// text is null, of another length or holds a non-digit.
bool parseServiceKey(const wchar_t* text, ServiceKey& bytes);

// Stores the user's key for every request header. Present 0: no key is sent
// (true). Otherwise false, and no key sent, for a malformed text.
bool setServiceKey(const wchar_t* text, int present);
bool setServiceKey(const std::wstring& text, int present);
// The stored key bytes while a key is present.
std::optional<ServiceKey> serviceKeyBytes();
// The key as 32 lower-case hex digits while a key is present (its text form).
std::optional<std::string> serviceKeyText();

// A request header at the given level; the version text takes no part.
void writeRequestHeader(DataOutput& out, uint32_t clientWord, const wchar_t* versionText,
                        int level);
void writeDefaultRequestHeader(DataOutput& out, uint32_t clientWord, int level);

// A header as the service reads it.
struct RequestHeaderData {
  int version = 0;
  unsigned char flags = 0;
  uint32_t clientWord = 0;
  std::optional<std::wstring> clientName;
  bool keyPresent = false;
  ServiceKey key{};
};

// Reads a header written by writeRequestHeader; false (flag set) when the
// input is short. A version above 2 fails the stream too.
bool readRequestHeader(DataInput& in, RequestHeaderData& header, bool* error);

// The client version that the catalogue client sends: 23.
int catalogueClientVersion();

// 40 lower-case hex digits and a newline on standard output.
void printDigest(const unsigned char* digest);

}  // namespace Corvanta
