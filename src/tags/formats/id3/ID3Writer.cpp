// Setters of ID3Reader: they change fields and mark frame kinds dirty; the
// file is written by savePendingChangesTo (ID3WriterSave.cpp).
#include "tags/formats/id3/ID3Writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "base/FileUtils.h"
#include "base/TextUtils.h"
#include "base/platform/Platform.h"
#include "tags/formats/id3/ID3Reader.h"

namespace Corvanta {

namespace {

// Larger pictures cannot be stated in a tag size.
constexpr int64_t kMaxImageBytes = 0x0FFFFFFF - 1024;

// Two empty blocks are equal without calling memcmp, which must not be given null pointers even
// for a count of zero.
bool sameBytes(const uint8_t* a, int32_t lengthA, const uint8_t* b, int32_t lengthB) {
  return lengthA == lengthB && (lengthA == 0 || std::memcmp(a, b, size_t(lengthA)) == 0);
}

// Null or empty data removes what is stored; equal bytes change nothing.
bool replaceData(std::unique_ptr<uint8_t[]>& stored, int32_t& storedLength,
                 std::unique_ptr<uint8_t[]> data, int32_t length) {
  const bool haveStored = stored != nullptr && storedLength > 0;
  if (data == nullptr || length <= 0) {
    // Removing what is not there is no change, so the caller does not mark the kind.
    if (!haveStored) return false;
    stored.reset();
    storedLength = 0;
    return true;
  }
  if (haveStored && sameBytes(stored.get(), storedLength, data.get(), length)) return false;
  // Takes over the caller's buffer and frees the old one. When the bytes were equal, the stored
  // buffer stays and the passed one is freed on return.
  stored = std::move(data);
  storedLength = length;
  return true;
}

}  // namespace

void ID3Reader::setFrameText(const std::wstring& value, int kind) {
  // A kind out of range or marked read-only is skipped silently. The setters below return true
  // regardless, so their result does not prove that the value was taken.
  if (kind < 0 || kind >= ID3Kind::kCount || readOnlyFrame[kind]) return;
  switch (kind) {
    case ID3Kind::kTitle:
      title = value;
      break;
    case ID3Kind::kArtist:
      artist = value;
      break;
    case ID3Kind::kAlbum:
      album = value;
      break;
    case ID3Kind::kGenre:
      genre = value;
      // Cleared before the search, since a genre missing from the table would otherwise keep the
      // number of the previous one in the ID3v1 block.
      id3v1Genre = -1;
      for (int i = 0; i < id3v1GenreCount; ++i) {
        if (compareNoCase(id3v1Genres[i], value.c_str()) == 0) {
          id3v1Genre = i;
          break;
        }
      }
      break;
    case ID3Kind::kComposer:
      composer = value;
      break;
    case ID3Kind::kLyricist:
      lyricist = value;
      break;
    case ID3Kind::kOrchestra:
      orchestra = value;
      break;
    case ID3Kind::kConductor:
      conductor = value;
      break;
    case ID3Kind::kPublisher:
      publisher = value;
      break;
    case ID3Kind::kComment:
      comment = value;
      // A language that is already set stays with the new text; the default only fills an empty
      // one.
      if (commentLanguage.empty()) commentLanguage = "eng";
      break;
    case ID3Kind::kLyrics:
      lyrics = value;
      if (lyricsLanguage.empty()) lyricsLanguage = "eng";
      break;
    case ID3Kind::kYear:
      yearText = value;
      break;
    case ID3Kind::kTrack:
      trackText = value;
      break;
    case ID3Kind::kPartOfSet:
      partOfSet = value;
      break;
    default:
      // Leaves before the mark below, so a save does not rebuild a frame for a value that was not
      // stored.
      return;  // not a text kind
  }
  // No comparison with the old text is made: setting the same title again still marks it, and the
  // next save rebuilds its frame.
  dirty[kind] = true;
}

bool ID3Reader::setTitle(const std::wstring& value) {
  setFrameText(value, ID3Kind::kTitle);
  return true;
}
bool ID3Reader::setArtist(const std::wstring& value) {
  setFrameText(value, ID3Kind::kArtist);
  return true;
}
bool ID3Reader::setAlbum(const std::wstring& value) {
  setFrameText(value, ID3Kind::kAlbum);
  return true;
}
bool ID3Reader::setGenre(const std::wstring& value) {
  setFrameText(value, ID3Kind::kGenre);
  return true;
}
bool ID3Reader::setTrack(const std::wstring& value) {
  setFrameText(value, ID3Kind::kTrack);
  return true;
}
bool ID3Reader::setYear(const std::wstring& value) {
  setFrameText(value, ID3Kind::kYear);
  return true;
}
bool ID3Reader::setLyrics(const std::wstring& value) {
  setFrameText(value, ID3Kind::kLyrics);
  return true;
}
bool ID3Reader::setComposer(const std::wstring& value) {
  setFrameText(value, ID3Kind::kComposer);
  return true;
}
bool ID3Reader::setLyricist(const std::wstring& value) {
  setFrameText(value, ID3Kind::kLyricist);
  return true;
}
bool ID3Reader::setOrchestra(const std::wstring& value) {
  setFrameText(value, ID3Kind::kOrchestra);
  return true;
}
bool ID3Reader::setConductor(const std::wstring& value) {
  setFrameText(value, ID3Kind::kConductor);
  return true;
}
bool ID3Reader::setPublisher(const std::wstring& value) {
  setFrameText(value, ID3Kind::kPublisher);
  return true;
}
bool ID3Reader::setPartOfSet(const std::wstring& value) {
  setFrameText(value, ID3Kind::kPartOfSet);
  return true;
}
bool ID3Reader::setComment(const std::wstring& value) {
  setFrameText(value, ID3Kind::kComment);
  return true;
}

bool ID3Reader::setAnalysisData(std::unique_ptr<uint8_t[]> data, int32_t length) {
  // Marked only when the stored bytes really changed, so handing back the same data causes no
  // rebuild of this frame.
  if (replaceData(analysisData, analysisLength, std::move(data), length))
    dirty[ID3Kind::kAnalysis] = true;
  return true;
}

bool ID3Reader::setFingerprintData(std::unique_ptr<uint8_t[]> data, int32_t length) {
  if (replaceData(fingerprintData, fingerprintLength, std::move(data), length))
    dirty[ID3Kind::kFingerprint] = true;
  return true;
}

bool ID3Reader::setExtDataText(const std::string& text) {
  if (text == extDataText) return true;
  extDataText = text;
  dirty[ID3Kind::kExtData] = true;
  return true;
}

bool ID3Reader::setZyntText(const std::string& text) {
  // A text that differs from the stored one only in what equalIgnoringDashes overlooks is dropped:
  // the old spelling stays and nothing is marked.
  if (equalIgnoringDashes(text, zyntText)) return true;
  zyntText = text;
  dirty[ID3Kind::kZynt] = true;
  return true;
}

// Loads and checks the whole picture before touching a field. An unsupported extension, a failed
// open, an empty or too large file or a failed read returns false and leaves the earlier picture
// in place.
bool ID3Reader::setImage(const std::wstring& imagePath) {
  const char* mime = ID3Writer::imageMimeTypeForFile(imagePath);
  const int fd = wopen(imagePath.c_str(), O_RDONLY);
  if (fd < 0) return false;
  struct stat status {};
  std::unique_ptr<uint8_t[]> bytes;
  int64_t size = 0;
  // Size stays 0 after a failed fstat and for anything but a regular file, which leads to the
  // failure return below.
  if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) size = status.st_size;
  if (size > 0 && size <= kMaxImageBytes && mime != nullptr) {
    bytes = std::make_unique<uint8_t[]>(size_t(size));
    if (!readFully(fd, bytes.get(), size)) bytes.reset();
  }
  ::close(fd);
  // The checks above end here instead of returning early, so that the descriptor is closed on each
  // of these paths.
  if (bytes == nullptr) return false;
  imageData = std::move(bytes);
  // The cast loses nothing, as kMaxImageBytes is below the range of int32_t.
  imageLength = static_cast<int32_t>(size);
  pictureType = 0;
  // Not null at this point: bytes were allocated only when a MIME type had been found.
  imageMimeType = mime;
  imageDescription.clear();
  dirty[ID3Kind::kPicture] = true;
  return true;
}

// Marks the picture even if there was none. With no data left, buildFrame returns nothing for this
// kind, and a rebuild of the tag drops the old frame.
bool ID3Reader::clearImages() {
  imageData.reset();
  imageLength = 0;
  pictureType = 0;
  imageMimeType.clear();
  imageDescription.clear();
  dirty[ID3Kind::kPicture] = true;
  return true;
}

// Copies the fields as they are and reports true even if they are empty or zero, so the result
// does not tell whether a rating exists.
bool ID3Reader::getPopularimeter(std::string& email, uint8_t& ratingOut,
                                 uint32_t& playCountOut) const {
  email = popularimeterEmail;
  ratingOut = rating;
  playCountOut = playCount;
  return true;
}

// A null argument keeps the current value, so the rating can be changed alone. If the email ends
// up empty and both numbers zero, no frame is written for this kind.
bool ID3Reader::setPopularimeter(const std::string* email, const uint8_t* newRating,
                                 const uint32_t* newPlayCount) {
  if (email != nullptr) popularimeterEmail = *email;
  if (newRating != nullptr) rating = *newRating;
  if (newPlayCount != nullptr) playCount = *newPlayCount;
  dirty[ID3Kind::kPopularimeter] = true;
  return true;
}

// An empty target stands for the file itself.
int32_t ID3Reader::savePendingChanges(bool keepTimes) {
  return savePendingChangesTo(std::wstring(), keepTimes);
}

int32_t ID3Reader::savePendingChangesTo(const std::wstring& target, bool keepTimes) {
  return ID3Writer::save(*this, target, keepTimes);
}

}  // namespace Corvanta
