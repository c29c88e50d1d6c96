#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace Corvanta {

class DataInput;
class DataOutput;

// Repeated strings of one record write or read (song folder and file names
// in the library cache): each distinct string travels once, later uses refer
// to it by index (1, 2, ... in order of first use; 0 = null). A table is made
// empty for one whole write or read, and writer and reader visit the strings
// in the same order.
class StringTable {
 public:
  StringTable() = default;
  StringTable(const StringTable&) = delete;
  StringTable& operator=(const StringTable&) = delete;

  // Writing side: the index of s, or 0 when it is not in the table yet.
  int indexOf(std::wstring_view s) const;
  // Enters a new string and answers its index (count + 1).
  int add(std::wstring_view s);
  size_t writtenCount() const { return indexes_.size(); }

  // Reading side: entry k holds the string of index k + 1. Entries never move,
  // so pointers handed out stay valid as long as the strings are kept.
  size_t size() const { return strings_.size(); }
  const std::wstring& entry(size_t k) const { return strings_[k]; }
  const std::wstring& append(std::wstring s);
  const std::deque<std::wstring>& strings() const { return strings_; }
  // Hands the read strings to a new owner; moving a deque keeps every element
  // where it is, so the pointers returned by readStringRef stay valid.
  std::deque<std::wstring> takeStrings() { return std::move(strings_); }

 private:
  struct Hash {
    using is_transparent = void;
    size_t operator()(std::wstring_view s) const { return std::hash<std::wstring_view>{}(s); }
  };
  std::unordered_map<std::wstring, int, Hash, std::equal_to<>> indexes_;
  std::deque<std::wstring> strings_;
};

// null -> int 0; a known string -> its index alone; a new string -> the next
// index, then the string.
void writeStringRef(DataOutput& out, const wchar_t* s, StringTable& table);
void writeStringRef(DataOutput& out, std::wstring_view s, StringTable& table);

// int i; 0 -> null. An index (unsigned) beyond the table is followed by the
// string, which is appended to the table; otherwise the entry i - 1. The result
// belongs to the table: the same pointer comes back for every later reference.
const wchar_t* readStringRef(DataInput& in, StringTable& table, bool* error);

}  // namespace Corvanta
