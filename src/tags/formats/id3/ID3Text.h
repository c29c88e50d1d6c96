#pragma once

#include <cstdint>
#include <string>

namespace Corvanta {

// Text of an ID3v2 frame in encoding 0 (Latin-1), 1 (UTF-16 with byte-order
// mark), 2 (UTF-16 big-endian) or 3 (UTF-8), up to its first terminator.
// Faults are logged with the file's path and give an empty text.
std::wstring decodeText(const uint8_t* data, int32_t length, int encoding,
                        const std::wstring& path);

// Description and value of a user text frame ("TXXX"); false (after logging
// the fault) when the two cannot be told apart.
bool decodeTextPair(const uint8_t* data, int32_t length, int encoding, const std::wstring& path,
                    std::wstring& description, std::wstring& value);

// The message of a text that cannot be decoded, logged as two lines: the
// path with the current time, then the message.
void logTextError(const std::wstring& path, const char* message);

}  // namespace Corvanta
