/*
 * Keeps a fixed set of expression columns and evaluates them for a song on request. addPowerColumn
 * parses an expression into a free slot, and the readers all go through slotOf, which maps a field
 * number to an occupied slot or null. Each change of a slot also updates the kind table behind
 * setSongFieldKind, so the two have to change together.
 */
#include "filters/PowerColumn.h"

#include <array>

#include "base/WideString.h"
#include "filters/EvaluationContext.h"
#include "filters/ExpressionEvaluation.h"
#include "filters/ExpressionParser.h"
#include "filters/OperatorNodes.h"
#include "filters/SongField.h"

namespace Corvanta {

namespace {

struct PowerColumnSlot {
  ExpressionNode expression;  // null while the slot is free
  std::wstring name;
  int kind = 0;
};

std::array<PowerColumnSlot, kPowerColumnSlots> slots;

// Field 35 gives slot 2; fields 32 and 43 fall outside and give null, as does a free slot. The
// range is tested before the array is indexed.
const PowerColumnSlot* slotOf(int field) {
  const int i = field - kFirstPowerColumnField;
  if (i < 0 || i >= kPowerColumnSlots || !slots[i].expression) return nullptr;
  return &slots[i];
}

}  // namespace

bool addPowerColumn(const std::string& name, const std::string& expressionText, int kind) {
  ExpressionNode tree = parseExpression(expressionText.c_str(), 0);
  if (!tree) return false;
  for (int i = 0; i < kPowerColumnSlots; ++i) {
    PowerColumnSlot& slot = slots[i];
    // The expression alone marks a slot as taken, so an empty name or a kind of 0 is allowed.
    if (slot.expression) continue;
    slot.expression = std::move(tree);
    slot.name = toWideString(name);
    slot.kind = kind;
    setSongFieldKind(kFirstPowerColumnField + i, kind);
    return true;
  }
  return false;
}

void clearPowerColumns() {
  for (int i = 0; i < kPowerColumnSlots; ++i) {
    PowerColumnSlot& slot = slots[i];
    if (!slot.expression) continue;
    slot.expression.reset();
    slot.name.clear();
    slot.kind = 0;
    setSongFieldKind(kFirstPowerColumnField + i, 0);
  }
}

bool hasPowerColumnSlot(int field) { return slotOf(field) != nullptr; }

// The pointer is good only until clearPowerColumns resets the slot.
Expression* powerColumnSlotExpression(int field) {
  const PowerColumnSlot* slot = slotOf(field);
  return slot ? slot->expression.get() : nullptr;
}

int powerColumnSlotKind(int field) {
  const PowerColumnSlot* slot = slotOf(field);
  return slot ? slot->kind : 0;
}

std::wstring powerColumnName(int field) {
  const PowerColumnSlot* slot = slotOf(field);
  return slot ? slot->name : std::wstring();
}

std::wstring powerColumnText(Song* song, int field) {
  const PowerColumnSlot* slot = slotOf(field);
  if (!slot) return {};
  EvaluationContext context(nullptr, song);
  const Expression* tree = slot->expression.get();
  std::wstring text = toWideString(formatExpressionValue(context, tree));
  // The size test matters: resize alone would pad a shorter text with null characters up to the
  // limit.
  if (text.size() > kPowerColumnTextLimit) text.resize(kPowerColumnTextLimit);
  return text;
}

int32_t powerColumnNumber(Song* song, int field) {
  const PowerColumnSlot* slot = slotOf(field);
  if (!slot) return 0;
  EvaluationContext context(nullptr, song);
  const Expression* tree = slot->expression.get();
  return truncateToInt32(evaluateExpression(context, tree));
}

}  // namespace Corvanta
