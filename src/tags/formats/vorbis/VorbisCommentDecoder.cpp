/*
 * Hands out and replaces the tag values held in VorbisFields; the one file opened here is the
 * picture given to setImage. Cover art lives as base64 text, encoded by setImage and decoded anew
 * on each getImage call, while analysis and fingerprint data stay raw buffers owned by the fields.
 * Setters change memory only; a container's save, such as OggDecoder's, turns the fields into
 * comments.
 */
#include "tags/formats/vorbis/VorbisCommentDecoder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <cwchar>

#include "base/Base64.h"
#include "base/FileUtils.h"
#include "base/LeadingNumber.h"
#include "base/platform/Platform.h"

namespace {

// Lends the buffer without copying: the pointer stays valid until the field is set again or the
// decoder is destroyed. On false the output arguments keep what the caller had in them.
bool handOut(const std::unique_ptr<uint8_t[]>& buffer, int32_t bufferLength, const uint8_t*& data,
             int32_t& length, bool& zeroSeparated) {
  if (!buffer || bufferLength <= 0) return false;
  data = buffer.get();
  length = bufferLength;
  zeroSeparated = false;
  return true;
}

// base64 of n bytes must stay within an int32 length.
constexpr int64_t kMaxImageBytes = int64_t(INT32_MAX) / 4 * 3;

}  // namespace

VorbisCommentDecoder::VorbisCommentDecoder(int32_t kind, const std::wstring& path)
    : TagWriter(kind) {
  fields.path = path;
}

int32_t VorbisCommentDecoder::getTrackNumber() const {
  return Corvanta::leadingNumber(std::wstring_view(fields.track));
}
int32_t VorbisCommentDecoder::getYear() const {
  return Corvanta::leadingNumber(std::wstring_view(fields.year));
}

bool VorbisCommentDecoder::getAnalysisData(const uint8_t*& data, int32_t& length,
                                           bool& zeroSeparated) const {
  return handOut(fields.analysisData, fields.analysisLength, data, length, zeroSeparated);
}

bool VorbisCommentDecoder::getFingerprintData(const uint8_t*& data, int32_t& length,
                                              bool& zeroSeparated) const {
  return handOut(fields.fingerprintData, fields.fingerprintLength, data, length, zeroSeparated);
}

std::unique_ptr<uint8_t[]> VorbisCommentDecoder::getImage(int32_t& size,
                                                          std::string& mimeType) const {
  // Missing cover art and text that fails to decode both give null with size 0; mimeType is
  // cleared only on success.
  size = 0;
  if (fields.coverArt.empty()) return nullptr;
  int decoded = 0;
  std::unique_ptr<unsigned char[]> bytes = Corvanta::base64Decode(
      fields.coverArt.data(), static_cast<int>(fields.coverArt.size()), &decoded);
  if (!bytes || decoded <= 0) return nullptr;
  size = decoded;
  mimeType.clear();
  return std::unique_ptr<uint8_t[]>(bytes.release());
}

bool VorbisCommentDecoder::setAnalysisData(std::unique_ptr<uint8_t[]> data, int32_t length) {
  // Worked out before the move, since data is null afterwards. Null data gives length 0, and
  // OggDecoder's save then writes no ANALYSIS= comment.
  fields.analysisLength = data ? std::max(length, 0) : 0;
  fields.analysisData = std::move(data);
  return true;
}

bool VorbisCommentDecoder::setFingerprintData(std::unique_ptr<uint8_t[]> data, int32_t length) {
  fields.fingerprintLength = data ? std::max(length, 0) : 0;
  fields.fingerprintData = std::move(data);
  return true;
}

bool VorbisCommentDecoder::setExtDataText(const std::string& text) {
  fields.extDataText = text;
  return true;
}

bool VorbisCommentDecoder::setZyntText(const std::string& text) {
  fields.zyntText = text;
  return true;
}

bool VorbisCommentDecoder::setImage(const std::wstring& imagePath) {
  const int fd = Corvanta::wopen(imagePath.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat status {};
  // The limit keeps the int cast below exact: 1610612733 bytes encode to 1610612733 / 3 * 4 =
  // 2147483644 characters, just within int32.
  bool ok = ::fstat(fd, &status) == 0 && status.st_size > 0 && status.st_size <= kMaxImageBytes;
  std::unique_ptr<unsigned char[]> bytes;
  if (ok) {
    bytes = std::make_unique<unsigned char[]>(size_t(status.st_size));
    ok = Corvanta::readFully(fd, bytes.get(), status.st_size);
  }
  ::close(fd);
  if (!ok) return false;
  fields.coverArt = Corvanta::base64Encode(bytes.get(), static_cast<int>(status.st_size));
  fields.imageChanged = true;
  return true;
}

bool VorbisCommentDecoder::clearImages() {
  fields.coverArt.clear();
  // With the flag set and no text, rebuildComments drops the file's COVERART= comments and adds
  // none; without it they would be kept.
  fields.imageChanged = true;
  return true;
}
