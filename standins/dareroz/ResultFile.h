#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace dareroz {

// Builds a result in memory, big-endian, so that nothing reaches the disk
// until the whole result is known.
class ResultFile {
 public:
  static constexpr uint8_t kVersion = 1;

  ResultFile() { bytes_.push_back(kVersion); }

  void writeByte(uint8_t v) { bytes_.push_back(v); }
  void writeShort(int16_t v);
  void writeLong(int64_t v);

  const std::vector<uint8_t>& bytes() const { return bytes_; }

  // Writes the file; a failed or short write removes what was written.
  bool save(const std::string& path) const;

 private:
  std::vector<uint8_t> bytes_;
};

}  // namespace dareroz
