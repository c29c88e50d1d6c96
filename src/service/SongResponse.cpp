#include "service/SongResponse.h"

#include "base/DataInput.h"
#include "base/DataOutput.h"
#include "base/Exception.h"

namespace Corvanta {

namespace {

bool hasLong(int version, bool oneSong) { return !oneSong || version >= 2; }

}  // namespace

SongResponseHeader readSongResponseHeader(DataInput& in, bool oneSong, bool* error) {
  SongResponseHeader header;
  header.version = in.readByte(error);
  if (*error) return header;
  if (header.version < 1 || header.version > 6) throw Exception("unsupported version");
  if (header.version >= 5) header.reserved = in.readInt(error);
  if (header.version >= 4) {
    header.batchHint = in.readInt(error);
    header.unused = in.readInt(error);
  }
  if (hasLong(header.version, oneSong)) header.value = in.readLong(error);
  header.count = in.readInt(error);
  return header;
}

void writeSongResponseHeader(DataOutput& out, const SongResponseHeader& header, bool oneSong) {
  out.writeByte(static_cast<unsigned char>(header.version));
  if (header.version >= 5) out.writeInt(header.reserved);
  if (header.version >= 4) {
    out.writeInt(header.batchHint);
    out.writeInt(header.unused);
  }
  if (hasLong(header.version, oneSong)) out.writeLong(header.value);
  out.writeInt(header.count);
}

}  // namespace Corvanta
