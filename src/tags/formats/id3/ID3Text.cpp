/*
 * Turns the raw bytes of ID3 text into wide strings. Both decoders branch on the encoding: 0 and 3
 * are handled as bytes ended by one zero, other numbers as 16-bit units ended by a zero unit,
 * whose byte order is settled first. decodeText takes one text and accepts it without a
 * terminator, while decodeTextPair needs one to find the border between its two texts. No state is
 * kept; a fault shows only in the log and in an empty or false result.
 */
#include "tags/formats/id3/ID3Text.h"

#include <cstring>
#include <string_view>

#include "base/Log.h"
#include "base/WideString.h"

namespace Corvanta {

namespace {

constexpr char kInvalidEncoding[] = "Error decoding ID3 tag (invalid encoding)";
constexpr char kMissingBom[] = "Error decoding ID3 tag (Missing BOM)";
constexpr char kMissingNull[] = "Error decoding ID3 tag (missing null)";
constexpr char kMismatchedBom[] = "Error decoding ID3 tag (mismatched BOM)";

// Bytes up to the first zero (or the end).
std::string_view cString(const uint8_t* data, int32_t length) {
  const void* zero = std::memchr(data, 0, static_cast<size_t>(length));
  const size_t n = zero ? static_cast<size_t>(static_cast<const uint8_t*>(zero) - data)
                        : static_cast<size_t>(length);
  return {reinterpret_cast<const char*>(data), n};
}

std::wstring decode8(const uint8_t* data, int32_t length, int encoding) {
  const std::string_view bytes = cString(data, length);
  if (encoding == 3) return toWideText(bytes);
  // The view has no zero byte behind it when the text fills the whole length, so the std::string
  // copy supplies the one c_str() needs.
  return asciiToWideString(std::string(bytes).c_str());
}

// 16-bit units from byte start in the given order, up to the first zero unit.
std::wstring decodeUnits(const uint8_t* data, int32_t length, int32_t start, bool bigEndian) {
  std::u16string units;
  units.reserve(static_cast<size_t>((length - start) / 2));
  // Both bytes of a unit must lie inside the data: with start 2 and length 6, the units at 2 and 4
  // are read.
  for (int32_t i = start; i + 1 < length; i += 2) {
    const char16_t u = bigEndian ? static_cast<char16_t>((data[i] << 8) | data[i + 1])
                                 : static_cast<char16_t>((data[i + 1] << 8) | data[i]);
    if (u == 0) break;
    units.push_back(u);
  }
  return utf16ToWideString(units.c_str());
}

// Where the units start and their byte order, for encodings 1 and 2 (an even,
// non-zero byte count). Logs the missing byte-order mark.
void unitLayout(const uint8_t* data, int encoding, const std::wstring& path, int32_t& start,
                bool& bigEndian) {
  start = 0;
  bigEndian = true;
  if (encoding == 2) return;
  if (data[0] == 0xFF && data[1] == 0xFE) {
    start = 2;
    bigEndian = false;
  } else if (data[0] == 0xFE && data[1] == 0xFF) {
    start = 2;
  } else if (data[0] == 0) {
    // No mark: a leading zero byte reads as big-endian.
  } else {
    // Little-endian is assumed either way. A zero second byte, as in 41 00, already fits that
    // order, so it is not logged.
    if (data[1] != 0) logTextError(path, kMissingBom);
    bigEndian = false;
  }
}

}  // namespace

void logTextError(const std::wstring& path, const char* message) {
  logMessage(-1, path);
  logMessage(0, message);
}

std::wstring decodeText(const uint8_t* data, int32_t length, int encoding,
                        const std::wstring& path) {
  if (!data || length <= 0) return {};
  if (encoding == 0 || encoding == 3) return decode8(data, length, encoding);
  if (length % 2 != 0) {
    logTextError(path, kInvalidEncoding);
    return {};
  }
  int32_t start;
  bool bigEndian;
  unitLayout(data, encoding, path, start, bigEndian);
  return decodeUnits(data, length, start, bigEndian);
}

bool decodeTextPair(const uint8_t* data, int32_t length, int encoding, const std::wstring& path,
                    std::wstring& description, std::wstring& value) {
  if (!data || length <= 0) {
    logTextError(path, kMissingNull);
    return false;
  }
  if (encoding == 0 || encoding == 3) {
    const void* zero = std::memchr(data, 0, static_cast<size_t>(length));
    if (!zero) {
      logTextError(path, kMissingNull);
      return false;
    }
    const int32_t end = static_cast<int32_t>(static_cast<const uint8_t*>(zero) - data);
    description = decode8(data, end, encoding);
    // A zero in the last byte gives an empty value, not a fault: for "ab" and a zero, length is 3,
    // end is 2, and end + 1 is not below 3.
    value = end + 1 < length ? decode8(data + end + 1, length - end - 1, encoding) : std::wstring();
    return true;
  }
  if (length % 2 != 0) {
    logTextError(path, kInvalidEncoding);
    return false;
  }
  int32_t start;
  bool bigEndian;
  unitLayout(data, encoding, path, start, bigEndian);
  int32_t terminator = -1;
  // Steps by whole units, so zero bytes of two neighbours are not taken for a terminator: in 41 00
  // 00 01 the middle zeros belong to different units.
  for (int32_t i = start; i + 1 < length; i += 2) {
    if (data[i] == 0 && data[i + 1] == 0) {
      terminator = i;
      break;
    }
  }
  if (terminator < 0) {
    logTextError(path, kMissingNull);
    return false;
  }
  int32_t next = terminator + 2;
  if (encoding == 1) {
    // The value repeats the byte-order mark of the description.
    if (next + 2 > length || data[next] != data[0] || data[next + 1] != data[1]) {
      logTextError(path, kMismatchedBom);
      return false;
    }
    next += 2;
  }
  // Unlike the byte encodings, a value without any bytes is refused here; an empty one needs its
  // own zero unit.
  if (next + 2 > length) {
    logTextError(path, kMissingNull);
    return false;
  }
  // Both results are set only after the last check, so a failure leaves the caller's strings
  // untouched. Passing terminator as the length stops the description just before its zero unit.
  description = decodeUnits(data, terminator, start, bigEndian);
  value = decodeUnits(data, length, next, bigEndian);
  return true;
}

}  // namespace Corvanta
