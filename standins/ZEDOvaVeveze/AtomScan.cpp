#include "AtomScan.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

namespace zedova {
namespace {

// Real files nest containers about eight deep (moov/trak/mdia/minf/stbl/stsd,
// moov/udta/meta/ilst).
constexpr int kMaxDepth = 32;
// Atoms looked at in all; a fragmented file of many hours stays well below.
constexpr long kMaxAtoms = 1000000;
// An esds box holds a few dozen bytes; more is not read.
constexpr size_t kMaxEsds = 512;

// The atoms TagLib descends into. meta and stsd carry a header of their own
// before their children, which TagLib may or may not skip, so both readings
// are walked.
bool isContainer(const char* n) {
  static constexpr std::array<const char*, 11> kNames = {
      "moov", "udta", "mdia", "meta", "ilst", "stbl", "minf", "moof", "traf", "trak", "stsd"};
  return std::any_of(kNames.begin(), kNames.end(),
                     [n](const char* c) { return std::memcmp(n, c, 4) == 0; });
}

uint32_t be32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

uint64_t be64(const uint8_t* p) { return (uint64_t{be32(p)} << 32) | be32(p + 4); }

// Reads MPEG-4 audio decoder configuration bits, most significant first.
class BitReader {
 public:
  BitReader(const uint8_t* p, size_t n) : p_(p), n_(n) {}
  bool read(int bits, uint32_t& v) {
    v = 0;
    for (int i = 0; i < bits; ++i) {
      if (pos_ >= n_ * 8) return false;
      v = (v << 1) | ((p_[pos_ / 8] >> (7 - pos_ % 8)) & 1);
      ++pos_;
    }
    return true;
  }

 private:
  const uint8_t* p_;
  size_t n_;
  size_t pos_ = 0;
};

// One descriptor of an esds box: tag, then a length of up to four 7-bit groups.
bool readDescriptor(const uint8_t*& p, const uint8_t* end, uint8_t& tag, size_t& len) {
  if (p >= end) return false;
  tag = *p++;
  len = 0;
  for (int i = 0; i < 4; ++i) {
    if (p >= end) return false;
    const uint8_t b = *p++;
    len = (len << 7) | (b & 0x7f);
    if (!(b & 0x80)) break;
  }
  return len <= static_cast<size_t>(end - p);
}

// Channel count from an esds body (after its version and flags), 0 if unknown.
int esdsChannels(const uint8_t* p, const uint8_t* end) {
  uint8_t tag = 0;
  size_t len = 0;
  if (!readDescriptor(p, end, tag, len) || tag != 0x03 || len < 3) return 0;
  end = p + len;
  const uint8_t flags = p[2];
  p += 3;
  if (flags & 0x80) p += 2;
  if (flags & 0x40) {
    if (p >= end) return 0;
    p += 1 + *p;
  }
  if (flags & 0x20) p += 2;
  if (p > end) return 0;
  if (!readDescriptor(p, end, tag, len) || tag != 0x04 || len < 13) return 0;
  const uint8_t objectType = p[0];
  end = p + len;
  p += 13;
  if (objectType != 0x40) return 0;
  if (!readDescriptor(p, end, tag, len) || tag != 0x05) return 0;
  BitReader bits(p, len);
  uint32_t aot = 0, freq = 0, config = 0;
  if (!bits.read(5, aot)) return 0;
  if (aot == 31 && !bits.read(6, aot)) return 0;
  if (!bits.read(4, freq)) return 0;
  if (freq == 15 && !bits.read(24, freq)) return 0;
  if (!bits.read(4, config)) return 0;
  if (config >= 1 && config <= 6) return static_cast<int>(config);
  return config == 7 ? 8 : 0;
}

class Walker {
 public:
  Walker(int fd, uint64_t size) : fd_(fd), size_(size) {}

  // Walks the children from begin to end the way TagLib does: one after
  // another while the next one starts before end, stopping at a header that
  // cannot be read or has an impossible size.
  bool walk(uint64_t begin, uint64_t end, int depth) {
    uint64_t pos = begin;
    while (pos < end) {
      if (++atoms_ > kMaxAtoms) return false;
      uint8_t h[16];
      if (!readAt(pos, h, 8)) break;
      uint64_t size = be32(h);
      uint64_t header = 8;
      if (size == 1) {
        if (!readAt(pos + 8, h + 8, 8)) break;
        size = be64(h + 8);
        header = 16;
      } else if (size == 0) {
        size = size_ - pos;
      }
      if (size < header) break;
      const char* name = reinterpret_cast<const char*>(h + 4);
      const uint64_t atomEnd = size > size_ - pos ? size_ : pos + size;
      if (isContainer(name)) {
        if (depth + 1 > kMaxDepth) return false;
        const uint64_t body = pos + header;
        const bool meta = std::memcmp(name, "meta", 4) == 0;
        const bool stsd = std::memcmp(name, "stsd", 4) == 0;
        if (!walk(body, atomEnd, depth + 1)) return false;
        if (meta && !walk(body + 4, atomEnd, depth + 1)) return false;
        if (stsd) {
          if (!walk(body + 8, atomEnd, depth + 1)) return false;
          if (channels_ == 0) sampleEntries(body + 8, atomEnd);
        }
      }
      if (size > size_ - pos) break;
      pos += size;
    }
    return true;
  }

  int channels() const { return channels_; }

 private:
  bool readAt(uint64_t pos, uint8_t* buf, size_t n) const {
    if (pos > size_ || n > size_ - pos) return false;
    return pread(fd_, buf, n, static_cast<off_t>(pos)) == static_cast<ssize_t>(n);
  }

  // The sample entries of one stsd; an mp4a entry's esds (directly or inside
  // a QuickTime wave atom) gives the channel count.
  void sampleEntries(uint64_t pos, uint64_t end) {
    while (pos + 8 <= end && channels_ == 0) {
      uint8_t h[8];
      if (!readAt(pos, h, 8)) return;
      const uint64_t size = be32(h);
      if (size < 8 || size > end - pos) return;
      if (std::memcmp(h + 4, "mp4a", 4) == 0) {
        uint8_t v[2];
        if (!readAt(pos + 16, v, 2)) return;
        const unsigned version = (v[0] << 8) | v[1];
        const uint64_t extra = version == 1 ? 16 : version == 2 ? 36 : 0;
        findEsds(pos + 36 + extra, pos + size, 0);
      }
      pos += size;
    }
  }

  void findEsds(uint64_t pos, uint64_t end, int depth) {
    while (pos + 8 <= end && channels_ == 0) {
      uint8_t h[8];
      if (!readAt(pos, h, 8)) return;
      const uint64_t size = be32(h);
      if (size < 8 || size > end - pos) return;
      if (std::memcmp(h + 4, "esds", 4) == 0 && size > 12) {
        std::vector<uint8_t> body(std::min<uint64_t>(size - 12, kMaxEsds));
        if (!readAt(pos + 12, body.data(), body.size())) return;
        channels_ = esdsChannels(body.data(), body.data() + body.size());
        return;
      }
      if (std::memcmp(h + 4, "wave", 4) == 0 && depth == 0) findEsds(pos + 8, pos + size, 1);
      pos += size;
    }
  }

  int fd_;
  uint64_t size_;
  long atoms_ = 0;
  int channels_ = 0;
};

}  // namespace

AtomScan scanAtoms(const std::string& path) {
  AtomScan scan;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return scan;
  struct stat st;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    Walker walker(fd, static_cast<uint64_t>(st.st_size));
    scan.sound = walker.walk(0, static_cast<uint64_t>(st.st_size), 0);
    scan.aacChannels = walker.channels();
  }
  close(fd);
  return scan;
}

}  // namespace zedova
