/*
 * Reads and writes a column layout as a versioned record, keeping ids and widths parallel by
 * adding them in pairs.
 */
#include "library/ColumnLayout.h"

#include <algorithm>

#include "base/DataInput.h"
#include "base/DataOutput.h"
#include "base/Exception.h"

namespace Corvanta {

namespace {
// Columns are grown as they arrive; at most this many are reserved up front.
constexpr size_t kReserveCap = 256;
}  // namespace

void ColumnLayout::read(DataInput& in, bool* error) {
  if (in.readByte(error) != 1) throw Exception("Unsupported version (ColumnLayout)");
  ids.clear();
  widths.clear();
  const int count = in.readInt(error);
  if (count < 0) {
    in.fail("Invalid count");
    *error = true;
  } else {
    // The count comes from the input, so a claimed 1000000 columns reserves 256 entries and the
    // vectors grow further as pairs arrive.
    const size_t reserve = std::min<size_t>(static_cast<size_t>(count), kReserveCap);
    ids.reserve(reserve);
    widths.reserve(reserve);
    // The pair being read when the error flag rises is still added; the loop then ends.
    for (int i = 0; i < count && !*error; ++i) {
      const int32_t id = in.readInt(error);
      const int32_t width = in.readInt(error);
      addColumn(id, width);
    }
  }
  sortColumn = in.readInt(error);
  flag = in.readBool(error);
}

void ColumnLayout::write(DataOutput& out) const {
  out.writeByte(1);
  out.writeInt(count());
  for (size_t i = 0; i < ids.size(); ++i) {
    out.writeInt(ids[i]);
    out.writeInt(widths[i]);
  }
  out.writeInt(sortColumn);
  out.writeBool(flag);
}

}  // namespace Corvanta
