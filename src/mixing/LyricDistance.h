#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "library/SongDistance.h"

namespace Corvanta {

class Engine;
class LyricData;
class LyricIndex;
class MusicData;
class Song;

struct LyricWordWeight {
  std::string word;
  double weight = 0.0;
};

// How much of the seeds' weighted vocabulary a candidate lacks: 0 when it
// uses every weighted word at least as often as the seeds on average.
// Weights are fixed at construction; each song's use of the weighted words
// is read from the index once, at the first distance asked (the library
// stays unchanged while a mix runs), so a distance is then one look-up.
// One thread at a time.
class LyricDistance : public SongDistance {
 public:
  LyricDistance(Engine* library, const std::vector<MusicData*>& seeds);
  // 1e12 for a song without lyric record.
  double distance(Song* song) override;
  const char* getName() const override { return "LyricDistance"; }

  const LyricIndex* index = nullptr;          // the library's; may be null
  double total = 0.0;                         // sum of the weights of non-number words
  std::vector<const LyricData*> seedRecords;  // not owned
  std::vector<LyricWordWeight> wordWeights;

 private:
  void countShares();

  // Per song met in the postings of the weighted words (numbers left out):
  // the sum of min(its share of the word, the word's weight); absent is 0.
  struct Share {
    const LyricData* record = nullptr;  // the song's own
    size_t lastWord = 0;                // the word last counted, from 1
    double sum = 0.0;
  };
  std::unordered_map<const Song*, Share> shared_;
  bool counted_ = false;
};

// The squared differences of the 23 style values to one seed's.
class LyricStyleDistance : public SongDistance {
 public:
  explicit LyricStyleDistance(const LyricData* reference) : reference(reference) {}
  // 1e12 for a song without lyric record.
  double distance(Song* song) override;
  const char* getName() const override { return "LyricStyleDistance"; }

  const LyricData* reference;  // not owned
};

std::unique_ptr<LyricDistance> makeLyricDistance(Engine* library,
                                                 const std::vector<MusicData*>& seeds);
std::unique_ptr<LyricDistance> makeLyricDistance(Engine* library, MusicData* seed);
// Null unless the seed (or, for a list, some seed) is a library song with a
// lyric record; the first such seed is the reference.
std::unique_ptr<LyricStyleDistance> makeLyricStyleDistance(MusicData* seed);
std::unique_ptr<LyricStyleDistance> makeLyricStyleDistance(const std::vector<MusicData*>& seeds);

// For each distinct word of the records (ascending byte order): the share of
// seeds using it times its mean relative frequency over all seeds.
void computeWordWeights(const LyricIndex* index, const std::vector<const LyricData*>& records,
                        std::vector<LyricWordWeight>& out);

// The songs of the index scored by the seeds' weighted words, lowest score
// first (postings with count 1 are not counted).
void rankSongsByLyrics(const LyricIndex* index, std::vector<Song*>& out,
                       const std::vector<Song*>& seeds);

// The song's lyric record (custom field 7), or null.
const LyricData* songLyricData(const Song* song);

}  // namespace Corvanta
