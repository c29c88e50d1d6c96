#include "library/SongLocationIndex.h"

#include <algorithm>
#include <bit>
#include <functional>

namespace Corvanta {

namespace {

// Filled to at most half, so that probes stay short.
size_t slotsFor(size_t count) { return std::bit_ceil(std::max<size_t>(16, count * 2)); }

}  // namespace

uint64_t SongLocationIndex::hashOf(const Key& key) {
  std::hash<std::wstring_view> h;
  const uint64_t a = h(key.fileName);
  const uint64_t b = h(key.folder);
  // Mixed so that the low bits, which pick the slot, depend on both names.
  uint64_t x = a * 0x9E3779B97F4A7C15ull ^ b;
  x ^= x >> 29;
  x *= 0xBF58476D1CE4E5B9ull;
  return x ^ (x >> 32);
}

bool SongLocationIndex::matches(const Entry& e, uint64_t hash, const Key& key) {
  return e.hash == hash && std::wstring_view(e.fileName, e.fileNameLength) == key.fileName &&
         std::wstring_view(e.folder, e.folderLength) == key.folder;
}

void SongLocationIndex::clear() {
  slots_.clear();
  mask_ = 0;
  size_ = 0;
}

void SongLocationIndex::reserve(size_t count) {
  if (slotsFor(count) > slots_.size()) grow(slotsFor(count));
}

void SongLocationIndex::grow(size_t slots) {
  std::vector<Entry> old = std::move(slots_);
  slots_.assign(slots, Entry{});
  mask_ = slots - 1;
  for (const Entry& e : old) {
    if (!e.song) continue;
    size_t i = slotOf(e.hash);
    while (slots_[i].song) i = (i + 1) & mask_;
    slots_[i] = e;
  }
}

void SongLocationIndex::emplace(const Key& key, Song* song) {
  if (!song) return;
  if ((size_ + 1) * 2 > slots_.size()) grow(slotsFor(size_ + 1));
  const uint64_t hash = hashOf(key);
  size_t i = slotOf(hash);
  for (; slots_[i].song; i = (i + 1) & mask_)
    if (matches(slots_[i], hash, key)) return;
  slots_[i] = Entry{hash,
                    key.folder.data(),
                    key.fileName.data(),
                    static_cast<uint32_t>(key.folder.size()),
                    static_cast<uint32_t>(key.fileName.size()),
                    song};
  ++size_;
}

const SongLocationIndex::Entry* SongLocationIndex::find(const Key& key) const {
  if (size_ == 0) return nullptr;
  const uint64_t hash = hashOf(key);
  for (size_t i = slotOf(hash); slots_[i].song; i = (i + 1) & mask_)
    if (matches(slots_[i], hash, key)) return &slots_[i];
  return nullptr;
}

SongLocationIndex::Entry* SongLocationIndex::find(const Key& key) {
  return const_cast<Entry*>(static_cast<const SongLocationIndex*>(this)->find(key));
}

// Linear probing without markers: the entries after the freed slot that
// cannot be reached past it any more move back into it.
void SongLocationIndex::erase(Entry* entry) {
  size_t hole = static_cast<size_t>(entry - slots_.data());
  slots_[hole] = Entry{};
  --size_;
  for (size_t i = (hole + 1) & mask_; slots_[i].song; i = (i + 1) & mask_) {
    const size_t home = slotOf(slots_[i].hash);
    // The entry may stay when its home lies cyclically in (hole, i].
    const bool reachable = hole <= i ? (home > hole && home <= i) : (home > hole || home <= i);
    if (reachable) continue;
    slots_[hole] = slots_[i];
    slots_[i] = Entry{};
    hole = i;
  }
}

}  // namespace Corvanta
