#pragma once

#include <cstdint>
#include <string>

namespace Corvanta {

class ID3Reader;

// Walks the frames of an ID3v2 tag body and fills the reader's fields and
// frame bookkeeping.
class ID3FrameParser {
 public:
  ID3FrameParser(ID3Reader& reader, const uint8_t* body, int32_t size)
      : r_(reader), body_(body), size_(size) {}

  // The offset in the body where parsing stopped.
  int32_t parseFrames();

  // A size of 4 bytes (3 for headerSize 6): syncsafe while syncsafe is set
  // and no byte has its top bit set, else plain big-endian (and syncsafe is
  // cleared).
  static uint32_t readSize(const uint8_t* p, bool& syncsafe, int headerSize);
  // "(17)" and "(17)Rock" give "Rock"; other text is trimmed.
  static std::wstring resolveGenre(const std::wstring& decoded);

 private:
  int kindOf(const uint8_t* id) const;
  std::wstring* textField(int kind);
  double& replayGain(int which);
  // taken: the kind the frame was taken as (-1 none); encoding: its text
  // encoding byte.
  bool decodeFrame(int kind, const uint8_t* data, int32_t size, int& taken, int& encoding);
  bool textFrame(int kind, int encoding, const uint8_t* d, int32_t n);
  bool commentFrame(int kind, int encoding, const uint8_t* d, int32_t n);
  bool userTextFrame(int encoding, const uint8_t* d, int32_t n, int& kind);
  bool pictureFrame(int encoding, const uint8_t* d, int32_t n);
  bool popularimeterFrame(const uint8_t* d, int32_t n);
  void report(int kind, int32_t offset);

  ID3Reader& r_;
  const uint8_t* body_;
  int32_t size_;
};

}  // namespace Corvanta
