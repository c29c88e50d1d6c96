#pragma once

#include <memory>
#include <string>

namespace Corvanta {

// Standard base64 (RFC 4648 alphabet, '=' padding, no line breaks).
std::string base64Encode(const unsigned char* data, int length);

// Decodes length characters of text into a new buffer and sets *outLength.
// Characters outside the alphabet count as 0. Safe on any input: unpadded or
// cut-off text decodes as far as its characters reach, and the result is
// never longer than the text implies. Null text (or no bytes) gives null
// and a length of 0. The text is not changed.
std::unique_ptr<unsigned char[]> base64Decode(const char* text, int length, int* outLength);

}  // namespace Corvanta
