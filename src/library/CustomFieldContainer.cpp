/*
 * Keeps numbered values in one exactly sized array and moves them, named texts and pair lists to
 * and from binary records. Whether a value is a number or an owned pointer depends on its id and
 * the holding class, so replacing and removing end in the virtual freeCustomField, and the record
 * functions ask the matching virtual methods about each field. An id occurs at most once, and a
 * stored value is never 0, since 0 stands for absence. Pair lists are separate blocks that carry
 * their own count.
 */
#include "library/CustomFieldContainer.h"

#include <algorithm>

#include "base/DataInput.h"
#include "base/DataOutput.h"
#include "base/Exception.h"

namespace Corvanta {

namespace {

bool isIntId(int id) { return id >= 0 && id < CustomFieldContainer::kFirstTextId; }
bool isTextId(int id) {
  return id >= CustomFieldContainer::kFirstTextId && id < CustomFieldContainer::kFirstClassId;
}

}  // namespace

// A derived destructor that called clearCustomFields has set count_ to 0, so nothing is released
// twice.
CustomFieldContainer::~CustomFieldContainer() {
  // Whatever a derived destructor left: the base rule only.
  for (size_t i = 0; i < count_; ++i)
    CustomFieldContainer::freeCustomField(fields_[i].id, fields_[i].value);
}

CustomFieldContainer::Field* CustomFieldContainer::find(int id) const {
  for (size_t i = 0; i < count_; ++i) {
    if (fields_[i].id == id) return &fields_[i];
  }
  return nullptr;
}

CustomFieldValue CustomFieldContainer::getCustomField(int id) const {
  const Field* field = find(id);
  return field ? field->value : 0;
}

// Exact size, no spare capacity: most objects hold few fields and there are
// many objects.
void CustomFieldContainer::resize(size_t count) {
  if (count == 0) {
    fields_.reset();
    count_ = 0;
    return;
  }
  // new Field[count] leaves the elements unset: after growing, the caller must fill the last one,
  // as setCustomField does right away.
  std::unique_ptr<Field[]> grown(new Field[count]);
  std::copy_n(fields_.get(), std::min(count, count_), grown.get());
  fields_ = std::move(grown);
  count_ = count;
}

void CustomFieldContainer::setCustomField(int id, CustomFieldValue value) {
  if (value == 0) {
    removeCustomField(id);
    return;
  }
  if (Field* field = find(id)) {
    const CustomFieldValue old = field->value;
    // The new value is in place before the old one is released, so the field does not point to
    // freed memory while freeCustomField runs. Storing the same value again releases nothing.
    field->value = value;
    if (old != value) freeCustomField(id, old);
    return;
  }
  resize(count_ + 1);
  fields_[count_ - 1] = Field{id, value};
}

void CustomFieldContainer::removeCustomField(int id) {
  Field* field = find(id);
  if (!field) return;
  // Value and index are taken first because the array that field points into is about to be
  // replaced. Removing index 1 of 3 copies element 0, then puts element 2 into slot 1 of a new
  // block of 2.
  const CustomFieldValue old = field->value;
  const size_t index = static_cast<size_t>(field - fields_.get());
  if (count_ == 1) {
    fields_.reset();
    count_ = 0;
  } else {
    std::unique_ptr<Field[]> kept(new Field[count_ - 1]);
    std::copy_n(fields_.get(), index, kept.get());
    std::copy(fields_.get() + index + 1, fields_.get() + count_, kept.get() + index);
    fields_ = std::move(kept);
    --count_;
  }
  freeCustomField(id, old);
}

void CustomFieldContainer::clearCustomFields() {
  // The array is detached and the count zeroed first, so the container already reads as empty
  // while the overrides release the values.
  std::unique_ptr<Field[]> old = std::move(fields_);
  const size_t count = count_;
  count_ = 0;
  for (size_t i = 0; i < count; ++i) freeCustomField(old[i].id, old[i].value);
}

void CustomFieldContainer::setCustomText(int id, std::wstring_view text) {
  if (text.empty()) {
    removeCustomField(id);
    return;
  }
  setCustomPointer(id, new std::wstring(text));
}

void CustomFieldContainer::freeCustomField(int id, CustomFieldValue value) {
  if (value != 0 && isTextId(id)) delete reinterpret_cast<std::wstring*>(value);
}

CustomFieldValue CustomFieldContainer::readCustomField(DataInput& in, int id,
                                                       const CustomFieldContext*, bool* error) {
  if (isIntId(id)) return in.readInt(error);
  if (isTextId(id)) {
    // A null text yields 0 and so no field, whereas one that is present but empty is kept as an
    // allocated empty string.
    std::optional<std::wstring> text = readNullableUTF(in, error);
    if (!text) return 0;
    return reinterpret_cast<CustomFieldValue>(new std::wstring(std::move(*text)));
  }
  throw Exception("Unsupported custom field");
}

bool CustomFieldContainer::isSavedCustomField(int id, CustomFieldValue,
                                              const CustomFieldContext*) const {
  return isIntId(id) || isTextId(id);
}

void CustomFieldContainer::writeCustomField(DataOutput& out, int id, CustomFieldValue value,
                                            const CustomFieldContext*) const {
  if (isIntId(id)) {
    out.writeInt(static_cast<int>(value));
  } else if (isTextId(id)) {
    const auto* text = reinterpret_cast<const std::wstring*>(value);
    out.writeUTF(text ? std::wstring_view(*text) : std::wstring_view());
  }
}

void CustomFieldContainer::readCustomFields(DataInput& in, const CustomFieldContext* context,
                                            bool* error) {
  clearCustomFields();
  const size_t count = in.readByte(error);
  if (count == 0) return;
  // The count is one byte, so at most 255 slots are allocated. count_ grows as values are stored,
  // so if readCustomField throws, those already read are still owned and get released later.
  fields_.reset(new Field[count]);
  for (size_t i = 0; i < count; ++i) {
    const int id = in.readByte(error);
    const CustomFieldValue value = readCustomField(in, id, context, error);
    if (value == 0) continue;
    if (Field* earlier = find(id)) {
      // A damaged record may name an id twice: the later value wins, so the
      // container never holds two fields of one id.
      const CustomFieldValue old = earlier->value;
      earlier->value = value;
      freeCustomField(id, old);
      continue;
    }
    fields_[count_++] = Field{id, value};
  }
  // Dropped zeros and repeated ids leave slots over. A count of 5 with one zero and one repeat
  // keeps 3 fields, copied into a block of 3 to hold to the exact size that resize also keeps.
  if (count_ < count) {
    std::unique_ptr<Field[]> all = std::move(fields_);
    const size_t kept = count_;
    count_ = 0;
    if (kept > 0) {
      fields_.reset(new Field[kept]);
      std::copy_n(all.get(), kept, fields_.get());
      count_ = kept;
    }
  }
}

void CustomFieldContainer::writeCustomFields(DataOutput& out,
                                             const CustomFieldContext* context) const {
  // Ids travel as one byte, and so does the count: at most 255 fields fit.
  auto saved = [&](const Field& field) {
    return field.id >= 0 && field.id <= 255 && isSavedCustomField(field.id, field.value, context);
  };
  // The count precedes the fields in the record, so one pass counts and a second writes, both with
  // the same test; if the two disagreed, a reader would take the following bytes for fields or
  // miss some.
  size_t count = 0;
  for (size_t i = 0; i < count_; ++i) count += saved(fields_[i]) ? 1 : 0;
  count = std::min<size_t>(count, 255);
  out.writeByte(static_cast<unsigned char>(count));
  for (size_t i = 0; i < count_ && count > 0; ++i) {
    const Field& field = fields_[i];
    if (!saved(field)) continue;
    out.writeByte(static_cast<unsigned char>(field.id));
    writeCustomField(out, field.id, field.value, context);
    --count;
  }
}

// Named fields.

bool CustomFieldContainer::hasNamedFields(int id) const {
  const NamedFields* map = getNamedFields(id);
  return map && !map->empty();
}

std::wstring CustomFieldContainer::getNamedField(int id, std::wstring_view key) const {
  const NamedFields* map = getNamedFields(id);
  if (!map) return {};
  auto it = map->find(std::wstring(key));
  return it == map->end() ? std::wstring() : it->second;
}

void CustomFieldContainer::setNamedField(int id, std::wstring_view key, std::wstring_view value) {
  NamedFields* map = getCustomPointer<NamedFields>(id);
  if (value.empty()) {
    // The map may end up empty yet stay stored; hasNamedFields answers false for it.
    if (map) map->erase(std::wstring(key));
    return;
  }
  if (!map) {
    auto created = std::make_unique<NamedFields>();
    map = created.get();
    setCustomPointer(id, created.release());
  }
  (*map)[std::wstring(key)] = std::wstring(value);
}

void CustomFieldContainer::writeNamedFields(DataOutput& out, const NamedFields& map) {
  out.writeByte(1);
  out.writeInt(static_cast<int>(map.size()));
  for (const auto& [key, value] : map) {
    out.writeUTF(key);
    out.writeUTF(value);
  }
}

std::unique_ptr<NamedFields> CustomFieldContainer::readNamedFields(DataInput& in, bool* error) {
  if (in.readByte(error) != 1) throw Exception("Unsupported version");
  auto map = std::make_unique<NamedFields>();
  const int count = in.readInt(error);
  std::wstring key;
  std::wstring value;
  // A negative count runs no rounds and gives an empty map. A pair is kept when both readUTF calls
  // return true, and a repeated key takes the later value.
  for (int i = 0; i < count && !*error; ++i) {
    const bool hasKey = in.readUTF(key, error);
    const bool hasValue = in.readUTF(value, error);
    if (hasKey && hasValue) (*map)[key] = value;
  }
  return map;
}

void CustomFieldContainer::freeNamedFields(NamedFields* map) { delete map; }

// Pair lists.

ShortPairs makeShortPairs(int16_t n) {
  const int count = n < 0 ? 0 : n;
  // The trailing () zeroes the block; n = 3 gives 7 elements, the count 3 and six zeros.
  ShortPairs list(new int16_t[1 + 2 * static_cast<size_t>(count)]());
  list[0] = static_cast<int16_t>(count);
  return list;
}

IntPairs makeIntPairs(int32_t n) {
  const int64_t count = n < 0 ? 0 : n;
  IntPairs list(new int32_t[1 + 2 * static_cast<size_t>(count)]());
  list[0] = static_cast<int32_t>(count);
  return list;
}

namespace {

// Reads count pairs into a new block. A count beyond what the input can
// still deliver fails at once; otherwise the values are gathered as they
// arrive, so an input of unknown size cannot make a huge allocation.
template <class T, class Read>
std::unique_ptr<T[]> readPairs(DataInput& in, bool* error, int64_t count, Read read) {
  if (*error) return nullptr;
  // The sign is tested first because the cast would turn a negative count into a huge one. For 100
  // pairs of int16_t, 400 bytes must remain.
  if (count < 0 || static_cast<uint64_t>(count) * 2 * sizeof(T) > in.remainingBytes()) {
    in.fail(count < 0 ? "Invalid count" : "Too few bytes");
    *error = true;
    return nullptr;
  }
  std::vector<T> values;
  // At most 4096 pairs are reserved up front, so a count of 5000 starts with room for 8193 values
  // and grows from there.
  values.reserve(1 + 2 * static_cast<size_t>(std::min<int64_t>(count, 4096)));
  values.push_back(static_cast<T>(count));
  for (int64_t i = 0; i < 2 * count && !*error; ++i) values.push_back(static_cast<T>(read()));
  if (*error) return nullptr;
  std::unique_ptr<T[]> list(new T[values.size()]);
  std::copy(values.begin(), values.end(), list.get());
  return list;
}

}  // namespace

ShortPairs readShortPairs(DataInput& in, bool* error) {
  const int count = in.readShort(error);
  return readPairs<int16_t>(in, error, count, [&] { return in.readShort(error); });
}

void writeShortPairs(DataOutput& out, const int16_t* list) {
  const int count = list ? list[0] : 0;
  out.writeShort(static_cast<unsigned short>(count));
  for (int i = 1; i <= 2 * count; ++i) out.writeShort(static_cast<unsigned short>(list[i]));
}

IntPairs readIntPairs(DataInput& in, bool* error) {
  const int count = in.readInt(error);
  return readPairs<int32_t>(in, error, count, [&] { return in.readInt(error); });
}

void writeIntPairs(DataOutput& out, const int32_t* list) {
  const int count = list ? list[0] : 0;
  out.writeInt(count);
  // The index is 64 bits wide because twice the count can pass the int range: 1500000000 pairs
  // hold 3000000000 values.
  for (int64_t i = 1; i <= 2 * static_cast<int64_t>(count); ++i) out.writeInt(list[i]);
}

}  // namespace Corvanta
