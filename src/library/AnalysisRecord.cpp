/*
 * Turns an analysis record into its byte and text forms and reads the bytes back. Calls chain from
 * text through bytes to pack, which writes at the offsets that unpack reads, so a change of layout
 * has to be made in both. The length handed to unpack selects the form.
 */
#include "library/AnalysisRecord.h"

#include "base/Base64.h"

namespace Corvanta {

namespace {

unsigned char* putShort(unsigned char* p, int16_t value) {
  const auto u = static_cast<uint16_t>(value);
  p[0] = static_cast<unsigned char>(u >> 8);
  p[1] = static_cast<unsigned char>(u & 0xFF);
  return p + 2;
}

// The bytes are joined unsigned before the sign is restored: 0xFF 0xFE gives 65534, which becomes
// -2.
int16_t getShort(const unsigned char* p) {
  return static_cast<int16_t>(static_cast<uint16_t>((p[0] << 8) | p[1]));
}

}  // namespace

void AnalysisRecord::pack(unsigned char* out) const {
  // Any kind other than 2 is written as 1, so a record read from the old form goes out in the
  // 76-byte form, in step with size().
  const uint8_t packedKind = kind == 2 ? 2 : 1;
  unsigned char* p = out;
  *p++ = packedKind;
  *p++ = processed ? 1 : 0;
  const auto id = static_cast<uint32_t>(songId);
  *p++ = static_cast<unsigned char>(id >> 24);
  *p++ = static_cast<unsigned char>(id >> 16);
  *p++ = static_cast<unsigned char>(id >> 8);
  *p++ = static_cast<unsigned char>(id);
  for (int16_t value : values) p = putShort(p, value);
  if (packedKind == 2) {
    for (int16_t value : averages) p = putShort(p, value);
  }
}

std::vector<unsigned char> AnalysisRecord::bytes() const {
  std::vector<unsigned char> out(size());
  pack(out.data());
  return out;
}

std::string AnalysisRecord::text() const {
  const std::vector<unsigned char> out = bytes();
  return base64Encode(out.data(), static_cast<int>(out.size()));
}

std::optional<AnalysisRecord> AnalysisRecord::unpack(const unsigned char* data, size_t length) {
  if (!data) return std::nullopt;
  AnalysisRecord record;
  if (length == kOldSize) {
    record.kind = kOldKind;
    for (int i = 0; i < kValueCount; ++i)
      record.values[i] = getShort(data + 2 * static_cast<size_t>(i));
    return record;
  }
  // The length is tested first, so data[0] is read only when at least 76 bytes are there.
  if ((length != kSongSize && length != kFullSize) || (data[0] != 1 && data[0] != 2))
    return std::nullopt;
  // The length, not the kind byte, decides whether averages follow.
  record.kind = length == kFullSize ? 2 : 1;
  record.processed = data[1] != 0;
  record.songId = static_cast<int32_t>((static_cast<uint32_t>(data[2]) << 24) |
                                       (static_cast<uint32_t>(data[3]) << 16) |
                                       (static_cast<uint32_t>(data[4]) << 8) | data[5]);
  // Six header bytes plus 35 values of two bytes make 76; the averages add 70 more, making 146.
  const unsigned char* p = data + 6;
  for (int i = 0; i < kValueCount; ++i, p += 2) record.values[i] = getShort(p);
  if (length == kFullSize) {
    for (int i = 0; i < kValueCount; ++i, p += 2) record.averages[i] = getShort(p);
  }
  return record;
}

}  // namespace Corvanta
