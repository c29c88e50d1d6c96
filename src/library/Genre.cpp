/*
 * Stores a genre as its cache record and reads it back, both in one fixed field order because
 * nothing in the record marks its fields.
 */
#include "library/Genre.h"

#include "base/DataInput.h"
#include "base/DataOutput.h"

namespace Corvanta {

void Genre::read(DataInput& in, int version, bool* error) {
  // Older records hold the name alone, so the three numbers stay as they were.
  if (version >= 25) {
    serviceTime = static_cast<int32_t>(in.readLong(error));
    serviceId = in.readInt(error);
    coreGenres = in.readInt(error);
  }
  if (!in.readUTF(name, error)) name.clear();
}

void Genre::write(DataOutput& out) const {
  out.writeLong(serviceTime);
  out.writeInt(serviceId);
  out.writeInt(coreGenres);
  out.writeUTF(name);
}

}  // namespace Corvanta
