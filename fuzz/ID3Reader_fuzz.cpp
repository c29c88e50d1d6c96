// MP3 and WAV files come from anywhere: reading any bytes as an MP3 file
// (tags, frame walk, audio scan) or as a WAV file with an appended tag must
// stay inside the file and never allocate beyond what it holds.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "base/WideString.h"
#include "tags/formats/id3/ID3Reader.h"
#include "tags/formats/id3/ID3Text.h"

namespace {

std::string folder() {
  static const std::string dir = [] {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/id3fuzz-XXXXXX";
    if (!::mkdtemp(pattern.data())) std::abort();
    return pattern;
  }();
  return dir;
}

void writeFile(const std::string& path, const uint8_t* data, size_t size) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) std::abort();
  if (size && ::write(fd, data, size) != static_cast<ssize_t>(size)) std::abort();
  ::close(fd);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  Corvanta::exactDuration = true;
  const std::string mp3 = folder() + "/input.mp3";
  const std::string wav = folder() + "/input.wav";
  writeFile(mp3, data, size);
  writeFile(wav, data, size);
  {
    Corvanta::ID3Reader reader(Corvanta::toWideString(mp3), false);
    const uint8_t* payload = nullptr;
    int32_t length = 0;
    bool zeroSeparated = false;
    if (reader.getAnalysisData(payload, length, zeroSeparated) && length <= 0) std::abort();
    int32_t imageSize = -1;
    std::string mime;
    auto image = reader.getImage(imageSize, mime);
    if (imageSize < 0 || static_cast<size_t>(imageSize) > size) std::abort();
    if (reader.getTagUsed() > reader.getTagSize()) std::abort();
  }
  { Corvanta::ID3Reader reader(Corvanta::toWideString(wav), false); }

  // The text decoders on the raw bytes, the first byte choosing the encoding.
  if (size >= 1) {
    std::wstring description, value;
    const int encoding = data[0] & 3;
    (void)Corvanta::decodeText(data + 1, static_cast<int32_t>(size - 1), encoding, L"fuzz");
    (void)Corvanta::decodeTextPair(data + 1, static_cast<int32_t>(size - 1), encoding, L"fuzz",
                                   description, value);
  }
  return 0;
}
