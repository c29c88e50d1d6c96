#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace Corvanta {

// Read side of the per-file tag object. Every decoder of the system is a
// TagWriter (TagWriter.h), which adds the setters and the save operations.
class TagDecoder {
 public:
  // Values of formatKind.
  static constexpr int32_t kFormatID3 = 1;
  static constexpr int32_t kFormatOgg = 2;
  static constexpr int32_t kFormatFLAC = 3;
  static constexpr int32_t kFormatMP4 = 5;
  static constexpr int32_t kFormatWave = 9;

  explicit TagDecoder(int32_t kind) : formatKind(kind) {}
  TagDecoder(const TagDecoder&) = delete;
  TagDecoder& operator=(const TagDecoder&) = delete;
  virtual ~TagDecoder() = default;

  virtual std::wstring getTitle() const = 0;
  virtual std::wstring getArtist() const = 0;
  virtual std::wstring getAlbum() const = 0;
  virtual std::wstring getGenre() const = 0;
  // The decimal number before the first "/" of the track text.
  virtual int32_t getTrackNumber() const = 0;
  virtual int32_t getYear() const = 0;
  // Track text as stored; it may hold "/" and the number of tracks.
  virtual std::wstring getTrack() const = 0;
  virtual std::wstring getYearText() const = 0;
  // Whole seconds.
  virtual int32_t getDuration() const = 0;
  virtual std::wstring getLyrics() const = 0;
  virtual std::wstring getComposer() const = 0;
  virtual std::wstring getLyricist() const = 0;
  virtual std::wstring getOrchestra() const = 0;
  virtual std::wstring getConductor() const = 0;
  virtual std::wstring getPublisher() const = 0;
  virtual std::wstring getPartOfSet() const = 0;
  virtual std::wstring getComment() const = 0;
  virtual bool usesVorbisComments() const = 0;
  // Bits per second (the WAV decoder answers its sample rate).
  virtual int32_t getBitrate() const = 0;
  virtual bool isVariableBitrate() const = 0;
  virtual int32_t getChannels() const = 0;
  virtual bool isProtected() const = 0;

  // Stored analysis data: the description "Corvanta Data", one zero byte
  // when zeroSeparated comes back true, then the value. The bytes stay owned
  // by the decoder and live until the data is replaced or the decoder ends.
  // Answers false (outputs untouched) when there is none.
  virtual bool getAnalysisData(const uint8_t*& data, int32_t& length,
                               bool& zeroSeparated) const = 0;
  // Narrow UTF-8 texts.
  virtual std::string getExtDataText() const = 0;
  virtual std::string getZyntText() const = 0;
  // As getAnalysisData, with the description "Corvanta Fingerprint".
  virtual bool getFingerprintData(const uint8_t*& data, int32_t& length,
                                  bool& zeroSeparated) const = 0;
  // A copy of the cover image; null with size 0 when there is none.
  virtual std::unique_ptr<uint8_t[]> getImage(int32_t& size, std::string& mimeType) const = 0;
  virtual bool hasImage() const = 0;
  // The file's tags must not be written back.
  virtual bool isReadOnly() const { return false; }
  // The decoder could be made for the file.
  virtual bool isValid() const = 0;
  virtual double getTrackGain() const = 0;
  virtual double getTrackPeak() const = 0;
  virtual double getAlbumGain() const = 0;
  virtual double getAlbumPeak() const = 0;

  bool hasAnalysisData() const {
    const uint8_t* data = nullptr;
    int32_t length = 0;
    bool zeroSeparated = false;
    return getAnalysisData(data, length, zeroSeparated);
  }
  bool hasFingerprintData() const {
    const uint8_t* data = nullptr;
    int32_t length = 0;
    bool zeroSeparated = false;
    return getFingerprintData(data, length, zeroSeparated);
  }

  // 1 ID3 (MP3), 2 Ogg Vorbis, 3 FLAC, 5 MP4/AAC, 9 WAV; 0 once destroyed.
  int32_t formatKind;
};

}  // namespace Corvanta
