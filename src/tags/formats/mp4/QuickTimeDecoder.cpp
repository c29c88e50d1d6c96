/*
 * Reads and writes the tags of an MP4 file by running an external command-line tool, whose path is
 * kept, like the write callback and the safe-save switch, in variables shared by all decoders.
 * Constructing a decoder runs the tool once and turns its result file, line by line, into fields;
 * the text and data setters then change only those fields. A save hands the fields back as
 * arguments, working either on a file directly or on a copy that must pass quickValidate before it
 * replaces the original. Pictures go another way: they are fetched on demand and cached, and
 * setting or clearing them runs the tool at once. The tool path has to be set before the first
 * decoder is constructed.
 */
#include "tags/formats/mp4/QuickTimeDecoder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <cwchar>

#include "base/Descriptor.h"
#include "base/Escaping.h"
#include "base/FileLock.h"
#include "base/FileUtils.h"
#include "base/LeadingNumber.h"
#include "base/Log.h"
#include "base/Process.h"
#include "base/SafeReplace.h"
#include "base/TextUtils.h"
#include "base/WideString.h"
#include "base/platform/Platform.h"
#include "library/FrontEndServices.h"
#include "library/SongTags.h"
#include "tags/formats/mp4/MovieDuration.h"

namespace Corvanta {

namespace {

std::wstring tagToolPath;
// Null means that saves need no permission; otherwise the callback is asked at the start of each
// save, and false refuses it.
AacWriteCallback writeCallback = nullptr;
bool safeSave = false;

// A read-tags result larger than this is not a tag listing.
constexpr int64_t kMaxResultFile = int64_t{64} << 20;

// Removes a file of ours (a result or a rejected copy); it never goes to
// the Trash.
void deleteFile(const std::wstring& file) { wunlink(file.c_str()); }

bool exists(const std::wstring& file) {
  struct stat record;
  return wstat(file.c_str(), &record) == 0;
}

int32_t decimal(const std::string& text) { return leadingNumber(std::string_view(text)); }

// The buffer is one byte longer than the value and zeroed by make_unique, so the data is followed
// by a zero that length does not count: "abc" gives 4 bytes and length 3. An empty value gives a
// non-null buffer with length 0, which the getters and writeArguments treat as no data.
std::unique_ptr<uint8_t[]> copyBytes(const std::string& value, int32_t& length) {
  length = static_cast<int32_t>(value.size());
  auto bytes = std::make_unique<uint8_t[]>(value.size() + 1);
  std::memcpy(bytes.get(), value.data(), value.size());
  return bytes;
}

std::wstring narrowText(const std::string& text) {
  return toWideString(std::string_view(text.c_str()));  // up to a zero byte
}

// Flushes a file the tool wrote before it is renamed over the original.
void syncFile(const std::wstring& file) {
  int fd = wopen(file.c_str(), O_RDONLY | O_CLOEXEC);
  // Flushing is best effort: a file that cannot be opened or synced does not stop the save.
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

// The folder comes without a trailing slash, since the separator is added here.
void setZedOvaVevezePath(const std::wstring& folder) { tagToolPath = folder + L"/ZEDOvaVeveze"; }
std::wstring getZedOvaVevezePath() { return tagToolPath; }
void setAacWriteCallback(AacWriteCallback callback) { writeCallback = callback; }
void setAacSafeSave(bool on) { safeSave = on; }

// A missing, empty, oversized or partly read file gives null and length 0, so a non-null result
// has at least one byte. The cast of the size to int32_t relies on kMaxWholeFile staying within
// that type.
std::unique_ptr<uint8_t[]> readWholeFile(const std::wstring& file, int32_t& length) {
  length = 0;
  int fd = wopen(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  std::unique_ptr<uint8_t[]> buffer;
  struct stat record;
  if (::fstat(fd, &record) == 0 && record.st_size > 0 && record.st_size <= kMaxWholeFile) {
    const auto size = static_cast<int64_t>(record.st_size);
    buffer = std::make_unique<uint8_t[]>(static_cast<size_t>(size));  // zeroed
    if (readFully(fd, buffer.get(), size))
      length = static_cast<int32_t>(size);
    else
      buffer.reset();
  }
  ::close(fd);
  return buffer;
}

std::string unescapeToolValue(std::string_view value) { return unescapeLine(value); }

// Appends to lines without clearing it, and adds nothing on failure. An empty file is a success
// with no lines, which readTags tells apart from a result it could not read.
bool readToolResultLines(const std::wstring& file, std::vector<std::string>& lines) {
  int fd = wopen(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat record;
  // The size is checked before the text is allocated, so an oversized result costs no memory.
  bool ok = ::fstat(fd, &record) == 0 && record.st_size >= 0 && record.st_size <= kMaxResultFile;
  std::string text;
  if (ok && record.st_size > 0) {
    text.resize(static_cast<size_t>(record.st_size));
    ok = readFully(fd, text.data(), static_cast<int64_t>(text.size()));
  }
  ::close(fd);
  if (!ok) return false;
  size_t at = 0;
  while (at < text.size()) {
    // CR and LF each end a line, and the empty piece inside a CRLF pair is dropped below. For
    // "year 1999 \r\n" end is 10, last moves back to 9 and "year 1999" is added; the next round
    // starts at 11, finds the LF there and adds nothing.
    size_t end = text.find_first_of("\r\n", at);
    if (end == std::string::npos) end = text.size();
    size_t last = end;
    // Only trailing blanks go. A key with an empty value, such as "album ", thereby loses its
    // space, and applyResultLine then leaves the field as it was.
    while (last > at && (text[last - 1] == ' ' || text[last - 1] == '\t' ||
                         text[last - 1] == '\v' || text[last - 1] == '\f'))
      --last;
    if (last > at) lines.emplace_back(text, at, last - at);
    at = end + 1;
  }
  return true;
}

// ---- Reading ------------------------------------------------------------------

QuickTimeDecoder::QuickTimeDecoder(std::wstring filePath)
    : TagWriter(kFormatMP4), path(std::move(filePath)) {
  readTags();
}

QuickTimeDecoder::~QuickTimeDecoder() = default;

void QuickTimeDecoder::readTags() {
  try {
    int fd = wopen(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    // The first box of a file has its size in bytes 0-3 and its type in bytes 4-7. The comparison
    // runs only after a full read, as head is not initialised. A file without the mark never
    // reaches the tool.
    uint8_t head[8];
    bool marked = readFully(fd, head, 8) && std::memcmp(head + 4, "ftyp", 4) == 0;
    ::close(fd);
    if (!marked) return;

    const std::wstring result = makeTempFilePath();
    if (runProgram({tagToolPath, L"-out", result, L"-readtags", path})) {
      std::vector<std::string> lines;
      bool read = readToolResultLines(result, lines);
      deleteFile(result);
      if (read) {
        for (const std::string& line : lines) applyResultLine(line);
      } else {
        // Blocks later saves. writeArguments sends every text field even when it is empty, so
        // saving after a failed read would send blanks in place of tags that were never seen.
        tagsUnread = true;
      }
    } else {
      logMessage(0, L"AAC tag read failed: " + path);
      // A failed run may still have left a partial result behind.
      deleteFile(result);
      tagsUnread = true;
    }
    // The movie header is the fallback when the tool gave no length, including when its run
    // failed.
    if (seconds == 0) seconds = movieDuration(path);
  } catch (...) {
    logException(L"QuickTimeDecoder");
  }
}

// A line is a key, one space and an escaped value. The split is at the first space, so "name Blue
// Sky" gives the key "name" and the value "Blue Sky". Lines without a space and unknown keys are
// ignored, and a repeated text key overwrites the earlier value.
void QuickTimeDecoder::applyResultLine(const std::string& line) {
  const size_t space = line.find(' ');
  if (space == std::string::npos) return;
  const std::string_view key(line.data(), space);
  const std::string value = unescapeToolValue(std::string_view(line).substr(space + 1));
  // Pairs a key with a pointer to the member it fills, so that one loop serves all the text
  // fields.
  struct TextKey {
    const char* key;
    std::wstring QuickTimeDecoder::*field;
  };
  static const TextKey kTexts[] = {
      {"name", &QuickTimeDecoder::title},          {"artist", &QuickTimeDecoder::artist},
      {"album", &QuickTimeDecoder::album},         {"genre", &QuickTimeDecoder::genre},
      {"track", &QuickTimeDecoder::track},         {"composer", &QuickTimeDecoder::composer},
      {"conductor", &QuickTimeDecoder::conductor}, {"year", &QuickTimeDecoder::year},
      {"orchestra", &QuickTimeDecoder::orchestra}, {"lyricist", &QuickTimeDecoder::lyricist},
  };
  for (const TextKey& k : kTexts) {
    if (key == k.key) {
      this->*k.field = toWideText(value);
      return;
    }
  }
  if (key == "seconds") {
    seconds = decimal(value);
  } else if (key == "bitrate") {
    bitrate = decimal(value);
  } else if (key == "channels") {
    channels = decimal(value);
  } else if (key == "custom:analysis") {
    // Data values stay raw bytes after unescaping and are not converted to wide text, which could
    // change them.
    analysisData = copyBytes(value, analysisLength);
  } else if (key == "custom:fingerprint") {
    fingerprintData = copyBytes(value, fingerprintLength);
  } else if (key == "custom:velmora_data") {
    extDataText = value;
  } else if (key == "custom:velmora_zynt") {
    zyntText = value;
  } else if (key == "image") {
    // Only the presence of the key counts here. The picture itself is not in the listing; getImage
    // runs the tool again for it.
    imageReported = true;
  } else if (key == "readonly") {
    readOnly = true;
  }
}

// Parsed from the text on each call, so a change made through setTrack shows at once.
int32_t QuickTimeDecoder::getTrackNumber() const { return leadingNumber(std::wstring_view(track)); }
int32_t QuickTimeDecoder::getYear() const { return leadingNumber(std::wstring_view(year)); }

// Judges by the extension alone, without opening the file. Setting bit 0x20 folds ASCII capitals,
// so 'M' (0x4D) becomes 'm' (0x6D) and ".M4P" matches too; the digit is compared as it is.
bool QuickTimeDecoder::isProtected() const {
  const size_t n = path.size();
  if (n <= 4) return false;
  const wchar_t* tail = path.c_str() + n - 4;
  return tail[0] == L'.' && (tail[1] | 0x20) == L'm' && tail[2] == L'4' && (tail[3] | 0x20) == L'p';
}

// Lends a pointer into the decoder's own buffer, valid until setAnalysisData replaces it or the
// decoder is destroyed. On false the output parameters are left untouched.
bool QuickTimeDecoder::getAnalysisData(const uint8_t*& data, int32_t& length,
                                       bool& zeroSeparated) const {
  if (!analysisData || analysisLength == 0) return false;
  data = analysisData.get();
  length = analysisLength;
  zeroSeparated = false;
  return true;
}

bool QuickTimeDecoder::getFingerprintData(const uint8_t*& data, int32_t& length,
                                          bool& zeroSeparated) const {
  if (!fingerprintData || fingerprintLength == 0) return false;
  data = fingerprintData.get();
  length = fingerprintLength;
  zeroSeparated = false;
  return true;
}

// ---- Setters --------------------------------------------------------------------

bool QuickTimeDecoder::setTitle(const std::wstring& value) {
  title = value;
  return true;
}
bool QuickTimeDecoder::setArtist(const std::wstring& value) {
  artist = value;
  return true;
}
bool QuickTimeDecoder::setAlbum(const std::wstring& value) {
  album = value;
  return true;
}
bool QuickTimeDecoder::setGenre(const std::wstring& value) {
  genre = value;
  return true;
}
bool QuickTimeDecoder::setTrack(const std::wstring& value) {
  track = value;
  return true;
}
bool QuickTimeDecoder::setYear(const std::wstring& value) {
  year = value;
  return true;
}
bool QuickTimeDecoder::setLyrics(const std::wstring& /*value*/) { return false; }
bool QuickTimeDecoder::setComposer(const std::wstring& value) {
  composer = value;
  return true;
}
bool QuickTimeDecoder::setLyricist(const std::wstring& value) {
  lyricist = value;
  return true;
}
bool QuickTimeDecoder::setOrchestra(const std::wstring& value) {
  orchestra = value;
  return true;
}
bool QuickTimeDecoder::setConductor(const std::wstring& value) {
  conductor = value;
  return true;
}
bool QuickTimeDecoder::setPublisher(const std::wstring& value) {
  publisher = value;
  return true;
}
bool QuickTimeDecoder::setPartOfSet(const std::wstring& value) {
  partOfSet = value;
  return true;
}
bool QuickTimeDecoder::setComment(const std::wstring& value) {
  comment = value;
  return false;
}

// Takes ownership of the buffer. Null removes the data and forces the length to 0 whatever was
// passed, so the two fields cannot disagree.
bool QuickTimeDecoder::setAnalysisData(std::unique_ptr<uint8_t[]> data, int32_t length) {
  analysisData = std::move(data);
  analysisLength = analysisData ? length : 0;
  return true;
}

bool QuickTimeDecoder::setFingerprintData(std::unique_ptr<uint8_t[]> data, int32_t length) {
  fingerprintData = std::move(data);
  fingerprintLength = fingerprintData ? length : 0;
  return true;
}

bool QuickTimeDecoder::setExtDataText(const std::string& text) {
  extDataText = text;
  return true;
}

bool QuickTimeDecoder::setZyntText(const std::string& text) {
  zyntText = text;
  return true;
}

// ---- Saving ---------------------------------------------------------------------

std::vector<std::wstring> QuickTimeDecoder::writeArguments(const std::wstring& file,
                                                           bool keepTimes) const {
  // The order is program, mode, optional switch, file, then one key=value argument for each tag.
  std::vector<std::wstring> args{tagToolPath, L"-writetags"};
  if (keepTimes) args.emplace_back(L"-ts");
  args.push_back(file);
  // The text fields are sent even when empty, so that a field the user cleared reaches the tool as
  // an empty value. The data entries further down are left out when they are empty.
  args.push_back(L"artist=" + artist);
  args.push_back(L"name=" + title);
  args.push_back(L"composer=" + composer);
  args.push_back(L"conductor=" + conductor);
  args.push_back(L"orchestra=" + orchestra);
  args.push_back(L"lyricist=" + lyricist);
  args.push_back(L"album=" + album);
  args.push_back(L"genre=" + genre);
  args.push_back(L"track=" + track);
  args.push_back(L"year=" + year);
  if (analysisData && analysisLength > 0)
    args.push_back(L"custom:analysis=" +
                   toWideString(bufferText(analysisData.get(), analysisLength)));
  if (fingerprintData && fingerprintLength > 0)
    args.push_back(L"custom:fingerprint=" +
                   toWideString(bufferText(fingerprintData.get(), fingerprintLength)));
  if (!extDataText.empty()) args.push_back(L"custom:velmora_data=" + narrowText(extDataText));
  if (!zyntText.empty()) args.push_back(L"custom:velmora_zynt=" + narrowText(zyntText));
  return args;
}

int32_t QuickTimeDecoder::savePendingChanges(bool keepTimes) {
  // An empty target stands for saving the file itself.
  return savePendingChangesTo(std::wstring(), keepTimes);
}

// Without safe saving, the tool edits the file itself, or a copy at the target that stays there
// while the original is untouched. With safe saving, an empty target goes through
// saveThroughCheckedCopy, and a named target is only a staging place: once checked, it is renamed
// over the original.
int32_t QuickTimeDecoder::savePendingChangesTo(const std::wstring& requestedTarget,
                                               bool keepTimes) {
  if (writeCallback != nullptr && !writeCallback()) return TagResult::kWritingOff;
  if (tagsUnread) return TagResult::kCannotRead;
  // Read once, so that one save follows one mode throughout.
  const bool safe = safeSave;
  if (safe && requestedTarget.empty()) {
    // Held from the copy to the commit: no other run writes it between.
    const FileLock lock(path);
    if (!lock.held()) return TagResult::forLock(lock, TagResult::kWriteFailed);
    return saveThroughCheckedCopy();
  }
  const std::wstring& target = requestedTarget;
  if (!target.empty()) {
    if (!makeDirectories(target)) return TagResult::kCannotOpen;
    // The tool edits the file it is given, so the target must hold a full copy first.
    if (!copyFile(path.c_str(), target.c_str(), nullptr)) return TagResult::kWriteFailed;
  }
  const bool withTimes = target.empty() && keepTimes;
  const bool ran = runProgram(writeArguments(target.empty() ? path : target, withTimes));
  if (!safe) return ran ? TagResult::kSaved : TagResult::kWriteFailed;

  // From here on target is not empty, because a safe save without one has already returned.
  if (!ran) {
    deleteFile(target);
    return TagResult::kWriteFailed;
  }
  bool valid = false;
  try {
    valid = quickValidate(target);
  } catch (...) {
    // A check that throws counts as a failed one.
    valid = false;
  }
  if (!valid) {
    deleteFile(target);
    return TagResult::kWriteFailed;
  }
  // The checked copy replaces the file in one step: the file is never gone.
  syncFile(target);
  // A rename cannot cross file systems, so a target on another volume fails here and the original
  // stays in place.
  if (wrename(target.c_str(), path.c_str()) != 0) {
    logMessage(0, L"Error ");
    deleteFile(target);
    return TagResult::kWriteFailed;
  }
  return exists(path) ? TagResult::kSaved : TagResult::kWriteFailed;
}

// The tool writes a copy made beside the file (created exclusively under a
// unique name); only a copy the analyser finds valid takes the file's place,
// keeping its mode, owner, links and a link's target. Every failure removes
// the copy and leaves the file as it was.
int32_t QuickTimeDecoder::saveThroughCheckedCopy() {
  SafeReplace copy(path, L"-saving");
  if (!copy.create()) return TagResult::kWriteFailed;
  {
    // Both descriptors are closed before the tool opens the copy by name. The result of the close
    // counts as well, since a write error may show only then.
    Descriptor from(wopen(path.c_str(), O_RDONLY));
    if (!from.valid() || !copyWholeFile(from.get(), copy.descriptor()) || !copy.closeDescriptor())
      return TagResult::kWriteFailed;
  }
  if (!runProgram(writeArguments(copy.temporary(), false))) return TagResult::kWriteFailed;
  bool valid = false;
  try {
    valid = quickValidate(copy.temporary());
  } catch (...) {
    valid = false;
  }
  // A separate code lets the caller tell a copy that failed its check from a failed copy or tool
  // run.
  if (!valid) return TagResult::kUnchecked;
  if (!copy.commit()) {
    logMessage(0, L"Error ");
    return TagResult::kWriteFailed;
  }
  return exists(path) ? TagResult::kSaved : TagResult::kWriteFailed;
}

// ---- Images ---------------------------------------------------------------------

std::unique_ptr<uint8_t[]> QuickTimeDecoder::getImage(int32_t& size,
                                                      std::string& /*mimeType*/) const {
  size = 0;
  if (!imageReported) return nullptr;
  // Callers receive their own copy, so the cache survives whatever they do with it. The size is
  // set only once the copy is complete.
  auto copyOfCache = [this, &size]() -> std::unique_ptr<uint8_t[]> {
    if (!imageData || imageLength <= 0) return nullptr;
    auto copy = std::make_unique<uint8_t[]>(static_cast<size_t>(imageLength));
    std::memcpy(copy.get(), imageData.get(), static_cast<size_t>(imageLength));
    size = imageLength;
    return copy;
  };
  try {
    if (imageData) return copyOfCache();
    const std::wstring result = makeTempFilePath();
    if (!runProgram({tagToolPath, L"-image", path, result})) {
      deleteFile(result);
      return nullptr;
    }
    // A failed read leaves the cache null, so the next call runs the tool again.
    imageData = readWholeFile(result, imageLength);
    deleteFile(result);
    return copyOfCache();
  } catch (...) {
    size = 0;
    try {
      // If the picture was cached before the exception, it can still be delivered; a second
      // failure gives null and size 0.
      return copyOfCache();
    } catch (...) {
      size = 0;
      return nullptr;
    }
  }
}

bool QuickTimeDecoder::setImage(const std::wstring& imagePath) {
  bool ran = false;
  try {
    imageData.reset();
    imageLength = 0;
    imageData = readWholeFile(imagePath, imageLength);
    // An unreadable or empty picture file ends here, before the tool touches the MP4 file.
    if (!imageData) return false;
    std::vector<std::wstring> args{tagToolPath, L"-writeimage"};
    if (keepFileTimes) args.emplace_back(L"-ts");
    args.push_back(path);
    args.push_back(imagePath);
    ran = runProgram(args);
  } catch (...) {
  }
  return ran;
}

// Works on the file directly and honours keepFileTimes. Text changes not yet saved stay pending,
// and an exception reads as a failed run.
bool QuickTimeDecoder::clearImages() {
  bool ran = false;
  try {
    std::vector<std::wstring> args{tagToolPath, L"-clearimages"};
    if (keepFileTimes) args.emplace_back(L"-ts");
    args.push_back(path);
    ran = runProgram(args);
  } catch (...) {
  }
  return ran;
}

}  // namespace Corvanta
