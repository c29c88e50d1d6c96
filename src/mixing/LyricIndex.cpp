#include "mixing/LyricIndex.h"

#include <algorithm>
#include <memory>

#include "base/DataInput.h"
#include "base/DataOutput.h"
#include "base/Exception.h"
#include "base/StringTable.h"
#include "library/Engine.h"
#include "library/Song.h"
#include "mixing/LyricRecords.h"

namespace Corvanta {

namespace {

// A word takes at least its reference and its posting count; a posting two
// ints.
constexpr uint64_t kMinEntryBytes = 8;
constexpr uint64_t kPostingBytes = 8;

// A count the input can hold; a negative one means none.
bool countFits(DataInput& in, int n, uint64_t unit, bool* error) {
  if (n <= 0 || static_cast<uint64_t>(n) <= in.remainingBytes() / unit) return true;
  in.fail("Too few bytes");
  *error = true;
  return false;
}

unsigned char* putInt(unsigned char* b, int value) {
  const auto v = static_cast<uint32_t>(value);
  b[0] = static_cast<unsigned char>(v >> 24);
  b[1] = static_cast<unsigned char>(v >> 16);
  b[2] = static_cast<unsigned char>(v >> 8);
  b[3] = static_cast<unsigned char>(v);
  return b + 4;
}

int getInt(const unsigned char* b) {
  return static_cast<int>((uint32_t{b[0]} << 24) | (uint32_t{b[1]} << 16) | (uint32_t{b[2]} << 8) |
                          uint32_t{b[3]});
}

}  // namespace

void LyricIndex::AddressNumbers::reserve(size_t n) {
  size_t size = 1024;
  while (size < n * 2) size *= 2;
  if (size <= slots_.size()) return;
  std::vector<Slot> old = std::move(slots_);
  slots_.assign(size, Slot());
  used_ = 0;
  for (const Slot& slot : old)
    if (slot.key) set(slot.key, slot.number);
}

size_t LyricIndex::AddressNumbers::first(const void* key) const {
  const auto bits = reinterpret_cast<uintptr_t>(key) >> 3;
  return static_cast<size_t>(bits * 0x9E3779B97F4A7C15ull >> 20) & (slots_.size() - 1);
}

void LyricIndex::AddressNumbers::set(const void* key, uint32_t number) {
  if ((used_ + 1) * 2 > slots_.size()) reserve(used_ + 1);
  for (size_t i = first(key);; i = (i + 1) & (slots_.size() - 1)) {
    Slot& slot = slots_[i];
    if (slot.key == key) {
      slot.number = number;
      return;
    }
    if (!slot.key) {
      slot = {key, number};
      ++used_;
      return;
    }
  }
}

uint32_t LyricIndex::AddressNumbers::get(const void* key) const {
  if (slots_.empty()) return UINT32_MAX;
  for (size_t i = first(key);; i = (i + 1) & (slots_.size() - 1)) {
    const Slot& slot = slots_[i];
    if (slot.key == key) return slot.number;
    if (!slot.key) return UINT32_MAX;
  }
}

void LyricIndex::write(const LyricIndex* index, DataOutput& out, const Engine* library,
                       StringTable& strings) {
  // Each posting's song position, list by list, filled from the songs'
  // places; -1 for a song the library no longer holds. Such postings are left
  // out, as they would make the whole file unreadable ("Bad song index").
  const std::vector<Postings*>& lists = index->lists_;
  std::vector<size_t> starts(lists.size() + 1, 0);
  for (size_t n = 0; n < lists.size(); ++n) starts[n + 1] = starts[n] + lists[n]->size();
  std::vector<int> positions(starts.back(), -1);
  for (size_t i = 0; i < library->songs.size(); ++i) {
    auto owned = index->places_.find(library->songs[i].get());
    if (owned == index->places_.end()) continue;
    const Places& places = owned->second;
    constexpr size_t kAhead = 8;
    for (size_t k = 0; k < places.size(); ++k) {
      if (k + kAhead < places.size()) {
        const Place& later = places[k + kAhead];
        __builtin_prefetch(&positions[starts[later.list] + later.at], 1);
      }
      positions[starts[places[k].list] + places[k].at] = static_cast<int>(i);
    }
  }

  out.writeByte(kRecordVersion);
  out.writeInt(static_cast<int>(index->entries_.size()));
  std::vector<unsigned char> pairs;
  for (const auto& [word, postings] : index->entries_) {
    const uint32_t number = index->numbers_.get(&postings);
    writeNumberedStringRef(out, index, number, word, strings);
    const int* at = positions.data() + starts[number];
    pairs.resize(postings.size() * kPostingBytes);
    unsigned char* next = pairs.data();
    for (size_t k = 0; k < postings.size(); ++k) {
      if (at[k] < 0) continue;
      next = putInt(putInt(next, at[k]), postings[k].count);
    }
    const size_t known = static_cast<size_t>(next - pairs.data());
    out.writeInt(static_cast<int>(known / kPostingBytes));
    out.writeBytes(pairs.data(), known);
  }
}

void LyricIndex::read(DataInput& in, Engine* library, StringTable& strings, bool* error) {
  const int version = in.readByte(error);
  if (*error) return;
  if (version != kRecordVersion) throw Exception("unsupported version");
  const int n = in.readInt(error);
  if (*error || !countFits(in, n, kMinEntryBytes, error)) return;
  // The songs' places are gathered in two steps, as writing each straight
  // into its song's list would touch memory all over the library: while
  // reading, each posting's place goes to the bucket of a small range of
  // songs (its slot is known from the song's running count); then bucket by
  // bucket, the places of its songs are filled while they stay in cache.
  const size_t songCount = library->songs.size();
  // Per song: its postings so far, and the list of its latest one. A song
  // that a list names twice keeps its first posting there: one posting per
  // song and word, so that no removal can change which count a song has.
  struct Tally {
    uint32_t placed = 0;
    uint32_t lastList = UINT32_MAX;
  };
  std::vector<Tally> tallies(songCount);
  std::vector<std::vector<PendingPlace>> buckets((songCount + kSongsPerBucket - 1) /
                                                 kSongsPerBucket);
  // Each bucket is sized for what its songs' records name.
  std::vector<size_t> expected(buckets.size(), 0);
  for (size_t i = 0; i < songCount; ++i) {
    const auto* record = library->songs[i]->getCustomPointer<LyricData>(Song::kLyricsField);
    if (record) expected[i / kSongsPerBucket] += record->words.size();
  }
  for (size_t b = 0; b < buckets.size(); ++b) buckets[b].reserve(expected[b]);
  // The number of each word by its entry in the read's string table, for
  // the records, which name their words by entry.
  std::vector<uint32_t> numberOfEntry;
  std::vector<unsigned char> pairs;
  for (int i = 0; i < n; ++i) {
    size_t entry = 0;
    const std::optional<std::string_view> word = readUTF8StringRef(in, strings, error, &entry);
    if (*error) break;
    if (!word) throw Exception("Error reading cached string");
    const int m = in.readInt(error);
    if (*error || !countFits(in, m, kPostingBytes, error)) break;
    if (m <= 0) continue;
    auto [at, fresh] = entries_.try_emplace(std::string(*word));
    Postings* list = fresh ? &at->second : nullptr;  // a repeated word keeps its first list
    const uint32_t number =
        fresh ? static_cast<uint32_t>(lists_.size()) : numbers_.get(&at->second);
    if (list) {
      list->reserve(static_cast<size_t>(m));
      lists_.push_back(list);
      numbers_.set(list, number);
    }
    if (numberOfEntry.size() <= entry) numberOfEntry.resize(strings.size(), UINT32_MAX);
    numberOfEntry[entry] = number;
    pairs.resize(static_cast<size_t>(m) * kPostingBytes);
    if (!in.readBytes(pairs.data(), pairs.size(), error)) break;
    const size_t count = static_cast<size_t>(m);
    constexpr size_t kAhead = 16;
    auto fetch = [&](size_t k) {
      const auto s = static_cast<size_t>(getInt(pairs.data() + k * kPostingBytes));
      if (s < songCount) {
        __builtin_prefetch(&library->songs[s]);
        __builtin_prefetch(&tallies[s], 1);
      }
    };
    for (size_t k = 0; k < kAhead && k < count; ++k) fetch(k);
    for (size_t k = 0; k < count; ++k) {
      if (k + kAhead < count) fetch(k + kAhead);
      const int songIndex = getInt(pairs.data() + k * kPostingBytes);
      // The library's own check (and its error) only off the common path.
      Song* song = static_cast<size_t>(songIndex) < songCount && library->loading
                       ? library->songs[static_cast<size_t>(songIndex)].get()
                       : library->songFromIndex(songIndex, false);
      if (!song || !list) continue;
      const auto s = static_cast<uint32_t>(songIndex);
      Tally& tally = tallies[s];
      if (tally.lastList == number) continue;
      tally.lastList = number;
      list->push_back({song, getInt(pairs.data() + k * kPostingBytes + 4), tally.placed++});
      buckets[s / kSongsPerBucket].push_back({s, number, static_cast<uint32_t>(list->size() - 1)});
    }
  }
  // A bucket holds each of its songs' places in slot order; they are
  // gathered beside each other and then handed to the index.
  places_.reserve(songCount);
  std::vector<Places> gathered(kSongsPerBucket);
  for (size_t b = 0; b < buckets.size(); ++b) {
    const size_t first = b * kSongsPerBucket;
    const size_t end = std::min(songCount, first + kSongsPerBucket);
    for (size_t i = first; i < end; ++i) gathered[i - first].reserve(tallies[i].placed);
    for (const PendingPlace& pending : buckets[b])
      gathered[pending.song - first].push_back({pending.list, pending.at});
    std::vector<PendingPlace>().swap(buckets[b]);
    for (size_t i = first; i < end; ++i) {
      Song* song = library->songs[i].get();
      if (!gathered[i - first].empty()) places_.emplace(song, std::move(gathered[i - first]));
      gathered[i - first] = Places();
      numberWords(song->getCustomPointer<LyricData>(Song::kLyricsField), numberOfEntry);
    }
  }
}

// A record read from the same file names its words by table entry: they
// take their numbers here, unless a word has no entry in the index.
void LyricIndex::numberWords(LyricData* record, const std::vector<uint32_t>& numberOfEntry) const {
  if (!record || record->numberedBy || record->wordNumbers.size() != record->words.size()) return;
  for (uint32_t& number : record->wordNumbers) {
    if (number >= numberOfEntry.size() || numberOfEntry[number] == UINT32_MAX) {
      record->forgetNumbers();
      return;
    }
    number = numberOfEntry[number];
  }
  record->numberedBy = this;
}

LyricIndex::Postings& LyricIndex::listOf(std::string_view word, uint32_t* number) {
  auto at = entries_.find(word);
  if (at == entries_.end()) {
    at = entries_.emplace(std::string(word), Postings()).first;
    *number = static_cast<uint32_t>(lists_.size());
    lists_.push_back(&at->second);
    numbers_.set(&at->second, *number);
  } else {
    *number = numbers_.get(&at->second);
  }
  return at->second;
}

uint32_t LyricIndex::addPosting(LyricIndex* index, Song* song, std::string_view word, int count) {
  uint32_t number = 0;
  Postings& list = index->listOf(word, &number);
  Places& places = index->places_[song];
  list.push_back({song, count, static_cast<uint32_t>(places.size())});
  places.push_back({number, static_cast<uint32_t>(list.size() - 1)});
  return number;
}

// Takes out the posting that the song's place k names: the word's last
// posting moves into its position, the song's last place into k.
void LyricIndex::detach(const Song* song, Places& places, size_t k) {
  const Place place = places[k];
  Postings& list = *lists_[place.list];
  if (place.at + 1 != list.size()) {
    LyricPosting& moved = list[place.at];
    moved = list.back();
    Places& owner = moved.song == song ? places : places_.at(moved.song);
    owner[moved.slot].at = place.at;
  }
  list.pop_back();
  if (k + 1 != places.size()) {
    places[k] = places.back();
    (*lists_[places[k].list])[places[k].at].slot = static_cast<uint32_t>(k);
  }
  places.pop_back();
}

void LyricIndex::removePosting(LyricIndex* index, const Song* song, std::string_view word) {
  auto at = index->entries_.find(word);
  if (at == index->entries_.end()) return;
  auto owned = index->places_.find(song);
  if (owned == index->places_.end()) return;
  Places& places = owned->second;
  const uint32_t number = index->numbers_.get(&at->second);
  // The song's first posting in the word's list.
  size_t first = places.size();
  for (size_t k = 0; k < places.size(); ++k)
    if (places[k].list == number && (first == places.size() || places[k].at < places[first].at))
      first = k;
  if (first == places.size()) return;
  index->detach(song, places, first);
  if (places.empty()) index->places_.erase(owned);
}

void LyricIndex::removeWords(LyricData* record, const Song* song, LyricIndex* index) {
  if (!record) return;
  if (index)
    for (std::string_view word : record->words) removePosting(index, song, word);
  record->words.clear();
  record->forgetNumbers();
}

void LyricIndex::removeSong(LyricIndex* index, const Song* song) {
  auto owned = index->places_.find(song);
  if (owned == index->places_.end()) return;
  Places& places = owned->second;
  while (!places.empty()) index->detach(song, places, places.size() - 1);
  index->places_.erase(owned);
}

int LyricIndex::getCount(const LyricIndex* index, std::string_view word, const LyricData* record) {
  const Postings* postings = index->find(word);
  if (!postings) return 0;
  for (const LyricPosting& posting : *postings)
    if (songHasLyricData(posting.song, record)) return posting.count;
  return 0;
}

const LyricIndex::Postings* LyricIndex::find(std::string_view word) const {
  auto at = entries_.find(word);
  return at == entries_.end() ? nullptr : &at->second;
}

void removeSongLyrics(LyricIndex* index, Song* song) {
  LyricIndex::removeWords(song->getCustomPointer<LyricData>(Song::kLyricsField), song, index);
}

}  // namespace Corvanta
