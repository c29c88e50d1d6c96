#pragma once

#include <cstdint>
#include <string>

namespace Corvanta {

class Expression;
class Song;

// Song fields 33 to 42 are power columns: slot i is field 33 + i, and its
// value is an expression of the filter language. They are installed from
// the expression definitions file. The slots are process-wide and change
// only while that file is loaded.
constexpr int kPowerColumnSlots = 10;
constexpr int kFirstPowerColumnField = 33;
// Longest text value of a column, in characters.
constexpr size_t kPowerColumnTextLimit = 1023;

// Parses the text in song context into the first free slot. False when it
// does not parse or when every slot is taken (the tree is then deleted).
bool addPowerColumn(const std::string& name, const std::string& expressionText, int kind);
// Empties every slot; the fields count as text again.
void clearPowerColumns();
// True for a field 33 to 42 whose slot holds an expression.
bool hasPowerColumnSlot(int field);
// The slot's expression (owned by the slot), or null. (The library reaches
// these three through hasPowerColumn, powerColumnKind and
// powerColumnExpression.)
Expression* powerColumnSlotExpression(int field);
// The column's field kind; 0 for a free slot or another field.
int powerColumnSlotKind(int field);
// The column's name; "" for a free slot.
std::wstring powerColumnName(int field);

// The value as display text, cut to 1023 characters; "" for a free slot.
std::wstring powerColumnText(Song* song, int field);
// The number value truncated toward zero; 0 for a free slot.
int32_t powerColumnNumber(Song* song, int field);

}  // namespace Corvanta
