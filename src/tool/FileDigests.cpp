#include "tool/FileDigests.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "base/WideString.h"
#include "tool/Sha1.h"

DigestRead digestReadFunction = nullptr;

namespace {

ssize_t readHook(int fd, void* buffer, size_t n) {
  return digestReadFunction ? digestReadFunction(fd, buffer, n) : ::read(fd, buffer, n);
}

constexpr int kBlockSize = 8192;
// Blocks fetched by one read call: fewer system calls, and the chunk still
// fits the core's cache beside the hashing.
constexpr int kChunkBlocks = 16;

// The frame rules, inline for the scan. Layer III bit rates in kbit/s and
// sample rates in Hz, MPEG-1 then MPEG-2.
constexpr int kBitRates[2][16] = {
    {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0},
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
};
constexpr int kSampleRates[2][4] = {{44100, 48000, 32000, 0}, {22050, 24000, 16000, 0}};

struct FrameLengths {
  int bytes[2][16][4];  // without padding; 0 where the header is not valid
};

// 1152 samples a frame for MPEG-2 as well: the stored digests use it.
constexpr FrameLengths makeFrameLengths() {
  FrameLengths t{};
  for (int v = 0; v < 2; ++v)
    for (int b = 0; b < 16; ++b)
      for (int r = 0; r < 4; ++r)
        if (kBitRates[v][b] != 0 && kSampleRates[v][r] != 0)
          t.bytes[v][b][r] = kBitRates[v][b] * 1000 * 1152 / (8 * kSampleRates[v][r]);
  return t;
}
constexpr FrameLengths kFrameLengths = makeFrameLengths();

inline bool isHeader(const uint8_t* h) {
  if (h[0] != 0xFF || (h[1] & 0xE0) != 0xE0) return false;
  const int version = h[1] & 0x18;
  if (version != 0x10 && version != 0x18) return false;
  if ((h[1] & 0x06) != 0x02) return false;
  const int bitRateIndex = h[2] >> 4;
  if (bitRateIndex == 0 || bitRateIndex == 15) return false;
  if (((h[2] >> 2) & 3) == 3) return false;
  return (h[3] & 3) != 2;
}

inline int lengthOf(const uint8_t* h) {
  const int version = h[1] & 0x18;
  if (version != 0x10 && version != 0x18) return 0;
  const int length = kFrameLengths.bytes[version == 0x18 ? 0 : 1][h[2] >> 4][(h[2] >> 2) & 3];
  return length == 0 ? 0 : length + ((h[2] & 0x02) ? 1 : 0);
}

// Hands out a file's 8192-byte blocks as buffered stream reads give them: a
// block is short only at the end of the file or after a read error, and
// every block after that is empty. The blocks are read a chunk at a time.
// A block's bytes past those read hold the previous block's bytes at the
// same places (zeros before the first block), as when one block buffer is
// read into again and again.
class BlockReader {
 public:
  explicit BlockReader(const std::wstring& path) {
    // Without blocking: a FIFO must not hold the worker in open. Only a
    // regular file is read, and no further than its size at open (a file
    // that grows, or a link to a device, would never end).
    fd_ = ::open(Corvanta::toUTF8(path).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd_ < 0) return;
    struct stat record;
    if (::fstat(fd_, &record) != 0 || !S_ISREG(record.st_mode)) {
      ::close(fd_);
      fd_ = -1;
      return;
    }
    left_ = static_cast<long long>(record.st_size);
    ::posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
    buffer_ = std::make_unique_for_overwrite<uint8_t[]>(std::size_t{kChunkBlocks + 1} * kBlockSize);
    std::memset(buffer_.get(), 0, kBlockSize);
  }
  ~BlockReader() {
    if (fd_ >= 0) ::close(fd_);
  }
  BlockReader(const BlockReader&) = delete;
  BlockReader& operator=(const BlockReader&) = delete;

  bool isOpen() const { return fd_ >= 0; }

  // Whether the blocks handed out so far stay in place through the next
  // call (no new chunk is read).
  bool keepsBlocks() const { return position_ < filled_; }

  // The next block and its length in n (0 at the end); the bytes stay valid
  // at least until the next call.
  const uint8_t* next(int& n) {
    if (position_ == filled_ && !refill()) {
      n = 0;
      return nullptr;
    }
    uint8_t* block = chunk() + position_;
    n = std::min(kBlockSize, filled_ - position_);
    position_ += n;
    if (n == kBlockSize) return block;
    // A short block: the rest of the block buffer keeps the last block's
    // bytes.
    std::memcpy(last_, block - kBlockSize, kBlockSize);
    std::memcpy(last_, block, static_cast<size_t>(n));
    return last_;
  }

 private:
  uint8_t* chunk() { return buffer_.get() + kBlockSize; }

  // Keeps the chunk's last block in front of the chunk, then reads the next.
  bool refill() {
    if (ended_) return false;
    if (filled_ > 0) std::memcpy(buffer_.get(), chunk() + filled_ - kBlockSize, kBlockSize);
    position_ = filled_ = 0;
    constexpr int kChunkSize = kChunkBlocks * kBlockSize;
    while (!ended_ && filled_ < kChunkSize) {
      const size_t want = static_cast<size_t>(std::min<long long>(kChunkSize - filled_, left_));
      if (want == 0) {
        ended_ = true;
        break;
      }
      const ssize_t n = readHook(fd_, chunk() + filled_, want);
      if (n > 0) {
        filled_ += static_cast<int>(n);
        left_ -= n;
      } else if (n < 0 && errno == EINTR) {
        continue;
      } else {
        ended_ = true;  // end of file, or an error: the pass ends here
      }
    }
    return filled_ > 0;
  }

  int fd_ = -1;
  long long left_ = 0;  // bytes of the size at open not read yet
  bool ended_ = false;
  int filled_ = 0;    // bytes of the chunk read
  int position_ = 0;  // start of the next block in the chunk
  // The block before the chunk, then the chunk.
  std::unique_ptr<uint8_t[]> buffer_;
  uint8_t last_[kBlockSize];
};

void wholeFileDigest(BlockReader& in, uint8_t digest[20], Sha1BlockFunction blocks) {
  Sha1Context w;
  sha1Start(w);
  w.blocks = blocks;
  int n;
  while (const uint8_t* block = in.next(n)) sha1Update(w, block, static_cast<size_t>(n));
  sha1Finish(w, digest);
}

// The MP3 pass's two streams, hashed side by side. Bytes are not copied
// while they stay where the reader put them: the file's blocks wait as one
// run, the audio bytes as runs over them (a range that continues the last
// run lengthens it), until the reader is about to reuse its memory.
class TwoDigests {
 public:
  explicit TwoDigests(Sha1BlockFunction blocks) {
    sha1Start(file_);
    sha1Start(audio_);
    file_.blocks = audio_.blocks = blocks;
    runs_.reserve(kMaxRuns);
  }

  // Bytes that stay in place until the next flush.
  void addFile(const uint8_t* bytes, int length) {
    if (fileLength_ > 0 && bytes != fileBytes_ + fileLength_) flush();
    if (fileLength_ == 0) fileBytes_ = bytes;
    fileLength_ += static_cast<std::size_t>(length);
  }
  void addAudio(const uint8_t* bytes, int length) {
    if (length <= 0) return;
    if (!runs_.empty() && runs_.back().bytes + runs_.back().length == bytes) {
      runs_.back().length += static_cast<std::size_t>(length);
      return;
    }
    if (runs_.size() == kMaxRuns) flush();
    runs_.push_back({bytes, static_cast<std::size_t>(length)});
  }
  // Audio bytes that change before the next flush (a header kept aside).
  void addAudioCopy(const uint8_t* bytes, int length) {
    if (length <= 0) return;
    const auto size = static_cast<std::size_t>(length);
    if (copiedLength_ + size > sizeof copied_) flush();
    std::memcpy(copied_ + copiedLength_, bytes, size);
    addAudio(copied_ + copiedLength_, length);
    copiedLength_ += size;
  }

  // Hashes what waits, each audio run beside as many file bytes; the bytes
  // added may change afterwards.
  void flush() {
    std::size_t done = 0;
    for (const Run& run : runs_) {
      const std::size_t take = std::min(run.length, fileLength_ - done);
      sha1UpdatePair(file_, fileBytes_ + done, take, audio_, run.bytes, run.length);
      done += take;
    }
    sha1Update(file_, fileBytes_ + done, fileLength_ - done);
    fileLength_ = copiedLength_ = 0;
    runs_.clear();
  }

  void finish(uint8_t fileDigest[20], uint8_t audioDigest[20]) {
    flush();
    sha1Finish(file_, fileDigest);
    sha1Finish(audio_, audioDigest);
  }

 private:
  struct Run {
    const uint8_t* bytes;
    std::size_t length;
  };
  static constexpr std::size_t kMaxRuns = 256;

  Sha1Context file_, audio_;
  const uint8_t* fileBytes_ = nullptr;
  std::size_t fileLength_ = 0;
  std::vector<Run> runs_;
  uint8_t copied_[64];
  std::size_t copiedLength_ = 0;
};

// One pass with the whole-file context W and the audio context A. A frame
// header split over two blocks waits in `header`; `carry` is the number of
// bytes of the current frame in the next block (negative: the number of
// header bytes waiting). The quirks here are deliberate: the service holds
// digests made this way.
int mp3Digests(BlockReader& in, uint8_t fileDigest[20], uint8_t audioDigest[20],
               Sha1BlockFunction blocks) {
  TwoDigests digests(blocks);
  int carry = 0;
  long frames = 0;
  bool inFrame = false;
  uint8_t header[4] = {};
  // Bytes past a short last block keep those of the block before, and a
  // carried range may reach into them; carries never exceed one frame
  // (at most 1441 bytes), so every range stays inside the block.
  for (;;) {
    if (!in.keepsBlocks()) digests.flush();
    int n;
    const uint8_t* block = in.next(n);
    if (!block) break;
    digests.addFile(block, n);

    if (carry < 0) {
      const int k = -carry;  // header bytes from the previous block
      std::memcpy(header + k, block, static_cast<size_t>(4 - k));
      if (isHeader(header)) {
        ++frames;
        digests.addAudioCopy(header, k);
        carry += lengthOf(header);
        digests.addAudio(block, carry);
        inFrame = true;
      }
    }

    if (inFrame && carry > 0) digests.addAudio(block, carry);

    int p;
    if (carry >= 0) {
      p = carry;
    } else {
      p = 0;
      inFrame = false;
    }
    while (p < n) {
      if (p + 3 >= n || !isHeader(block + p)) {
        ++p;
        inFrame = false;
        continue;
      }
      ++frames;
      std::memcpy(header, block + p, 4);
      const int e = p + lengthOf(header);
      if (e <= n - 3) {
        digests.addAudio(block + p, e - p);
        p = e;
        inFrame = true;
        continue;
      }
      carry = e - n;
      inFrame = true;
      if (carry >= 0) {
        digests.addAudio(block + p, n - p);
      } else {
        // The frame ends one or two bytes before the block does: those
        // bytes may begin the next header. Nothing of this frame is hashed.
        std::memcpy(header, block + e, static_cast<size_t>(n - e));
      }
      break;
    }
  }

  digests.finish(fileDigest, audioDigest);
  return frames > 0 ? kBothDigestsValid : kFileDigestValid;
}

// Whole file into W, and the bytes from `offset` on into A, in one pass.
int offsetDigests(BlockReader& in, uint8_t fileDigest[20], uint8_t audioDigest[20], int offset,
                  Sha1BlockFunction blocks) {
  Sha1Context w, a;
  sha1Start(w);
  sha1Start(a);
  w.blocks = a.blocks = blocks;
  const long long start = offset > 0 ? offset : 0;
  long long position = 0;
  int n;
  for (const uint8_t* block; (block = in.next(n)) != nullptr; position += n) {
    if (position + n > start) {
      const long long skip = start > position ? start - position : 0;
      sha1UpdatePair(w, block, static_cast<size_t>(n), a, block + skip,
                     static_cast<size_t>(n - skip));
    } else {
      sha1Update(w, block, static_cast<size_t>(n));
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
  return position + 3 < end && isHeader(bytes + position);
}

int frameLength(const uint8_t* header) { return lengthOf(header); }

int fileDigests(const std::wstring& path, uint8_t fileDigest[20], uint8_t audioDigest[20],
                Sha1BlockFunction blocks) {
  try {
    BlockReader in(path);
    if (!in.isOpen()) return kNoDigest;
    if (endsWith(path, L".mp3")) return mp3Digests(in, fileDigest, audioDigest, blocks);
    wholeFileDigest(in, fileDigest, blocks);
    return kFileDigestValid;
  } catch (...) {
    return kNoDigest;
  }
}

int fileDigests(const std::wstring& path, uint8_t fileDigest[20], uint8_t audioDigest[20]) {
  return fileDigests(path, fileDigest, audioDigest, sha1BestBlockFunction());
}

int fileDigestsWithOffset(const std::wstring& path, uint8_t fileDigest[20], uint8_t audioDigest[20],
                          int offset) {
  const Sha1BlockFunction blocks = sha1BestBlockFunction();
  try {
    BlockReader in(path);
    if (!in.isOpen()) return kNoDigest;
    if (endsWith(path, L".mp3")) return mp3Digests(in, fileDigest, audioDigest, blocks);
    if (endsWith(path, L".m4a")) return offsetDigests(in, fileDigest, audioDigest, offset, blocks);
    wholeFileDigest(in, fileDigest, blocks);
    return kFileDigestValid;
  } catch (...) {
    return kNoDigest;
  }
}
