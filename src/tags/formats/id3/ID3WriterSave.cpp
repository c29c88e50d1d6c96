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

// What one save works with, gathered step by step.
struct ID3Writer::SaveJob {
  explicit SaveJob(ID3Reader& reader) : r(reader) {}
  ID3Reader& r;
  std::wstring target;  // empty: the file itself
  bool keepTimes = false;
  bool wave = false;
  int64_t fileSize = 0;
  int64_t tagOffset = 0;  // where the old tag starts
  bool hadTag = false;
  int64_t oldTagBytes = 0;   // header, body and footer of the old tag; 0 none
  std::vector<uint8_t> tag;  // the new tag, header included; empty when none is built
  int64_t newBodySize = 0;
  bool writeV1 = false;
  uint8_t id3v1[kID3v1Size] = {};

  bool toTarget() const { return !target.empty(); }
  // The new tag takes exactly the place of the old one.
  bool inPlace() const { return !toTarget() && newBodySize + (hadTag ? 10 : 0) == oldTagBytes; }
};

int32_t ID3Writer::save(ID3Reader& r, const std::wstring& requestedTarget, bool keepTimes) {
  // A target naming the file itself is a save into the file: removing the
  // "new file" first would delete the only copy.
  SaveJob job(r);
  const bool intoFile = requestedTarget == r.path || sameFile(requestedTarget, r.path);
  job.target = intoFile ? std::wstring() : requestedTarget;
  job.keepTimes = keepTimes;
  job.wave = isWavePath(r.path);
  // A tag that cannot be rewritten whole is left as it is.
  if (!r.canRewriteTag()) return TagResult::kCannotRead;
  if (job.toTarget() && !makeDirectories(job.target)) return TagResult::kCannotOpen;
  const SavedFileTime savedTime(r.path);
  // Held from the check below to the commit: no other run writes it between.
  const std::optional<FileLock> lock =
      job.toTarget() ? std::nullopt : std::make_optional<FileLock>(r.path);
  if (lock && !lock->held()) return TagResult::forLock(*lock, TagResult::kCannotOpen);
  Descriptor file(wopen(r.path.c_str(), O_RDWR));
  if (!file.valid()) return TagResult::kCannotOpen;
  return saveOpenFile(job, file, savedTime);
}

int32_t ID3Writer::saveOpenFile(SaveJob& job, Descriptor& file, const SavedFileTime& savedTime) {
  if (const int32_t checked = checkFile(job, file.get()); checked != TagResult::kSaved)
    return checked;
  if (const int32_t built = buildTag(job, file.get()); built != TagResult::kSaved) return built;
  if (job.wave) return writeWave(job, file, savedTime);
  if (job.inPlace()) return writeTagInPlace(job, file, savedTime);
  return rewrite(job, file, savedTime);
}

int32_t ID3Writer::checkFile(SaveJob& job, int fd) {
  const ID3Reader& r = job.r;
  struct stat status {};
  if (::fstat(fd, &status) != 0) return TagResult::kCannotRead;
  job.fileSize = status.st_size;
  // The file must still be the one that was read: another program may have
  // removed or added an ID3v1 block, and the positions would then be wrong.
  if (job.fileSize != r.fileSize) return TagResult::kCannotRead;
  if (!job.wave && (r.hasID3v1 || readTags.load())) {
    uint8_t mark[3] = {};
    const bool tagNow = job.fileSize >= kID3v1Size &&
                        readAllAt(fd, mark, 3, off_t(job.fileSize - kID3v1Size)) &&
                        std::memcmp(mark, "TAG", 3) == 0;
    if (tagNow != r.hasID3v1) return TagResult::kCannotRead;
  }
  job.tagOffset = job.wave ? r.appendedTagOffset : 0;
  if (job.wave && (job.tagOffset < 0 || job.tagOffset > job.fileSize))
    return TagResult::kCannotRead;
  job.hadTag = r.hasID3v2 && r.tagSize > 0;
  job.oldTagBytes = job.hadTag ? 10 + int64_t(r.tagSize) + r.footerSize : 0;
  if (job.tagOffset + job.oldTagBytes > job.fileSize) return TagResult::kCannotRead;
  job.writeV1 = !job.wave && r.hasID3v1 && job.fileSize >= kID3v1Size;
  return TagResult::kSaved;
}

int32_t ID3Writer::buildTag(SaveJob& job, int fd) {
  // Before the fields from the ID3v1 block join the changes: the block
  // keeps its own value of a field that nothing changed.
  if (job.writeV1) buildID3v1Block(job.r, job.id3v1);
  try {
    if (job.hadTag && job.r.tagUsed > 0) return rebuildTag(job, fd);
    if (createMissingTag.load()) return buildNewTag(job);
  } catch (const std::exception&) {
    return TagResult::kWriteFailed;  // an encoding the writer does not know
  }
  return TagResult::kSaved;
}

bool ID3Writer::readOldTag(const SaveJob& job, int fd, std::vector<uint8_t>& old) {
  const ID3Reader& r = job.r;
  // A tag kept in plain form comes from the reader; the file's header is
  // still checked.
  old.resize(r.plainTag.empty() ? size_t(r.tagSize) + 10 : 10);
  if (!readAllAt(fd, old.data(), int64_t(old.size()), off_t(job.tagOffset)) ||
      !std::equal(r.storedTagHeader.begin(), r.storedTagHeader.end(), old.begin()))
    return false;
  if (!r.plainTag.empty()) old = r.plainTag;
  return true;
}

void ID3Writer::mendPlainSizes(ID3Reader& r, std::vector<uint8_t>& old) {
  if (r.id3v2Version != 4) return;
  const int64_t body = int64_t(old.size()) - 10;
  for (int32_t position : r.plainSizePositions) {
    if (position < 0 || int64_t(position) + 4 > body) continue;
    uint8_t* at = old.data() + 10 + position;
    const uint32_t plain = (uint32_t(at[0]) << 24) | (uint32_t(at[1]) << 16) |
                           (uint32_t(at[2]) << 8) | uint32_t(at[3]);
    putSyncsafe(at, plain);
  }
  r.plainSizePositions.clear();
}

void ID3Writer::markID3v1Fields(ID3Reader& r) {
  if (std::none_of(std::begin(r.dirty), std::end(r.dirty), [](bool d) { return d; })) return;
  static constexpr std::array<int, ID3v1Field::kCount> kKindOfField = {
      ID3Kind::kTitle,   ID3Kind::kArtist, ID3Kind::kAlbum, ID3Kind::kYear,
      ID3Kind::kComment, ID3Kind::kTrack,  ID3Kind::kGenre};
  for (int field = 0; field < ID3v1Field::kCount; ++field)
    if (r.fromID3v1[field]) r.dirty[kKindOfField[size_t(field)]] = true;
}

int32_t ID3Writer::rebuildTag(SaveJob& job, int fd) {
  ID3Reader& r = job.r;
  std::vector<uint8_t> old;
  if (!readOldTag(job, fd, old)) return TagResult::kCannotRead;
  const int64_t used = std::min<int64_t>(r.tagUsed, int64_t(old.size()) - 10);
  mendPlainSizes(r, old);
  markID3v1Fields(r);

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
  // At least the room of the old tag, footer included, so that it can be
  // written in its place.
  job.newBodySize = std::max<int64_t>(used + change, job.oldTagBytes - 10);
  if (job.newBodySize > kMaxTagBody) return TagResult::kWriteFailed;

  std::vector<uint8_t>& tag = job.tag;
  tag.assign(size_t(job.newBodySize) + 10, 0);
  std::memcpy(tag.data(), old.data(), 6);
  putSyncsafe(tag.data() + 6, uint32_t(job.newBodySize));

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
    if (count == 0 || out + count > tag.size()) return;  // a frame that does not fit is left out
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
  return TagResult::kSaved;
}

int32_t ID3Writer::buildNewTag(SaveJob& job) {
  ID3Reader& r = job.r;
  r.id3v2Version = preferVersion3.load() ? 3 : 4;
  r.frameIds = id3v23FrameIds;
  r.frameHeaderSize = 10;
  std::array<std::vector<uint8_t>, ID3Kind::kCount> frames;
  int64_t sum = 0;
  for (int kind = 0; kind < ID3Kind::kCount; ++kind) {
    frames[size_t(kind)] = buildFrame(r, kind);
    sum += int64_t(frames[size_t(kind)].size());
  }
  job.newBodySize = std::max<int64_t>(sum, 2048);
  if (job.newBodySize > kMaxTagBody) return TagResult::kWriteFailed;
  std::vector<uint8_t>& tag = job.tag;
  tag.assign(size_t(job.newBodySize) + 10, 0);
  tag[0] = 'I';
  tag[1] = 'D';
  tag[2] = '3';
  tag[3] = uint8_t(r.id3v2Version);
  putSyncsafe(tag.data() + 6, uint32_t(job.newBodySize));
  size_t out = 10;
  for (const auto& frame : frames) {
    if (frame.empty() || out + frame.size() > tag.size()) continue;
    std::memcpy(tag.data() + out, frame.data(), frame.size());
    out += frame.size();
  }
  return TagResult::kSaved;
}

int32_t ID3Writer::writeWave(SaveJob& job, Descriptor& file, const SavedFileTime& savedTime) {
  // Nothing to write into the file itself; a target still gets its copy.
  if (job.tag.empty() && !job.toTarget()) return TagResult::kSaved;
  if (!job.inPlace()) return rewrite(job, file, savedTime);
  const bool ok = Corvanta::writeInPlace(file.get(), toUTF8(job.r.path),
                                         {{job.tagOffset, job.tag.data(), job.tag.size()}});
  return (file.close() && ok) ? TagResult::kSaved : TagResult::kCannotRead;
}

int32_t ID3Writer::writeTagInPlace(SaveJob& job, Descriptor& file, const SavedFileTime& savedTime) {
  // Through an undo file, so that a crash in the middle is undone.
  std::vector<ByteChange> changes;
  if (!job.tag.empty()) changes.push_back({0, job.tag.data(), job.tag.size()});
  if (job.writeV1)
    changes.push_back({job.fileSize - kID3v1Size, job.id3v1, size_t(kID3v1Size)});
  bool ok = Corvanta::writeInPlace(file.get(), toUTF8(job.r.path), changes);
  ok = file.close() && ok;
  if (!ok) return TagResult::kWriteFailed;
  if (job.keepTimes) savedTime.restore();
  return TagResult::kSaved;
}

bool ID3Writer::writeRewrittenFile(const SaveJob& job, int in, int out) {
  if (job.wave)
    return writeWaveRewrite(in, out, job.fileSize, job.tagOffset, job.oldTagBytes, job.tag);
  if (!job.tag.empty() && !writeAll(out, job.tag.data(), job.tag.size())) return false;
  const int64_t audioEnd = job.writeV1 ? job.fileSize - kID3v1Size : job.fileSize;
  if (!copyRange(in, out, job.oldTagBytes, audioEnd - job.oldTagBytes)) return false;
  return !job.writeV1 || writeAll(out, job.id3v1, kID3v1Size);
}

// Rewrite through a new file: the target, or a temporary file beside the
// file that then takes its place.
int32_t ID3Writer::rewrite(SaveJob& job, Descriptor& file, const SavedFileTime& savedTime) {
  if (job.toTarget()) {
    wunlink(job.target.c_str());
    Descriptor targetFile(wopen(job.target.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600));
    const bool ok = targetFile.valid() && writeRewrittenFile(job, file.get(), targetFile.get()) &&
                    ::fsync(targetFile.get()) == 0;
    if (targetFile.close() && ok) return TagResult::kSaved;
    wunlink(job.target.c_str());
    return TagResult::kWriteFailed;
  }
  SafeReplace replacement(job.r.path);  // removes its own file on failure
  if (!replacement.create() || !writeRewrittenFile(job, file.get(), replacement.descriptor()))
    return TagResult::kWriteFailed;
  file.close();
  if (!replacement.commit()) return TagResult::kWriteFailed;
  if (job.keepTimes && !job.wave) savedTime.restore();
  return TagResult::kSaved;
}

}  // namespace Corvanta
