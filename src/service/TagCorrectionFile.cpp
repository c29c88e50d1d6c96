#include "service/TagCorrectionFile.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <string_view>

#include "base/Escaping.h"
#include "base/TextUtils.h"
#include "base/WideString.h"
#include "library/AutoTagEdits.h"
#include "library/Song.h"
#include "library/SongFieldCodes.h"
#include "service/AutoTagCorrection.h"

namespace Corvanta {

std::optional<std::wstring> tagCorrectionFilePath;

namespace {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Values and paths are written on one line each, with their line breaks,
// zeros and backslashes escaped: no value can end its record early or make
// a line of its own.
std::string escapedLine(const std::wstring& value) { return escapeLine(toUTF8String(value)); }

// One whole line, its line break included; false at the end of the file.
class LineReader {
 public:
  explicit LineReader(std::FILE* file) : file_(file) {}
  ~LineReader() { std::free(text_); }
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;

  bool next() {
    length_ = ::getline(&text_, &capacity_, file_);
    return length_ >= 0;
  }
  const char* data() const { return text_; }

 private:
  std::FILE* file_;
  char* text_ = nullptr;
  size_t capacity_ = 0;
  ssize_t length_ = -1;
};

// The decimal number at text; a text without digits gives 0. Values that do
// not fit an int give a number no song or field has.
long long decimalAt(const char* text) {
  errno = 0;
  const long long value = std::strtoll(text, nullptr, 10);
  return errno == ERANGE ? -1 : value;
}

int fieldCodeOf(const char* header) {
  const char* star = std::strchr(header, '*');
  if (!star) return 0;
  const char* at = std::strchr(star, '@');
  if (!at) return 0;
  const long long code = decimalAt(at + 1);
  return code < 0 || code >= kTagFieldCodeCount ? -1 : static_cast<int>(code);
}

// Outer white space (the line break with it) goes before the escapes are
// undone, so an escaped line break at either end is kept.
std::wstring valueOf(const LineReader& line) {
  std::wstring value = trim(toWideString(line.data()));
  if (value.find(L'\\') == std::wstring::npos) return value;
  return toWideString(std::string_view(unescapeLine(toUTF8String(value))));
}

}  // namespace

bool writeTagCorrections(const std::vector<AutoTagEdits*>& edits) {
  if (!tagCorrectionFilePath) return false;
  File file(std::fopen(toUTF8(*tagCorrectionFilePath).c_str(), "a"));
  if (!file) return false;
  const long now = static_cast<long>(std::time(nullptr));
  bool written = true;
  for (const AutoTagEdits* edit : edits) {
    if (!edit->isAccepted() || edit->isCluster()) continue;
    const auto* row = static_cast<const AutoTagsTableRow*>(edit);
    const std::string record = "#" + std::to_string(row->songId) + " *" + std::to_string(now) +
                               " @" + std::to_string(row->fieldCode) + " : " +
                               escapedLine(row->path) + "\n" + escapedLine(row->currentValue) +
                               "\n" + escapedLine(row->proposedValue) + "\n";
    if (std::fwrite(record.data(), 1, record.size(), file.get()) != record.size()) written = false;
  }
  // A correction that did not reach the disk cannot be undone later.
  return std::fclose(file.release()) == 0 && written;
}

bool readTagCorrections(const Song& song, std::vector<AutoTagEdits*>& out) {
  if (!tagCorrectionFilePath) return false;
  if (song.songId == 0) return true;
  File file(std::fopen(toUTF8(*tagCorrectionFilePath).c_str(), "r"));
  if (!file) return false;
  std::array<bool, kTagFieldCodeCount> seen{};
  LineReader line(file.get());
  while (line.next()) {
    const bool mine = line.data()[0] == '#' && decimalAt(line.data() + 1) == song.songId;
    const int code = mine ? fieldCodeOf(line.data()) : -1;
    if (code < 0 || seen[static_cast<size_t>(code)]) {
      // Another song's record, or one that does not count: skip its values.
      if (line.next()) line.next();
      continue;
    }
    seen[static_cast<size_t>(code)] = true;
    std::wstring before;
    if (line.next()) {
      before = valueOf(line);
      line.next();  // the value the correction set is not needed
    }
    std::wstring present;
    if (!songFieldValue(song, code, present)) present = before;
    if (compareTagValues(before, present, true, true)) continue;
    auto row = std::make_unique<AutoTagsTableRow>();
    row->fieldCode = code;
    row->path = song.getPathString();
    row->currentValue = std::move(present);
    row->proposedValue = std::move(before);
    row->songId = song.songId;
    out.reserve(out.size() + 1);
    out.push_back(row.release());
  }
  return true;
}

}  // namespace Corvanta
