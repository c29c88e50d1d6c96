#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace Corvanta {

class DataInput;
class DataOutput;
class Engine;
class LyricData;
class Song;
class StringTable;

// One song's use of a word.
struct LyricPosting {
  Song* song = nullptr;  // not owned
  int count = 0;         // occurrences of the word in the song's lyrics
};

// The library-wide inverted index from each lyric word to the songs that use
// it; owned by the Engine. Postings never outlive their songs: the library
// removes a song's postings before the song leaves it.
class LyricIndex {
 public:
  static constexpr int kRecordVersion = 1;

  using Postings = std::vector<LyricPosting>;

  // Version 1, the number of words, then per word (map order) its reference,
  // the posting count and each posting's song index and count.
  static void write(const LyricIndex* index, DataOutput& out, const Engine* library,
                    StringTable& strings);
  // Throws "unsupported version", "Error reading cached string" and the
  // library's "Bad song index"; short input sets the flag.
  void read(DataInput& in, Engine* library, StringTable& strings, bool* error);

  // Appends a posting, creating the word's entry when new.
  static void addPosting(LyricIndex* index, Song* song, std::string_view word, int count);
  // Erases the first posting of the song; the word's entry stays.
  static void removePosting(LyricIndex* index, const Song* song, std::string_view word);
  // removePosting for each word of the record, then empties its words.
  static void removeWords(LyricData* record, const Song* song, LyricIndex* index);
  // The count of the posting whose song holds exactly this record; 0 when
  // none.
  static int getCount(const LyricIndex* index, std::string_view word, const LyricData* record);

  const Postings* find(std::string_view word) const;
  const std::map<std::string, Postings, std::less<>>& entries() const { return entries_; }

 private:
  std::map<std::string, Postings, std::less<>> entries_;
};

// removeWords with the song's own lyric record (the song must have one).
void removeSongLyrics(LyricIndex* index, Song* song);

}  // namespace Corvanta
