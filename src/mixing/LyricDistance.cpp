#include "mixing/LyricDistance.h"

#include <algorithm>
#include <map>
#include <set>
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

int countIn(const LyricIndex* index, const std::string& word, const LyricData* record) {
  return index ? LyricIndex::getCount(index, word, record) : 0;
}

// The count as a share of the record's word count; 0 for a record without
// words.
double shareOf(int count, const LyricData* record) {
  const int words = record->styleValues[LyricData::kWordCountStyle];
  return count == 0 || words == 0 ? 0.0 : static_cast<double>(count) / words;
}

}  // namespace

const LyricData* songLyricData(const Song* song) {
  return song ? song->getCustomPointer<LyricData>(Song::kLyricsField) : nullptr;
}

void computeWordWeights(const LyricIndex* index, const std::vector<const LyricData*>& records,
                        std::vector<LyricWordWeight>& out) {
  std::set<std::string_view> words;
  for (const LyricData* record : records)
    for (const std::string& word : record->words) words.insert(word);
  const double k = static_cast<double>(records.size());
  out.reserve(out.size() + words.size());
  for (std::string_view word : words) {
    const std::string text(word);
    int n = 0;
    double sum = 0.0;
    for (const LyricData* record : records) {
      const int c = countIn(index, text, record);
      if (c > 0) {
        ++n;
        sum += shareOf(c, record);
      }
    }
    out.push_back({text, (n / k) * (sum / k)});
  }
}

LyricDistance::LyricDistance(Engine* library, const std::vector<MusicData*>& seeds)
    : index(library ? library->lyricIndex.get() : nullptr) {
  for (MusicData* seed : seeds) {
    if (seed->getDataSource() != MusicData::kLibrarySource) continue;
    if (const LyricData* record = songLyricData(static_cast<Song*>(seed)))
      seedRecords.push_back(record);
  }
  computeWordWeights(index, seedRecords, wordWeights);
  for (const LyricWordWeight& w : wordWeights)
    if (!isNumberWord(w.word)) total += w.weight;
}

double LyricDistance::distance(Song* song) {
  const LyricData* record = songLyricData(song);
  if (record == nullptr) return kNoLyricsDistance;
  double sum = 0.0;
  for (const LyricWordWeight& w : wordWeights) {
    if (isNumberWord(w.word)) continue;
    sum += std::min(shareOf(countIn(index, w.word, record), record), w.weight);
  }
  return total - sum;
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
