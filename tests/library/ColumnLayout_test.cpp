/*
 * Checks the byte record of a column layout in both directions and its behaviour on damaged input.
 * The record is a version byte, an int count, id and width pairs, the sort column and a flag byte.
 * An unknown version throws, while a bad count or missing bytes set the error flag.
 */
#include "library/ColumnLayout.h"

#include <gtest/gtest.h>

#include <vector>

#include "base/DataInput.h"
#include "base/DataOutput.h"
#include "base/Exception.h"

namespace Corvanta {
namespace {

using Bytes = std::vector<unsigned char>;

Bytes written(const ColumnLayout& layout) {
  BufferDataOutput out;
  layout.write(out);
  return out.bytes();
}

TEST(ColumnLayout, GoldenBytesAndRoundTrip) {
  // With no columns, the count 0 is followed by sort column -1, stored as FF FF FF FF, and flag 1.
  EXPECT_EQ(written(ColumnLayout()), (Bytes{1, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 1}));

  ColumnLayout layout;
  layout.addColumn(3, 120);
  layout.addColumn(0, 200);
  layout.sortColumn = 3;
  layout.flag = false;
  // Count 2, the pairs 3/120 and 0/200 in the order added, sort column 3 and flag 0.
  const Bytes expected = {1, 0, 0, 0, 2, 0, 0, 0,   3, 0, 0, 0, 120,
                          0, 0, 0, 0, 0, 0, 0, 200, 0, 0, 0, 3, 0};
  ASSERT_EQ(written(layout), expected);

  ColumnLayout back;
  BufferDataInput in("", expected);
  bool error = false;
  back.read(in, &error);
  EXPECT_FALSE(error);
  EXPECT_EQ(back.ids, (std::vector<int32_t>{3, 0}));
  EXPECT_EQ(back.widths, (std::vector<int32_t>{120, 200}));
  EXPECT_EQ(back.sortColumn, 3);
  EXPECT_FALSE(back.flag);
}

TEST(ColumnLayout, DamagedRecords) {
  {
    const Bytes bytes = {2, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 1};
    BufferDataInput in("", bytes);
    bool error = false;
    ColumnLayout layout;
    try {
      layout.read(in, &error);
      FAIL();
    } catch (const Exception& e) {
      EXPECT_STREQ(e.what(), "Unsupported version (ColumnLayout)");
    }
  }
  // The count is not to be believed: 0x7FFFFFFF with four bytes behind it may leave at most one
  // column.
  const struct {
    const char* name;
    Bytes bytes;
  } cases[] = {
      {"negative count", {1, 0xFF, 0xFF, 0xFF, 0xFE, 0, 0, 0, 1, 1}},
      {"huge count", {1, 0x7F, 0xFF, 0xFF, 0xFF, 0, 0, 0, 1}},
      {"cut short", {1, 0, 0, 0, 1, 0, 0}},
  };
  for (const auto& c : cases) {
    BufferDataInput in("", c.bytes);
    bool error = false;
    ColumnLayout layout;
    layout.read(in, &error);
    EXPECT_TRUE(error) << c.name;
    EXPECT_LE(layout.ids.size(), 1u) << c.name;
    // Ids and widths belong together by position, so a failed read must not leave one list longer.
    EXPECT_EQ(layout.ids.size(), layout.widths.size()) << c.name;
  }
}

}  // namespace
}  // namespace Corvanta
