/*
 * Saves a playlist as a versioned binary record and reads it back. Both methods must handle the
 * fields in the same order, because the record does not name them. Writing produces the current
 * version only, while reading skips the fields that an older version did not have yet. Entries
 * travel as bare paths, so a playlist just read has no cached songs until a lookup finds them.
 */
#include "base/DataInput.h"
#include "base/DataOutput.h"
#include "base/Exception.h"
#include "base/Log.h"
#include "filters/UserPlaylist.h"

namespace Corvanta {

namespace {

// An entry path is at least its two-byte length.
constexpr uint64_t kMinEntryBytes = 2;

}  // namespace

void UserPlaylist::write(DataOutput& out, int version, Engine* engine) const {
  if (version != kRecordVersion) throw Exception("Unsupported version");
  const ListGenerator* generator = engine ? getBySongsGenerator() : nullptr;
  // The flag written below must match what follows it, so a generator that cannot be written
  // counts as absent.
  if (generator && !playlistGeneratorServices().writeBySongs) generator = nullptr;
  out.writeByte(static_cast<unsigned char>(version));
  out.writeBool(generator != nullptr);
  if (generator) playlistGeneratorServices().writeBySongs(generator, out, engine);
  out.writeLong(fields.creationTime);
  out.writeBool(reservedFlag);
  out.writeBool(loaded());
  out.writeBool(extendedM3U_);
  out.writeBool(relativePaths_);
  const CustomFieldContext context{version, engine, nullptr};
  writeCustomFields(out, &context);
  out.writeUTF(fields.name);
  writeNullableUTF(out, fields.path);
  out.writeLong(fields.fileTime);
  out.writeInt(static_cast<int>(entries_.size()));
  for (const PlaylistEntry& entry : entries_) out.writeUTF(entry.path);
}

void UserPlaylist::read(DataInput& in, bool* error) {
  const int version = in.readByte(error);
  if (*error) return;
  if (version < 1 || version > kRecordVersion)
    throw Exception("Unsupported version (UserPlaylist)");
  // The old content goes only after the version is accepted; a refused version leaves the playlist
  // as it was.
  deleteGenerators();
  clearFiles();
  if (version >= 7 && in.readBool(error) && !*error) {
    auto read = playlistGeneratorServices().readBySongs;
    // The generator's record has no length to skip it by.
    if (!read) throw Exception("Unsupported version (UserPlaylist)");
    ListGeneratorPtr generator(read(in, error));
    if (generator && !*error) {
      generators_.push_back(std::move(generator));
      current_ = 0;
    }
  }
  if (version >= 6) fields.creationTime = static_cast<int32_t>(in.readLong(error));
  if (version >= 5) reservedFlag = in.readBool(error);
  if (version >= 4) setLoaded(in.readBool(error));
  if (version >= 3) {
    extendedM3U_ = in.readBool(error);
    relativePaths_ = in.readBool(error);
  }
  if (version >= 2) {
    const CustomFieldContext context{version, nullptr, nullptr};
    readCustomFields(in, &context, error);
  }
  fields.name = readNullableUTF(in, error).value_or(std::wstring());
  fields.path = readNullableUTF(in, error);
  fields.fileTime = static_cast<int32_t>(in.readLong(error));
  const int n = in.readInt(error);
  // With 100 bytes left, a count of 51 is refused here, before reserve asks for memory that the
  // input could not fill.
  if (!*error && (n < 0 || static_cast<uint64_t>(n) > in.remainingBytes() / kMinEntryBytes)) {
    in.fail("Bad entry count in UserPlaylist");
    *error = true;
  }
  if (!*error) {
    entries_.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n && !*error; ++i) {
      std::optional<std::wstring> path = readNullableUTF(in, error);
      if (*error) break;
      // A null path is logged and dropped, so entries_ can end up shorter than n.
      if (!path) {
        logMessage(0, L"Missing file inside playlist.");
        if (fields.path) logMessage(0, *fields.path);
        continue;
      }
      entries_.emplace_back(std::wstring());
      entries_.back().path.swap(*path);
    }
    entriesChanged();
  }
  // Versions 1 to 5 carry no creation time; the file time stands in for it.
  if (version < 6) fields.creationTime = fields.fileTime;
}

}  // namespace Corvanta
