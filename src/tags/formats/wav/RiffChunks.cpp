/*
 * Walks the chunk headers of a RIFF/WAVE file into a RiffLayout, skipping over the chunk bodies.
 * The bytes come through a callback, and the descriptor overload supplies one built on pread. find
 * and holding search the finished list; the pointers they return point into its vector, so they
 * must not outlive the layout.
 */
#include "tags/formats/wav/RiffChunks.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace Corvanta {

namespace {

// A hostile file of tiny chunks ends the walk here.
constexpr size_t kMaxChunks = 65536;

bool isChunkId(const uint8_t* id) {
  return std::all_of(id, id + 4, [](uint8_t c) { return c >= 0x20 && c <= 0x7E; });
}

}  // namespace

bool RiffChunk::is(std::string_view name) const {
  return name.size() == 4 && std::memcmp(id, name.data(), 4) == 0;
}

const RiffChunk* RiffLayout::find(std::string_view id) const {
  for (const RiffChunk& c : chunks)
    if (c.is(id)) return &c;
  return nullptr;
}

// A chunk whose claimed size runs past end is listed by the walk but never returned here.
const RiffChunk* RiffLayout::holding(int64_t from, int64_t count) const {
  for (const RiffChunk& c : chunks)
    if (from >= c.body() && from + count <= c.bodyEnd() && c.bodyEnd() <= end) return &c;
  return nullptr;
}

RiffLayout readRiffLayout(const RiffReadAt& read, int64_t fileSize) {
  RiffLayout layout;
  uint8_t header[12];
  if (fileSize < 12 || !read(0, header, sizeof header)) return layout;
  if (std::memcmp(header, "RIFF", 4) != 0 || std::memcmp(header + 8, "WAVE", 4) != 0) return layout;
  layout.valid = true;
  layout.riffSize = riffLE32(header + 4);
  const int64_t riffEnd = int64_t(layout.riffSize) + 8;
  // A RIFF size too small to cover the WAVE mark, or one reaching past the file, gives way to the
  // file size: in a file of 1000 bytes a stored 500 ends the walk at 508, a stored 0 at 1000.
  const int64_t end = riffEnd >= 12 && riffEnd < fileSize ? riffEnd : fileSize;
  layout.end = end;
  int64_t at = 12;
  while (at + 8 <= end && layout.chunks.size() < kMaxChunks) {
    uint8_t h[8];
    if (!read(at, h, sizeof h) || !isChunkId(h)) break;
    RiffChunk chunk;
    std::memcpy(chunk.id, h, 4);
    chunk.size = riffLE32(h + 4);
    chunk.offset = at;
    // An odd size adds one pad byte: a chunk at 12 with 5 body bytes ends at 25, and the next one
    // is expected at 26.
    chunk.next = chunk.bodyEnd() + (chunk.size & 1);
    // Some writers leave out the pad byte: take the unpadded place when only
    // it holds a chunk id.
    if ((chunk.size & 1) != 0 && chunk.next + 8 <= end) {
      uint8_t padded[4], unpadded[4];
      if (read(chunk.next, padded, 4) && !isChunkId(padded) && read(chunk.bodyEnd(), unpadded, 4) &&
          isChunkId(unpadded))
        chunk.next = chunk.bodyEnd();
    }
    layout.chunks.push_back(chunk);
    // Even an empty chunk moves the walk on by its 8 header bytes, so the loop makes progress each
    // time.
    at = chunk.next;
  }
  return layout;
}

RiffLayout readRiffLayout(int fd, int64_t fileSize) {
  return readRiffLayout(
      [fd](int64_t offset, uint8_t* bytes, size_t count) {
        while (count > 0) {
          // pread leaves the descriptor's own position alone; a return of 0, the end of the file,
          // counts as failure because bytes are still owed.
          const ssize_t n = ::pread(fd, bytes, count, off_t(offset));
          if (n < 0 && errno == EINTR) continue;
          if (n <= 0) return false;
          bytes += n;
          count -= size_t(n);
          offset += n;
        }
        return true;
      },
      fileSize);
}

}  // namespace Corvanta
