// Saving FLAC tags: the first VORBIS_COMMENT block of the chain is edited in
// place and libFLAC writes the chain back into the file.
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/Descriptor.h"
#include "base/FileLock.h"
#include "base/FileUtils.h"
#include "base/Log.h"
#include "base/SafeReplace.h"
#include "base/SaveIo.h"
#include "base/SaveJournal.h"
#include "base/StdioFile.h"
#include "base/WideString.h"
#include "base/platform/Platform.h"
#include "tags/formats/flac/FLACChain.h"
#include "tags/formats/flac/FLACDecoder.h"

using Corvanta::TagResult::kCannotRead;
using Corvanta::TagResult::kSaved;
using Corvanta::TagResult::kWriteFailed;

namespace {

// One value that owns the comments of its key: the comment that the edit
// keeps (the first of the key, rewritten to the value when it differs) and
// whether a comment must still be appended.
struct Slot {
  std::string key;    // upper case, with "="
  std::string value;  // the comment written is key + value
  bool hasValue = false;
  bool seen = false;  // a comment of this key was met
  bool keep = false;  // the field's comments stay exactly as they are
};

// The edit of one comment block: slots in write order, then the work.
class CommentEdit {
 public:
  explicit CommentEdit(const VorbisFields& f) : fields(f) {
    if (f.changed)
      for (const VorbisTextKey& k : vorbisTextKeys) {
        textSlots.push_back(textSlot(k.key, f.*k.field));
        // Repeated comments of a field that was not changed are not merged.
        textSlots.back().keep = f.keepsComments(k.field);
      }
    if (f.imageChanged) cover = Slot{std::string(kCoverArtKey), f.coverArt, !f.coverArt.empty()};
    // The system's own keys always follow the decoder, so one copy remains.
    system[0] = Slot{std::string(kExtDataKey), f.extDataText, !f.extDataText.empty()};
    system[1] = bufferSlot(kAnalysisKey, f.analysisData.get(), f.analysisLength);
    system[2] = bufferSlot(kFingerprintKey, f.fingerprintData.get(), f.fingerprintLength);
    system[3] = Slot{std::string(kZyntKey), f.zyntText, !f.zyntText.empty()};
  }

  // Applies the edit; false when libFLAC refuses a comment.
  bool apply(FLAC__StreamMetadata* block) {
    const FLAC__StreamMetadata_VorbisComment& vc = block->data.vorbis_comment;
    std::vector<uint32_t> removals;
    for (uint32_t i = 0; i < vc.num_comments; ++i) {
      const FLAC__StreamMetadata_VorbisComment_Entry& e = vc.comments[i];
      const auto* bytes = reinterpret_cast<const char*>(e.entry);
      const std::string_view text =
          commentBytes(bytes, e.length > uint32_t(INT32_MAX) ? INT32_MAX : int32_t(e.length));
      const char* key = nullptr;
      Slot* slot = slotFor(text, key);
      if (!slot || slot->keep) continue;
      if (!slot->hasValue || slot->seen) {
        removals.push_back(i);  // an empty field, or a further copy
      } else {
        const std::string wanted = key + slot->value;
        if (!bytes || std::string_view(bytes, e.length) != wanted) {
          if (!setEntry(block, i, wanted)) return false;
          modified = true;
        }
      }
      slot->seen = true;
    }
    for (auto it = removals.rbegin(); it != removals.rend(); ++it) {
      if (!FLAC__metadata_object_vorbiscomment_delete_comment(block, *it)) return false;
      modified = true;
    }
    for (Slot& s : textSlots)
      if (!append(block, s)) return false;
    if (!append(block, cover)) return false;
    for (Slot& s : system)
      if (!append(block, s)) return false;
    return true;
  }

  bool modified = false;

 private:
  static Slot textSlot(const char* key, const std::wstring& value) {
    Slot s{key, std::string(), !value.empty()};
    if (s.hasValue) s.value = Corvanta::toUTF8StringOrEmpty(value.c_str());
    return s;
  }
  static Slot bufferSlot(std::string_view key, const uint8_t* data, int32_t length) {
    return Slot{std::string(key), std::string(bufferText(data, length)), data != nullptr};
  }

  // The slot that this comment belongs to, with the upper-case key it is
  // rewritten with; null for a comment the edit leaves alone.
  Slot* slotFor(std::string_view text, const char*& key) {
    const std::wstring name = commentName(text);
    if (name.empty()) return nullptr;
    if (fields.changed) {
      for (size_t k = 0; k < vorbisTextKeys.size(); ++k)
        if (nameIsKey(name, vorbisTextKeys[k].key)) {
          key = vorbisTextKeys[k].key;
          return &textSlots[k];
        }
      if (nameIsKey(name, "ENSEMBLE=")) {  // holds the orchestra; keeps its own key
        key = "ENSEMBLE=";
        return &textSlots[kOrchestraSlot];
      }
    }
    if (fields.imageChanged && isCoverArtComment(text)) {
      key = kCoverArtKey.data();
      return &cover;
    }
    for (Slot& s : system)
      if (nameIsKey(name, s.key)) {
        key = s.key.c_str();
        return &s;
      }
    return nullptr;
  }

  static FLAC__StreamMetadata_VorbisComment_Entry entryOf(const std::string& text) {
    FLAC__StreamMetadata_VorbisComment_Entry entry;
    entry.length = uint32_t(text.size());
    entry.entry = reinterpret_cast<FLAC__byte*>(const_cast<char*>(text.data()));
    return entry;  // libFLAC copies it
  }

  static bool setEntry(FLAC__StreamMetadata* block, uint32_t index, const std::string& text) {
    return FLAC__metadata_object_vorbiscomment_set_comment(block, index, entryOf(text), true);
  }

  // Appends the slot's comment when it has a value that no comment held.
  bool append(FLAC__StreamMetadata* block, Slot& slot) {
    if (!slot.hasValue || slot.seen || slot.keep) return true;
    const std::string text = slot.key + slot.value;
    const uint32_t end = block->data.vorbis_comment.num_comments;
    if (!FLAC__metadata_object_vorbiscomment_insert_comment(block, end, entryOf(text), true))
      return false;
    modified = true;
    return true;
  }

  static constexpr size_t kOrchestraSlot = 6;

  const VorbisFields& fields;
  std::vector<Slot> textSlots;  // empty unless a text field was set
  Slot cover;                   // no value unless the image was set or cleared
  std::array<Slot, 4> system;
};

// libFLAC's I/O on stdio streams.
size_t readStream(void* bytes, size_t size, size_t count, FLAC__IOHandle handle) {
  return std::fread(bytes, size, count, static_cast<FILE*>(handle));
}
size_t writeStream(const void* bytes, size_t size, size_t count, FLAC__IOHandle handle) {
  return std::fwrite(bytes, size, count, static_cast<FILE*>(handle));
}
int seekStream(FLAC__IOHandle handle, FLAC__int64 offset, int whence) {
  return ::fseeko(static_cast<FILE*>(handle), off_t(offset), whence);
}
FLAC__int64 tellStream(FLAC__IOHandle handle) { return ::ftello(static_cast<FILE*>(handle)); }
int eofStream(FLAC__IOHandle handle) { return std::feof(static_cast<FILE*>(handle)); }
constexpr FLAC__IOCallbacks kStreamCallbacks = {readStream, writeStream, seekStream,
                                                tellStream, eofStream,   nullptr};

// The comment block holds exactly what libFLAC parsed from it. A block whose
// stated length does not match its comments was read only in part (libFLAC
// stops at the first comment that runs past the length), and writing it back
// would drop the rest.
bool parsedWhole(const FLAC__StreamMetadata* block) {
  const FLAC__StreamMetadata_VorbisComment& vc = block->data.vorbis_comment;
  uint64_t bytes = 8 + uint64_t(vc.vendor_string.length);
  for (uint32_t i = 0; i < vc.num_comments; ++i) bytes += 4 + uint64_t(vc.comments[i].length);
  return bytes == block->length;
}

// The writes of libFLAC's in-place rewrite, kept so that they go into the
// file through an undo file (a crash in the middle is then undone).
struct Recorder {
  int64_t position = 0;
  int64_t size = 0;
  std::vector<std::pair<int64_t, std::string>> pieces;
};
size_t recordRead(void*, size_t, size_t, FLAC__IOHandle) { return 0; }
size_t recordWrite(const void* bytes, size_t size, size_t count, FLAC__IOHandle handle) {
  auto& r = *static_cast<Recorder*>(handle);
  const size_t n = size * count;
  auto& pieces = r.pieces;
  if (pieces.empty() || pieces.back().first + int64_t(pieces.back().second.size()) != r.position)
    pieces.emplace_back(r.position, std::string());
  pieces.back().second.append(static_cast<const char*>(bytes), n);
  r.position += int64_t(n);
  return count;
}
int recordSeek(FLAC__IOHandle handle, FLAC__int64 offset, int whence) {
  auto& r = *static_cast<Recorder*>(handle);
  const int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? r.position : r.size;
  if (base + offset < 0) return -1;
  r.position = base + offset;
  return 0;
}
FLAC__int64 recordTell(FLAC__IOHandle handle) { return static_cast<Recorder*>(handle)->position; }
int recordEof(FLAC__IOHandle handle) {
  const auto& r = *static_cast<Recorder*>(handle);
  return r.position >= r.size;
}
constexpr FLAC__IOCallbacks kRecordCallbacks = {recordRead, recordWrite, recordSeek,
                                                recordTell, recordEof,   nullptr};

// The recorded writes into the file, through an undo file.
bool writeRecorded(const std::wstring& path, const Recorder& recorder) {
  Corvanta::Descriptor file(Corvanta::saveio::open(Corvanta::toUTF8(path).c_str(), O_RDWR));
  if (!file.valid()) return false;
  std::vector<Corvanta::ByteChange> changes;
  for (const auto& [offset, bytes] : recorder.pieces)
    changes.push_back({offset, bytes.data(), bytes.size()});
  const bool ok = Corvanta::writeInPlace(file.get(), Corvanta::toUTF8(path), changes);
  return file.close() && ok;
}

// The stream's bytes on disk through fd (the stream's own file).
bool flushed(Corvanta::StdioFile& file, int fd) {
  const bool ok = std::fflush(file.get()) == 0 && Corvanta::saveio::fsync(fd) == 0;
  return file.close() && ok;
}

}  // namespace

int32_t FLACDecoder::savePendingChanges(bool keepTimes) {
  try {
    const Corvanta::SavedFileTime savedTime(fields.path);
    // Held from the read below to the commit: no other run writes it between.
    const Corvanta::FileLock lock(fields.path);
    if (!lock.held()) return Corvanta::TagResult::forLock(lock, kCannotRead);
    FLACChain chain(FLAC__metadata_chain_new());
    if (!chain) return kWriteFailed;
    // Read through our own stream, so that a write that outgrows the padding
    // goes through our own replacement file rather than libFLAC's.
    Corvanta::StdioFile in(Corvanta::wfopen(fields.path.c_str(), L"rb"));
    if (!in || !FLAC__metadata_chain_read_with_callbacks(chain.get(), in.get(), kStreamCallbacks))
      return kCannotRead;
    FLACIterator iterator(FLAC__metadata_iterator_new());
    if (!iterator) return kWriteFailed;
    FLAC__metadata_iterator_init(iterator.get(), chain.get());

    FLAC__StreamMetadata* block = nullptr;
    do {
      FLAC__StreamMetadata* b = FLAC__metadata_iterator_get_block(iterator.get());
      if (b && b->type == FLAC__METADATA_TYPE_VORBIS_COMMENT) {
        block = b;
        break;
      }
    } while (FLAC__metadata_iterator_next(iterator.get()));

    if (block && !parsedWhole(block)) return kCannotRead;
    CommentEdit edit(fields);
    if (block) {
      if (!edit.apply(block)) return kWriteFailed;
    } else {
      // A file without a comment block gets one after STREAMINFO, but only
      // when there is something to put into it.
      FLACObject fresh(FLAC__metadata_object_new(FLAC__METADATA_TYPE_VORBIS_COMMENT));
      if (!fresh) return kWriteFailed;
      if (!edit.apply(fresh.get())) return kWriteFailed;
      if (edit.modified) {
        FLAC__metadata_iterator_init(iterator.get(), chain.get());
        if (!FLAC__metadata_iterator_insert_block_after(iterator.get(), fresh.get()))
          return kWriteFailed;
        (void)fresh.release();  // the chain owns it now
      }
    }
    if (edit.modified) {
      if (!FLAC__metadata_chain_check_if_tempfile_needed(chain.get(), true)) {
        // The new blocks fit where the old ones and their padding were.
        Recorder recorder;
        if (::fseeko(in.get(), 0, SEEK_END) != 0) return kCannotRead;
        recorder.size = ::ftello(in.get());
        if (!FLAC__metadata_chain_write_with_callbacks(chain.get(), true, &recorder,
                                                       kRecordCallbacks) ||
            !writeRecorded(fields.path, recorder))
          return kWriteFailed;
      } else {
        Corvanta::SafeReplace replacement(fields.path);
        if (!replacement.create()) return kWriteFailed;
        Corvanta::StdioFile out(Corvanta::saveio::stream(::dup(replacement.descriptor()), "wb"));
        if (!out ||
            !FLAC__metadata_chain_write_with_callbacks_and_tempfile(
                chain.get(), true, in.get(), kStreamCallbacks, out.get(), kStreamCallbacks) ||
            !flushed(out, replacement.descriptor()))
          return kWriteFailed;
        in.close();
        if (!replacement.commit()) return kWriteFailed;
      }
    }
    iterator.reset();
    chain.reset();
    if (keepTimes) savedTime.restore();
    return kSaved;
  } catch (...) {
    Corvanta::logException(L"FLACDecoder::savePendingChanges");
    return kCannotRead;
  }
}
