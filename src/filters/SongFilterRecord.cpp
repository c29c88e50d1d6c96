/*
 * Stores a filter as a versioned binary record and reads it back. Both sides must keep the same
 * order of fields; read skips those that an older version lacks, leaving the members at their
 * present values. The day bounds are not stored but computed again after reading.
 */
#include "base/DataInput.h"
#include "base/DataOutput.h"
#include "base/Exception.h"
#include "filters/SongFilter.h"

namespace Corvanta {

namespace {

// Field, operator and two empty texts.
constexpr uint64_t kMinConditionBytes = 12;

}  // namespace

void SongFilter::write(DataOutput& out, int version) const {
  if (version != kRecordVersion) throw Exception("Unsupported version");
  out.writeByte(static_cast<unsigned char>(version));
  writeCustomFields(out, nullptr);
  out.writeBool(negate);
  out.writeBool(reservedFlag);
  out.writeUTF(fields.name);
  out.writeBool(matchAll);
  out.writeInt(static_cast<int>(conditions_.size()));
  for (const SongFilterCondition& c : conditions_) {
    out.writeInt(c.field);
    out.writeInt(c.op);
    out.writeUTF(c.value1);
    out.writeUTF(c.value2);
  }
}

void SongFilter::read(DataInput& in, bool* error) {
  const int version = in.readByte(error);
  if (*error) return;
  if (version < 1 || version > kRecordVersion) throw Exception("Unsupported version (SongFilter)");
  if (version >= 5) readCustomFields(in, nullptr, error);
  if (version >= 4) negate = in.readBool(error);
  if (version >= 3) reservedFlag = in.readBool(error);
  if (version >= 2) fields.name = in.readUTF(error).value_or(std::wstring());
  matchAll = in.readBool(error);
  const int n = in.readInt(error);
  std::vector<SongFilterCondition> parsed;
  // Checked before reserving, so a damaged count cannot ask for a huge allocation: with 100 bytes
  // left, at most 100 / 12 = 8 conditions are accepted.
  if (!*error && (n < 0 || static_cast<uint64_t>(n) > in.remainingBytes() / kMinConditionBytes)) {
    in.fail("Bad condition count in SongFilter");
    *error = true;
  }
  if (!*error) {
    parsed.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n && !*error; ++i) {
      SongFilterCondition c;
      c.field = in.readInt(error);
      c.op = in.readInt(error);
      c.value1 = in.readUTF(error).value_or(std::wstring());
      c.value2 = in.readUTF(error).value_or(std::wstring());
      // A condition cut off by a short read is dropped, while the complete ones before it stay.
      if (!*error) parsed.push_back(std::move(c));
    }
  }
  // Reached after an error too, so the old conditions are replaced by whatever was read; only a
  // failed version byte returns with the filter untouched.
  conditions_ = std::move(parsed);
  fields.conditionCount = static_cast<int>(conditions_.size());
  computeDates();
}

}  // namespace Corvanta
