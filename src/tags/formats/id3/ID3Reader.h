#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tags/TagWriter.h"

namespace Corvanta {

// ---- Settings of the ID3 unit ------------------------------------------------
// Process-wide; set at start-up (the front end turns exactDuration on) and only
// read afterwards.

// Read the ID3v2 and ID3v1 tags of a non-WAV file (default true).
extern std::atomic<bool> readTags;
// Print what is read to standard output (default false).
extern std::atomic<bool> dumpTags;
// Frames read from an ID3v2.2/2.3 tag in text encodings 1-3 are marked dirty,
// and new tags are ID3v2.3 (default true).
extern std::atomic<bool> preferVersion3;
// Saving a file without an ID3v2 tag builds a new one (default true).
extern std::atomic<bool> createMissingTag;
// Walk every frame of a variable-bitrate file (default false).
extern std::atomic<bool> exactDuration;
// Diagnostic line for each private data frame found (default false).
extern std::atomic<bool> reportPrivateFrames;
// Diagnostic line for each empty comment or lyrics frame (default false).
extern std::atomic<bool> reportEmptyFrames;
// Text kinds up to this one are written in the chosen encoding (default 10).
extern std::atomic<int32_t> lastEncodedTextKind;

// ---- Frame kinds ------------------------------------------------------------
// The 21 frames a reader keeps; the kind indexes frameStart, frameLast,
// readOnlyFrame and dirty.
namespace ID3Kind {
inline constexpr int kTitle = 0;
inline constexpr int kArtist = 1;
inline constexpr int kAlbum = 2;
inline constexpr int kGenre = 3;
inline constexpr int kComposer = 4;
inline constexpr int kLyricist = 5;
inline constexpr int kOrchestra = 6;
inline constexpr int kConductor = 7;
inline constexpr int kPublisher = 8;
inline constexpr int kComment = 9;
inline constexpr int kLyrics = 10;
inline constexpr int kYear = 11;
inline constexpr int kTrack = 12;
inline constexpr int kLength = 13;
inline constexpr int kAnalysis = 14;
inline constexpr int kFingerprint = 15;
inline constexpr int kPicture = 16;
inline constexpr int kPartOfSet = 17;
inline constexpr int kPopularimeter = 18;
inline constexpr int kExtData = 19;
inline constexpr int kZynt = 20;
inline constexpr int kCount = 21;
}  // namespace ID3Kind

// Frame ids per kind: three characters for ID3v2.2, four for ID3v2.3/2.4.
extern const char* const id3v22FrameIds[ID3Kind::kCount];
extern const char* const id3v23FrameIds[ID3Kind::kCount];

// Indexes of fromID3v1.
namespace ID3v1Field {
inline constexpr int kTitle = 0;
inline constexpr int kArtist = 1;
inline constexpr int kAlbum = 2;
inline constexpr int kYear = 3;
inline constexpr int kComment = 4;
inline constexpr int kTrack = 5;
inline constexpr int kGenre = 6;
inline constexpr int kCount = 7;
}  // namespace ID3v1Field

// The ID3v1 genre names, numbers 0-147.
inline constexpr int id3v1GenreCount = 148;
extern const wchar_t* const id3v1Genres[id3v1GenreCount];

// True when the 3 (ID3v2.2) or 4 bytes at id form one of the known frame ids.
bool isKnownFrameId(const uint8_t* id, int length);

// The user text descriptions that carry the system's own data.
inline constexpr char kAnalysisDescription[] = "Corvanta Data";
inline constexpr char kFingerprintDescription[] = "Corvanta Fingerprint";
inline constexpr char kExtDataDescription[] = "Velmora Data";
inline constexpr char kZyntDescription[] = "Velmora ZYNT";

class AudioFileReader;
class ID3Writer;

// Tag decoder of MP3 files (and of the ID3 tag appended to a WAV file). The
// constructor reads everything; the file is closed again before it returns.
// The read side lives in ID3Reader.cpp and ID3Frames.cpp, the dump and
// excerpt in ID3Dump.cpp, the setters and saving in ID3Writer*.cpp.
class ID3Reader : public TagWriter {
 public:
  // tagsOnly skips the audio scan; the tags are read either way.
  ID3Reader(std::wstring path, bool tagsOnly);
  ~ID3Reader() override;

  // ---- TagDecoder ----
  std::wstring getTitle() const override { return title; }
  std::wstring getArtist() const override { return artist; }
  std::wstring getAlbum() const override { return album; }
  std::wstring getGenre() const override { return genre; }
  int32_t getTrackNumber() const override;
  int32_t getYear() const override;
  std::wstring getTrack() const override { return trackText; }
  std::wstring getYearText() const override { return yearText; }
  int32_t getDuration() const override;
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
  bool isVariableBitrate() const override { return variableBitrate; }
  int32_t getChannels() const override { return channels; }
  bool isProtected() const override { return false; }
  bool getAnalysisData(const uint8_t*& data, int32_t& length, bool& zeroSeparated) const override;
  std::string getExtDataText() const override { return extDataText; }
  std::string getZyntText() const override { return zyntText; }
  bool getFingerprintData(const uint8_t*& data, int32_t& length,
                          bool& zeroSeparated) const override;
  std::unique_ptr<uint8_t[]> getImage(int32_t& size, std::string& mimeType) const override;
  bool hasImage() const override { return imageData && imageLength != 0; }
  double getTrackGain() const override { return trackGain; }
  double getTrackPeak() const override { return trackPeak; }
  double getAlbumGain() const override { return albumGain; }
  double getAlbumPeak() const override { return albumPeak; }

  // ---- TagWriter (ID3Writer*.cpp) ----
  std::wstring getPath() const override { return path; }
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
  int32_t savePendingChanges(bool keepTimes) override;
  int32_t savePendingChangesTo(const std::wstring& target, bool keepTimes) override;
  bool setAnalysisData(std::unique_ptr<uint8_t[]> data, int32_t length) override;
  bool setFingerprintData(std::unique_ptr<uint8_t[]> data, int32_t length) override;
  bool setExtDataText(const std::string& text) override;
  bool setZyntText(const std::string& text) override;
  bool setImage(const std::wstring& imagePath) override;
  bool clearImages() override;
  // Stores value in the field of kind and marks it dirty, unless the frame
  // is read-only.
  void setFrameText(const std::wstring& value, int kind);
  bool getPopularimeter(std::string& email, uint8_t& ratingOut, uint32_t& playCountOut) const;
  // Null leaves that value as it is.
  bool setPopularimeter(const std::string* email, const uint8_t* newRating,
                        const uint32_t* newPlayCount);

  // ---- Dump and excerpt (ID3Dump.cpp) ----
  // Copies the ID3v2 tag and the audio from start for length milliseconds
  // into target; needs a reader made without tagsOnly.
  bool writeExcerpt(const std::wstring& target, int32_t start, int32_t length);

  // Read by the WAV decoder.
  bool foundID3v1() const { return hasID3v1; }
  bool foundID3v2() const { return hasID3v2; }

  // For tests and the dump.
  int32_t getDurationMs() const { return durationMs; }
  int32_t getSampleRate() const { return sampleRate; }
  int64_t getFileSize() const { return fileSize; }
  int32_t getTagSize() const { return tagSize; }
  int32_t getTagUsed() const { return tagUsed; }
  int32_t getID3v2Version() const { return id3v2Version; }
  int32_t getID3v1Minor() const { return id3v1Minor; }
  int32_t getID3v1Genre() const { return id3v1Genre; }
  int64_t getAppendedTagOffset() const { return appendedTagOffset; }
  int32_t getPictureType() const { return pictureType; }
  const std::string& getImageMimeType() const { return imageMimeType; }
  const std::wstring& getImageDescription() const { return imageDescription; }
  const std::wstring& getLengthText() const { return lengthText; }
  const std::string& getCommentLanguage() const { return commentLanguage; }
  const std::wstring& getCommentDescription() const { return commentDescription; }
  const std::string& getLyricsLanguage() const { return lyricsLanguage; }
  const std::wstring& getLyricsDescription() const { return lyricsDescription; }
  uint32_t getPlayCount() const { return playCount; }
  int32_t getFrameStart(int kind) const { return frameStart[kind]; }
  int32_t getFrameLast(int kind) const { return frameLast[kind]; }
  bool isReadOnlyFrame(int kind) const { return readOnlyFrame[kind]; }
  bool isDirty(int kind) const { return dirty[kind]; }
  bool isFromID3v1(int field) const { return fromID3v1[field]; }
  const std::vector<int32_t>& getPlainSizePositions() const { return plainSizePositions; }
  int32_t getFooterSize() const { return footerSize; }
  // False when the file holds an ID3v2 tag that a save could not rewrite
  // without losing what it holds.
  bool canRewriteTag() const { return !tagUnwritable; }
  // The tag is kept in memory in plain form (its stored form differs).
  bool keepsPlainTag() const { return !plainTag.empty(); }

 private:
  // The writer and the frame parser work on the fields directly.
  friend class ID3Writer;
  friend class ID3FrameParser;

  void readFile(bool tagsOnly);
  // end: where the reading left the file position.
  bool readTag(AudioFileReader& file, int64_t position, int64_t& end);
  // Walks the frames of a body read whole; false when its extended header
  // is malformed.
  bool parseTagBody(const uint8_t header[10], const uint8_t* body, int32_t size);
  // A tag at the end of the file, found by its ID3v2.4 footer.
  bool hasAppendedTag(AudioFileReader& file) const;
  bool readID3v1(AudioFileReader& file);
  void readWaveHeader(AudioFileReader& file);
  bool findAppendedTag(AudioFileReader& file);

  std::wstring path;
  std::wstring title, artist, album, genre, composer, lyricist, orchestra, conductor, publisher,
      yearText, trackText, partOfSet, lengthText, lyrics;
  std::string lyricsLanguage;
  std::wstring lyricsDescription;
  std::wstring comment;
  std::string commentLanguage;
  std::wstring commentDescription;
  int32_t id3v1Genre = -1;
  int64_t fileSize = 0;
  int32_t durationMs = 0;
  int32_t bitrate = 0;
  int32_t sampleRate = 0;
  int32_t channels = 0;
  bool variableBitrate = false;
  std::unique_ptr<uint8_t[]> analysisData;
  int32_t analysisLength = 0;
  std::unique_ptr<uint8_t[]> fingerprintData;
  int32_t fingerprintLength = 0;
  std::string extDataText;
  std::string zyntText;
  std::unique_ptr<uint8_t[]> imageData;
  int32_t imageLength = 0;
  int32_t pictureType = -1;
  std::string imageMimeType;
  std::wstring imageDescription;
  std::string popularimeterEmail;
  uint8_t rating = 0;
  uint32_t playCount = 0;
  // WAV files only: where an appended ID3v2 tag is sought (end of the data
  // chunk), then where it was found.
  int64_t appendedTagOffset = 0;
  // Size of the ID3v2 tag body (10-byte header not counted); 0 none.
  int32_t tagSize = 0;
  // Offset in the tag body where frame parsing stopped.
  int32_t tagUsed = 0;
  // Per kind: position of the frame's first and last byte in the whole tag
  // (10-byte tag header counted); -1 none.
  int32_t frameStart[ID3Kind::kCount];
  int32_t frameLast[ID3Kind::kCount];
  bool readOnlyFrame[ID3Kind::kCount] = {};
  bool dirty[ID3Kind::kCount] = {};
  bool fromID3v1[ID3v1Field::kCount] = {};
  const char* const* frameIds = id3v23FrameIds;
  int32_t frameHeaderSize = 10;
  bool hasID3v1 = false;
  bool hasID3v2 = false;
  int32_t id3v1Minor = 0;
  int32_t id3v2Version = 0;
  double trackGain = 0.0, trackPeak = 0.0, albumGain = 0.0, albumPeak = 0.0;
  // ID3v2.4 only: tag-body offsets of frame sizes stored as plain integers.
  std::vector<int32_t> plainSizePositions;
  // 10 when an ID3v2.4 footer follows the tag body.
  int32_t footerSize = 0;
  // The tag in the form the writer rebuilds it from, when its stored form
  // differs (unsynchronisation, an extended header, a footer, frames with
  // their own unsynchronisation or data length): a 10-byte header without
  // those flags and the plain frames. Frame positions and tagUsed then
  // refer to it. Empty when the file's bytes are the plain form.
  std::vector<uint8_t> plainTag;
  // The 10-byte header of the tag as stored, for the writer's check that
  // the file still holds the tag that was read.
  std::array<uint8_t, 10> storedTagHeader{};
  // A tag the writer cannot rewrite faithfully (see canRewriteTag).
  bool tagUnwritable = false;
  // The ID3v1 block as read, for the fields the ID3v2 tag does not hold.
  std::array<uint8_t, 128> id3v1Block{};
  // The text of the first comment frame without a description.
  std::optional<std::wstring> plainComment;
};

std::unique_ptr<ID3Reader> newID3Reader(const std::wstring& path, bool tagsOnly);

}  // namespace Corvanta
