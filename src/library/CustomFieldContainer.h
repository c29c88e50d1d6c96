#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Corvanta {

class DataInput;
class DataOutput;
class Engine;
class StringTable;

// What the library cache hands to custom-field readers and writers: the
// record version, the library being read or written (to resolve object
// indexes) and the record's string table. Passed through unchanged; null
// where a record has no such context.
struct CustomFieldContext {
  int version = 0;
  Engine* library = nullptr;
  StringTable* strings = nullptr;
};

// One custom-field value: an integer or a pointer, by id and holding class.
using CustomFieldValue = std::intptr_t;

// A map of texts kept under one id ("named fields"), ordered by key.
using NamedFields = std::map<std::wstring, std::wstring>;
// Pair lists are single blocks, the sparse vectors of base/Numeric.h:
// element 0 the count n, then n pairs (a, b). Null is the empty list.
// ShortPairs: int16 throughout; IntPairs: int32 throughout.
using ShortPairs = std::unique_ptr<int16_t[]>;
using IntPairs = std::unique_ptr<int32_t[]>;
// A new block of n pairs, all zero but the count.
ShortPairs makeShortPairs(int16_t n);
IntPairs makeIntPairs(int32_t n);

// A small open set of numbered extra values. Ids 0-99 hold integers, ids
// 100-199 owned wide texts (std::wstring*), ids 200 and above whatever the
// holding class defines. A value of 0 means "no field". The container owns
// its values and releases them through freeCustomField.
//
// A class that overrides freeCustomField must call clearCustomFields() in
// its own destructor: the base destructor can only apply the base rule.
class CustomFieldContainer {
 public:
  static constexpr int kFirstTextId = 100;
  static constexpr int kFirstClassId = 200;

  struct Field {
    int32_t id;
    CustomFieldValue value;
  };

  CustomFieldContainer() = default;
  virtual ~CustomFieldContainer();
  CustomFieldContainer(const CustomFieldContainer&) = delete;
  CustomFieldContainer& operator=(const CustomFieldContainer&) = delete;

  // The value of the field with that id, 0 when absent.
  CustomFieldValue getCustomField(int id) const;
  // 0 removes the field; an existing field has its old value released and
  // takes the new one in place; otherwise the field is appended. Never pass
  // the value the field already holds.
  void setCustomField(int id, CustomFieldValue value);
  void removeCustomField(int id);
  // Releases every field through freeCustomField.
  void clearCustomFields();

  // Fields in insertion order.
  std::span<const Field> customFields() const { return {fields_.get(), count_}; }

  template <class T>
  T* getCustomPointer(int id) const {
    return reinterpret_cast<T*>(getCustomField(id));
  }
  // The container takes ownership as the holding class's rules say.
  template <class T>
  void setCustomPointer(int id, T* value) {
    setCustomField(id, reinterpret_cast<CustomFieldValue>(value));
  }
  // Texts of ids 100-199: null when absent; an empty text removes the field.
  const std::wstring* getCustomText(int id) const { return getCustomPointer<std::wstring>(id); }
  void setCustomText(int id, std::wstring_view text);

  // The record form: a count byte, then per saved field its id byte and its
  // value. Reads into this container (cleared first); fields that read as 0
  // are dropped, and a repeated id replaces the earlier value. Exceptions of
  // readCustomField end the read.
  void readCustomFields(DataInput& in, const CustomFieldContext* context, bool* error);
  void writeCustomFields(DataOutput& out, const CustomFieldContext* context) const;

  // Value rules of the holding class. Base rules: 100-199 own a text;
  // 0-99 read and write an int32, 100-199 a nullable wide UTF, anything
  // else throws "Unsupported custom field" on read and writes nothing;
  // 0-199 are saved.
  virtual void freeCustomField(int id, CustomFieldValue value);
  virtual CustomFieldValue readCustomField(DataInput& in, int id, const CustomFieldContext* context,
                                           bool* error);
  virtual bool isSavedCustomField(int id, CustomFieldValue value,
                                  const CustomFieldContext* context) const;
  virtual void writeCustomField(DataOutput& out, int id, CustomFieldValue value,
                                const CustomFieldContext* context) const;

  // Named fields kept under the given id. The holding class releases the
  // map in its freeCustomField with freeNamedFields.
  bool hasNamedFields(int id) const;
  const NamedFields* getNamedFields(int id) const { return getCustomPointer<NamedFields>(id); }
  // "" when the map or the key is absent.
  std::wstring getNamedField(int id, std::wstring_view key) const;
  // A non-empty value creates the map on first use; an empty value erases
  // the key and never creates a map.
  void setNamedField(int id, std::wstring_view key, std::wstring_view value);
  // byte 1, int count, then key and value texts in key order.
  static void writeNamedFields(DataOutput& out, const NamedFields& map);
  // Throws "Unsupported version" unless the version byte is 1.
  static std::unique_ptr<NamedFields> readNamedFields(DataInput& in, bool* error);
  static void freeNamedFields(NamedFields* map);

 private:
  Field* find(int id) const;
  void resize(size_t count);

  std::unique_ptr<Field[]> fields_;
  size_t count_ = 0;
};

// Pair-list records: short (int) n, then n pairs, as the blocks hold them.
// Readers answer null after a read failure or for a negative count (which
// also fails the stream), and allocate only for pairs the input still holds.
// A null list writes the count 0.
ShortPairs readShortPairs(DataInput& in, bool* error);
void writeShortPairs(DataOutput& out, const int16_t* list);
IntPairs readIntPairs(DataInput& in, bool* error);
void writeIntPairs(DataOutput& out, const int32_t* list);

}  // namespace Corvanta
