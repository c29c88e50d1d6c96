#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Corvanta {

class ID3Reader;

// Walks the frames of an ID3v2 tag body and fills the reader's fields and
// frame bookkeeping. ID3v2.4 frames stored unsynchronised or with a data
// length indicator are read through their plain form, and the walk then
// also yields the body with every frame in plain form, which is what the
// writer rebuilds the tag from; the frame positions refer to that body.
class ID3FrameParser {
 public:
  ID3FrameParser(ID3Reader& reader, const uint8_t* body, int32_t size)
      : r_(reader), body_(body), size_(size) {}

  // ID3v2.4 tags whose header says every frame is unsynchronised.
  void setAllUnsynchronised(bool on) { unsyncAll_ = on; }

  // The offset in the (plain) body where parsing stopped.
  int32_t parseFrames();

  // True when a frame had to be changed into its plain form; plainBody()
  // then holds the frames walked, in plain form.
  bool changedFrames() const { return outStarted_; }
  std::vector<uint8_t>& plainBody() { return out_; }
  // The walk met bytes it could not read whole (a frame reaching beyond the
  // body, a frame too short for its flags) or a compressed or encrypted
  // frame of one of the kept kinds: rewriting the tag would lose or double
  // what it holds.
  bool unwritable() const { return unwritable_; }

  // A size of 4 bytes (3 for headerSize 6): syncsafe while syncsafe is set
  // and no byte has its top bit set, else plain big-endian (and syncsafe is
  // cleared).
  static uint32_t readSize(const uint8_t* p, bool& syncsafe, int headerSize);
  // "(17)" and "(17)Rock" give "Rock"; other text is trimmed.
  static std::wstring resolveGenre(const std::wstring& decoded);

 private:
  // A frame's data as the kinds are decoded from it.
  struct FrameData {
    const uint8_t* data = nullptr;
    int32_t size = 0;
    bool readable = true;    // not compressed or encrypted
    bool plainForm = false;  // the frame is stored in another form than it is kept
    std::vector<uint8_t> resynced;
    int32_t prefix = 0;  // group, encryption and data length bytes in front
    bool keepsDataLength = false;
  };
  FrameData frameData(int32_t offset, int32_t header, int32_t frameSize, int flags);
  void appendPlainFrame(int32_t offset, const FrameData& d, int flags);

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
  bool unsyncAll_ = false;
  bool outStarted_ = false;
  bool unwritable_ = false;
  std::vector<uint8_t> out_;
};

}  // namespace Corvanta
