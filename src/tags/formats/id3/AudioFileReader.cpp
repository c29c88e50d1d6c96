/*
 * Serves bytes of a file by absolute position with pread, so the descriptor's own offset is never
 * used or moved. The inline view answers from the current block when it covers the request and
 * otherwise calls fill, which replaces that block; readAt goes around it. A size learned by
 * querySize limits later fills.
 */
#include "tags/formats/id3/AudioFileReader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "base/platform/Platform.h"

namespace Corvanta {

namespace {

// Blocks double up to this size: a constant-bitrate file is done after the
// first small read, a full frame walk reads in large pieces.
constexpr int32_t kMaxBlock = 1 << 20;

}  // namespace

AudioFileReader::AudioFileReader(const std::wstring& path) {
  do {
    fd_ = wopen(path.c_str(), O_RDONLY, 0);
  } while (fd_ < 0 && errno == EINTR);
}

AudioFileReader::~AudioFileReader() { close(); }

void AudioFileReader::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  // With no length left, view cannot serve bytes of the closed file from the old block.
  blockLength_ = 0;
}

bool AudioFileReader::querySize(int64_t& size) {
  struct stat st {};
  if (fd_ < 0 || ::fstat(fd_, &st) != 0) return false;
  size_ = static_cast<int64_t>(st.st_size);
  size = size_;
  return true;
}

bool AudioFileReader::readAt(int64_t position, void* out, int64_t n) {
  if (fd_ < 0 || position < 0 || n < 0) return false;
  auto* p = static_cast<uint8_t*>(out);
  while (n > 0) {
    const size_t piece = static_cast<size_t>(std::min<int64_t>(n, 1 << 30));
    const ssize_t got = ::pread(fd_, p, piece, static_cast<off_t>(position));
    // An interrupted read has moved nothing, so the same piece is tried again; zero bytes means
    // the file ended before n was reached.
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    p += got;
    position += got;
    n -= got;
  }
  return true;
}

const uint8_t* AudioFileReader::fill(int64_t position, int32_t n) {
  if (fd_ < 0 || position < 0 || n < 0 || n > kMaxView) return nullptr;
  int64_t want = std::max(n, nextFill_);
  // Avoids a buffer larger than the rest of the file, but never asks for less than n: with size
  // 12000, position 8000, n 4 and a planned 20000, want becomes 4000.
  if (size_ >= 0) want = std::min<int64_t>(want, std::max<int64_t>(size_ - position, n));
  if (want > capacity_) {
    block_ = std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>(want));
    capacity_ = static_cast<int32_t>(want);
  }
  nextFill_ = std::min(nextFill_ * 2, kMaxBlock);
  blockStart_ = position;
  blockLength_ = 0;
  int64_t got = 0;
  while (got < want) {
    const ssize_t r = ::pread(fd_, block_.get() + got, static_cast<size_t>(want - got),
                              static_cast<off_t>(position + got));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    got += r;
  }
  blockLength_ = static_cast<int32_t>(got);
  // A short block is kept even when this request fails, so smaller views inside it can still be
  // answered.
  return got >= n ? block_.get() : nullptr;
}

}  // namespace Corvanta
