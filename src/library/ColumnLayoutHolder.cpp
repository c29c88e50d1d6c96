/*
 * Adds two pointer-valued fields, a map of named texts and a column layout, to the numbered fields
 * of the base container. The base class drives reading, writing and release and calls the
 * overrides here by id; ids other than these two go back to its own rules. A pointer stored under
 * one of the two ids must have the type that freeCustomField casts it to.
 */
#include "library/ColumnLayoutHolder.h"

#include <memory>

namespace Corvanta {

// Clearing happens here because by the time the base destructor runs, virtual calls no longer
// reach this class, and the map and layout would leak.
ColumnLayoutHolder::~ColumnLayoutHolder() { clearCustomFields(); }

void ColumnLayoutHolder::freeCustomField(int id, CustomFieldValue value) {
  if (id == kNamedFieldsField) {
    freeNamedFields(reinterpret_cast<NamedFields*>(value));
  } else if (id == kColumnLayoutField) {
    delete reinterpret_cast<ColumnLayout*>(value);
  } else {
    CustomFieldContainer::freeCustomField(id, value);
  }
}

CustomFieldValue ColumnLayoutHolder::readCustomField(DataInput& in, int id,
                                                     const CustomFieldContext* context,
                                                     bool* error) {
  if (id == kNamedFieldsField) {
    std::unique_ptr<NamedFields> map = readNamedFields(in, error);
    // An empty map becomes 0, which the container drops, and the unique_ptr frees it.
    if (!map || map->empty()) return 0;
    return reinterpret_cast<CustomFieldValue>(map.release());
  }
  if (id == kColumnLayoutField) {
    auto layout = std::make_unique<ColumnLayout>();
    layout->read(in, error);
    // A layout cut short is freed rather than kept half filled.
    if (*error) return 0;
    return reinterpret_cast<CustomFieldValue>(layout.release());
  }
  return CustomFieldContainer::readCustomField(in, id, context, error);
}

bool ColumnLayoutHolder::isSavedCustomField(int id, CustomFieldValue value,
                                            const CustomFieldContext* context) const {
  if (id == kNamedFieldsField) {
    const auto* map = reinterpret_cast<const NamedFields*>(value);
    return map && !map->empty();
  }
  if (id == kColumnLayoutField) return true;
  return CustomFieldContainer::isSavedCustomField(id, value, context);
}

void ColumnLayoutHolder::writeCustomField(DataOutput& out, int id, CustomFieldValue value,
                                          const CustomFieldContext* context) const {
  if (id == kNamedFieldsField) {
    writeNamedFields(out, *reinterpret_cast<const NamedFields*>(value));
  } else if (id == kColumnLayoutField) {
    reinterpret_cast<const ColumnLayout*>(value)->write(out);
  } else {
    CustomFieldContainer::writeCustomField(out, id, value, context);
  }
}

ColumnLayout* ColumnLayoutHolder::getColumnLayout() {
  return getCustomPointer<ColumnLayout>(kColumnLayoutField);
}

void ColumnLayoutHolder::setColumnLayout(ColumnLayout* layout) {
  if (layout == getColumnLayout()) return;
  setCustomPointer(kColumnLayoutField, layout);
}

}  // namespace Corvanta
