/*
 * Provides a complete but inert TagWriter, so that a test double can derive from it and override
 * just the calls its test needs. Getters report nothing, setters report no change and saves report
 * failure, which means that a call the test forgot to script can't pass for a successful write.
 * The object keeps no state of its own beyond the kind handed to the base class.
 */
#pragma once

// A tag object with nothing in it, for tests that script only the calls
// they look at.

#include <cstdint>
#include <memory>
#include <string>

#include "tags/TagWriter.h"

namespace Corvanta::doubles {

// Every getter answers empty, zero or false (no image, no analysis or
// fingerprint data), every setter refuses and both saves answer
// kWriteFailed.
class BlankTags : public TagWriter {
 public:
  // The kind goes straight to TagWriter; a derived double picks the format it wants to pass for,
  // as ScriptedWriter does with kFormatOgg.
  explicit BlankTags(int32_t kind) : TagWriter(kind) {}

  std::wstring getTitle() const override { return {}; }
  std::wstring getArtist() const override { return {}; }
  std::wstring getAlbum() const override { return {}; }
  std::wstring getGenre() const override { return {}; }
  int32_t getTrackNumber() const override { return 0; }
  int32_t getYear() const override { return 0; }
  std::wstring getTrack() const override { return {}; }
  std::wstring getYearText() const override { return {}; }
  int32_t getDuration() const override { return 0; }
  std::wstring getLyrics() const override { return {}; }
  std::wstring getComposer() const override { return {}; }
  std::wstring getLyricist() const override { return {}; }
  std::wstring getOrchestra() const override { return {}; }
  std::wstring getConductor() const override { return {}; }
  std::wstring getPublisher() const override { return {}; }
  std::wstring getPartOfSet() const override { return {}; }
  std::wstring getComment() const override { return {}; }
  bool usesVorbisComments() const override { return false; }
  int32_t getBitrate() const override { return 0; }
  bool isVariableBitrate() const override { return false; }
  int32_t getChannels() const override { return 0; }
  bool isProtected() const override { return false; }
  // The three output parameters are left untouched, so a caller must look at the answer before it
  // reads them. The same holds for getFingerprintData.
  bool getAnalysisData(const uint8_t*&, int32_t&, bool&) const override { return false; }
  std::string getExtDataText() const override { return {}; }
  std::string getZyntText() const override { return {}; }
  bool getFingerprintData(const uint8_t*&, int32_t&, bool&) const override { return false; }
  std::unique_ptr<uint8_t[]> getImage(int32_t& size, std::string&) const override {
    // Unlike the data getters, this one writes its size, so a caller that reads the size without
    // testing the pointer sees 0. The type string is left as it was.
    size = 0;
    return nullptr;
  }
  bool hasImage() const override { return false; }
  double getTrackGain() const override { return 0; }
  double getTrackPeak() const override { return 0; }
  double getAlbumGain() const override { return 0; }
  double getAlbumPeak() const override { return 0; }

  // A double whose path matters must override this, since no path is stored here.
  std::wstring getPath() const override { return {}; }
  bool setTitle(const std::wstring&) override { return false; }
  bool setArtist(const std::wstring&) override { return false; }
  bool setAlbum(const std::wstring&) override { return false; }
  bool setGenre(const std::wstring&) override { return false; }
  bool setTrack(const std::wstring&) override { return false; }
  bool setYear(const std::wstring&) override { return false; }
  bool setLyrics(const std::wstring&) override { return false; }
  bool setComposer(const std::wstring&) override { return false; }
  bool setLyricist(const std::wstring&) override { return false; }
  bool setOrchestra(const std::wstring&) override { return false; }
  bool setConductor(const std::wstring&) override { return false; }
  bool setPublisher(const std::wstring&) override { return false; }
  bool setPartOfSet(const std::wstring&) override { return false; }
  bool setComment(const std::wstring&) override { return false; }
  // Both saves fail whether or not a setter was called before; a double that should save must
  // override them.
  int32_t savePendingChanges(bool) override { return TagResult::kWriteFailed; }
  int32_t savePendingChangesTo(const std::wstring&, bool) override {
    return TagResult::kWriteFailed;
  }
  // The buffer is taken by value, so it is freed even though the data is refused, and the caller
  // can't use it again after moving it in. setFingerprintData does the same.
  bool setAnalysisData(std::unique_ptr<uint8_t[]>, int32_t) override { return false; }
  bool setFingerprintData(std::unique_ptr<uint8_t[]>, int32_t) override { return false; }
  bool setExtDataText(const std::string&) override { return false; }
  bool setZyntText(const std::string&) override { return false; }
  bool setImage(const std::wstring&) override { return false; }
  bool clearImages() override { return false; }
};

}  // namespace Corvanta::doubles
