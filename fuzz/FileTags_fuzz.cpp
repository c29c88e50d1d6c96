// FLAC, Ogg Vorbis and WAV files come from anywhere: opening one with any
// bytes and reading every tag must not crash, over-read or allocate what
// the file merely claims. The first byte picks the format and whether only
// tags are read; the rest is the file, written to a private temp folder.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>

#include "tags/FormatEntries.h"
#include "tags/SongTags.h"

namespace {

std::string folder;

void removeFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
}

bool prepare() {
  char pattern[] = "/tmp/kestrune-fuzz-tags-XXXXXX";
  if (mkdtemp(pattern) == nullptr) std::abort();
  folder = pattern;
  std::atexit(removeFolder);
  // No tag tool lives there: MP4 files are not among the inputs.
  Corvanta::registerToolFormats(std::wstring(folder.begin(), folder.end()));
  return true;
}

void readEverything(const Corvanta::TagDecoder& tags) {
  tags.getTitle();
  tags.getArtist();
  tags.getAlbum();
  tags.getGenre();
  tags.getTrackNumber();
  tags.getYear();
  tags.getTrack();
  tags.getYearText();
  tags.getDuration();
  tags.getLyrics();
  tags.getComposer();
  tags.getLyricist();
  tags.getOrchestra();
  tags.getConductor();
  tags.getPublisher();
  tags.getPartOfSet();
  tags.getComment();
  tags.getBitrate();
  tags.getChannels();
  tags.getTrackGain();
  tags.getTrackPeak();
  tags.getAlbumGain();
  tags.getAlbumPeak();
  tags.getExtDataText();
  tags.getZyntText();
  const uint8_t* bytes = nullptr;
  int32_t length = 0;
  bool zeroSeparated = false;
  volatile uint8_t sink = 0;
  if (tags.getAnalysisData(bytes, length, zeroSeparated)) {
    for (int32_t i = 0; i < length; ++i) sink = sink ^ bytes[i];
  }
  if (tags.getFingerprintData(bytes, length, zeroSeparated)) {
    for (int32_t i = 0; i < length; ++i) sink = sink ^ bytes[i];
  }
  int32_t imageSize = 0;
  std::string mime;
  auto image = tags.getImage(imageSize, mime);
  for (int32_t i = 0; image && i < imageSize; ++i) sink = sink ^ image[i];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = prepare();
  (void)ready;
  if (size < 1 || size > (1u << 18)) return 0;
  static const char* const kExtensions[] = {".flac", ".ogg", ".wav"};
  const std::string path = folder + "/file" + kExtensions[(data[0] & 3) % 3];
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (out == nullptr) std::abort();
  if (size > 1) std::fwrite(data + 1, 1, size - 1, out);
  std::fclose(out);
  try {
    auto tags =
        Corvanta::openTagDecoder(std::wstring(path.begin(), path.end()), (data[0] & 4) != 0);
    if (tags) readEverything(*tags);
  } catch (const std::exception&) {
    // A reader may refuse a file by throwing; that is not a fault.
  }
  std::remove(path.c_str());
  return 0;
}
