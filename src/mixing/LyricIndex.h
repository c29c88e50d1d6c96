#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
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
  uint32_t slot = 0;     // kept by the index: where the song's places name this posting
};

// The library-wide inverted index from each lyric word to the songs that use
// it; owned by the Engine. Postings never outlive their songs: the library
// removes a song's postings before the song leaves it.
//
// Beside the words the index keeps, per song, where its postings lie, so
// that taking one song out costs in proportion to that song's words: the
// last posting of a word's list takes the place of a removed one (the order
// of a list is that of its additions until a removal). Freeing the index
// frees everything at once.
class LyricIndex {
 public:
  static constexpr int kRecordVersion = 1;

  using Postings = std::vector<LyricPosting>;

  // Version 1, the number of words, then per word (map order) its reference,
  // the posting count and each posting's song index and count.
  static void write(const LyricIndex* index, DataOutput& out, const Engine* library,
                    StringTable& strings);
  // Throws "unsupported version", "Error reading cached string" and the
  // library's "Bad song index"; short input sets the flag. A song that one
  // word's list names again keeps its first posting there.
  void read(DataInput& in, Engine* library, StringTable& strings, bool* error);

  // Appends a posting, creating the word's entry when new; answers the
  // word's number in this index (LyricData::wordNumbers).
  static uint32_t addPosting(LyricIndex* index, Song* song, std::string_view word, int count);
  // Erases the first posting of the song; the word's entry stays.
  static void removePosting(LyricIndex* index, const Song* song, std::string_view word);
  // removePosting for each word of the record, then empties its words.
  static void removeWords(LyricData* record, const Song* song, LyricIndex* index);
  // Erases every posting of the song, whatever its record says.
  static void removeSong(LyricIndex* index, const Song* song);
  // The count of the posting whose song holds exactly this record; 0 when
  // none.
  static int getCount(const LyricIndex* index, std::string_view word, const LyricData* record);

  const Postings* find(std::string_view word) const;
  const std::map<std::string, Postings, std::less<>>& entries() const { return entries_; }

 private:
  // A posting of a song: its word's list (by number) and its position there.
  struct Place {
    uint32_t list = 0;
    uint32_t at = 0;
  };
  using Places = std::vector<Place>;
  // A place met while reading, before its song's places are filled.
  struct PendingPlace {
    uint32_t song = 0;  // position in the library
    uint32_t list = 0;
    uint32_t at = 0;
  };
  static constexpr size_t kSongsPerBucket = 512;

  // Numbers by address with open addressing: look-ups made once per posting
  // stay within one small array.
  class AddressNumbers {
   public:
    void reserve(size_t n);
    void set(const void* key, uint32_t number);
    // UINT32_MAX when the key has no number.
    uint32_t get(const void* key) const;

   private:
    struct Slot {
      const void* key = nullptr;
      uint32_t number = 0;
    };
    size_t first(const void* key) const;

    std::vector<Slot> slots_;
    size_t used_ = 0;
  };

  Postings& listOf(std::string_view word, uint32_t* number);
  void numberWords(LyricData* record, const std::vector<uint32_t>& numberOfEntry) const;
  void detach(const Song* song, Places& places, size_t k);

  std::map<std::string, Postings, std::less<>> entries_;
  // Map entries never move: lists_[n] is the list of number n.
  std::vector<Postings*> lists_;
  AddressNumbers numbers_;
  std::unordered_map<const Song*, Places> places_;
};

// removeWords with the song's own lyric record (the song must have one).
void removeSongLyrics(LyricIndex* index, Song* song);

}  // namespace Corvanta
