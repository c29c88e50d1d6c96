#pragma once

#include <cerrno>
#include <cstdint>
#include <memory>
#include <string>

#include "base/FileLock.h"
#include "tags/TagDecoder.h"

namespace Corvanta {

// Result codes of savePendingChanges and savePendingChangesTo (2 is unused).
namespace TagResult {
inline constexpr int32_t kSaved = 0;
// The target's folders cannot be made, or the file cannot be opened for writing.
inline constexpr int32_t kCannotOpen = 1;
// The file or its existing tag cannot be read back.
inline constexpr int32_t kCannotRead = 3;
// Writing, copying or replacing the file failed.
inline constexpr int32_t kWriteFailed = 4;
// The format does not save to a target.
inline constexpr int32_t kNoTargetSave = 5;
// A WAV file has no ID3 tag to write into.
inline constexpr int32_t kNoTag = 6;
// Tag writing is switched off.
inline constexpr int32_t kWritingOff = 7;
// Another program held the file's lock for longer than a save waits.
inline constexpr int32_t kLocked = 10;
// The process may not write the file.
inline constexpr int32_t kReadOnly = 11;
// The saved copy could not be checked before it would replace the file.
inline constexpr int32_t kUnchecked = 12;

// The answer for a save whose lock on the file was not had; cannotOpen is
// the writer's own answer for a file it cannot open.
inline int32_t forLock(const FileLock& lock, int32_t cannotOpen) {
  return lock.state() == FileLock::State::kBusy                                     ? kLocked
         : lock.error() == EACCES || lock.error() == EPERM || lock.error() == EROFS ? kReadOnly
                                                                                    : cannotOpen;
}
}  // namespace TagResult

// The per-file tag object: reads (TagDecoder) and writes. Setters only change
// the object and mark the field pending; a save writes what is pending.
class TagWriter : public TagDecoder {
 public:
  explicit TagWriter(int32_t kind) : TagDecoder(kind) {}
  ~TagWriter() override { formatKind = 0; }

  bool isValid() const override { return true; }

  virtual std::wstring getPath() const = 0;

  // Each answers true when the format accepted the value.
  virtual bool setTitle(const std::wstring& value) = 0;
  virtual bool setArtist(const std::wstring& value) = 0;
  virtual bool setAlbum(const std::wstring& value) = 0;
  virtual bool setGenre(const std::wstring& value) = 0;
  virtual bool setTrack(const std::wstring& value) = 0;
  virtual bool setYear(const std::wstring& value) = 0;
  virtual bool setLyrics(const std::wstring& value) = 0;
  virtual bool setComposer(const std::wstring& value) = 0;
  virtual bool setLyricist(const std::wstring& value) = 0;
  virtual bool setOrchestra(const std::wstring& value) = 0;
  virtual bool setConductor(const std::wstring& value) = 0;
  virtual bool setPublisher(const std::wstring& value) = 0;
  virtual bool setPartOfSet(const std::wstring& value) = 0;
  virtual bool setComment(const std::wstring& value) = 0;

  // Writes the pending changes into the file itself. keepTimes: after a
  // successful save the file's modification time is set back.
  virtual int32_t savePendingChanges(bool keepTimes) = 0;
  // An empty target means the file itself; otherwise the target receives a
  // tagged copy and the file stays unchanged.
  virtual int32_t savePendingChangesTo(const std::wstring& target, bool keepTimes) = 0;

  // Replace the analysis or fingerprint data (the layout of getAnalysisData);
  // the decoder owns the buffer from then on. Null removes the data.
  virtual bool setAnalysisData(std::unique_ptr<uint8_t[]> data, int32_t length) = 0;
  virtual bool setFingerprintData(std::unique_ptr<uint8_t[]> data, int32_t length) = 0;
  virtual bool setExtDataText(const std::string& text) = 0;
  virtual bool setZyntText(const std::string& text) = 0;
  // Replaces the cover image with the bytes of the image file at imagePath.
  virtual bool setImage(const std::wstring& imagePath) = 0;
  virtual bool clearImages() = 0;
};

}  // namespace Corvanta
