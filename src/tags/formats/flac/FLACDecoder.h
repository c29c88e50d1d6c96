#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "tags/formats/vorbis/VorbisCommentDecoder.h"

// Tags of a FLAC file: duration, bit rate and channels from the STREAMINFO
// block, tags from the VORBIS_COMMENT blocks, read and written through
// libFLAC's metadata chain. Saving edits the comment block in place; writing
// into another file is not supported.
class FLACDecoder : public VorbisCommentDecoder {
 public:
  // Reads everything at once; a file libFLAC cannot read gives an empty
  // decoder.
  explicit FLACDecoder(const std::wstring& path);
  static std::unique_ptr<Corvanta::TagWriter> create(const std::wstring& path);

  bool isVariableBitrate() const override { return true; }
  // 0 saved (also when nothing had to be written); 3 the metadata cannot be
  // read; 4 libFLAC objects cannot be made, a comment is refused, or the
  // write fails.
  int32_t savePendingChanges(bool keepTimes) override;
  // Always 5: FLAC files are only saved in place.
  int32_t savePendingChangesTo(const std::wstring& target, bool keepTimes) override;
};
