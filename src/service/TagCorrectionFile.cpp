#include "service/TagCorrectionFile.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>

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

// One read of at most 2047 bytes; false at the end of the file.
constexpr int kLineBuffer = 2048;
bool nextLine(std::FILE* file, std::array<char, kLineBuffer>& line) {
  return std::fgets(line.data(), kLineBuffer, file) != nullptr;
}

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

std::wstring valueOf(const std::array<char, kLineBuffer>& line) {
  return trim(toWideString(line.data()));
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
    if (std::fprintf(file.get(), "#%d *%ld @%d : %s\n%s\n%s\n", row->songId, now, row->fieldCode,
                     toUTF8String(row->path).c_str(), toUTF8String(row->currentValue).c_str(),
                     toUTF8String(row->proposedValue).c_str()) < 0) {
      written = false;
    }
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
  std::array<char, kLineBuffer> line{};
  while (nextLine(file.get(), line)) {
    const bool mine = line[0] == '#' && decimalAt(line.data() + 1) == song.songId;
    const int code = mine ? fieldCodeOf(line.data()) : -1;
    if (code < 0 || seen[static_cast<size_t>(code)]) {
      // Another song's record, or one that does not count: skip its values.
      if (nextLine(file.get(), line)) nextLine(file.get(), line);
      continue;
    }
    seen[static_cast<size_t>(code)] = true;
    std::wstring before;
    if (nextLine(file.get(), line)) {
      before = valueOf(line);
      nextLine(file.get(), line);  // the value the correction set is not needed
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
