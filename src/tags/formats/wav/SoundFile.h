#pragma once

#include <cstdint>

namespace Corvanta {

// A file of 16-bit samples: opened, read whole into a buffer, closed.
class SoundFile {
 public:
  SoundFile() = default;
  SoundFile(const SoundFile&) = delete;
  SoundFile& operator=(const SoundFile&) = delete;
  virtual ~SoundFile() = default;

  // UTF-8 path; reads and checks the header, leaving the position at the samples.
  virtual bool open(const char* path) = 0;
  // getSampleCount() samples into buffer; false when fewer arrive.
  virtual bool read(int16_t* buffer) = 0;
  virtual void close() = 0;
  // All channels together.
  virtual int32_t getSampleCount() const = 0;
  virtual int32_t getSampleRate() const = 0;
  virtual void setSampleRate(int32_t rate) = 0;
  virtual bool isStereo() const = 0;
};

}  // namespace Corvanta
