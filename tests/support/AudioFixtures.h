#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/WavFixtures.h"

// Builders of MPEG Layer III audio and ID3 pieces for tests. Frames carry a
// zero payload: enough for every header-driven computation. ID3v2 tags and
// frames come from WavFixtures (wavfix::id3Tag, wavfix::id3Frame).
namespace audiofix {

using wavfix::Bytes;

struct MpegSpec {
  int version = 1;          // 1 (MPEG-1), 2 (MPEG-2) or 25 (MPEG-2.5, not recognised)
  int bitrateIndex = 9;     // 1-14; 9 is 128 kbit/s for MPEG-1
  int sampleRateIndex = 0;  // 0 is 44100 Hz for MPEG-1
  int channelMode = 1;      // 0 stereo, 1 joint stereo, 2 dual channel, 3 mono
  bool padding = false;
};

// Bits per second and samples per second of the spec (from the standard's tables).
int bitrateOf(const MpegSpec& spec);
int sampleRateOf(const MpegSpec& spec);
// The four header bytes.
Bytes mpegHeader(const MpegSpec& spec);
// Frame length in bytes: samplesPerFrame x bitrate / (8 x sample rate) + padding.
int frameLength(const MpegSpec& spec, int samplesPerFrame = 1152);
// One frame: header and zero payload of frameLength bytes in all.
Bytes mpegFrame(const MpegSpec& spec, int samplesPerFrame = 1152);
// count frames one after another.
Bytes mpegFrames(const MpegSpec& spec, int count, int samplesPerFrame = 1152);
// A first frame holding a Xing (or "Info") header at offset 36 (flags: 1 frame
// count, 2 byte count).
Bytes xingFrame(const MpegSpec& spec, const std::string& mark, uint32_t flags, uint32_t frames,
                uint32_t bytes);

// UTF-16 text bytes, optionally with byte-order mark and a zero unit.
Bytes utf16(const std::u16string& text, bool bigEndian, bool bom, bool terminator);
Bytes bytes(const std::string& s);
// An encoding byte followed by data.
Bytes withEncoding(uint8_t encoding, const Bytes& data);

// The 128-byte ID3v1.0 block (30-byte comment, byte 125 not zero).
Bytes id3v10Block(const std::string& title, const std::string& artist, const std::string& album,
                  const std::string& year, const std::string& comment, uint8_t genre);

// Writes a file of size bytes that starts with head and is zero (sparse) beyond it.
void writeSparse(const std::string& path, const Bytes& head, int64_t size);

}  // namespace audiofix
