#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace Corvanta {

// Read-only access to an audio file by absolute position. Small reads go
// through one growing block buffer, so walking thousands of MPEG frame
// headers costs a few large reads rather than one system call per frame.
class AudioFileReader {
 public:
  // Opens the file for reading; isOpen() tells whether that worked.
  explicit AudioFileReader(const std::wstring& path);
  ~AudioFileReader();
  AudioFileReader(const AudioFileReader&) = delete;
  AudioFileReader& operator=(const AudioFileReader&) = delete;

  bool isOpen() const { return fd_ >= 0; }
  int descriptor() const { return fd_; }
  // The file's size from its status; false when the status cannot be read.
  bool querySize(int64_t& size);

  // Exactly n bytes at position into out, bypassing the block buffer; false
  // on a short read or an error.
  bool readAt(int64_t position, void* out, int64_t n);

  // A pointer to n bytes at position (n at most kMaxView), valid until the
  // next call; null when they cannot all be read.
  const uint8_t* view(int64_t position, int32_t n) {
    if (position >= blockStart_ && position + n <= blockStart_ + blockLength_) {
      return block_.get() + (position - blockStart_);
    }
    return fill(position, n);
  }

  static constexpr int32_t kMaxView = 1 << 16;

  void close();

 private:
  const uint8_t* fill(int64_t position, int32_t n);

  int fd_ = -1;
  int64_t size_ = -1;
  std::unique_ptr<uint8_t[]> block_;
  int32_t capacity_ = 0;
  // The first read is the size of the audio scan's first window, so a
  // constant-bitrate file costs one read of 10000 bytes.
  int32_t nextFill_ = 10000;
  int64_t blockStart_ = 0;
  int32_t blockLength_ = 0;
};

}  // namespace Corvanta
