#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "support/ChildProcess.h"

// Builders of WAV files for tests, and small file helpers.
namespace wavfix {

using Bytes = std::vector<uint8_t>;

struct WavSpec {
  uint16_t formatTag = 1;
  uint16_t channels = 2;
  uint32_t sampleRate = 44100;
  uint16_t bitsPerSample = 16;
  uint32_t fmtSize = 16;  // bytes of the fmt chunk beyond 16 are zeros
  // Chunks (id, body) between the fmt and the data chunk.
  std::vector<std::pair<std::string, Bytes>> chunksBeforeData;
  uint32_t dataBytes = 0;  // data chunk size; the body is a byte pattern
  Bytes after;             // appended behind the data chunk (an ID3 tag, a list chunk)
};

Bytes buildWav(const WavSpec& spec);

// ID3v2 pieces: a frame (id of 3 or 4 characters; sizes plain for versions
// 2 and 3, syncsafe for 4 unless plainSize) and a whole tag.
Bytes id3Frame(int version, const std::string& id, const Bytes& data, uint16_t flags = 0,
               bool plainSize = false);
Bytes id3Tag(int version, const std::vector<Bytes>& frames, size_t padding, uint8_t flags = 0);
// Encoding byte 0 and the text's bytes.
Bytes latin1Text(const std::string& text);
// The 128-byte ID3v1.1 block.
Bytes id3v1Block(const std::string& title, const std::string& artist, const std::string& album,
                 const std::string& year, const std::string& comment, uint8_t track, uint8_t genre);
Bytes concat(std::initializer_list<Bytes> parts);
// Bytes that hold no ID3 or MPEG marks.
Bytes filler(size_t count, uint8_t seed = 1);

// A private folder, removed with its files when the object ends.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return dir; }
  std::string file(const std::string& name) const { return dir + "/" + name; }

 private:
  std::string dir;
};

void writeBytes(const std::string& path, const Bytes& bytes);
Bytes readBytes(const std::string& path);
// Bytes from offset (count -1: to the end).
Bytes slice(const Bytes& bytes, size_t offset, long count = -1);
// True when a program of that name is on PATH.
using testproc::haveProgram;

}  // namespace wavfix
