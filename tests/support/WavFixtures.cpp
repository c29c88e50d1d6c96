/*
 * Builds WAV files, ID3 tags and filler bytes in memory, and moves such byte vectors to and from
 * disk. The builders append to a body first and put the header in front afterwards, because the
 * header carries the body's size. Their output depends on the arguments alone, so a test can
 * compare bytes exactly; TempDir gives it a folder to write them in.
 */
#include "support/WavFixtures.h"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace wavfix {

namespace {

void putLE32(Bytes& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}
void putLE16(Bytes& out, uint16_t v) {
  out.push_back(uint8_t(v));
  out.push_back(uint8_t(v >> 8));
}
// Short ids are padded with blanks and longer ones cut to four characters.
void putId(Bytes& out, const std::string& id) {
  for (size_t i = 0; i < 4; ++i) out.push_back(i < id.size() ? uint8_t(id[i]) : uint8_t(' '));
}

}  // namespace

Bytes buildWav(const WavSpec& spec) {
  Bytes body;
  putId(body, "WAVE");
  putId(body, "fmt ");
  putLE32(body, spec.fmtSize);
  putLE16(body, spec.formatTag);
  putLE16(body, spec.channels);
  putLE32(body, spec.sampleRate);
  // Bits are rounded up to whole bytes: 16-bit stereo gives 2 * 2 = 4, and 12-bit stereo gives 4
  // as well.
  const uint32_t blockAlign = spec.channels * ((spec.bitsPerSample + 7u) / 8u);
  putLE32(body, spec.sampleRate * blockAlign);
  putLE16(body, uint16_t(blockAlign));
  putLE16(body, spec.bitsPerSample);
  for (uint32_t i = 16; i < spec.fmtSize; ++i) body.push_back(0);
  for (const auto& [id, chunk] : spec.chunksBeforeData) {
    putId(body, id);
    putLE32(body, uint32_t(chunk.size()));
    body.insert(body.end(), chunk.begin(), chunk.end());
  }
  putId(body, "data");
  putLE32(body, spec.dataBytes);
  // The pattern runs 3, 10, 17 and so on and repeats after 256 bytes, so a shifted or cut copy
  // shows up in a comparison.
  for (uint32_t i = 0; i < spec.dataBytes; ++i) body.push_back(uint8_t((i * 7u + 3u) & 0xFF));
  body.insert(body.end(), spec.after.begin(), spec.after.end());

  Bytes out;
  putId(out, "RIFF");
  // The size counts "WAVE" and all that follows, including spec.after, but not the 8 bytes of this
  // header.
  putLE32(out, uint32_t(body.size()));
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

Bytes id3Frame(int version, const std::string& id, const Bytes& data, uint16_t flags,
               bool plainSize) {
  Bytes out(id.begin(), id.end());
  const auto size = uint32_t(data.size());
  // Version 2 frames have a three-byte size and no flags, so the flags argument is ignored for
  // them.
  if (version == 2) {
    for (int i = 2; i >= 0; --i) out.push_back(uint8_t(size >> (8 * i)));
  } else {
    for (int i = 3; i >= 0; --i)
      out.push_back(version == 4 && !plainSize ? uint8_t((size >> (7 * i)) & 0x7F)
                                               : uint8_t(size >> (8 * i)));
    out.push_back(uint8_t(flags >> 8));
    out.push_back(uint8_t(flags));
  }
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

Bytes id3Tag(int version, const std::vector<Bytes>& frames, size_t padding, uint8_t flags) {
  Bytes body;
  for (const Bytes& f : frames) body.insert(body.end(), f.begin(), f.end());
  // Padding is part of the body and counts in the tag size; the ten header bytes do not.
  body.resize(body.size() + padding, 0);
  Bytes out = {'I', 'D', '3', uint8_t(version), 0, flags};
  const auto size = uint32_t(body.size());
  for (int i = 3; i >= 0; --i) out.push_back(uint8_t((size >> (7 * i)) & 0x7F));
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

Bytes latin1Text(const std::string& text) {
  Bytes out = {0};
  out.insert(out.end(), text.begin(), text.end());
  return out;
}

Bytes id3v1Block(const std::string& title, const std::string& artist, const std::string& album,
                 const std::string& year, const std::string& comment, uint8_t track,
                 uint8_t genre) {
  Bytes out(128, 0);
  std::memcpy(out.data(), "TAG", 3);
  auto put = [&out](size_t at, size_t room, const std::string& s) {
    std::memcpy(out.data() + at, s.data(), std::min(room, s.size()));
  };
  put(3, 30, title);
  put(33, 30, artist);
  put(63, 30, album);
  put(93, 4, year);
  // The comment stops at 28 bytes so that byte 125 stays zero, which marks byte 126 as the track
  // number in ID3v1.1.
  put(97, 28, comment);
  out[126] = track;
  out[127] = genre;
  return out;
}

Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

Bytes filler(size_t count, uint8_t seed) {
  Bytes out(count);
  // The same seed gives the same bytes, all from 0x20 to 0x5F.
  uint32_t x = seed;
  for (size_t i = 0; i < count; ++i) {
    x = x * 1103515245u + 12345u;
    out[i] = uint8_t(0x20 + (x >> 16) % 0x40);  // printable, never an MPEG sync byte
  }
  // Break any accidental marks.
  for (size_t i = 0; i + 2 < count; ++i) {
    if ((out[i] == 'I' && out[i + 1] == 'D' && out[i + 2] == '3') ||
        (out[i] == 'T' && out[i + 1] == 'A' && out[i + 2] == 'G'))
      out[i] = '.';
  }
  return out;
}

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/kestrune-wav-XXXXXX";
  // mkdtemp replaces the X characters in place, so it needs a writable, null-terminated copy.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (::mkdtemp(buffer.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  dir = buffer.data();
}

TempDir::~TempDir() {
  std::error_code ignored;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(dir, ignored);
}

void writeBytes(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

Bytes readBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that can't be opened reads as empty, without an error.
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Bytes slice(const Bytes& bytes, size_t offset, long count) {
  if (offset >= bytes.size()) return {};
  // For 10 bytes, offset 8 and count 5 give the last 2.
  const size_t end = count < 0 ? bytes.size() : std::min(bytes.size(), offset + size_t(count));
  return Bytes(bytes.begin() + long(offset), bytes.begin() + long(end));
}

}  // namespace wavfix
