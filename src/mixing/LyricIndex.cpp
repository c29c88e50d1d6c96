#include "mixing/LyricIndex.h"

#include <memory>
#include <unordered_map>

#include "base/DataInput.h"
#include "base/DataOutput.h"
#include "base/Exception.h"
#include "base/StringTable.h"
#include "base/WideString.h"
#include "library/Engine.h"
#include "library/Song.h"
#include "mixing/LyricRecords.h"

namespace Corvanta {

namespace {

// A word takes at least its reference and its posting count; a posting two
// ints.
constexpr uint64_t kMinEntryBytes = 8;
constexpr uint64_t kPostingBytes = 8;

bool countFits(DataInput& in, int n, uint64_t unit, bool* error) {
  if (n >= 0 && static_cast<uint64_t>(n) <= in.remainingBytes() / unit) return true;
  in.fail("Too few bytes");
  *error = true;
  return false;
}

}  // namespace

void LyricIndex::write(const LyricIndex* index, DataOutput& out, const Engine* library,
                       StringTable& strings) {
  // Song positions by address, once per write.
  std::unordered_map<const Song*, int> positions;
  positions.reserve(library->songs.size());
  for (size_t i = 0; i < library->songs.size(); ++i)
    positions.emplace(library->songs[i].get(), static_cast<int>(i));

  out.writeByte(kRecordVersion);
  out.writeInt(static_cast<int>(index->entries_.size()));
  for (const auto& [word, postings] : index->entries_) {
    writeStringRef(out, toWideString(word), strings);
    // A posting of a song the library no longer holds would make the whole
    // file unreadable ("Bad song index"): such postings are left out.
    int known = 0;
    for (const LyricPosting& posting : postings) known += positions.count(posting.song) ? 1 : 0;
    out.writeInt(known);
    for (const LyricPosting& posting : postings) {
      auto found = positions.find(posting.song);
      if (found == positions.end()) continue;
      out.writeInt(found->second);
      out.writeInt(posting.count);
    }
  }
}

void LyricIndex::read(DataInput& in, Engine* library, StringTable& strings, bool* error) {
  const int version = in.readByte(error);
  if (*error) return;
  if (version != kRecordVersion) throw Exception("unsupported version");
  const int n = in.readInt(error);
  if (*error || !countFits(in, n, kMinEntryBytes, error)) return;
  for (int i = 0; i < n; ++i) {
    const wchar_t* word = readStringRef(in, strings, error);
    if (*error) return;
    if (!word) throw Exception("Error reading cached string");
    const int m = in.readInt(error);
    if (*error || !countFits(in, m, kPostingBytes, error)) return;
    if (m == 0) continue;
    Postings postings;
    postings.reserve(static_cast<size_t>(m));
    for (int k = 0; k < m; ++k) {
      const int songIndex = in.readInt(error);
      const int count = in.readInt(error);
      if (*error) return;
      Song* song = library->songFromIndex(songIndex, false);
      if (song) postings.push_back({song, count});
    }
    entries_.try_emplace(toUTF8String(word), std::move(postings));
  }
}

void LyricIndex::addPosting(LyricIndex* index, Song* song, std::string_view word, int count) {
  auto at = index->entries_.find(word);
  if (at == index->entries_.end())
    at = index->entries_.emplace(std::string(word), Postings()).first;
  at->second.push_back({song, count});
}

void LyricIndex::removePosting(LyricIndex* index, const Song* song, std::string_view word) {
  auto at = index->entries_.find(word);
  if (at == index->entries_.end()) return;
  Postings& postings = at->second;
  for (auto p = postings.begin(); p != postings.end(); ++p) {
    if (p->song == song) {
      postings.erase(p);
      return;
    }
  }
}

void LyricIndex::removeWords(LyricData* record, const Song* song, LyricIndex* index) {
  if (!record) return;
  if (index)
    for (const std::string& word : record->words) removePosting(index, song, word);
  record->words.clear();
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
