/*
 * Checks a container that keeps values under small ids in the order they were first set, and the
 * record it is saved as. The record is a count byte followed by an id byte and a value for each
 * saved field, where the id alone tells the kind of value. Ids from 200 up are left to derived
 * classes, which Holder stands for by keeping a map of named fields under 200 and passing other
 * ids to the base class. The last tests cover the named field maps on their own and the counted
 * lists of short and int pairs.
 */
#include "library/CustomFieldContainer.h"

#include <gtest/gtest.h>

#include <vector>

#include "base/DataInput.h"
#include "base/DataOutput.h"
#include "base/Exception.h"

namespace Corvanta {
namespace {

using Bytes = std::vector<unsigned char>;

// A holder with named fields under 200 and an unsaved id 210, counting the
// releases it performs.
class Holder : public CustomFieldContainer {
 public:
  // The fields must be cleared here. Once the base destructor runs, virtual calls no longer reach
  // Holder, and its freeCustomField could not release the map under 200.
  ~Holder() override { clearCustomFields(); }

  // Counts calls, including those for plain numbers, which own no memory.
  void freeCustomField(int id, CustomFieldValue value) override {
    ++released;
    if (id == 200) {
      // The value under 200 is really a pointer to the map, stored as a number, so it has to be
      // cast back before it can be freed.
      freeNamedFields(reinterpret_cast<NamedFields*>(value));
      return;
    }
    CustomFieldContainer::freeCustomField(id, value);
  }
  CustomFieldValue readCustomField(DataInput& in, int id, const CustomFieldContext* context,
                                   bool* error) override {
    // release() gives up ownership of the map that was read. From here on the field value owns it,
    // until freeCustomField is called.
    if (id == 200) return reinterpret_cast<CustomFieldValue>(readNamedFields(in, error).release());
    return CustomFieldContainer::readCustomField(in, id, context, error);
  }
  bool isSavedCustomField(int id, CustomFieldValue value,
                          const CustomFieldContext* context) const override {
    // An emptied map counts as unsaved, although the field itself may still exist.
    if (id == 200) return hasNamedFields(200);
    return CustomFieldContainer::isSavedCustomField(id, value, context);
  }
  void writeCustomField(DataOutput& out, int id, CustomFieldValue value,
                        const CustomFieldContext* context) const override {
    if (id == 200) {
      writeNamedFields(out, *reinterpret_cast<const NamedFields*>(value));
      return;
    }
    CustomFieldContainer::writeCustomField(out, id, value, context);
  }

  int released = 0;
};

Bytes written(const CustomFieldContainer& c) {
  BufferDataOutput out;
  c.writeCustomFields(out, nullptr);
  return out.bytes();
}

// The ids in stored order, which is also the order of the record.
std::vector<int> ids(const CustomFieldContainer& c) {
  std::vector<int> result;
  for (const auto& field : c.customFields()) result.push_back(field.id);
  return result;
}

TEST(CustomFieldContainer, SetReplaceAndRemoveKeepOrder) {
  Holder h;
  h.setCustomField(5, 7);
  h.setCustomText(101, L"note");
  h.setCustomField(9, 3);
  EXPECT_EQ(ids(h), (std::vector<int>{5, 101, 9}));

  h.setCustomField(5, 8);  // in place
  EXPECT_EQ(h.getCustomField(5), 8);
  h.setCustomText(101, L"other");  // old text released
  EXPECT_EQ(*h.getCustomText(101), L"other");
  // Two replacements, two releases: the number under 5 is handed to freeCustomField just like the
  // text under 101.
  EXPECT_EQ(h.released, 2);

  h.setCustomField(5, 0);  // 0 removes
  EXPECT_EQ(h.getCustomField(5), 0);
  EXPECT_EQ(ids(h), (std::vector<int>{101, 9}));
  h.removeCustomField(101);
  h.removeCustomField(9);
  EXPECT_TRUE(h.customFields().empty());
  // An id that was never set reads as 0, the same as a removed one, so 0 cannot be stored as a
  // value of its own.
  EXPECT_EQ(h.getCustomField(42), 0);
}

TEST(CustomFieldContainer, RecordRoundTrip) {
  Holder h;
  h.setCustomField(5, -2);
  // One character but two bytes in UTF-8, C3 A9, so the length in the record is 2.
  h.setCustomText(101, L"\u00e9");
  h.setNamedField(200, L"k", L"v");
  const Bytes expected = {3,                               // count
                          5,   0xFF, 0xFF, 0xFF, 0xFE,     // int
                          101, 0x00, 0x02, 0xC3, 0xA9,     // text
                          200, 1,    0,    0,    0,    1,  // named: version, count
                          0,   1,    'k',  0,    1,    'v'};
  const Bytes bytes = written(h);
  EXPECT_EQ(bytes, expected);

  Holder back;
  back.setCustomField(1, 1);  // replaced by the read
  BufferDataInput in("", bytes);
  bool error = false;
  back.readCustomFields(in, nullptr, &error);
  EXPECT_FALSE(error);
  // Field 1, set before the read, is gone: reading replaces the earlier contents and does not add
  // to them.
  EXPECT_EQ(ids(back), (std::vector<int>{5, 101, 200}));
  EXPECT_EQ(back.getCustomField(5), -2);
  EXPECT_EQ(*back.getCustomText(101), L"\u00e9");
  EXPECT_EQ(back.getNamedField(200, L"k"), L"v");
  EXPECT_EQ(written(back), expected);
}

TEST(CustomFieldContainer, IdRangesMeetAtTheirBounds) {
  // Ids 0-99 hold numbers, 100-199 texts; 200 and up belong to the holder.
  Holder h;
  h.setCustomField(99, 7);
  h.setCustomText(100, L"a");
  h.setCustomText(199, L"b");
  // The same small values take different forms on the two sides of the bound: 99 is followed by a
  // four-byte int, 100 by a two-byte length and its text.
  const Bytes expected = {3, 99, 0, 0, 0, 7, 100, 0, 1, 'a', 199, 0, 1, 'b'};
  EXPECT_EQ(written(h), expected);
  Holder back;
  BufferDataInput in("", expected);
  bool error = false;
  back.readCustomFields(in, nullptr, &error);
  EXPECT_FALSE(error);
  EXPECT_EQ(back.getCustomField(99), 7);
  ASSERT_NE(back.getCustomText(100), nullptr);
  EXPECT_EQ(*back.getCustomText(100), L"a");
  ASSERT_NE(back.getCustomText(199), nullptr);
  EXPECT_EQ(*back.getCustomText(199), L"b");
}

TEST(CustomFieldContainer, FieldsReadingAsZeroAreDropped) {
  // Three fields, the second an int 0 and the third an empty text.
  const Bytes bytes = {3, 1, 0, 0, 0, 4, 2, 0, 0, 0, 0, 150, 0, 0};
  Holder h;
  BufferDataInput in("", bytes);
  bool error = false;
  h.readCustomFields(in, nullptr, &error);
  EXPECT_FALSE(error);
  // The count byte says 3 but one field stays. The bytes of the other two still have to be read,
  // or the fields behind them would be taken from the wrong place.
  EXPECT_EQ(ids(h), (std::vector<int>{1}));
  EXPECT_EQ(h.getCustomField(1), 4);
}

TEST(CustomFieldContainer, RepeatedIdInRecordKeepsTheLastValue) {
  // The second 101 replaces the text of the first, so the id is listed once.
  const Bytes bytes = {2, 101, 0, 1, 'a', 101, 0, 1, 'b'};
  Holder h;
  BufferDataInput in("", bytes);
  bool error = false;
  h.readCustomFields(in, nullptr, &error);
  EXPECT_EQ(ids(h), (std::vector<int>{101}));
  EXPECT_EQ(*h.getCustomText(101), L"b");
}

TEST(CustomFieldContainer, UnsavedFieldsWriteZeroCount) {
  Holder h;
  h.setCustomField(210, 1);
  h.setNamedField(200, L"k", L"v");
  h.setNamedField(200, L"k", L"");  // map empty: not saved
  // The count covers saved fields and not stored ones. Here 210 is never saved and the map under
  // 200 has lost its last key, which leaves a single 0 byte.
  EXPECT_EQ(written(h), Bytes{0});
  h.removeCustomField(210);  // 210 owns nothing
}

TEST(CustomFieldContainer, ShortAndUnknownInput) {
  {
    // Count says 2, one int field cut short: the flag is set, nothing kept.
    const Bytes bytes = {2, 1, 0, 0};
    Holder h;
    BufferDataInput in("", bytes);
    bool error = false;
    h.readCustomFields(in, nullptr, &error);
    EXPECT_TRUE(error);
    EXPECT_TRUE(h.customFields().empty());
  }
  {
    CustomFieldContainer base;
    // The base class has no reader for id 200 and cannot know how long the value is, so it cannot
    // skip it and throws.
    const Bytes bytes = {1, 200, 1, 0, 0, 0, 0};
    BufferDataInput in("", bytes);
    bool error = false;
    try {
      base.readCustomFields(in, nullptr, &error);
      FAIL();
    } catch (const Exception& e) {
      EXPECT_STREQ(e.what(), "Unsupported custom field");
    }
  }
}

TEST(NamedFields, OrderEmptyValuesAndVersion) {
  Holder h;
  h.setNamedField(200, L"k", L"");  // never creates the map
  EXPECT_TRUE(h.customFields().empty());
  EXPECT_FALSE(h.hasNamedFields(200));

  h.setNamedField(200, L"b", L"2");
  h.setNamedField(200, L"a", L"1");
  EXPECT_TRUE(h.hasNamedFields(200));
  // A missing key and a missing map both read as an empty text, so callers cannot tell them apart
  // from an emptied field.
  EXPECT_EQ(h.getNamedField(200, L"missing"), L"");
  EXPECT_EQ(h.getNamedField(201, L"a"), L"");
  BufferDataOutput out;
  CustomFieldContainer::writeNamedFields(out, *h.getNamedFields(200));
  // Version 1, count 2, then the entries by key: a comes before b although b was set first.
  const Bytes expected = {1, 0, 0, 0, 2, 0, 1, 'a', 0, 1, '1', 0, 1, 'b', 0, 1, '2'};
  EXPECT_EQ(out.bytes(), expected);

  Bytes wrongVersion = expected;
  // Byte 0 is the version of the map format itself, apart from any version of the file around it.
  wrongVersion[0] = 2;
  BufferDataInput in("", wrongVersion);
  bool error = false;
  EXPECT_THROW(CustomFieldContainer::readNamedFields(in, &error), Exception);
}

TEST(PairLists, GoldenBytesAndHostileCounts) {
  // Element 0 holds the number of pairs and the pairs follow flat from element 1, so two pairs
  // take five elements. This is why the comparison below covers five.
  ShortPairs shorts = makeShortPairs(2);
  shorts[1] = 3, shorts[2] = -1, shorts[3] = 7, shorts[4] = 100;
  BufferDataOutput out;
  writeShortPairs(out, shorts.get());
  const Bytes expectedShorts = {0, 2, 0, 3, 0xFF, 0xFF, 0, 7, 0, 100};
  EXPECT_EQ(out.bytes(), expectedShorts);
  {
    BufferDataInput in("", expectedShorts);
    bool error = false;
    ShortPairs back = readShortPairs(in, &error);
    ASSERT_TRUE(back);
    EXPECT_TRUE(std::equal(back.get(), back.get() + 5, shorts.get()));
  }

  IntPairs ints = makeIntPairs(1);
  ints[1] = 3799, ints[2] = -5;
  BufferDataOutput intOut;
  writeIntPairs(intOut, ints.get());
  // The int list has an int count too. 3799 is 0x0ED7, and -5 is FF FF FF FB.
  const Bytes expectedInts = {0, 0, 0, 1, 0, 0, 0x0E, 0xD7, 0xFF, 0xFF, 0xFF, 0xFB};
  EXPECT_EQ(intOut.bytes(), expectedInts);
  {
    BufferDataInput in("", expectedInts);
    bool error = false;
    IntPairs back = readIntPairs(in, &error);
    ASSERT_TRUE(back);
    EXPECT_EQ(back[1], 3799);
    EXPECT_EQ(back[2], -5);
  }

  // Counts that are negative or promise more than the input holds. For example, 0x7FFF short pairs
  // would need 131068 bytes where two are left, and the cut-off pair has six of its eight bytes.
  const struct {
    const char* name;
    Bytes bytes;
    bool wide;
  } hostile[] = {
      {"negative short count", {0xFF, 0xFF, 0, 1, 0, 2}, false},
      {"short count beyond input", {0x7F, 0xFF, 0, 1}, false},
      {"negative int count", {0x80, 0, 0, 0}, true},
      {"int count beyond input", {0x7F, 0xFF, 0xFF, 0xFF, 0, 0, 0, 1}, true},
      {"cut-off pair", {0, 0, 0, 1, 0, 0, 0, 1, 0, 0}, true},
  };
  for (const auto& c : hostile) {
    BufferDataInput in("", c.bytes);
    bool error = false;
    const bool gotList = c.wide ? static_cast<bool>(readIntPairs(in, &error))
                                : static_cast<bool>(readShortPairs(in, &error));
    EXPECT_FALSE(gotList) << c.name;
    EXPECT_TRUE(error) << c.name;
    // The input itself is marked as failed as well as the caller's flag, and no partial list is
    // returned.
    EXPECT_TRUE(in.failed()) << c.name;
  }

  BufferDataOutput empty;
  // A null list is written as a count of 0, so callers need not make an empty one.
  writeShortPairs(empty, nullptr);
  EXPECT_EQ(empty.bytes(), (Bytes{0, 0}));
}

}  // namespace
}  // namespace Corvanta
