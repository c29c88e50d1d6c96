/*
 * Undoes the byte stuffing of unsynchronised data and measures the extended header, so that
 * ID3Reader and ID3FrameParser can work on plain frames.
 */
#include "tags/formats/id3/ID3Layout.h"

namespace Corvanta::id3layout {

std::vector<uint8_t> resynchronise(const uint8_t* bytes, size_t count) {
  std::vector<uint8_t> out;
  out.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    out.push_back(bytes[i]);
    // The skipped zero is not examined again, so FF 00 00 keeps one zero.
    if (bytes[i] == 0xFF && i + 1 < count && bytes[i + 1] == 0x00) ++i;
  }
  return out;
}

int64_t extendedHeaderBytes(const uint8_t* body, int64_t size, int version) {
  if (size < 6) return -1;
  int64_t bytes = 0;
  if (version == 4) {
    if (((body[0] | body[1] | body[2] | body[3]) & 0x80) != 0) return -1;
    bytes = (int64_t{body[0]} << 21) | (int64_t{body[1]} << 14) | (int64_t{body[2]} << 7) | body[3];
  } else {
    const int64_t stated =
        (int64_t{body[0]} << 24) | (int64_t{body[1]} << 16) | (int64_t{body[2]} << 8) | body[3];
    if (stated < 6) return -1;
    // Adds the size field's own 4 bytes: 6 becomes 10.
    bytes = stated + 4;
  }
  if (bytes < 6 || bytes > size) return -1;
  return bytes;
}

}  // namespace Corvanta::id3layout
