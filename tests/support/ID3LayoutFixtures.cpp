/*
 * Assembles whole ID3v2 tags, one per layout, from a single list of frames. layoutTag takes the
 * version from versionOf, joins the plain frames and the padding, then adds the header, extended
 * header or footer that the layout needs. Frame-by-frame unsynchronisation takes a separate path,
 * since there the data changes before the frame is built around it. withId3Chunk puts a finished
 * tag into a WAV file.
 */
#include "support/ID3LayoutFixtures.h"

#include <cstdint>
#include <cstring>

namespace id3layouts {

namespace {

Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Seven bits go into each byte, high part first, so no byte reaches 0x80: 200 becomes 00 00 01 48.
void putSyncsafe(Bytes& out, uint32_t value) {
  for (int i = 3; i >= 0; --i) out.push_back(uint8_t((value >> (7 * i)) & 0x7F));
}

void putBigEndian(Bytes& out, uint32_t value) {
  for (int i = 3; i >= 0; --i) out.push_back(uint8_t(value >> (8 * i)));
}

uint32_t crc32(const Bytes& bytes) {
  uint32_t crc = 0xFFFFFFFF;
  for (uint8_t b : bytes) {
    crc ^= b;
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320 & (0 - (crc & 1)));
  }
  return ~crc;
}

// The frame's id, its data, and whether unsynchronisation changes the data.
struct Frame {
  std::string id;
  Bytes data;
};

std::vector<Frame> frames() {
  // UTF-16 with its byte-order mark FF FE: unsynchronised to FF 00 FE.
  const Bytes title = {1, 0xFF, 0xFE, 'T', 0, 0xED, 0, 't', 0, 'u', 0, 'l', 0, 'o', 0};
  Bytes comment = {0, 'e', 'n', 'g', 0};
  comment.insert(comment.end(), kComment, kComment + std::strlen(kComment));
  // The explicit length keeps the zero bytes, the first of which would otherwise end the string: 1
  // + 20 + 1 + 7 = 29.
  Bytes txxx = text(std::string("\0MusicBrainz Album Id\0abc-123", 29));
  // The literal is split after \x03 because the c of cover is a hex digit and would join the
  // escape.
  Bytes cover =
      text(std::string("\0image/x-test\0\x03"
                       "cover\0",
                       21));
  // Taken alone, these bytes gain five zeros: behind the FF before E0, 00, FF and FB, and behind
  // the FF at the end. In a whole tag the last FF is followed by the P of PRIV and gains none.
  cover.insert(cover.end(),
               {0x89, 'P', 'N', 'G', 0xFF, 0xE0, 0xFF, 0x00, 0xFF, 0xFF, 0xFB, 0x01, 0xFF});
  Bytes priv = text(std::string("owner\0", 6));
  priv.insert(priv.end(), {0xFF, 0xF3, 0x00, 0xFF});
  return {
      {"TPE1", wavfix::latin1Text(kArtist)},
      {"TIT2", title},
      {"TALB", wavfix::latin1Text(kAlbum)},
      {"TCON", wavfix::latin1Text(kGenre)},
      {"COMM", comment},
      {"TXXX", txxx},
      {"WOAR", text("http://example.com/artist")},
      {"APIC", cover},
      {"PRIV", priv},
  };
}

Bytes joined(const std::vector<Bytes>& parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

Bytes header(int version, uint8_t flags, uint32_t size) {
  Bytes out = {'I', 'D', '3', uint8_t(version), 0, flags};
  putSyncsafe(out, size);
  return out;
}

// ID3v2.4 frames with their own unsynchronisation and a data length
// indicator where unsynchronisation changes them; the album has only the
// data length indicator.
Bytes frameUnsynchronisedFrames() {
  Bytes out;
  for (const Frame& f : frames()) {
    const Bytes unsynced = unsynchronise(f.data);
    const bool changes = unsynced != f.data;
    uint16_t flags = 0;
    Bytes data = f.data;
    if (changes || f.id == "TALB") {
      flags = changes ? 0x0003 : 0x0001;
      data.clear();
      // The indicator holds the length before unsynchronisation. The title's 15 bytes grow to 16,
      // so its data becomes 00 00 00 0F and those 16 bytes, 20 in all.
      putSyncsafe(data, uint32_t(f.data.size()));
      const Bytes& body = changes ? unsynced : f.data;
      data.insert(data.end(), body.begin(), body.end());
    }
    const Bytes frame = wavfix::id3Frame(4, f.id, data, flags);
    out.insert(out.end(), frame.begin(), frame.end());
  }
  return out;
}

}  // namespace

const std::vector<LayoutName>& allLayouts() {
  static const std::vector<LayoutName> all = {
      {"v23_extended_header", Layout::extended23},
      {"v23_extended_header_crc", Layout::crc23},
      {"v24_extended_header", Layout::extended24},
      {"v23_unsynchronised", Layout::unsync23},
      {"v24_frames_unsynchronised", Layout::frameUnsync24},
      {"v24_footer", Layout::footer24},
  };
  return all;
}

int versionOf(Layout layout) {
  switch (layout) {
    case Layout::extended23:
    case Layout::crc23:
    case Layout::unsync23:
      return 3;
    default:
      return 4;
  }
}

std::vector<Bytes> plainFrames(int version) {
  std::vector<Bytes> out;
  for (const Frame& f : frames()) out.push_back(wavfix::id3Frame(version, f.id, f.data));
  return out;
}

Bytes unsynchronise(const Bytes& bytes) {
  Bytes out;
  for (size_t i = 0; i < bytes.size(); ++i) {
    out.push_back(bytes[i]);
    if (bytes[i] != 0xFF) continue;
    // The test looks at the input, not the output, so FF FF FB becomes FF 00 FF 00 FB. The end is
    // checked first, which keeps the read of the next byte inside the data.
    if (i + 1 == bytes.size() || bytes[i + 1] == 0 || bytes[i + 1] >= 0xE0) out.push_back(0);
  }
  return out;
}

Bytes layoutTag(Layout layout, size_t padding) {
  const int version = versionOf(layout);
  const Bytes frameBytes = joined(plainFrames(version));
  const Bytes zeros(padding, 0);
  switch (layout) {
    case Layout::extended23: {
      Bytes ext;
      // The size leaves out its own four bytes: 2 of flags and 4 of padding size make 6.
      putBigEndian(ext, 6);
      ext.insert(ext.end(), {0, 0});
      putBigEndian(ext, uint32_t(padding));
      const Bytes body = joined({ext, frameBytes, zeros});
      return joined({header(3, 0x40, uint32_t(body.size())), body});
    }
    case Layout::crc23: {
      Bytes ext;
      putBigEndian(ext, 10);
      ext.insert(ext.end(), {0x80, 0});
      putBigEndian(ext, uint32_t(padding));
      // The CRC covers the frames without the padding; its four bytes raise the size from 6 to 10.
      putBigEndian(ext, crc32(frameBytes));
      const Bytes body = joined({ext, frameBytes, zeros});
      return joined({header(3, 0x40, uint32_t(body.size())), body});
    }
    case Layout::extended24: {
      // Size 7 (itself counted), one flag byte: "tag is an update", whose
      // data is its length byte 0.
      Bytes ext;
      putSyncsafe(ext, 7);
      ext.insert(ext.end(), {1, 0x40, 0});
      const Bytes body = joined({ext, frameBytes, zeros});
      return joined({header(4, 0x40, uint32_t(body.size())), body});
    }
    case Layout::unsync23: {
      // The frames are built first, so their sizes count the original bytes, while the tag
      // header's size counts the inserted zeros too. A reader must undo the unsynchronisation
      // before stepping through the frames.
      const Bytes body = unsynchronise(joined({frameBytes, zeros}));
      return joined({header(3, 0x80, uint32_t(body.size())), body});
    }
    case Layout::frameUnsync24: {
      const Bytes body = joined({frameUnsynchronisedFrames(), zeros});
      return joined({header(4, 0, uint32_t(body.size())), body});
    }
    case Layout::footer24: {
      const Bytes body = joined({frameBytes, zeros});
      // The footer repeats the header with its mark reversed, and the size counts neither of them.
      Bytes footer = header(4, 0x10, uint32_t(body.size()));
      std::memcpy(footer.data(), "3DI", 3);
      return joined({header(4, 0x10, uint32_t(body.size())), body, footer});
    }
  }
  return {};
}

Bytes withId3Chunk(const Bytes& wav, const Bytes& tag) {
  Bytes out = wav;
  const Bytes chunk = {'i', 'd', '3', ' '};
  out.insert(out.end(), chunk.begin(), chunk.end());
  const auto size = uint32_t(tag.size());
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(size >> (8 * i)));
  out.insert(out.end(), tag.begin(), tag.end());
  // An odd chunk gets a zero byte that its own size leaves out but the RIFF size includes: a
  // 101-byte tag adds 110 bytes.
  if (size & 1) out.push_back(0);
  const auto riff = uint32_t(out.size() - 8);
  for (int i = 0; i < 4; ++i) out[4 + size_t(i)] = uint8_t(riff >> (8 * i));
  return out;
}

}  // namespace id3layouts
