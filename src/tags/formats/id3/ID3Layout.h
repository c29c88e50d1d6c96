#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Layouts of an ID3v2 tag that the frame walk cannot read as they stand:
// unsynchronisation, the extended header and the ID3v2.4 footer.
namespace Corvanta::id3layout {

// Tag header flags.
inline constexpr uint8_t kUnsynchronised = 0x80;
inline constexpr uint8_t kExtendedHeader = 0x40;
inline constexpr uint8_t kFooter = 0x10;  // ID3v2.4 only
inline constexpr int32_t kFooterSize = 10;

// ID3v2.4 frame format flags.
inline constexpr uint8_t kFrameGrouping24 = 0x40;
inline constexpr uint8_t kFrameCompressed24 = 0x08;
inline constexpr uint8_t kFrameEncrypted24 = 0x04;
inline constexpr uint8_t kFrameUnsynchronised24 = 0x02;
inline constexpr uint8_t kFrameDataLength24 = 0x01;
// ID3v2.3 frame format flags.
inline constexpr uint8_t kFrameCompressed23 = 0x80;
inline constexpr uint8_t kFrameEncrypted23 = 0x40;
inline constexpr uint8_t kFrameGrouping23 = 0x20;

// Undoes unsynchronisation: every 0xFF 0x00 pair loses its 0x00.
std::vector<uint8_t> resynchronise(const uint8_t* bytes, size_t count);

// Bytes the extended header takes at the start of a tag body (ID3v2.3: a
// plain size that leaves itself out; ID3v2.4: a syncsafe size that counts
// itself); -1 when it is malformed or does not fit into the body.
int64_t extendedHeaderBytes(const uint8_t* body, int64_t size, int version);

}  // namespace Corvanta::id3layout
