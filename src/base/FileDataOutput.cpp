#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "base/DataOutput.h"
#include "base/Log.h"
#include "base/SaveIo.h"
#include "base/WideString.h"
#include "base/platform/Platform.h"

namespace Corvanta {

// Owners always call close(); this only keeps a forgotten or abandoned stream
// (an exception between open and close) from leaking its descriptor. Pending
// bytes are not written.
FileDataOutput::~FileDataOutput() {
  if (descriptor_ >= 0) ::close(descriptor_);
}

bool FileDataOutput::open(const wchar_t* path) {
  if (descriptor_ >= 0) close();
  if (!path) return false;
  const int fd = saveio::open(toUTF8(path).c_str(), O_RDWR | O_CREAT, 0600);
  if (fd < 0) return false;
  descriptor_ = fd;
  failed_ = false;
  cursor_ = 0;
  return true;
}

bool FileDataOutput::adopt(int fd) {
  if (descriptor_ >= 0) close();
  if (fd < 0) return false;
  descriptor_ = fd;
  failed_ = false;
  cursor_ = 0;
  return true;
}

void FileDataOutput::writeBlock(size_t n) {
  cursor_ = 0;
  writeBlocks(buffer_, n);
}

// Writes n bytes that continue the file at a block boundary: whole 2048-byte
// blocks (and a last, shorter one in close) handed over in one call when the
// caller has them in one piece. A failure names the block it happened in.
void FileDataOutput::writeBlocks(const unsigned char* bytes, size_t n) {
  if (failed_) return;
  size_t written = 0;
  while (written < n) {
    ssize_t got = saveio::write(descriptor_, bytes + written, n - written);
    if (got <= 0) {
      int err = errno;
      const size_t block = written - written % kBufferSize;
      std::wstring line = L"Write failed (" + std::to_wstring(std::min(kBufferSize, n - block)) +
                          L" vs. " + std::to_wstring(written - block) + L") " +
                          std::to_wstring(descriptor_) + L" " + std::to_wstring(got < 0 ? err : 0);
      logMessage(0, line.c_str());
      failed_ = true;
      return;
    }
    written += static_cast<size_t>(got);
  }
}

void FileDataOutput::write(unsigned char byte) {
  buffer_[cursor_++] = byte;
  if (cursor_ == kBufferSize) writeBlock(kBufferSize);
}

void FileDataOutput::writeBytes(const unsigned char* bytes, size_t n) {
  if (n >= 2 * kBufferSize) {
    // The buffered block is completed first, then every whole block that
    // follows goes out at once; the blocks are those of byte-wise writing.
    const size_t fill = kBufferSize - cursor_;
    std::memcpy(buffer_ + cursor_, bytes, fill);
    writeBlock(kBufferSize);
    bytes += fill;
    n -= fill;
    const size_t whole = n - n % kBufferSize;
    writeBlocks(bytes, whole);
    bytes += whole;
    n -= whole;
  }
  while (n > 0) {
    size_t step = std::min(n, kBufferSize - cursor_);
    std::memcpy(buffer_ + cursor_, bytes, step);
    cursor_ += step;
    bytes += step;
    n -= step;
    if (cursor_ == kBufferSize) writeBlock(kBufferSize);
  }
}

// The last block, the sync and the close are all checked: a save counts only
// when the whole file reached the disk.
void FileDataOutput::close() {
  if (descriptor_ < 0) return;
  if (cursor_ > 0) writeBlock(cursor_);
  if (!failed_) {
    // A special file that cannot be synced loses nothing (the seam says so).
    if (saveio::fsync(descriptor_) < 0) failed_ = true;
  }
  if (saveio::close(descriptor_) < 0) failed_ = true;
  descriptor_ = -1;
}

}  // namespace Corvanta
