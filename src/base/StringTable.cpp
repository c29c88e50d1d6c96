/*
 * Writes and reads strings as references, with the text itself following only the first time. A
 * write tries the cheapest look-up first: the owner's number, then the UTF-8 text, then the wide
 * text. A miss falls through to the next, and the index found there is remembered for the quicker
 * look-up. New indexes come from the wide map alone; the reader gets the same ones by appending in
 * the same order.
 */
#include "base/StringTable.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "base/DataInput.h"
#include "base/DataOutput.h"
#include "base/WideString.h"

namespace Corvanta {

int StringTable::indexOf(std::wstring_view s) const {
  auto it = indexes_.find(s);
  return it == indexes_.end() ? 0 : it->second;
}

// s must not be in the table yet: emplace would keep the old index while the new count is
// returned.
int StringTable::add(std::wstring_view s) {
  int index = static_cast<int>(indexes_.size()) + 1;
  indexes_.emplace(std::wstring(s), index);
  return index;
}

namespace {

// A quick hash of short texts, eight bytes at a time.
uint64_t hashText(std::string_view s) {
  // The length goes into the seed because the last bytes are padded with zeros: texts differing
  // only in trailing zeros would otherwise hash alike.
  uint64_t h = 0x9E3779B97F4A7C15ull ^ s.size();
  const char* p = s.data();
  size_t n = s.size();
  for (; n >= 8; p += 8, n -= 8) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    h = (h ^ v) * 0xBF58476D1CE4E5B9ull;
    h ^= h >> 31;
  }
  if (n > 0) {
    uint64_t v = 0;
    std::memcpy(&v, p, n);
    h = (h ^ v) * 0x94D049BB133111EBull;
  }
  // Folds the high bits down, since the slot is chosen by the low bits alone.
  h ^= h >> 32;
  h *= 0xD6E8FEB86659FD93ull;
  return h ^ (h >> 32);
}

}  // namespace

int StringTable::indexOfUTF8(std::string_view s) const { return utf8Indexes_.find(s); }

void StringTable::rememberUTF8(std::string_view s, int index) {
  if (index && !utf8Indexes_.find(s)) utf8Indexes_.add(s, index);
}

// "abc" becomes the bytes 3, a, b, c and eight zeros. A longer text gets 12 as its length, so it
// never equals the 11-byte text it begins with.
StringTable::UTF8Indexes::Key StringTable::UTF8Indexes::keyOf(std::string_view s) {
  unsigned char bytes[1 + kInline] = {};
  bytes[0] = static_cast<unsigned char>(std::min(s.size(), kInline + 1));
  std::memcpy(bytes + 1, s.data(), std::min(s.size(), kInline));
  Key key;
  std::memcpy(&key.low, bytes, 8);
  std::memcpy(&key.high, bytes + 8, 4);
  return key;
}

int StringTable::UTF8Indexes::find(std::string_view s) const {
  if (slots_.empty()) return 0;
  const Key key = keyOf(s);
  // The slot count is a power of two (1024, then doubled), so the mask does the work of a modulo.
  const size_t mask = slots_.size() - 1;
  // Ends at a free slot at the latest; add keeps at least half of them free.
  for (size_t i = hashText(s) & mask;; i = (i + 1) & mask) {
    const Slot& slot = slots_[i];
    if (slot.index == 0) return 0;
    // For a long text an equal key proves only the first 11 bytes, so the whole text is compared
    // too.
    if (slot.key == key && (s.size() <= kInline || longTexts_.at(slot.index) == s))
      return slot.index;
  }
}

void StringTable::UTF8Indexes::prefetch(std::string_view s) const {
  if (!slots_.empty()) __builtin_prefetch(&slots_[hashText(s) & (slots_.size() - 1)]);
}

void StringTable::UTF8Indexes::place(const Slot& slot, uint64_t hash) {
  const size_t mask = slots_.size() - 1;
  size_t i = hash & mask;
  while (slots_[i].index != 0) i = (i + 1) & mask;
  slots_[i] = slot;
}

void StringTable::UTF8Indexes::add(std::string_view s, int index) {
  // Also makes the first slots, as 2 > 0. With 1024 slots, the 513th text doubles them.
  if ((used_ + 1) * 2 > slots_.size()) grow();
  if (s.size() > kInline) longTexts_.emplace(index, std::string(s));
  place({keyOf(s), index}, hashText(s));
  ++used_;
}

void StringTable::UTF8Indexes::grow() {
  std::vector<Slot> old = std::move(slots_);
  slots_.assign(std::max<size_t>(1024, old.size() * 2), Slot());
  for (const Slot& slot : old) {
    if (slot.index == 0) continue;
    char bytes[1 + kInline];
    std::memcpy(bytes, &slot.key.low, 8);
    std::memcpy(bytes + 8, &slot.key.high, 4);
    // Slots keep no hash, so it is computed again from the text: a short one is rebuilt from its
    // key, a long one looked up by index.
    const auto length = static_cast<size_t>(static_cast<unsigned char>(bytes[0]));
    place(slot, hashText(length <= kInline ? std::string_view(bytes + 1, length)
                                           : std::string_view(longTexts_.at(slot.index))));
  }
}

int StringTable::indexOfNumber(const void* owner, uint32_t number) const {
  return owner == numberOwner_ && number < numbered_.size() ? numbered_[number] : 0;
}

void StringTable::rememberNumber(const void* owner, uint32_t number, int index) {
  // The first owner to remember a number becomes the table's owner.
  if (!numberOwner_) numberOwner_ = owner;
  // Numbers are small (one per word of an index); a wild one is not kept.
  if (owner != numberOwner_ || index == 0 || number > (1u << 26)) return;
  // Numbers skipped over get 0, which reads as not known.
  if (number >= numbered_.size())
    numbered_.resize(std::max<size_t>(number + 1, numbered_.size() * 2));
  numbered_[number] = index;
}

const std::wstring& StringTable::append(std::wstring s) {
  return strings_.emplace_back(std::move(s));
}

std::string_view StringTable::convertUTF8Entry(size_t k) {
  if (utf8Places_.size() <= k)
    utf8Places_.resize(std::max(strings_.size(), utf8Places_.size() * 2));
  UTF8Place& place = utf8Places_[k];
  // Starts are stored plus one, so even an empty text at the very front counts as converted. If
  // "abc" comes first it gets {1, 3}, and the next text starts at 4.
  if (place.start == 0) {
    const std::string text = toUTF8String(strings_[k]);
    if (text.size() >= UINT32_MAX - utf8Texts_.size())
      throw std::length_error("string table too large");
    place = {static_cast<uint32_t>(utf8Texts_.size() + 1), static_cast<uint32_t>(text.size())};
    utf8Texts_.append(text);
  }
  return std::string_view(utf8Texts_).substr(place.start - 1, place.length);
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
  // Entered only once written; a string too long for its count goes out cut,
  // and later references to it read the same cut text.
  out.writeInt(static_cast<int>(table.writtenCount()) + 1);
  out.writeUTF(s);
  table.add(s);
}

ptrdiff_t readStringEntry(DataInput& in, StringTable& table, bool* error) {
  const int i = in.readInt(error);
  if (i == 0) return -1;
  // With 3 entries, 3 names entry 2, while 4 is followed by a text that becomes entry 3. A
  // negative number turns into a large unsigned one and also means a new text.
  if (static_cast<unsigned>(i) > table.size()) {
    std::wstring s;
    if (!in.readUTF(s, error)) return -1;
    table.append(std::move(s));
    return static_cast<ptrdiff_t>(table.size()) - 1;
  }
  return static_cast<ptrdiff_t>(i) - 1;
}

const wchar_t* readStringRef(DataInput& in, StringTable& table, bool* error) {
  const ptrdiff_t k = readStringEntry(in, table, error);
  return k < 0 ? nullptr : table.entry(static_cast<size_t>(k)).c_str();
}

void writeUTF8StringRef(DataOutput& out, std::string_view utf8, StringTable& table) {
  if (int index = table.indexOfUTF8(utf8)) {
    out.writeInt(index);
    return;
  }
  std::wstring wide = toWideString(utf8);
  // Cut as writeStringRef cuts it, or indexOf below would not find the entry just written.
  if (auto z = wide.find(L'\0'); z != wide.npos) wide.resize(z);
  writeStringRef(out, std::wstring_view(wide), table);
  table.rememberUTF8(utf8, table.indexOf(wide));
}

void writeNumberedStringRef(DataOutput& out, const void* owner, uint32_t number,
                            std::string_view utf8, StringTable& table) {
  if (int index = table.indexOfNumber(owner, number)) {
    out.writeInt(index);
    return;
  }
  writeUTF8StringRef(out, utf8, table);
  // Must follow the write, which is what makes the text known to indexOfUTF8.
  table.rememberNumber(owner, number, table.indexOfUTF8(utf8));
}

std::optional<std::string_view> readUTF8StringRef(DataInput& in, StringTable& table, bool* error,
                                                  size_t* entry) {
  const ptrdiff_t k = readStringEntry(in, table, error);
  if (k < 0) return std::nullopt;
  // Left untouched for a null reference or a failed read.
  if (entry) *entry = static_cast<size_t>(k);
  return table.utf8Entry(static_cast<size_t>(k));
}

}  // namespace Corvanta
