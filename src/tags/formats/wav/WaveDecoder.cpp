/*
 * Serves the tags of a WAV file by passing the tag getters and setters on to one ID3Reader built
 * on the same path. The constructor also reads the file's fmt and data chunks once and keeps
 * duration, sample rate and channel count for the inline getters in the header. Setters reach the
 * reader whether or not a tag was found. The two save methods check hasTag first and answer kNoTag
 * without asking the reader when it is false.
 */
#include "tags/formats/wav/WaveDecoder.h"

#include "base/WideString.h"
#include "tags/formats/id3/ID3Reader.h"
#include "tags/formats/wav/WaveFile.h"

namespace Corvanta {

WaveDecoder::WaveDecoder(const std::wstring& path, bool tagsOnly)
    : TagWriter(kFormatWave), inner(std::make_unique<ID3Reader>(path, tagsOnly)) {
  // Either tag version is enough. This is the one place hasTag is set, so setting a title later
  // does not turn saving on for a file that had no tag when it was opened.
  hasTag = inner->foundID3v1() || inner->foundID3v2();
  // The header gives the duration of every PCM and floating-point format,
  // not only of the 16-bit samples that WaveFile reads.
  WaveAudioFormat format;
  // The order matters: hasKnownDuration judges the fields that the read has just filled. When
  // either check fails, all three numbers stay 0 together, while the tags remain available through
  // the reader.
  if (readWaveAudioFormat(toUTF8String(path).c_str(), format) && format.hasKnownDuration()) {
    sampleRate = static_cast<int32_t>(format.sampleRate);
    channels = format.channels;
    // For 16-bit stereo at 44100 Hz, 1764000 data bytes at 176400 bytes per second give 10.
    duration = format.durationSeconds();
  }
}

// Defined here and not in the header because destroying the unique_ptr needs the full ID3Reader
// type, which only this side includes.
WaveDecoder::~WaveDecoder() = default;

// No tag value is cached in this class: each call asks the reader again, so the reader alone
// decides what a getter shows after a setter.
std::wstring WaveDecoder::getTitle() const { return inner->getTitle(); }
std::wstring WaveDecoder::getArtist() const { return inner->getArtist(); }
std::wstring WaveDecoder::getAlbum() const { return inner->getAlbum(); }
std::wstring WaveDecoder::getGenre() const { return inner->getGenre(); }
int32_t WaveDecoder::getTrackNumber() const { return inner->getTrackNumber(); }
int32_t WaveDecoder::getYear() const { return inner->getYear(); }
std::wstring WaveDecoder::getTrack() const { return inner->getTrack(); }
std::wstring WaveDecoder::getYearText() const { return inner->getYearText(); }
std::wstring WaveDecoder::getLyrics() const { return inner->getLyrics(); }
std::wstring WaveDecoder::getComposer() const { return inner->getComposer(); }
std::wstring WaveDecoder::getLyricist() const { return inner->getLyricist(); }
std::wstring WaveDecoder::getOrchestra() const { return inner->getOrchestra(); }
std::wstring WaveDecoder::getConductor() const { return inner->getConductor(); }
std::wstring WaveDecoder::getPublisher() const { return inner->getPublisher(); }
std::wstring WaveDecoder::getPartOfSet() const { return inner->getPartOfSet(); }
std::wstring WaveDecoder::getComment() const { return inner->getComment(); }
bool WaveDecoder::usesVorbisComments() const { return inner->usesVorbisComments(); }

// The three results are filled in by the reader through the references; nothing is set here
// beforehand, so on false they hold whatever the reader left in them.
bool WaveDecoder::getAnalysisData(const uint8_t*& data, int32_t& length,
                                  bool& zeroSeparated) const {
  return inner->getAnalysisData(data, length, zeroSeparated);
}
std::string WaveDecoder::getExtDataText() const { return inner->getExtDataText(); }
std::string WaveDecoder::getZyntText() const { return inner->getZyntText(); }
bool WaveDecoder::getFingerprintData(const uint8_t*& data, int32_t& length,
                                     bool& zeroSeparated) const {
  return inner->getFingerprintData(data, length, zeroSeparated);
}
// The image bytes are handed up as a unique_ptr, so the caller owns them and they are freed
// without further calls to this object.
std::unique_ptr<uint8_t[]> WaveDecoder::getImage(int32_t& size, std::string& mimeType) const {
  return inner->getImage(size, mimeType);
}
bool WaveDecoder::hasImage() const { return inner->hasImage(); }
double WaveDecoder::getTrackGain() const { return inner->getTrackGain(); }
double WaveDecoder::getTrackPeak() const { return inner->getTrackPeak(); }
double WaveDecoder::getAlbumGain() const { return inner->getAlbumGain(); }
double WaveDecoder::getAlbumPeak() const { return inner->getAlbumPeak(); }

std::wstring WaveDecoder::getPath() const { return inner->getPath(); }
// A true answer from a setter is the reader's and promises nothing about saving: with hasTag false
// the save methods still answer kNoTag.
bool WaveDecoder::setTitle(const std::wstring& value) { return inner->setTitle(value); }
bool WaveDecoder::setArtist(const std::wstring& value) { return inner->setArtist(value); }
bool WaveDecoder::setAlbum(const std::wstring& value) { return inner->setAlbum(value); }
bool WaveDecoder::setGenre(const std::wstring& value) { return inner->setGenre(value); }
bool WaveDecoder::setTrack(const std::wstring& value) { return inner->setTrack(value); }
bool WaveDecoder::setYear(const std::wstring& value) { return inner->setYear(value); }
bool WaveDecoder::setLyrics(const std::wstring& value) { return inner->setLyrics(value); }
bool WaveDecoder::setComposer(const std::wstring& value) { return inner->setComposer(value); }
bool WaveDecoder::setLyricist(const std::wstring& value) { return inner->setLyricist(value); }
bool WaveDecoder::setOrchestra(const std::wstring& value) { return inner->setOrchestra(value); }
bool WaveDecoder::setConductor(const std::wstring& value) { return inner->setConductor(value); }
bool WaveDecoder::setPublisher(const std::wstring& value) { return inner->setPublisher(value); }
bool WaveDecoder::setPartOfSet(const std::wstring& value) { return inner->setPartOfSet(value); }
bool WaveDecoder::setComment(const std::wstring& value) { return inner->setComment(value); }

int32_t WaveDecoder::savePendingChanges(bool keepTimes) {
  return hasTag ? inner->savePendingChanges(keepTimes) : TagResult::kNoTag;
}
// The same gate as for saving in place: without a tag the reader is not called, so no copy is
// started at the target from here.
int32_t WaveDecoder::savePendingChangesTo(const std::wstring& target, bool keepTimes) {
  return hasTag ? inner->savePendingChangesTo(target, keepTimes) : TagResult::kNoTag;
}

// A unique_ptr cannot be copied, so the buffer has to be moved along. The caller has given it up
// by making the call, even when the answer is false.
bool WaveDecoder::setAnalysisData(std::unique_ptr<uint8_t[]> data, int32_t length) {
  return inner->setAnalysisData(std::move(data), length);
}
bool WaveDecoder::setFingerprintData(std::unique_ptr<uint8_t[]> data, int32_t length) {
  return inner->setFingerprintData(std::move(data), length);
}
bool WaveDecoder::setExtDataText(const std::string& text) { return inner->setExtDataText(text); }
bool WaveDecoder::setZyntText(const std::string& text) { return inner->setZyntText(text); }
bool WaveDecoder::setImage(const std::wstring& imagePath) { return inner->setImage(imagePath); }
bool WaveDecoder::clearImages() { return inner->clearImages(); }

}  // namespace Corvanta
