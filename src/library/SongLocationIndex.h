#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace Corvanta {

class Song;

// Exact (folder, file name) -> song, in one flat table: a lookup touches one
// slot and the names it compares, not a chain of separately allocated nodes.
// The names the keys view must outlive their entries (the library's names
// are interned).
class SongLocationIndex {
 public:
  struct Key {
    std::wstring_view folder;
    std::wstring_view fileName;
  };
  struct Entry {
    uint64_t hash = 0;
    const wchar_t* folder = nullptr;
    const wchar_t* fileName = nullptr;
    uint32_t folderLength = 0;
    uint32_t fileNameLength = 0;
    Song* song = nullptr;  // null: the slot is free
  };

  void clear();
  void reserve(size_t count);
  size_t size() const { return size_; }
  // Adds the key unless it is there already; an entry already there stays.
  void emplace(const Key& key, Song* song);
  // The entry for the key, or null; valid until the next change.
  Entry* find(const Key& key);
  const Entry* find(const Key& key) const;
  void erase(Entry* entry);

 private:
  static uint64_t hashOf(const Key& key);
  static bool matches(const Entry& e, uint64_t hash, const Key& key);
  size_t slotOf(uint64_t hash) const { return static_cast<size_t>(hash) & mask_; }
  void grow(size_t slots);

  std::vector<Entry> slots_;
  size_t mask_ = 0;
  size_t size_ = 0;
};

}  // namespace Corvanta
