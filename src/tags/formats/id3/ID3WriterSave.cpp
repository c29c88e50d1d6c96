// Saving an ID3Reader's pending changes: the ID3v2 tag is rebuilt frame by
// frame (bytes of frames that did not change are copied as they are) and
// written in place when its size is unchanged, otherwise through a rewritten
// copy of the file that replaces it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <exception>
#include <optional>

#include "base/Descriptor.h"
#include "base/FileUtils.h"
#include "base/SafeReplace.h"
#include "base/SaveJournal.h"
#include "base/TextUtils.h"
#include "base/WideString.h"
#include "base/platform/Platform.h"
#include "tags/TagWriter.h"
#include "tags/formats/id3/ID3Reader.h"
#include "tags/formats/id3/ID3Writer.h"
#include "tags/formats/wav/RiffChunks.h"

namespace Corvanta {

namespace {

constexpr int64_t kMaxTagBody = 0x0FFFFFFF;  // what a syncsafe tag size holds

bool readAllAt(int fd, uint8_t* bytes, int64_t count, off_t at) {
  return ::lseek(fd, at, SEEK_SET) == at && readFully(fd, bytes, count);
}

void putSyncsafe(uint8_t* out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out[i] = uint8_t((value >> (7 * (3 - i))) & 0x7F);
}

bool isWavePath(const std::wstring& path) {
  return endsWithNoCase(path.c_str(), L".wav") || endsWithNoCase(path.c_str(), L".wave");
}

// Copies count bytes of from, starting at offset, to the current end of to.
bool copyRange(int from, int to, int64_t offset, int64_t count) {
  if (count <= 0) return true;
  if (::lseek(from, off_t(offset), SEEK_SET) != off_t(offset)) return false;
  return copyFileData(from, to, count, nullptr);
}

bool putLE32At(int fd, uint32_t value, int64_t at) {
  uint8_t bytes[4];
  putRiffLE32(bytes, value);
  return writeAllAt(fd, bytes, 4, at);
}

// The WAV rewrite: the bytes before the tag, the new tag, the rest of the
// file. The chunk that holds the tag (an "id3 " chunk) grows with it, its
// pad byte follows its new size, and the RIFF size grows by as much when the
// RIFF covers the tag. A file without a tag gets one in a new "id3 " chunk.
bool writeWaveRewrite(int in, int out, int64_t size, int64_t tagOffset, int64_t oldTagBytes,
                      const std::vector<uint8_t>& tag) {
  static constexpr uint8_t kZero = 0;
  const RiffLayout layout = readRiffLayout(in, size);
  const RiffChunk* holder = oldTagBytes > 0 ? layout.holding(tagOffset, oldTagBytes) : nullptr;
  const bool newChunk = oldTagBytes == 0 && !tag.empty() && layout.valid;
  const int64_t riffEnd = int64_t(layout.riffSize) + 8;
  const bool riffCovers = layout.valid && (newChunk ? tagOffset <= riffEnd : tagOffset < riffEnd);
  const int64_t tagBytes = int64_t(tag.size());

  if (!copyRange(in, out, 0, tagOffset)) return false;
  if (newChunk) {
    uint8_t header[8] = {'i', 'd', '3', ' '};
    putRiffLE32(header + 4, uint32_t(tagBytes));
    if (!writeAll(out, header, sizeof header)) return false;
  }
  if (!writeAll(out, tag.data(), tag.size())) return false;
  int64_t rest = tagOffset + oldTagBytes;
  int64_t grow = tagBytes - oldTagBytes;  // change of the bytes the RIFF covers
  if (holder != nullptr) {
    const int64_t newSize = int64_t(holder->size) + grow;
    if (newSize > int64_t(UINT32_MAX)) return false;
    if (!copyRange(in, out, rest, holder->bodyEnd() - rest)) return false;
    if ((newSize & 1) != 0 && !writeAll(out, &kZero, 1)) return false;
    grow = 8 + newSize + (newSize & 1) - (holder->next - holder->offset);
    rest = holder->next;
    if (!putLE32At(out, uint32_t(newSize), holder->offset + 4)) return false;
  } else if (newChunk) {
    if ((tagBytes & 1) != 0 && !writeAll(out, &kZero, 1)) return false;
    grow = 8 + tagBytes + (tagBytes & 1);
  }
  if (!copyRange(in, out, rest, size - rest)) return false;
  if (riffCovers) {
    const int64_t riffSize = int64_t(layout.riffSize) + grow;
    if (riffSize < 4 || riffSize > int64_t(UINT32_MAX)) return false;
    if (!putLE32At(out, uint32_t(riffSize), 4)) return false;
  }
  return true;
}

}  // namespace

int32_t ID3Writer::save(ID3Reader& r, const std::wstring& requestedTarget, bool keepTimes) {
  // A target naming the file itself is a save into the file: removing the
  // "new file" first would delete the only copy.
  const bool intoFile = requestedTarget == r.path || sameFile(requestedTarget, r.path);
  const std::wstring target = intoFile ? std::wstring() : requestedTarget;
  const bool toTarget = !target.empty();

  if (toTarget && !makeDirectories(target)) return TagResult::kCannotOpen;
  const SavedFileTime savedTime(r.path);
  // Held from the check below to the commit: no other run writes it between.
  const std::optional<FileLock> lock =
      toTarget ? std::nullopt : std::make_optional<FileLock>(r.path);
  if (lock && !lock->held()) return TagResult::forLock(*lock, TagResult::kCannotOpen);
  Descriptor file(wopen(r.path.c_str(), O_RDWR));
  if (!file.valid()) return TagResult::kCannotOpen;
  struct stat status {};
  if (::fstat(file.get(), &status) != 0) return TagResult::kCannotRead;
  const int64_t currentSize = status.st_size;

  // The file must still be the one that was read: another program may have
  // removed or added an ID3v1 block, and the positions would then be wrong.
  const bool wave = isWavePath(r.path);
  if (currentSize != r.fileSize) return TagResult::kCannotRead;
  if (!wave && (r.hasID3v1 || readTags.load())) {
    uint8_t mark[3] = {};
    const bool tagNow = currentSize >= kID3v1Size &&
                        readAllAt(file.get(), mark, 3, off_t(currentSize - kID3v1Size)) &&
                        std::memcmp(mark, "TAG", 3) == 0;
    if (tagNow != r.hasID3v1) return TagResult::kCannotRead;
  }

  const int64_t tagOffset = wave ? r.appendedTagOffset : 0;
  if (wave && (tagOffset < 0 || tagOffset > currentSize)) return TagResult::kCannotRead;
  const bool hadTag = r.hasID3v2 && r.tagSize > 0;
  if (hadTag && tagOffset + 10 + int64_t(r.tagSize) > currentSize) return TagResult::kCannotRead;

  std::vector<uint8_t> tag;  // the new tag, header included; empty when none is built
  int64_t newBodySize = 0;
  try {
    if (hadTag && r.tagUsed > 0) {
      std::vector<uint8_t> old(size_t(r.tagSize) + 10);
      if (!readAllAt(file.get(), old.data(), int64_t(old.size()), off_t(tagOffset)) ||
          std::memcmp(old.data(), "ID3", 3) != 0)
        return TagResult::kCannotRead;
      const int64_t used = std::min<int64_t>(r.tagUsed, r.tagSize);

      if (r.id3v2Version == 4) {
        for (int32_t position : r.plainSizePositions) {
          if (position < 0 || int64_t(position) + 4 > r.tagSize) continue;
          uint8_t* at = old.data() + 10 + position;
          const uint32_t plain = (uint32_t(at[0]) << 24) | (uint32_t(at[1]) << 16) |
                                 (uint32_t(at[2]) << 8) | uint32_t(at[3]);
          putSyncsafe(at, plain);
        }
        r.plainSizePositions.clear();
      }

      const bool anyDirty =
          std::any_of(std::begin(r.dirty), std::end(r.dirty), [](bool d) { return d; });
      if (anyDirty) {
        static constexpr std::array<int, ID3v1Field::kCount> kKindOfField = {
            ID3Kind::kTitle,   ID3Kind::kArtist, ID3Kind::kAlbum, ID3Kind::kYear,
            ID3Kind::kComment, ID3Kind::kTrack,  ID3Kind::kGenre};
        for (int field = 0; field < ID3v1Field::kCount; ++field)
          if (r.fromID3v1[field]) r.dirty[kKindOfField[size_t(field)]] = true;
      }

      // The frames to write, and the old frames they replace (kinds whose
      // old frame lies outside the parsed part count as new).
      std::array<std::vector<uint8_t>, ID3Kind::kCount> frames;
      std::array<bool, ID3Kind::kCount> replacesOld{};
      int64_t change = 0;
      for (int kind = 0; kind < ID3Kind::kCount; ++kind) {
        if (!r.dirty[kind]) continue;
        frames[size_t(kind)] = buildFrame(r, kind);
        change += int64_t(frames[size_t(kind)].size());
        const int32_t start = r.frameStart[kind], last = r.frameLast[kind];
        if (start >= 10 && last >= start && last < 10 + used) {
          replacesOld[size_t(kind)] = true;
          change -= int64_t(last) - start + 1;
        }
      }
      newBodySize = std::max<int64_t>(used + change, r.tagSize);
      if (newBodySize > kMaxTagBody) return TagResult::kWriteFailed;

      tag.assign(size_t(newBodySize) + 10, 0);
      std::memcpy(tag.data(), old.data(), 6);
      putSyncsafe(tag.data() + 6, uint32_t(newBodySize));

      // Replaced frames in the order they stand; everything between them is
      // copied byte for byte.
      std::vector<int> inPlace;
      for (int kind = 0; kind < ID3Kind::kCount; ++kind)
        if (replacesOld[size_t(kind)]) inPlace.push_back(kind);
      std::sort(inPlace.begin(), inPlace.end(),
                [&r](int a, int b) { return r.frameStart[a] < r.frameStart[b]; });
      size_t out = 10;
      int64_t in = 10;
      std::array<bool, ID3Kind::kCount> written{};
      auto put = [&tag, &out](const uint8_t* bytes, size_t count) {
        if (count == 0 || out + count > tag.size())
          return;  // a frame that does not fit is left out
        std::memcpy(tag.data() + out, bytes, count);
        out += count;
      };
      for (int kind : inPlace) {
        const int64_t start = r.frameStart[kind];
        if (start < in) continue;  // overlaps a frame already replaced: written with the new ones
        put(old.data() + in, size_t(start - in));
        put(frames[size_t(kind)].data(), frames[size_t(kind)].size());
        written[size_t(kind)] = true;
        in = int64_t(r.frameLast[kind]) + 1;
      }
      if (in < 10 + used) put(old.data() + in, size_t(10 + used - in));
      for (int kind = 0; kind < ID3Kind::kCount; ++kind)
        if (r.dirty[kind] && !written[size_t(kind)])
          put(frames[size_t(kind)].data(), frames[size_t(kind)].size());
    } else if (createMissingTag.load()) {
      r.id3v2Version = preferVersion3.load() ? 3 : 4;
      r.frameIds = id3v23FrameIds;
      r.frameHeaderSize = 10;
      std::array<std::vector<uint8_t>, ID3Kind::kCount> frames;
      int64_t sum = 0;
      for (int kind = 0; kind < ID3Kind::kCount; ++kind) {
        frames[size_t(kind)] = buildFrame(r, kind);
        sum += int64_t(frames[size_t(kind)].size());
      }
      newBodySize = std::max<int64_t>(sum, 2048);
      if (newBodySize > kMaxTagBody) return TagResult::kWriteFailed;
      tag.assign(size_t(newBodySize) + 10, 0);
      tag[0] = 'I';
      tag[1] = 'D';
      tag[2] = '3';
      tag[3] = uint8_t(r.id3v2Version);
      putSyncsafe(tag.data() + 6, uint32_t(newBodySize));
      size_t out = 10;
      for (const auto& frame : frames) {
        if (frame.empty() || out + frame.size() > tag.size()) continue;
        std::memcpy(tag.data() + out, frame.data(), frame.size());
        out += frame.size();
      }
    }
  } catch (const std::exception&) {
    return TagResult::kWriteFailed;  // an encoding the writer does not know
  }

  const bool builtTag = !tag.empty();
  const bool inPlace = !toTarget && newBodySize == (hadTag ? r.tagSize : 0);
  const int64_t oldTagBytes = hadTag ? int64_t(r.tagSize) + 10 : 0;

  if (wave) {
    // Nothing to write into the file itself; a target still gets its copy.
    if (!builtTag && !toTarget) return TagResult::kSaved;
    if (inPlace) {
      const bool ok =
          writeInPlace(file.get(), toUTF8(r.path), {{tagOffset, tag.data(), tag.size()}});
      return (file.close() && ok) ? TagResult::kSaved : TagResult::kCannotRead;
    }
  }

  uint8_t id3v1[kID3v1Size];
  const bool writeV1 = !wave && r.hasID3v1 && currentSize >= kID3v1Size;
  if (writeV1) buildID3v1Block(r, id3v1);

  if (!wave && inPlace) {
    std::vector<ByteChange> changes;
    if (builtTag) changes.push_back({0, tag.data(), tag.size()});
    if (writeV1) changes.push_back({currentSize - kID3v1Size, id3v1, size_t(kID3v1Size)});
    bool ok = writeInPlace(file.get(), toUTF8(r.path), changes);
    ok = file.close() && ok;
    if (!ok) return TagResult::kWriteFailed;
    if (keepTimes) savedTime.restore();
    return TagResult::kSaved;
  }

  // Rewrite through a new file: the target, or a temporary file beside the
  // file that then takes its place.
  SafeReplace replacement(r.path);
  if (toTarget) wunlink(target.c_str());
  Descriptor targetFile(toTarget ? wopen(target.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600) : -1);
  if (toTarget ? !targetFile.valid() : !replacement.create()) return TagResult::kWriteFailed;
  const int out = toTarget ? targetFile.get() : replacement.descriptor();
  auto fail = [&]() {
    if (toTarget) {
      targetFile.close();
      wunlink(target.c_str());
    }
    return TagResult::kWriteFailed;  // the replacement removes its own file
  };

  if (wave) {
    if (!writeWaveRewrite(file.get(), out, currentSize, tagOffset, oldTagBytes, tag)) return fail();
  } else {
    if (builtTag && !writeAll(out, tag.data(), tag.size())) return fail();
    const int64_t audioEnd = writeV1 ? currentSize - kID3v1Size : currentSize;
    if (!copyRange(file.get(), out, oldTagBytes, audioEnd - oldTagBytes)) return fail();
    if (writeV1 && !writeAll(out, id3v1, kID3v1Size)) return fail();
  }
  if (toTarget) {
    if (::fsync(out) != 0 || !targetFile.close()) return fail();
    return TagResult::kSaved;
  }
  file.close();
  if (!replacement.commit()) return TagResult::kWriteFailed;
  if (keepTimes && !wave) savedTime.restore();
  return TagResult::kSaved;
}

}  // namespace Corvanta
