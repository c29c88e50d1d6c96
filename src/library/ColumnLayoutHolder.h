#pragma once

#include "library/ColumnLayout.h"
#include "library/CustomFieldContainer.h"

namespace Corvanta {

class DataInput;
class DataOutput;

// The custom fields of objects shown as a table of songs (the library, user
// playlists, song filters): 200 named fields, saved when not empty, and 201
// the column layout, always saved. Other ids follow the container's rules;
// a class that adds ids of its own still clears its fields in its own
// destructor.
class ColumnLayoutHolder : public CustomFieldContainer, public ColumnLayoutContainer {
 public:
  static constexpr int kNamedFieldsField = 200;
  static constexpr int kColumnLayoutField = ColumnLayout::kCustomFieldId;

  ColumnLayoutHolder() = default;
  ~ColumnLayoutHolder() override;
  ColumnLayoutHolder(const ColumnLayoutHolder&) = delete;
  ColumnLayoutHolder& operator=(const ColumnLayoutHolder&) = delete;

  void freeCustomField(int id, CustomFieldValue value) override;
  CustomFieldValue readCustomField(DataInput& in, int id, const CustomFieldContext* context,
                                   bool* error) override;
  bool isSavedCustomField(int id, CustomFieldValue value,
                          const CustomFieldContext* context) const override;
  void writeCustomField(DataOutput& out, int id, CustomFieldValue value,
                        const CustomFieldContext* context) const override;
  ColumnLayout* getColumnLayout() override;
  void setColumnLayout(ColumnLayout* layout) override;
};

}  // namespace Corvanta
