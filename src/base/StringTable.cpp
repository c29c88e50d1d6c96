#include "base/StringTable.h"

#include "base/DataInput.h"
#include "base/DataOutput.h"

namespace Corvanta {

int StringTable::indexOf(std::wstring_view s) const {
  auto it = indexes_.find(s);
  return it == indexes_.end() ? 0 : it->second;
}

int StringTable::add(std::wstring_view s) {
  int index = static_cast<int>(indexes_.size()) + 1;
  indexes_.emplace(std::wstring(s), index);
  return index;
}

const std::wstring& StringTable::append(std::wstring s) {
  return strings_.emplace_back(std::move(s));
}

void writeStringRef(DataOutput& out, const wchar_t* s, StringTable& table) {
  if (!s) {
    out.writeInt(0);
    return;
  }
  writeStringRef(out, std::wstring_view(s), table);
}

void writeStringRef(DataOutput& out, std::wstring_view s, StringTable& table) {
  // The reader sees the string as it stands before a zero character.
  if (auto z = s.find(L'\0'); z != s.npos) s = s.substr(0, z);
  if (int index = table.indexOf(s)) {
    out.writeInt(index);
    return;
  }
  // Entered only once written, so a string refused as too long is never
  // referred to by index alone later.
  out.writeInt(static_cast<int>(table.writtenCount()) + 1);
  out.writeUTF(s);
  table.add(s);
}

const wchar_t* readStringRef(DataInput& in, StringTable& table, bool* error) {
  const int i = in.readInt(error);
  if (i == 0) return nullptr;
  if (static_cast<unsigned>(i) > table.size()) {
    std::wstring s;
    if (!in.readUTF(s, error)) return nullptr;
    return table.append(std::move(s)).c_str();
  }
  return table.entry(static_cast<size_t>(i) - 1).c_str();
}

}  // namespace Corvanta
