// MP4 files and the tag tool's read-tags result arrive from outside. The
// movie header reader must stay within the bytes it is given, and any
// result text must fill a decoder without crashing or over-reading.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "tags/formats/mp4/MovieDuration.h"
#include "tags/formats/mp4/QuickTimeDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const int32_t seconds = Corvanta::movieDurationOf(data, static_cast<int64_t>(size));
  if (seconds < 0) __builtin_trap();

  // A decoder for a path that does not exist reads nothing and runs no tool;
  // the result lines are then applied as the constructor would.
  Corvanta::QuickTimeDecoder decoder(L"/nonexistent/fuzz.m4a");
  std::string_view text(reinterpret_cast<const char*>(data), size);
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find_first_of("\r\n", at);
    if (end == std::string_view::npos) end = text.size();
    if (end > at) decoder.applyResultLine(std::string(text.substr(at, end - at)));
    at = end + 1;
  }
  const uint8_t* bytes = nullptr;
  int32_t length = 0;
  bool zeroSeparated = false;
  if (decoder.getAnalysisData(bytes, length, zeroSeparated)) {
    volatile uint8_t sink = 0;
    for (int32_t i = 0; i < length; ++i) sink = sink ^ bytes[i];
    (void)sink;
  }
  (void)decoder.getTrackNumber();
  (void)decoder.getYear();
  return 0;
}
