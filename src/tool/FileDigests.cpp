#include "tool/FileDigests.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/WideString.h"
#include "tool/Sha1.h"

namespace {

constexpr int kBlockSize = 8192;

// Reads a file in whole blocks, as buffered stream reads do: a block is short
// only at the end of the file or after a read error, and every read after
// that gives 0.
class BlockReader {
 public:
  explicit BlockReader(const std::wstring& path) {
    fd_ = ::open(Corvanta::toUTF8(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ >= 0) ::posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
  }
  ~BlockReader() {
    if (fd_ >= 0) ::close(fd_);
  }
  BlockReader(const BlockReader&) = delete;
  BlockReader& operator=(const BlockReader&) = delete;

  bool isOpen() const { return fd_ >= 0; }

  int read(uint8_t* block) {
    int got = 0;
    while (!ended_ && got < kBlockSize) {
      ssize_t n = ::read(fd_, block + got, static_cast<size_t>(kBlockSize - got));
      if (n > 0) {
        got += static_cast<int>(n);
      } else if (n < 0 && errno == EINTR) {
        continue;
      } else {
        ended_ = true;  // end of file, or an error: the pass ends here
      }
    }
    return got;
  }

 private:
  int fd_ = -1;
  bool ended_ = false;
};

void wholeFileDigest(BlockReader& in, uint8_t digest[20]) {
  alignas(64) uint8_t block[kBlockSize];
  Sha1Context w;
  sha1Start(w);
  for (int n; (n = in.read(block)) > 0;) sha1Update(w, block, static_cast<size_t>(n));
  sha1Finish(w, digest);
}

// One pass with the whole-file context W and the audio context A. A frame
// header split over two blocks waits in `header`; `carry` is the number of
// bytes of the current frame in the next block (negative: the number of
// header bytes waiting). The quirks here are deliberate: the service holds
// digests made this way.
int mp3Digests(BlockReader& in, uint8_t fileDigest[20], uint8_t audioDigest[20]) {
  Sha1Context w, a;
  sha1Start(w);
  sha1Start(a);
  int carry = 0;
  long frames = 0;
  bool inFrame = false;
  uint8_t header[4] = {};
  // Bytes past a short last block keep those of the block before, and a
  // carried range may reach into them; carries never exceed one frame
  // (at most 1441 bytes), so every range stays inside the block.
  alignas(64) uint8_t block[kBlockSize] = {};

  for (int n; (n = in.read(block)) >= 1;) {
    sha1Update(w, block, static_cast<size_t>(n));

    if (carry < 0) {
      const int k = -carry;  // header bytes from the previous block
      std::memcpy(header + k, block, static_cast<size_t>(4 - k));
      if (isFrameHeader(header, 0, 4)) {
        ++frames;
        sha1Update(a, header, static_cast<size_t>(k));
        carry += frameLength(header);
        sha1Update(a, block, static_cast<size_t>(carry));
        inFrame = true;
      }
    }

    if (inFrame && carry > 0) sha1Update(a, block, static_cast<size_t>(carry));

    int p;
    if (carry >= 0) {
      p = carry;
    } else {
      p = 0;
      inFrame = false;
    }
    while (p < n) {
      if (!isFrameHeader(block, p, n)) {
        ++p;
        inFrame = false;
        continue;
      }
      ++frames;
      std::memcpy(header, block + p, 4);
      const int e = p + frameLength(header);
      if (e <= n - 3) {
        sha1Update(a, block + p, static_cast<size_t>(e - p));
        p = e;
        inFrame = true;
        continue;
      }
      carry = e - n;
      inFrame = true;
      if (carry >= 0) {
        sha1Update(a, block + p, static_cast<size_t>(n - p));
      } else {
        // The frame ends one or two bytes before the block does: those
        // bytes may begin the next header. Nothing of this frame is hashed.
        std::memcpy(header, block + e, static_cast<size_t>(n - e));
      }
      break;
    }
  }

  sha1Finish(w, fileDigest);
  sha1Finish(a, audioDigest);
  return frames > 0 ? kBothDigestsValid : kFileDigestValid;
}

// Whole file into W, and the bytes from `offset` on into A, in one pass.
int offsetDigests(BlockReader& in, uint8_t fileDigest[20], uint8_t audioDigest[20], int offset) {
  alignas(64) uint8_t block[kBlockSize];
  Sha1Context w, a;
  sha1Start(w);
  sha1Start(a);
  const long long start = offset > 0 ? offset : 0;
  long long position = 0;
  for (int n; (n = in.read(block)) > 0; position += n) {
    sha1Update(w, block, static_cast<size_t>(n));
    if (position + n > start) {
      const long long skip = start > position ? start - position : 0;
      sha1Update(a, block + skip, static_cast<size_t>(n - skip));
    }
  }
  sha1Finish(w, fileDigest);
  sha1Finish(a, audioDigest);
  return kBothDigestsValid;
}

bool endsWith(const std::wstring& path, const wchar_t* suffix) {
  return path.size() > 4 && path.compare(path.size() - 4, 4, suffix) == 0;
}

}  // namespace

bool isFrameHeader(const uint8_t* bytes, int position, int end) {
  if (position + 3 >= end) return false;
  const uint8_t* h = bytes + position;
  if (h[0] != 0xFF || (h[1] & 0xE0) != 0xE0) return false;
  const int version = h[1] & 0x18;
  if (version != 0x10 && version != 0x18) return false;
  if ((h[1] & 0x06) != 0x02) return false;
  const int bitRateIndex = h[2] >> 4;
  if (bitRateIndex == 0 || bitRateIndex == 15) return false;
  if (((h[2] >> 2) & 3) == 3) return false;
  return (h[3] & 3) != 2;
}

int frameLength(const uint8_t* header) {
  // Layer III bit rates in kbit/s and sample rates in Hz.
  static constexpr int kBitRates[2][16] = {
      {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0},  // MPEG-1
      {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},      // MPEG-2
  };
  static constexpr int kSampleRates[2][4] = {{44100, 48000, 32000, 0}, {22050, 24000, 16000, 0}};
  const int version = header[1] & 0x18;
  if (version != 0x10 && version != 0x18) return 0;
  const int v = version == 0x18 ? 0 : 1;
  const int bitRate = kBitRates[v][header[2] >> 4] * 1000;
  const int sampleRate = kSampleRates[v][(header[2] >> 2) & 3];
  if (bitRate == 0 || sampleRate == 0) return 0;
  // 1152 samples a frame for MPEG-2 as well: the stored digests use it.
  return bitRate * 1152 / (8 * sampleRate) + ((header[2] & 0x02) ? 1 : 0);
}

int fileDigests(const std::wstring& path, uint8_t fileDigest[20], uint8_t audioDigest[20]) {
  try {
    BlockReader in(path);
    if (!in.isOpen()) return kNoDigest;
    if (endsWith(path, L".mp3")) return mp3Digests(in, fileDigest, audioDigest);
    wholeFileDigest(in, fileDigest);
    return kFileDigestValid;
  } catch (...) {
    return kNoDigest;
  }
}

int fileDigestsWithOffset(const std::wstring& path, uint8_t fileDigest[20], uint8_t audioDigest[20],
                          int offset) {
  try {
    BlockReader in(path);
    if (!in.isOpen()) return kNoDigest;
    if (endsWith(path, L".mp3")) return mp3Digests(in, fileDigest, audioDigest);
    if (endsWith(path, L".m4a")) return offsetDigests(in, fileDigest, audioDigest, offset);
    wholeFileDigest(in, fileDigest);
    return kFileDigestValid;
  } catch (...) {
    return kNoDigest;
  }
}
