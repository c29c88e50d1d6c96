#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Corvanta {

// A song's 35 analysis values as carried in tags and output, big-endian:
// kind (1 song values only, 2 with the album's or artist's averages),
// processed byte, int32 song id, 35 int16 values, [kind 2: 35 int16
// averages]. An older form holds only the 35 values (70 bytes).
struct AnalysisRecord {
  static constexpr int kValueCount = 35;
  static constexpr size_t kOldSize = 70;
  static constexpr size_t kSongSize = 76;
  static constexpr size_t kFullSize = 146;
  // kind of a record read from the old form
  static constexpr uint8_t kOldKind = 0;

  uint8_t kind = 1;
  bool processed = false;
  int32_t songId = 0;
  std::array<int16_t, kValueCount> values{};
  std::array<int16_t, kValueCount> averages{};  // kind 2 only

  // 76 bytes for kind 1, 146 for kind 2.
  size_t size() const { return kind == 2 ? kFullSize : kSongSize; }
  // Writes size() bytes.
  void pack(unsigned char* out) const;
  std::vector<unsigned char> bytes() const;
  // Base64 text of bytes(), as tags and the tool's output carry it.
  std::string text() const;

  // Told apart by length: 70 bytes the old form (kind 0, song id 0); 76 or
  // 146 bytes whose first byte is 1 or 2 the current form; anything else
  // is not an analysis record.
  static std::optional<AnalysisRecord> unpack(const unsigned char* data, size_t length);
};

}  // namespace Corvanta
