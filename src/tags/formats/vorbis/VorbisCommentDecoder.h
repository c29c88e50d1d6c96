/*
 * Answers the tag getters and setters from one in-memory VorbisFields. A derived constructor such
 * as OggDecoder's fills the fields directly, without raising the change flags; text setters go
 * through setText, and the picture setters raise imageChanged. The save reads these flags to
 * decide which comments of the file to replace. No setter touches the audio file, so edits are
 * lost unless a save follows.
 */
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "tags/TagWriter.h"
#include "tags/formats/vorbis/VorbisFields.h"

// The tag operations that work on the Vorbis comment fields alone, shared by
// FLACDecoder and OggDecoder; each adds its container's reading and saving.
class VorbisCommentDecoder : public Corvanta::TagWriter {
 public:
  // Stores only the path; the other fields keep their defaults until the derived constructor reads
  // the file, so an Ogg file that fails to open yields empty texts and zero numbers.
  VorbisCommentDecoder(int32_t kind, const std::wstring& path);

  std::wstring getTitle() const override { return fields.title; }
  std::wstring getArtist() const override { return fields.artist; }
  std::wstring getAlbum() const override { return fields.album; }
  std::wstring getGenre() const override { return fields.genre; }
  int32_t getTrackNumber() const override;
  int32_t getYear() const override;
  std::wstring getTrack() const override { return fields.track; }
  std::wstring getYearText() const override { return fields.year; }
  // Whole seconds: OggDecoder cuts the fraction off, so 215.9 gives 215, and stores 0 when the
  // length is unknown.
  int32_t getDuration() const override { return fields.seconds; }
  std::wstring getLyrics() const override { return fields.lyrics; }
  std::wstring getComposer() const override { return fields.composer; }
  std::wstring getLyricist() const override { return fields.lyricist; }
  std::wstring getOrchestra() const override { return fields.orchestra; }
  std::wstring getConductor() const override { return fields.conductor; }
  std::wstring getPublisher() const override { return fields.publisher; }
  std::wstring getPartOfSet() const override { return fields.partOfSet; }
  std::wstring getComment() const override { return fields.comment; }
  bool usesVorbisComments() const override { return true; }
  int32_t getBitrate() const override { return fields.bitrate; }
  int32_t getChannels() const override { return fields.channels; }
  bool isProtected() const override { return false; }
  bool getAnalysisData(const uint8_t*& data, int32_t& length, bool& zeroSeparated) const override;
  std::string getExtDataText() const override { return fields.extDataText; }
  std::string getZyntText() const override { return fields.zyntText; }
  bool getFingerprintData(const uint8_t*& data, int32_t& length,
                          bool& zeroSeparated) const override;
  // The base64-decoded cover art; the MIME type is not known (empty).
  std::unique_ptr<uint8_t[]> getImage(int32_t& size, std::string& mimeType) const override;
  // Tests the stored text only, so it can be true where getImage returns null because the text
  // does not decode.
  bool hasImage() const override { return !fields.coverArt.empty(); }
  // Set while reading, when a text field that already holds a value meets another comment; no
  // setter resets it.
  bool isReadOnly() const override { return fields.readOnly; }
  // The four gain and peak values are 0.0 both when no comment gave them and when one gave zero.
  double getTrackGain() const override { return fields.trackGain; }
  double getTrackPeak() const override { return fields.trackPeak; }
  double getAlbumGain() const override { return fields.albumGain; }
  double getAlbumPeak() const override { return fields.albumPeak; }

  std::wstring getPath() const override { return fields.path; }
  bool setTitle(const std::wstring& value) override { return setText(fields.title, value); }
  bool setArtist(const std::wstring& value) override { return setText(fields.artist, value); }
  bool setAlbum(const std::wstring& value) override { return setText(fields.album, value); }
  bool setGenre(const std::wstring& value) override { return setText(fields.genre, value); }
  bool setTrack(const std::wstring& value) override { return setText(fields.track, value); }
  bool setYear(const std::wstring& value) override { return setText(fields.year, value); }
  bool setLyrics(const std::wstring& value) override { return setText(fields.lyrics, value); }
  bool setComposer(const std::wstring& value) override { return setText(fields.composer, value); }
  bool setLyricist(const std::wstring& value) override { return setText(fields.lyricist, value); }
  bool setOrchestra(const std::wstring& value) override { return setText(fields.orchestra, value); }
  bool setConductor(const std::wstring& value) override { return setText(fields.conductor, value); }
  bool setPublisher(const std::wstring& value) override { return setText(fields.publisher, value); }
  // Kept in memory but never written: the answer is false.
  bool setPartOfSet(const std::wstring& value) override {
    setText(fields.partOfSet, value);
    return false;
  }
  bool setComment(const std::wstring& value) override { return setText(fields.comment, value); }
  // This setter and the next three raise no change flag: OggDecoder's save drops the file's
  // comments under these keys and writes them anew from the fields each time.
  bool setAnalysisData(std::unique_ptr<uint8_t[]> data, int32_t length) override;
  bool setFingerprintData(std::unique_ptr<uint8_t[]> data, int32_t length) override;
  bool setExtDataText(const std::string& text) override;
  bool setZyntText(const std::string& text) override;
  // Refused (false, cover art unchanged) for a file that cannot be opened for
  // reading and writing, is empty or cannot be read whole.
  bool setImage(const std::wstring& imagePath) override;
  bool clearImages() override;

  // Refers to the live fields, so later setters show through it; it must not outlive the decoder.
  const VorbisFields& vorbisFields() const { return fields; }

 protected:
  // Raises changed even for an equal value. The Ogg save then rewrites the non-empty text fields,
  // except those for which keepsComments holds, and a field that was emptied loses its comment.
  bool setText(std::wstring& field, const std::wstring& value) {
    field = value;
    fields.changed = true;
    return true;
  }

  VorbisFields fields;
};
