#pragma once

#include <cstdint>
#include <string>

namespace Corvanta {

struct MpegAudioProperties;

// Lines the reader prints to standard output while dumpTags is on, and the
// diagnostic reports of reportEmptyFrames and reportPrivateFrames.
namespace id3dump {

void tagHeader(int version, int32_t tagSize);
// A frame of none of the kept kinds: id, size, then its bytes as characters.
void otherFrame(const uint8_t* id, int idLength, int32_t size, const uint8_t* data);
// Program log: an id that is neither known nor padding.
void invalidFrameId(const std::wstring& path, const uint8_t* id, int idLength);
// Text, comment and lyrics frames by kind.
void textField(int kind, const std::wstring& text);
void image(const std::string& mimeType, int32_t length);
void popularimeter(int rating, uint32_t playCount);
// Analysis or fingerprint payload: the description, a zero byte, the value.
void privateData(const uint8_t* payload, int32_t length);
void extData(const std::string& text);
void zynt(const std::string& text);
void playCount(uint32_t count);
// which: 0 track gain, 1 track peak, 2 album gain, 3 album peak.
void replayGain(int which, double value);
void audio(const MpegAudioProperties& props);
// The fields of an ID3v1 block (128 bytes).
void id3v1(const uint8_t* block, int minor);

// One report line about a frame at offset in the tag body; the first report
// of the process names the file.
void report(const std::wstring& path, const char* message, int32_t offset);

}  // namespace id3dump

}  // namespace Corvanta
