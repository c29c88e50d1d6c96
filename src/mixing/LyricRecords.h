#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "mixing/LyricWords.h"

namespace Corvanta {

class DataInput;
class DataOutput;
class LyricIndex;
class Song;
class StringTable;

// A song's lyric words and style figures: the value of song custom field 7,
// owned by the song.
class LyricData {
 public:
  static constexpr int kRecordVersion = 1;
  static constexpr int kStyleCount = 23;
  // Style value 9 is the song's word count.
  static constexpr int kWordCountStyle = 9;

  // Version byte, int count, the words as string-table references (wide),
  // the 23 style values.
  static void write(const LyricData* record, DataOutput& out, StringTable& strings);
  // Throws "unsupported version" for any version but 1; short input sets the
  // flag.
  void read(DataInput& in, StringTable& strings, bool* error);

  // Distinct normalised words (UTF-8), ascending byte order.
  LyricWords words;
  std::array<int16_t, kStyleCount> styleValues{};

  // The numbers that index gave the words, parallel to them, so that the
  // cache writer finds each word by its number instead of by its text. Set
  // by the index (and the cache reader); whoever changes words otherwise
  // calls forgetNumbers. Unused unless numberedBy is set and the sizes agree.
  std::vector<uint32_t> wordNumbers;
  const LyricIndex* numberedBy = nullptr;
  void forgetNumbers() {
    wordNumbers.clear();
    numberedBy = nullptr;
  }
};

// The song's custom field 7 is that record.
bool songHasLyricData(const Song* song, const LyricData* record);

// Hands the lyric records and the word index to the library's cache code,
// where readLyricData and readLyricIndex (library/MixServices.h) make new
// records through LyricData::read and LyricIndex::read. The mixing layer's
// start-up calls it.
void registerLyricRecordServices();

}  // namespace Corvanta
