#include "tags/formats/mp4/MovieDuration.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <limits>
#include <vector>

#include "base/platform/Platform.h"

namespace Corvanta {

namespace {

// Boxes are read through this small positioned reader so that neither a
// file on disk nor a buffer is ever read beyond its end.
class BoxSource {
 public:
  virtual ~BoxSource() = default;
  virtual int64_t size() const = 0;
  // Exactly n bytes at offset, or false.
  virtual bool read(int64_t offset, void* out, int64_t n) const = 0;
};

class FileSource : public BoxSource {
 public:
  FileSource(int fd, int64_t size) : fd_(fd), size_(size) {}
  int64_t size() const override { return size_; }
  bool read(int64_t offset, void* out, int64_t n) const override {
    if (offset < 0 || n < 0 || offset > size_ || n > size_ - offset) return false;
    auto* p = static_cast<char*>(out);
    while (n > 0) {
      ssize_t got = ::pread(fd_, p, static_cast<size_t>(n), offset);
      if (got <= 0) return false;
      p += got;
      offset += got;
      n -= got;
    }
    return true;
  }

 private:
  int fd_;
  int64_t size_;
};

class MemorySource : public BoxSource {
 public:
  MemorySource(const uint8_t* data, int64_t size) : data_(data), size_(size) {}
  int64_t size() const override { return size_; }
  bool read(int64_t offset, void* out, int64_t n) const override {
    if (offset < 0 || n < 0 || offset > size_ || n > size_ - offset) return false;
    std::memcpy(out, data_ + offset, static_cast<size_t>(n));
    return true;
  }

 private:
  const uint8_t* data_;
  int64_t size_;
};

uint32_t be32(const uint8_t* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

uint64_t be64(const uint8_t* p) { return uint64_t{be32(p)} << 32 | be32(p + 4); }

// Finds a box of the given type among the boxes in [begin, end); the payload
// range comes back in payloadBegin / payloadEnd.
bool findBox(const BoxSource& source, int64_t begin, int64_t end, const char* type,
             int64_t& payloadBegin, int64_t& payloadEnd) {
  int64_t at = begin;
  // A file holds few top-level boxes; the bound only stops a hostile run of
  // tiny ones from costing more than a quick look.
  for (int count = 0; count < 100000 && end - at >= 8; ++count) {
    uint8_t header[16];
    if (!source.read(at, header, 8)) return false;
    uint64_t boxSize = be32(header);
    int64_t headerSize = 8;
    if (boxSize == 1) {
      if (end - at < 16 || !source.read(at + 8, header + 8, 8)) return false;
      boxSize = be64(header + 8);
      headerSize = 16;
    } else if (boxSize == 0) {
      boxSize = static_cast<uint64_t>(end - at);  // runs to the end
    }
    if (boxSize < static_cast<uint64_t>(headerSize) || boxSize > static_cast<uint64_t>(end - at))
      return false;
    if (std::memcmp(header + 4, type, 4) == 0) {
      payloadBegin = at + headerSize;
      payloadEnd = at + static_cast<int64_t>(boxSize);
      return true;
    }
    at += static_cast<int64_t>(boxSize);
  }
  return false;
}

int32_t durationFrom(const BoxSource& source) {
  int64_t moovBegin = 0;
  int64_t moovEnd = 0;
  if (!findBox(source, 0, source.size(), "moov", moovBegin, moovEnd)) return 0;
  int64_t begin = 0;
  int64_t end = 0;
  if (!findBox(source, moovBegin, moovEnd, "mvhd", begin, end)) return 0;
  uint8_t header[32];
  if (end - begin < 20 || !source.read(begin, header, 4)) return 0;
  uint64_t scale = 0;
  uint64_t duration = 0;
  if (header[0] == 1) {
    // version, flags, creation (8), modification (8), time scale, duration (8)
    if (end - begin < 32 || !source.read(begin, header, 32)) return 0;
    scale = be32(header + 20);
    duration = be64(header + 24);
    if (duration == std::numeric_limits<uint64_t>::max()) return 0;  // unknown
  } else {
    if (!source.read(begin, header, 20)) return 0;
    scale = be32(header + 12);
    duration = be32(header + 16);
    if (duration == 0xFFFFFFFFu) return 0;  // unknown
  }
  if (scale == 0) return 0;
  uint64_t whole = duration / scale;
  if (whole > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) return 0;
  return static_cast<int32_t>(whole);
}

}  // namespace

int32_t movieDuration(const std::wstring& path) {
  int fd = wopen(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  struct stat record;
  int32_t seconds = 0;
  if (::fstat(fd, &record) == 0 && S_ISREG(record.st_mode)) {
    FileSource source(fd, static_cast<int64_t>(record.st_size));
    seconds = durationFrom(source);
  }
  ::close(fd);
  return seconds;
}

int32_t movieDurationOf(const uint8_t* data, int64_t size) {
  if (data == nullptr || size <= 0) return 0;
  MemorySource source(data, size);
  return durationFrom(source);
}

}  // namespace Corvanta
