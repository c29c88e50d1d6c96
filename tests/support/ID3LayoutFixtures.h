#pragma once

// ID3v2 tags built byte by byte in the layouts that taggers other than the
// common ones write: extended headers (with and without a CRC),
// unsynchronisation of the whole tag or frame by frame with a data length
// indicator, and the ID3v2.4 footer. Every layout holds the same frames,
// several of them with bytes that unsynchronisation changes.

#include <string>
#include <vector>

#include "support/WavFixtures.h"

namespace id3layouts {

using wavfix::Bytes;

enum class Layout { extended23, crc23, extended24, unsync23, frameUnsync24, footer24 };

struct LayoutName {
  const char* name;
  Layout layout;
};
const std::vector<LayoutName>& allLayouts();

// The frames of every layout, in the version's form (4 bytes ids, sizes
// plain for 3, syncsafe for 4), without any layout applied.
std::vector<Bytes> plainFrames(int version);
// The whole tag in that layout, with that much padding.
Bytes layoutTag(Layout layout, size_t padding = 64);
int versionOf(Layout layout);

// Unsynchronisation as the ID3v2 standard gives it: a zero byte behind
// every 0xFF followed by a byte from 0xE0 or by zero, and behind a 0xFF at
// the end.
Bytes unsynchronise(const Bytes& bytes);

// A WAV file's bytes with the tag in an "id3 " chunk at the end; the RIFF
// size follows.
Bytes withId3Chunk(const Bytes& wav, const Bytes& tag);

// What every layout's frames hold.
inline constexpr char kTitle[] = "T\xC3\xADtulo";  // UTF-8 of the UTF-16 title
inline constexpr char kArtist[] = "Artist";
inline constexpr char kAlbum[] = "Album";
inline constexpr char kGenre[] = "Rock";
inline constexpr char kComment[] = "A comment";

}  // namespace id3layouts
