/*
 * Declares a TagWriter for WAV files that joins two sources: an owned ID3Reader for everything
 * stored as a tag, and three numbers taken from the audio header. The numbers are set at
 * construction and answered inline, so those getters never touch the file. The remaining overrides
 * are defined in the source file, where the reader's type is complete. The object must be built on
 * a path, and it stays bound to that one file.
 */
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "tags/TagWriter.h"

namespace Corvanta {

// A forward declaration is enough for the unique_ptr member as long as the constructor and
// destructor are defined where the full type is known; an inline or implicit destructor here would
// not compile for includers.
class ID3Reader;

// Tags of a WAV file: the ID3 tags in the same file, through an inner ID3
// reader; the audio facts come from the RIFF header (WaveFile).
class WaveDecoder : public TagWriter {
 public:
  // Both arguments go on to the ID3Reader; tagsOnly does not keep the audio header from being
  // read.
  WaveDecoder(const std::wstring& path, bool tagsOnly);
  ~WaveDecoder() override;

  std::wstring getTitle() const override;
  std::wstring getArtist() const override;
  std::wstring getAlbum() const override;
  std::wstring getGenre() const override;
  int32_t getTrackNumber() const override;
  int32_t getYear() const override;
  std::wstring getTrack() const override;
  std::wstring getYearText() const override;
  // Answers 0 both for a header that could not be read or has an unsupported format and for audio
  // shorter than one second.
  int32_t getDuration() const override { return duration; }
  std::wstring getLyrics() const override;
  std::wstring getComposer() const override;
  std::wstring getLyricist() const override;
  std::wstring getOrchestra() const override;
  std::wstring getConductor() const override;
  std::wstring getPublisher() const override;
  std::wstring getPartOfSet() const override;
  std::wstring getComment() const override;
  bool usesVorbisComments() const override;
  // The sample rate in samples per second, not a bit rate.
  int32_t getBitrate() const override { return sampleRate; }
  // Fixed answer: the formats accepted for a known duration all store each sample in the same
  // number of bytes.
  bool isVariableBitrate() const override { return false; }
  int32_t getChannels() const override { return channels; }
  bool isProtected() const override { return false; }
  bool getAnalysisData(const uint8_t*& data, int32_t& length, bool& zeroSeparated) const override;
  std::string getExtDataText() const override;
  std::string getZyntText() const override;
  bool getFingerprintData(const uint8_t*& data, int32_t& length,
                          bool& zeroSeparated) const override;
  std::unique_ptr<uint8_t[]> getImage(int32_t& size, std::string& mimeType) const override;
  bool hasImage() const override;
  double getTrackGain() const override;
  double getTrackPeak() const override;
  double getAlbumGain() const override;
  double getAlbumPeak() const override;

  std::wstring getPath() const override;
  bool setTitle(const std::wstring& value) override;
  bool setArtist(const std::wstring& value) override;
  bool setAlbum(const std::wstring& value) override;
  bool setGenre(const std::wstring& value) override;
  bool setTrack(const std::wstring& value) override;
  bool setYear(const std::wstring& value) override;
  bool setLyrics(const std::wstring& value) override;
  bool setComposer(const std::wstring& value) override;
  bool setLyricist(const std::wstring& value) override;
  bool setOrchestra(const std::wstring& value) override;
  bool setConductor(const std::wstring& value) override;
  bool setPublisher(const std::wstring& value) override;
  bool setPartOfSet(const std::wstring& value) override;
  bool setComment(const std::wstring& value) override;
  // 6 when the file holds no ID3 tag; otherwise the inner reader's answer.
  int32_t savePendingChanges(bool keepTimes) override;
  // Answers as savePendingChanges does when there is no ID3 tag.
  int32_t savePendingChangesTo(const std::wstring& target, bool keepTimes) override;
  bool setAnalysisData(std::unique_ptr<uint8_t[]> data, int32_t length) override;
  bool setFingerprintData(std::unique_ptr<uint8_t[]> data, int32_t length) override;
  bool setExtDataText(const std::string& text) override;
  bool setZyntText(const std::string& text) override;
  bool setImage(const std::wstring& imagePath) override;
  bool clearImages() override;

 private:
  // Created in the constructor and not replaced afterwards, which is why the forwarding methods
  // use it without a null check.
  std::unique_ptr<ID3Reader> inner;
  // True when the reader found an ID3v1 or ID3v2 tag at construction; it gates only the two save
  // methods.
  bool hasTag = false;
  // The fraction is cut off, not rounded: 2.9 seconds are shown as 2.
  int32_t duration = 0;    // whole seconds
  int32_t sampleRate = 0;  // per channel
  // Either 1 or 2 once the header was accepted; 0 means that it was not, and then duration and
  // sampleRate are 0 as well.
  int32_t channels = 0;
};

}  // namespace Corvanta
