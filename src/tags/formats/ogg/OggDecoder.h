#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "tags/formats/vorbis/VorbisCommentDecoder.h"

// Tags of an Ogg Vorbis file, read through vorbisfile. A save copies the
// whole stream with a new comment header (OggCommentRewriter): in place
// through "<path>.tmp", which is then renamed over the file, or straight into
// a target file.
class OggDecoder : public VorbisCommentDecoder {
 public:
  // Reads everything at once; a file that cannot be opened or is not Ogg
  // Vorbis gives an empty decoder.
  explicit OggDecoder(const std::wstring& path);
  static std::unique_ptr<Corvanta::TagWriter> create(const std::wstring& path);

  bool isVariableBitrate() const override { return false; }
  int32_t savePendingChanges(bool keepTimes) override;
  // 0 saved; 1 the target's folders cannot be made; 3 the file cannot be
  // opened or is not a readable Ogg Vorbis stream; 4 the output cannot be
  // made or written, or cannot be moved into place.
  int32_t savePendingChangesTo(const std::wstring& target, bool keepTimes) override;
};
