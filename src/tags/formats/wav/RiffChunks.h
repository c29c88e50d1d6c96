#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

namespace Corvanta {

// One chunk of a RIFF/WAVE file: its 4-byte id and size, where its 8-byte
// header starts and where the next chunk starts (behind the pad byte that
// follows an odd-sized body, unless the file leaves it out).
struct RiffChunk {
  char id[4] = {};
  uint32_t size = 0;
  int64_t offset = 0;
  int64_t next = 0;

  bool is(std::string_view name) const;
  int64_t body() const { return offset + 8; }
  int64_t bodyEnd() const { return offset + 8 + int64_t(size); }
};

// The chunks of a RIFF/WAVE file in file order. Chunks may come in any order;
// the walk stops at the end of the RIFF chunk (or of the file when the RIFF
// size claims more), or at the first header that is not a chunk id.
struct RiffLayout {
  bool valid = false;  // "RIFF" and "WAVE" marks
  uint32_t riffSize = 0;
  int64_t end = 0;  // where the walk had to stop
  std::vector<RiffChunk> chunks;

  // The first chunk of that id; null when there is none.
  const RiffChunk* find(std::string_view id) const;
  // The whole chunk whose body holds the bytes [from, from + count); null
  // when none.
  const RiffChunk* holding(int64_t from, int64_t count) const;
};

// Reads count bytes at offset; false when fewer arrive.
using RiffReadAt = std::function<bool(int64_t offset, uint8_t* bytes, size_t count)>;

RiffLayout readRiffLayout(const RiffReadAt& read, int64_t fileSize);
// readRiffLayout over a file descriptor.
RiffLayout readRiffLayout(int fd, int64_t fileSize);

inline uint32_t riffLE32(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline void putRiffLE32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v >> 16);
  p[3] = uint8_t(v >> 24);
}

}  // namespace Corvanta
