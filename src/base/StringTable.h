#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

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
  // The same by UTF-8 text already written through writeUTF8StringRef, so
  // that text kept in UTF-8 (lyric words) is converted once per write.
  int indexOfUTF8(std::string_view s) const;
  void rememberUTF8(std::string_view s, int index);
  // Starts fetching where indexOfUTF8 will look for s: a record's texts are
  // announced ahead, so that their look-ups overlap.
  void prefetchUTF8(std::string_view s) const { utf8Indexes_.prefetch(s); }
  // The same for texts that their owner numbers itself (lyric words by their
  // number in the word index), by that number: no text is looked at. One
  // owner per table; another owner's numbers are not kept.
  int indexOfNumber(const void* owner, uint32_t number) const;
  void rememberNumber(const void* owner, uint32_t number, int index);

  // Reading side: entry k holds the string of index k + 1. Entries never move,
  // so pointers handed out stay valid as long as the strings are kept.
  size_t size() const { return strings_.size(); }
  const std::wstring& entry(size_t k) const { return strings_[k]; }
  const std::wstring& append(std::wstring s);
  const std::deque<std::wstring>& strings() const { return strings_; }
  // The UTF-8 form of entry k, converted on first use; valid until the next
  // call.
  std::string_view utf8Entry(size_t k) {
    if (k < utf8Places_.size() && utf8Places_[k].start != 0) {
      const UTF8Place place = utf8Places_[k];
      return {utf8Texts_.data() + place.start - 1, place.length};
    }
    return convertUTF8Entry(k);
  }
  // Starts fetching what utf8Entry(k) will look at.
  void prefetchUTF8Entry(size_t k) const {
    if (k < utf8Places_.size()) __builtin_prefetch(&utf8Places_[k]);
  }
  // Hands the read strings to a new owner; moving a deque keeps every element
  // where it is, so the pointers returned by readStringRef stay valid.
  std::deque<std::wstring> takeStrings() {
    utf8Places_.clear();
    utf8Texts_.clear();
    return std::move(strings_);
  }

 private:
  struct Hash {
    using is_transparent = void;
    size_t operator()(std::wstring_view s) const { return std::hash<std::wstring_view>{}(s); }
  };
  std::unordered_map<std::wstring, int, Hash, std::equal_to<>> indexes_;
  // UTF-8 texts and their indexes, looked up once per word of every lyric
  // record: open addressing over one array whose slots hold short texts
  // themselves, so that most look-ups touch one cache line. Longer texts are
  // kept beside.
  class UTF8Indexes {
   public:
    int find(std::string_view s) const;
    void add(std::string_view s, int index);
    void prefetch(std::string_view s) const;

   private:
    // The length (12 for longer texts) and the first 11 bytes, zero-padded,
    // as two numbers compared at once.
    struct Key {
      uint64_t low = 0;
      uint32_t high = 0;
      bool operator==(const Key&) const = default;
    };
    struct Slot {
      Key key;
      int32_t index = 0;  // 0: free
    };
    static constexpr size_t kInline = 11;
    static Key keyOf(std::string_view s);
    void place(const Slot& slot, uint64_t hash);
    void grow();

    std::vector<Slot> slots_;
    size_t used_ = 0;
    std::unordered_map<int, std::string> longTexts_;  // by index
  };
  UTF8Indexes utf8Indexes_;
  const void* numberOwner_ = nullptr;
  std::vector<int> numbered_;
  std::deque<std::wstring> strings_;
  // UTF-8 forms of read entries, packed: where each lies in utf8Texts_
  // (start + 1, 0 for not converted yet) and its length.
  // Half-size places keep more of a large table in cache.
  struct UTF8Place {
    uint32_t start = 0;
    uint32_t length = 0;
  };
  std::vector<UTF8Place> utf8Places_;
  std::string_view convertUTF8Entry(size_t k);
  std::string utf8Texts_;
};

// null -> int 0; a known string -> its index alone; a new string -> the next
// index, then the string.
void writeStringRef(DataOutput& out, const wchar_t* s, StringTable& table);
void writeStringRef(DataOutput& out, std::wstring_view s, StringTable& table);

// int i; 0 -> null. An index (unsigned) beyond the table is followed by the
// string, which is appended to the table; otherwise the entry i - 1. The result
// belongs to the table: the same pointer comes back for every later reference.
const wchar_t* readStringRef(DataInput& in, StringTable& table, bool* error);

// The entry (0-based) that the reference names, a new one read from the
// input when it lies beyond the table; -1 for a null reference or a failed
// read.
ptrdiff_t readStringEntry(DataInput& in, StringTable& table, bool* error);

// The same forms for text kept in UTF-8: the bytes written and the strings
// read are those of the wide forms above. The text read belongs to the table.
void writeUTF8StringRef(DataOutput& out, std::string_view utf8, StringTable& table);
// The same bytes for a text its owner numbered (StringTable::indexOfNumber).
void writeNumberedStringRef(DataOutput& out, const void* owner, uint32_t number,
                            std::string_view utf8, StringTable& table);
// entry, when given, receives the table entry of the text read. The text
// stays valid until the next read from the table.
std::optional<std::string_view> readUTF8StringRef(DataInput& in, StringTable& table, bool* error,
                                                  size_t* entry = nullptr);

}  // namespace Corvanta
