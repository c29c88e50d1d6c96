#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace Corvanta {

class Descriptor;
class ID3Reader;
struct SavedFileTime;

// The save side of ID3Reader: text encodings, frames, the ID3v1 block and
// the rewriting of the file. Works on the reader's fields directly.
class ID3Writer {
 public:
  static constexpr int kID3v1Size = 128;

  // The save of ID3Reader::savePendingChangesTo; a tag result code.
  static int32_t save(ID3Reader& reader, const std::wstring& target, bool keepTimes);

  // 3 for ID3v2.4 tags; else 0 when every character is below 128; else 1.
  static int chooseTextEncoding(const std::wstring& text, int32_t id3v2Version);
  // A chosen 0 becomes 1 when a second text of the frame needs more than ASCII.
  static int widenTextEncoding(int encoding, const std::wstring& other);
  // Bytes encodeText writes (encodings 0, 1 with byte-order mark, 3).
  static int64_t encodedTextLength(const std::wstring& text, int encoding, bool terminator);
  static void encodeText(std::vector<uint8_t>& out, const std::wstring& text, int encoding,
                         bool terminator);

  // Each character through foldAccent; empty when one is still above 127.
  static std::string asciiFold(const std::wstring& text);
  // By extension, letter case ignored; null for anything but jpg, jpeg,
  // gif, png and bmp.
  static const char* imageMimeTypeForFile(const std::wstring& path);

  // The whole frame of a kind as it would be written (header included);
  // empty when the kind has nothing to write.
  static std::vector<uint8_t> buildFrame(const ID3Reader& reader, int kind);
  // Size of buildFrame's result.
  static int64_t frameSize(const ID3Reader& reader, int kind);
  // Fields the ID3v2 tag does not hold (and no setter changed) keep the
  // bytes of the block that was read; the comment is that of a comment
  // frame without a description.
  static void buildID3v1Block(const ID3Reader& reader, uint8_t out[kID3v1Size]);

 private:
  // The steps of a save (ID3WriterSave.cpp).
  struct SaveJob;
  // From the check that the file is still the one that was read to the
  // commit of the new bytes.
  static int32_t saveOpenFile(SaveJob& job, Descriptor& file, const SavedFileTime& savedTime);
  static int32_t checkFile(SaveJob& job, int fd);
  static int32_t buildTag(SaveJob& job, int fd);
  static int32_t rebuildTag(SaveJob& job, int fd);
  static bool readOldTag(const SaveJob& job, int fd, std::vector<uint8_t>& old);
  // ID3v2.4 frame sizes stored as plain integers become syncsafe.
  static void mendPlainSizes(ID3Reader& reader, std::vector<uint8_t>& old);
  // Once anything changes, the fields taken from the ID3v1 block are written
  // into the tag too.
  static void markID3v1Fields(ID3Reader& reader);
  static int32_t buildNewTag(SaveJob& job);
  static int32_t writeWave(SaveJob& job, Descriptor& file, const SavedFileTime& savedTime);
  static int32_t writeTagInPlace(SaveJob& job, Descriptor& file, const SavedFileTime& savedTime);
  static int32_t rewrite(SaveJob& job, Descriptor& file, const SavedFileTime& savedTime);
  static bool writeRewrittenFile(const SaveJob& job, int in, int out);

  // The text field of kinds 0-8, 11, 12, 13 and 17; null for other kinds.
  static const std::wstring* textOfKind(const ID3Reader& reader, int kind);
  // Data behind the frame header; false when the kind writes nothing.
  static bool buildFrameData(const ID3Reader& reader, int kind, std::vector<uint8_t>& data);
};

}  // namespace Corvanta
