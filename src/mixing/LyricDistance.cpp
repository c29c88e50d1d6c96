#include "mixing/LyricDistance.h"

#include <algorithm>
#include <map>
#include <set>
#include <unordered_map>
#include <utility>

#include "library/Engine.h"
#include "library/MusicData.h"
#include "library/Song.h"
#include "mixing/LyricIndex.h"
#include "mixing/LyricRecords.h"
#include "mixing/LyricText.h"

namespace Corvanta {

namespace {

constexpr double kNoLyricsDistance = 1e12;

// The count as a share of the record's word count. Counts below 1 (a
// damaged record or posting) are no words.
double shareOf(int count, const LyricData* record) {
  const int words = record->styleValues[LyricData::kWordCountStyle];
  return count < 1 || words < 1 ? 0.0 : static_cast<double>(count) / words;
}

// For each distinct word of the records, in ascending byte order: the share
// of seeds using it times its mean relative frequency over all seeds.
// seedOf names the seed record a posting counts for, or null; a record
// counts by its first posting of the word, as LyricIndex::getCount answers.
// Each word's postings are read once.
template <class SeedOf>
void weighWords(const LyricIndex* index, const std::vector<const LyricData*>& records,
                std::vector<LyricWordWeight>& out, SeedOf seedOf) {
  std::set<std::string_view> words;
  for (const LyricData* record : records)
    for (std::string_view word : record->words) words.insert(word);
  const double k = static_cast<double>(records.size());
  out.reserve(out.size() + words.size());
  std::vector<std::pair<const LyricData*, int>> counts;
  for (std::string_view word : words) {
    counts.clear();
    const LyricIndex::Postings* postings = index ? index->find(word) : nullptr;
    if (postings) {
      for (const LyricPosting& posting : *postings) {
        const LyricData* seed = seedOf(posting);
        if (seed == nullptr) continue;
        if (std::none_of(counts.begin(), counts.end(),
                         [seed](const auto& entry) { return entry.first == seed; }))
          counts.emplace_back(seed, posting.count);
      }
    }
    int n = 0;
    double sum = 0.0;
    for (const LyricData* record : records) {
      auto found = std::find_if(counts.begin(), counts.end(),
                                [record](const auto& entry) { return entry.first == record; });
      const int c = found == counts.end() ? 0 : found->second;
      if (c > 0) {
        ++n;
        sum += shareOf(c, record);
      }
    }
    out.push_back({std::string(word), (n / k) * (sum / k)});
  }
}

}  // namespace

const LyricData* songLyricData(const Song* song) {
  return song ? song->getCustomPointer<LyricData>(Song::kLyricsField) : nullptr;
}

void computeWordWeights(const LyricIndex* index, const std::vector<const LyricData*>& records,
                        std::vector<LyricWordWeight>& out) {
  weighWords(index, records, out, [&records](const LyricPosting& posting) -> const LyricData* {
    const LyricData* record = songLyricData(posting.song);
    return std::find(records.begin(), records.end(), record) != records.end() ? record : nullptr;
  });
}

LyricDistance::LyricDistance(Engine* library, const std::vector<MusicData*>& seeds)
    : index(library ? library->lyricIndex.get() : nullptr) {
  // The seed songs, in address order, with their records: a posting is
  // matched to a seed by its song alone.
  std::vector<std::pair<const Song*, const LyricData*>> seedSongs;
  for (MusicData* seed : seeds) {
    if (seed->getDataSource() != MusicData::kLibrarySource) continue;
    const auto* song = static_cast<const Song*>(seed);
    if (const LyricData* record = songLyricData(song)) {
      seedRecords.push_back(record);
      seedSongs.emplace_back(song, record);
    }
  }
  std::sort(seedSongs.begin(), seedSongs.end());
  weighWords(index, seedRecords, wordWeights,
             [&seedSongs](const LyricPosting& posting) -> const LyricData* {
               auto at = std::lower_bound(
                   seedSongs.begin(), seedSongs.end(), posting.song,
                   [](const auto& entry, const Song* song) { return entry.first < song; });
               return at != seedSongs.end() && at->first == posting.song ? at->second : nullptr;
             });
  for (const LyricWordWeight& w : wordWeights)
    if (!isNumberWord(w.word)) total += w.weight;
}

void LyricDistance::countShares() {
  counted_ = true;
  if (index == nullptr) return;
  for (size_t i = 0; i < wordWeights.size(); ++i) {
    const LyricWordWeight& w = wordWeights[i];
    if (isNumberWord(w.word)) continue;
    const LyricIndex::Postings* postings = index->find(w.word);
    if (postings == nullptr) continue;
    for (const LyricPosting& posting : *postings) {
      auto [at, fresh] = shared_.try_emplace(posting.song);
      Share& share = at->second;
      if (fresh) share.record = songLyricData(posting.song);
      // A song counts by its first posting of the word.
      if (share.record == nullptr || share.lastWord == i + 1) continue;
      share.lastWord = i + 1;
      share.sum += std::min(shareOf(posting.count, share.record), w.weight);
    }
  }
}

double LyricDistance::distance(Song* song) {
  if (songLyricData(song) == nullptr) return kNoLyricsDistance;
  if (!counted_) countShares();
  auto found = shared_.find(song);
  return found == shared_.end() ? total : total - found->second.sum;
}

double LyricStyleDistance::distance(Song* song) {
  const LyricData* record = songLyricData(song);
  if (record == nullptr) return kNoLyricsDistance;
  double sum = 0.0;
  for (int i = 0; i < LyricData::kStyleCount; ++i) {
    const double d = static_cast<double>(reference->styleValues[i]) - record->styleValues[i];
    sum += d * d;
  }
  return sum;
}

std::unique_ptr<LyricDistance> makeLyricDistance(Engine* library,
                                                 const std::vector<MusicData*>& seeds) {
  return std::make_unique<LyricDistance>(library, seeds);
}

std::unique_ptr<LyricDistance> makeLyricDistance(Engine* library, MusicData* seed) {
  return makeLyricDistance(library, std::vector<MusicData*>{seed});
}

std::unique_ptr<LyricStyleDistance> makeLyricStyleDistance(MusicData* seed) {
  if (seed == nullptr || seed->getDataSource() != MusicData::kLibrarySource) return nullptr;
  const LyricData* record = songLyricData(static_cast<Song*>(seed));
  return record ? std::make_unique<LyricStyleDistance>(record) : nullptr;
}

std::unique_ptr<LyricStyleDistance> makeLyricStyleDistance(const std::vector<MusicData*>& seeds) {
  for (MusicData* seed : seeds)
    if (auto distance = makeLyricStyleDistance(seed)) return distance;
  return nullptr;
}

void rankSongsByLyrics(const LyricIndex* index, std::vector<Song*>& out,
                       const std::vector<Song*>& seeds) {
  out.clear();
  std::vector<const LyricData*> records;
  for (const Song* seed : seeds)
    if (const LyricData* record = songLyricData(seed)) records.push_back(record);
  std::vector<LyricWordWeight> weights;
  computeWordWeights(index, records, weights);
  if (index == nullptr) return;
  std::map<Song*, double> scores;
  for (const LyricWordWeight& w : weights) {
    if (isNumberWord(w.word)) continue;
    const LyricIndex::Postings* postings = index->find(w.word);
    if (postings == nullptr) continue;
    for (const LyricPosting& posting : *postings) {
      if (posting.count == 1) continue;
      const LyricData* record = songLyricData(posting.song);
      const double share = record ? shareOf(posting.count, record) : 0.0;
      scores[posting.song] += std::min(share, w.weight);
    }
  }
  std::vector<std::pair<double, Song*>> ranked;
  ranked.reserve(scores.size());
  for (const auto& [song, score] : scores) ranked.emplace_back(score, song);
  std::stable_sort(ranked.begin(), ranked.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  out.reserve(ranked.size());
  for (const auto& entry : ranked) out.push_back(entry.second);
}

}  // namespace Corvanta
