#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tags/TagWriter.h"

namespace Corvanta {

// Settings of the MP4 tag module, written once at start-up before any
// decoder exists.
// The tag tool becomes folder + "/ZEDOvaVeveze".
void setZedOvaVevezePath(const std::wstring& folder);
std::wstring getZedOvaVevezePath();
// Asked before every tag save; while it answers false a save answers 7.
// Null: saves are always allowed.
using AacWriteCallback = bool (*)();
void setAacWriteCallback(AacWriteCallback callback);
// On: a save writes a copy made beside the file
// ("<file>-saving.kestrune-XXXXXX"), has
// the analyser check it and only then puts it in place of the file.
void setAacSafeSave(bool on);

// The whole file, or null (length 0) when it is empty, unreadable or larger
// than kMaxWholeFile.
inline constexpr int64_t kMaxWholeFile = int64_t{256} << 20;
std::unique_ptr<uint8_t[]> readWholeFile(const std::wstring& path, int32_t& length);

// Tags of the MP4 family (.aac, .m4a, .mp4, .m4p), read and written by the
// tag tool, which runs as a child process. Everything is read once, in the
// constructor; setters change only this object until a save.
class QuickTimeDecoder : public TagWriter {
 public:
  explicit QuickTimeDecoder(std::wstring path);
  ~QuickTimeDecoder() override;

  std::wstring getTitle() const override { return title; }
  std::wstring getArtist() const override { return artist; }
  std::wstring getAlbum() const override { return album; }
  std::wstring getGenre() const override { return genre; }
  int32_t getTrackNumber() const override;
  int32_t getYear() const override;
  std::wstring getTrack() const override { return track; }
  std::wstring getYearText() const override { return year; }
  int32_t getDuration() const override { return seconds; }
  std::wstring getLyrics() const override { return lyrics; }
  std::wstring getComposer() const override { return composer; }
  std::wstring getLyricist() const override { return lyricist; }
  std::wstring getOrchestra() const override { return orchestra; }
  std::wstring getConductor() const override { return conductor; }
  std::wstring getPublisher() const override { return publisher; }
  std::wstring getPartOfSet() const override { return partOfSet; }
  std::wstring getComment() const override { return comment; }
  bool usesVorbisComments() const override { return false; }
  int32_t getBitrate() const override { return bitrate; }
  bool isVariableBitrate() const override { return false; }
  int32_t getChannels() const override { return channels; }
  // A ".m4p" name, letter case ignored.
  bool isProtected() const override;
  bool getAnalysisData(const uint8_t*& data, int32_t& length, bool& zeroSeparated) const override;
  std::string getExtDataText() const override { return extDataText; }
  std::string getZyntText() const override { return zyntText; }
  bool getFingerprintData(const uint8_t*& data, int32_t& length,
                          bool& zeroSeparated) const override;
  // Fetched from the tool on first use and cached; the MIME type is left as
  // it is (the tool does not report one).
  std::unique_ptr<uint8_t[]> getImage(int32_t& size, std::string& mimeType) const override;
  bool hasImage() const override { return imageReported; }
  bool isReadOnly() const override { return readOnly; }
  double getTrackGain() const override { return 0.0; }
  double getTrackPeak() const override { return 0.0; }
  double getAlbumGain() const override { return 0.0; }
  double getAlbumPeak() const override { return 0.0; }

  std::wstring getPath() const override { return path; }
  bool setTitle(const std::wstring& value) override;
  bool setArtist(const std::wstring& value) override;
  bool setAlbum(const std::wstring& value) override;
  bool setGenre(const std::wstring& value) override;
  bool setTrack(const std::wstring& value) override;
  bool setYear(const std::wstring& value) override;
  // Not stored; false.
  bool setLyrics(const std::wstring& value) override;
  bool setComposer(const std::wstring& value) override;
  bool setLyricist(const std::wstring& value) override;
  bool setOrchestra(const std::wstring& value) override;
  bool setConductor(const std::wstring& value) override;
  // Kept in memory only, never handed to the tool.
  bool setPublisher(const std::wstring& value) override;
  bool setPartOfSet(const std::wstring& value) override;
  // Kept in memory only; false.
  bool setComment(const std::wstring& value) override;
  // 0 saved, 1 the target's folders cannot be made, 4 failed, 7 writing off.
  int32_t savePendingChanges(bool keepTimes) override;
  int32_t savePendingChangesTo(const std::wstring& target, bool keepTimes) override;
  bool setAnalysisData(std::unique_ptr<uint8_t[]> data, int32_t length) override;
  bool setFingerprintData(std::unique_ptr<uint8_t[]> data, int32_t length) override;
  bool setExtDataText(const std::string& text) override;
  bool setZyntText(const std::string& text) override;
  // Runs the tool at once; neither asks the write switch nor saves safely.
  bool setImage(const std::wstring& imagePath) override;
  bool clearImages() override;

  // One line of the read-tags result, "key value".
  void applyResultLine(const std::string& line);

 private:
  void readTags();
  std::vector<std::wstring> writeArguments(const std::wstring& file, bool keepTimes) const;
  // The safe save into the file itself.
  int32_t saveThroughCheckedCopy();

  std::wstring path;
  std::wstring title;
  std::wstring artist;
  std::wstring composer;
  std::wstring conductor;
  std::wstring orchestra;
  std::wstring partOfSet;
  std::wstring publisher;
  std::wstring comment;
  std::wstring lyricist;
  std::wstring lyrics;
  std::wstring album;
  std::wstring genre;
  std::wstring track;
  std::wstring year;
  int32_t seconds = 0;
  int32_t bitrate = 0;
  int32_t channels = 0;
  std::unique_ptr<uint8_t[]> analysisData;
  int32_t analysisLength = 0;
  std::unique_ptr<uint8_t[]> fingerprintData;
  int32_t fingerprintLength = 0;
  std::string extDataText;
  std::string zyntText;
  bool imageReported = false;
  mutable std::unique_ptr<uint8_t[]> imageData;
  mutable int32_t imageLength = 0;
  bool readOnly = false;
  // The tool could not list the file's tags: a save would write the empty
  // fields over them.
  bool tagsUnread = false;
};

// The lines of a read-tags result file: split at CR, LF or both, trailing
// white space cut, empty lines dropped, the tool's escapes undone; no length
// limit per line. False when the file cannot be read or is too large.
bool readToolResultLines(const std::wstring& path, std::vector<std::string>& lines);
// Undoes the tool's escapes of line breaks and backslashes in a value.
std::string unescapeToolValue(std::string_view value);

}  // namespace Corvanta
