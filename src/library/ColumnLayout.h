#pragma once

#include <cstdint>
#include <vector>

namespace Corvanta {

class DataInput;
class DataOutput;

// How a table of songs is shown: columns in display order with their
// widths, and the sorting column. Kept as custom field 201 of the library,
// user playlists and song filters.
class ColumnLayout {
 public:
  static constexpr int kCustomFieldId = 201;

  ColumnLayout() = default;

  int32_t count() const { return static_cast<int32_t>(ids.size()); }
  void addColumn(int32_t id, int32_t width) {
    ids.push_back(id);
    widths.push_back(width);
  }

  // Throws Corvanta::Exception("Unsupported version (ColumnLayout)") unless
  // the version byte is 1. A short read leaves zeros and sets the flag; a
  // negative column count fails the stream and reads no columns.
  void read(DataInput& in, bool* error);
  // byte 1, int count, count x (int id, int width), int sortColumn, bool flag.
  void write(DataOutput& out) const;

  int32_t sortColumn = -1;
  std::vector<int32_t> ids;     // column numbers, in display order
  std::vector<int32_t> widths;  // parallel to ids
  bool flag = true;
};

// Objects that keep a column layout (the library, user playlists, song
// filters), stored in their custom field 201.
class ColumnLayoutContainer {
 public:
  virtual ~ColumnLayoutContainer() = default;
  // Null when none.
  virtual ColumnLayout* getColumnLayout() = 0;
  // The holder takes ownership; null removes the layout.
  virtual void setColumnLayout(ColumnLayout* layout) = 0;
};

}  // namespace Corvanta
