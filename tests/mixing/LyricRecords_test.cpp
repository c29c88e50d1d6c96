/*
 * Builds, writes, reads and takes apart the songs' lyric records and the word index, from single
 * records given as bytes up to whole cache files. A LyricData holds the words and style values of
 * one song; a LyricIndex lists under each word the songs using it and how often. The two must
 * agree, so most tests fill both by hand and then check that removals and round trips keep them in
 * step. Strings are numbered through a StringTable, so writer and reader have to start with an
 * empty one and handle the strings in the same order.
 */
#include "mixing/LyricRecords.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "base/DataInput.h"
#include "base/DataOutput.h"
#include "base/Exception.h"
#include "base/StringTable.h"
#include "library/Engine.h"
#include "library/MixServices.h"
#include "library/Song.h"
#include "mixing/LyricIndex.h"
#include "mixing/LyricText.h"
#include "support/LibraryDoubles.h"

namespace Corvanta {
namespace {

using Bytes = std::vector<unsigned char>;

// Registers the lyric record services before each test, ahead of any engine that writes or reads
// these records.
class LyricRecordsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    doubles::installFakeFilterServices();
    registerLyricRecordServices();
  }
};

TEST_F(LyricRecordsTest, LyricDataGoldenBytesAndReadBack) {
  LyricData empty;
  // The values start at -1 so that a negative number is covered too.
  for (int i = 0; i < LyricData::kStyleCount; ++i)
    empty.styleValues[i] = static_cast<int16_t>(i - 1);
  BufferDataOutput out;
  StringTable table;
  LyricData::write(&empty, out, table);
  // The record starts with the version, 1, and a four-byte word count, here 0. The style values
  // follow with the high byte first: -1 becomes FF FF, 0 becomes 00 00 and 1 becomes 00 01.
  Bytes expected = {1, 0, 0, 0, 0};
  for (int i = 0; i < LyricData::kStyleCount; ++i) {
    const auto v = static_cast<uint16_t>(i - 1);
    expected.push_back(static_cast<unsigned char>(v >> 8));
    expected.push_back(static_cast<unsigned char>(v));
  }
  EXPECT_EQ(out.bytes(), expected);

  LyricData words;
  words.words = {"love", "über"};
  words.styleValues[9] = 2;
  BufferDataOutput twice;
  StringTable writing;
  LyricData::write(&words, twice, writing);
  LyricData::write(&words, twice, writing);  // the second copy refers back

  // Both copies must be read through one table, because the second refers to strings that reading
  // the first has entered.
  StringTable reading;
  BufferDataInput in("lyrics", twice.bytes());
  bool error = false;
  for (int copy = 0; copy < 2; ++copy) {
    std::unique_ptr<LyricData> back(readLyricData(in, reading, &error));
    ASSERT_FALSE(error);
    EXPECT_EQ(back->words, words.words);
    EXPECT_EQ(back->styleValues, words.styleValues);
  }
  // The reader has to stop exactly at the end of the second copy; a byte too many or too few would
  // spoil whatever follows in a cache.
  EXPECT_EQ(in.position(), twice.size());

  BufferDataInput fresh("lyrics", out.bytes());
  StringTable freshTable;
  std::unique_ptr<LyricData> back(readLyricData(fresh, freshTable, &error));
  EXPECT_EQ(back->styleValues, empty.styleValues);
  EXPECT_TRUE(back->words.empty());
}

TEST_F(LyricRecordsTest, BadLyricRecords) {
  StringTable table;
  bool error = false;
  const Bytes version2 = {2, 0, 0, 0, 0};
  BufferDataInput in("lyrics", version2);
  try {
    // An unknown version must throw, so this line should not get past the read. The delete frees
    // the record if it does, and the test then fails.
    delete readLyricData(in, table, &error);
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_EQ(e.message(), "unsupported version");
  }
  // The count says 0x7FFFFFFF words, 2147483647, with four bytes left to read. This sets the error
  // flag instead of throwing, and the caller still gets a record, without words, which it has to
  // free.
  const Bytes huge = {1, 0x7F, 0xFF, 0xFF, 0xFF, 0, 0, 0, 1};
  BufferDataInput hugeIn("lyrics", huge);
  std::unique_ptr<LyricData> back(readLyricData(hugeIn, table, &error));
  EXPECT_TRUE(error);
  EXPECT_TRUE(back->words.empty());
}

TEST_F(LyricRecordsTest, PostingsAndCounts) {
  Engine library;
  Song* a = doubles::placeSong(library, {.file = L"a.mp3"});
  Song* b = doubles::placeSong(library, {.file = L"b.mp3"});
  auto* lyricsA = new LyricData();
  lyricsA->words = {"rain", "sun"};
  a->setCustomPointer(Song::kLyricsField, lyricsA);
  auto* lyricsB = new LyricData();
  lyricsB->words = {"rain"};
  b->setCustomPointer(Song::kLyricsField, lyricsB);
  EXPECT_TRUE(songHasLyricData(a, lyricsA));
  EXPECT_FALSE(songHasLyricData(b, lyricsA));

  LyricIndex index;
  LyricIndex::addPosting(&index, a, "rain", 3);
  LyricIndex::addPosting(&index, a, "sun", 1);
  LyricIndex::addPosting(&index, b, "rain", 5);
  // getCount is asked by record, while a posting names a song. lyricsA is set on a and so finds
  // a's 3, and lyricsB finds b's 5. An unknown word and a word the song does not use both count 0.
  EXPECT_EQ(LyricIndex::getCount(&index, "rain", lyricsA), 3);
  EXPECT_EQ(LyricIndex::getCount(&index, "rain", lyricsB), 5);
  EXPECT_EQ(LyricIndex::getCount(&index, "snow", lyricsA), 0);
  EXPECT_EQ(LyricIndex::getCount(&index, "sun", lyricsB), 0);

  LyricIndex::removePosting(&index, b, "sun");  // b has none there
  EXPECT_EQ(index.find("sun")->size(), 1u);
  // Removal goes through a's postings under both of its words and then empties the record. The
  // record object itself stays, so lyricsA can still be read below.
  removeSongLyrics(&index, a);
  EXPECT_TRUE(lyricsA->words.empty());
  EXPECT_TRUE(index.find("sun")->empty());  // the word stays
  ASSERT_EQ(index.find("rain")->size(), 1u);
  EXPECT_EQ(index.find("rain")->front().song, b);
  LyricIndex::removeWords(lyricsB, b, &index);
}

// What a file may hold that is no error: a negative count means none, a
// word met twice keeps its first list, and a record naming a word the index
// lacks reads by its text.
TEST_F(LyricRecordsTest, CountsBelowZeroRepeatedWordsAndWordsTheIndexLacks) {
  // A word count of -1 is followed directly by the style values, each 7. Reading the last of them
  // correctly shows that the reader took no bytes for words.
  Bytes record = {1, 0xFF, 0xFF, 0xFF, 0xFF};
  for (int i = 0; i < LyricData::kStyleCount; ++i) record.insert(record.end(), {0, 7});
  BufferDataInput recordIn("lyrics", record);
  StringTable recordTable;
  bool error = false;
  std::unique_ptr<LyricData> data(readLyricData(recordIn, recordTable, &error));
  EXPECT_FALSE(error);
  EXPECT_TRUE(data->words.empty());
  EXPECT_EQ(data->styleValues[LyricData::kStyleCount - 1], 7);

  Engine library;
  doubles::placeSong(library, {.file = L"a.mp3"});
  // The flag is set around the reading of a bare index and cleared right after it, as in the other
  // tests that call readLyricIndex directly.
  library.loading = true;
  const Bytes index = {
      1, 0, 0, 0, 3,                                  // three words
      0, 0, 0, 1, 0, 1, 'w', 0xFF, 0xFF, 0xFF, 0xFF,  // "w": count -1
      0, 0, 0, 2, 0, 1, 'v', 0,    0,    0,    1,    0, 0, 0, 0, 0, 0, 0,
      2, 0, 0, 0, 2, 0, 0,   0,    1,    0,    0,    0, 0, 0, 0, 0, 9};  // "v" again
  BufferDataInput indexIn("index", index);
  StringTable indexTable;
  std::unique_ptr<LyricIndex> read(readLyricIndex(indexIn, &library, indexTable, &error));
  library.loading = false;
  EXPECT_FALSE(error);
  // A word with a negative posting count is dropped, and the entries after it are still read.
  EXPECT_FALSE(read->find("w"));
  ASSERT_TRUE(read->find("v"));
  ASSERT_EQ(read->find("v")->size(), 1u);
  // The list met first holds the count 2 and is kept; the later list for the same word does not
  // replace it or add to it.
  EXPECT_EQ(read->find("v")->front().count, 2);

  Bytes bytes;
  {
    Engine saved;
    saved.setLyricIndexEnabled(true);
    Song* song = doubles::placeSong(saved, {.file = L"b.mp3"});
    auto* lyrics = new LyricData();
    lyrics->words = {"rain", "sun"};
    song->setCustomPointer(Song::kLyricsField, lyrics);
    // The index gets "rain" but not "sun", so the record names a word that has no place in the
    // index.
    LyricIndex::addPosting(saved.lyricIndex.get(), song, "rain", 1);
    BufferDataOutput out;
    ASSERT_TRUE(saved.write(out, Engine::kCacheVersion));
    bytes = out.bytes();
  }
  BufferDataInput in("cache", bytes);
  auto back = Engine::read(in, nullptr, false, false, nullptr, 0);
  ASSERT_TRUE(back);
  auto* lyrics = back->songs[0]->getCustomPointer<LyricData>(Song::kLyricsField);
  EXPECT_EQ(lyrics->words, (LyricWords{"rain", "sun"}));
  // The record is not tied to the loaded index, which has no number for "sun"; its words are held
  // as text alone.
  EXPECT_EQ(lyrics->numberedBy, nullptr);
  BufferDataOutput again;
  ASSERT_TRUE(back->write(again, Engine::kCacheVersion));
  // Writing the record by text gives back the same bytes, so loading and saving such a file does
  // not change it.
  EXPECT_EQ(again.bytes(), bytes);

  // Taking the words out, by the index or by the library's service, leaves
  // the record with neither words nor numbers.
  auto takeOut = [&](auto remove) {
    lyrics->words = {"rain"};
    lyrics->wordNumbers = {0};
    // wordNumbers has a meaning only together with the index that numberedBy points to. If the
    // words went and these two stayed, the record would carry numbers for words it no longer has.
    lyrics->numberedBy = back->lyricIndex.get();
    remove(lyrics, back->songs[0].get(), back->lyricIndex.get());
    EXPECT_TRUE(lyrics->words.empty());
    EXPECT_TRUE(lyrics->wordNumbers.empty());
    EXPECT_EQ(lyrics->numberedBy, nullptr);
  };
  takeOut(&LyricIndex::removeWords);
  takeOut(&removeLyricWords);
}

// A file that names a song twice under one word: the song keeps its first
// posting there, so taking another song out cannot change its count.
TEST_F(LyricRecordsTest, ARepeatedPostingOfASongIsReadOnce) {
  Engine library;
  Song* a = doubles::placeSong(library, {.file = L"a.mp3"});
  Song* b = doubles::placeSong(library, {.file = L"b.mp3"});
  auto* lyricsA = new LyricData();
  lyricsA->words = {"rain"};
  a->setCustomPointer(Song::kLyricsField, lyricsA);
  auto* lyricsB = new LyricData();
  lyricsB->words = {"rain"};
  b->setCustomPointer(Song::kLyricsField, lyricsB);
  library.loading = true;
  const Bytes bytes = {1, 0, 0, 0, 1,                         // one word
                       0, 0, 0, 1, 0, 4, 'r', 'a', 'i', 'n',  // "rain"
                       0, 0, 0, 3,                            // b 5 times, a once, a twice
                       0, 0, 0, 1, 0, 0, 0,   5,   0,   0,   0, 0,
                       0, 0, 0, 1, 0, 0, 0,   0,   0,   0,   0, 2};
  BufferDataInput in("index", bytes);
  StringTable table;
  bool error = false;
  std::unique_ptr<LyricIndex> index(readLyricIndex(in, &library, table, &error));
  library.loading = false;
  ASSERT_FALSE(error);
  ASSERT_EQ(index->find("rain")->size(), 2u);
  // The song counts with its first posting, 1, and the later 2 is not added to it.
  EXPECT_EQ(LyricIndex::getCount(index.get(), "rain", lyricsA), 1);
  // Had the repeat been kept, the list would hold b 5, a 1, a 2. Removal moves the last posting of
  // a list, so with a 2 in the place of b the count of a would change from 1 to 2.
  removeSongLyrics(index.get(), b);
  EXPECT_EQ(LyricIndex::getCount(index.get(), "rain", lyricsA), 1);
  removeSongLyrics(index.get(), a);
  EXPECT_TRUE(index->find("rain")->empty());
}

// The index and the songs' lyric records through a whole cache file.
TEST_F(LyricRecordsTest, CacheCarriesLyricsAndTheirIndex) {
  Bytes bytes;
  {
    Engine library;
    Song* a = doubles::placeSong(library, {.file = L"a.mp3"});
    Song* b = doubles::placeSong(library, {.file = L"b.mp3"});
    library.setLyricIndexEnabled(true);
    LyricIndex* index = library.lyricIndex.get();
    auto* lyrics = new LyricData();
    lyrics->words = {"a.mp3", "rain"};  // shares a string with the file name
    lyrics->styleValues[9] = 2;
    b->setCustomPointer(Song::kLyricsField, lyrics);
    LyricIndex::addPosting(index, b, "a.mp3", 1);
    LyricIndex::addPosting(index, b, "rain", 4);
    LyricIndex::addPosting(index, a, "rain", 2);
    // Adding and removing the posting leaves the word in the index with an empty list, which goes
    // into the first file.
    LyricIndex::addPosting(index, b, "unused", 1);
    LyricIndex::removePosting(index, b, "unused");
    Song stranger;  // not in the library: its posting is not written
    LyricIndex::addPosting(index, &stranger, "rain", 9);
    BufferDataOutput out;
    ASSERT_TRUE(library.write(out, Engine::kCacheVersion));
    bytes = out.bytes();
    // stranger is declared after library and so is destroyed first. Its posting has to go before
    // that, or the index would keep a pointer to a song that no longer exists.
    LyricIndex::removePosting(index, &stranger, "rain");
  }
  BufferDataInput in("cache", bytes);
  auto back = Engine::read(in, nullptr, false, false, nullptr, 0);
  ASSERT_TRUE(back);
  ASSERT_TRUE(back->lyricIndex);
  const LyricIndex* index = back->lyricIndex.get();
  // The words left are "a.mp3" and "rain".
  EXPECT_EQ(index->entries().size(), 2u);  // a word without postings is not kept
  EXPECT_FALSE(index->find("unused"));
  Song* b = back->songs[1].get();
  auto* lyrics = b->getCustomPointer<LyricData>(Song::kLyricsField);
  ASSERT_TRUE(lyrics);
  EXPECT_EQ(lyrics->words, (LyricWords{"a.mp3", "rain"}));
  EXPECT_EQ(lyrics->styleValues[9], 2);
  EXPECT_EQ(LyricIndex::getCount(index, "rain", lyrics), 4);
  // The postings of b and a came back in the order they were added; the one of stranger was not
  // written.
  EXPECT_EQ(index->find("rain")->size(), 2u);
  EXPECT_EQ(index->find("rain")->back().song, back->songs[0].get());
  EXPECT_EQ(index->find("rain")->back().count, 2);

  // Without the empty entry the file is stable from now on.
  BufferDataOutput again;
  ASSERT_TRUE(back->write(again, Engine::kCacheVersion));
  // The first file still had the entry for "unused". Loading dropped it, so the second file is
  // shorter.
  EXPECT_LT(again.size(), bytes.size());
  BufferDataInput secondIn("cache", again.bytes());
  auto second = Engine::read(secondIn, nullptr, false, false, nullptr, 0);
  ASSERT_TRUE(second);
  BufferDataOutput third;
  ASSERT_TRUE(second->write(third, Engine::kCacheVersion));
  EXPECT_EQ(third.bytes(), again.bytes());
}

TEST_F(LyricRecordsTest, BadIndexRecords) {
  Engine library;
  doubles::placeSong(library, {.file = L"a.mp3"});
  library.loading = true;
  // Two kinds of bad input are told apart: an unknown version, a null word and a song index
  // outside the library throw, while impossible counts set the error flag and return.
  struct Case {
    const char* what;
    Bytes bytes;
    const char* thrown;  // null: the flag is set instead
  };
  const Case cases[] = {
      {"version", {2}, "unsupported version"},
      {"null word", {1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0}, "Error reading cached string"},
      {"song index",
       {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 'w', 0, 0, 0, 1, 0, 0, 0, 9, 0, 0, 0, 1},
       "Bad song index"},
      {"word count", {1, 0x7F, 0, 0, 0}, nullptr},
      {"posting count", {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 'w', 0x7F, 0, 0, 0}, nullptr},
  };
  for (const Case& c : cases) {
    StringTable table;
    bool error = false;
    BufferDataInput in("index", c.bytes);
    try {
      std::unique_ptr<LyricIndex> index(readLyricIndex(in, &library, table, &error));
      // Getting here without an exception is right for the cases that name none, and those must
      // have raised the flag.
      EXPECT_EQ(c.thrown, nullptr) << c.what;
      EXPECT_TRUE(error) << c.what;
    } catch (const Exception& e) {
      ASSERT_NE(c.thrown, nullptr) << c.what;
      EXPECT_EQ(e.message(), c.thrown) << c.what;
    }
  }
  library.loading = false;
}

// The index after any mix of additions and removals holds exactly the
// postings a plain list of them would: removals keep the per-song places
// right however the lists' last postings move.
TEST_F(LyricRecordsTest, IndexMatchesAPlainListThroughAddsAndRemovals) {
  Engine library;
  std::vector<Song*> songs;
  for (int i = 0; i < 8; ++i)
    songs.push_back(doubles::placeSong(library, {.file = std::to_wstring(i) + L".mp3"}));
  LyricIndex index;
  using Entry = std::tuple<std::string, const Song*, int>;
  std::vector<Entry> model;
  // The fixed seed gives the same sequence of steps on every run, so the step number in a failure
  // can be used to reach it again.
  std::mt19937 random(7);
  auto word = [&] { return "w" + std::to_string(random() % 6); };
  auto check = [&](int step) {
    // Both sides are sorted before they are compared, because removals may change the order within
    // a list. The model is copied first so that its own order stays as it is.
    std::vector<Entry> held;
    for (const auto& [w, postings] : index.entries())
      for (const LyricPosting& p : postings) held.emplace_back(w, p.song, p.count);
    std::vector<Entry> expected = model;
    std::sort(held.begin(), held.end());
    std::sort(expected.begin(), expected.end());
    // An ASSERT inside a lambda leaves only the lambda, so after a mismatch the loop goes on to
    // the next step.
    ASSERT_EQ(held, expected) << "step " << step;
  };
  // The model drops the song's first posting of the word in list order.
  auto forgetFirst = [&](Song* song, const std::string& w, auto remove) {
    // A song may have several postings of one word with different counts, say 3 and 5, and the
    // index removes the one that stands first. The model has to look up that count before the
    // index changes, so remove is called last.
    if (const LyricIndex::Postings* list = index.find(w)) {
      auto first = std::find_if(list->begin(), list->end(),
                                [song](const LyricPosting& p) { return p.song == song; });
      if (first != list->end())
        model.erase(std::find(model.begin(), model.end(), Entry(w, song, first->count)));
    }
    remove(w);
  };
  for (int step = 0; step < 4000; ++step) {
    Song* song = songs[random() % songs.size()];
    // Three of the six outcomes add a posting. The others take out one posting, a whole song, or
    // the two words of a record.
    switch (random() % 6) {
      case 0:
      case 1:
      case 2: {  // postings may repeat a word of a song
        const std::string w = word();
        const int count = static_cast<int>(random() % 9) + 1;
        LyricIndex::addPosting(&index, song, w, count);
        model.emplace_back(w, song, count);
        break;
      }
      case 3:
        forgetFirst(song, word(),
                    [&](const std::string& w) { LyricIndex::removePosting(&index, song, w); });
        break;
      case 4:
        LyricIndex::removeSong(&index, song);
        // Removing a song takes all its postings, repeats included, so no order has to be
        // considered here.
        std::erase_if(model, [song](const Entry& e) { return std::get<1>(e) == song; });
        break;
      default: {
        LyricData record;
        record.words = {word()};
        // The two words must differ. The model looks up both before the index changes, so with the
        // same word twice it would find the same first posting both times.
        while (record.words.size() < 2)
          if (std::string w = word(); w != record.words[0]) record.words.push_back(w);
        // removeWords takes both words out in one call and empties the record. The model therefore
        // forgets them beforehand, with a callback that does nothing.
        for (std::string_view w : record.words)
          forgetFirst(song, std::string(w), [](const std::string&) {});
        LyricIndex::removeWords(&record, song, &index);
        EXPECT_TRUE(record.words.empty());
      }
    }
    check(step);
  }
}

// A loaded index of many songs (more than one batch of them) takes its
// songs out one at a time as well as one built by additions.
TEST_F(LyricRecordsTest, LoadedIndexOfManySongsRemovesSongsExactly) {
  constexpr int kSongs = 1300;
  using Entry = std::tuple<std::string, std::wstring, int>;
  auto wordsOf = [](int i) {
    // Every song has "all", which makes one list of 1300 postings. The other words spread the
    // songs over lists of about 186 and 118, so a song's places differ from list to list.
    std::vector<std::string> words = {"all", "m" + std::to_string(i % 7),
                                      "n" + std::to_string(i % 11)};
    std::sort(words.begin(), words.end());
    return words;
  };
  Bytes bytes;
  {
    Engine library;
    library.setLyricIndexEnabled(true);
    for (int i = 0; i < kSongs; ++i) {
      Song* song = doubles::placeSong(library, {.file = std::to_wstring(10000 + i) + L".mp3"});
      auto* record = new LyricData();
      for (const std::string& w : wordsOf(i)) {
        record->words.push_back(w);
        LyricIndex::addPosting(library.lyricIndex.get(), song, w, 1 + i % 5);
      }
      song->setCustomPointer(Song::kLyricsField, record);
    }
    BufferDataOutput out;
    ASSERT_TRUE(library.write(out, Engine::kCacheVersion));
    bytes = out.bytes();
  }
  BufferDataInput in("cache", bytes);
  auto back = Engine::read(in, nullptr, false, false, nullptr, 0);
  ASSERT_TRUE(back && back->lyricIndex);
  LyricIndex* index = back->lyricIndex.get();
  std::vector<Entry> expected;
  for (const auto& song : back->songs) {
    // The title begins with the number from the file name, and stoi reads just that: 10004 gives
    // 4. This leads from a loaded song back to the words and count it was built with.
    const int i = std::stoi(song->title) - 10000;
    // Songs are removed one by one in an irregular pattern: 4 goes because 4 % 3 is 1, and 2
    // because 2 % 5 is 2. Of the 1300 songs 694 stay, with three postings each.
    if (i % 3 == 1 || i % 5 == 2) {
      LyricIndex::removeSong(index, song.get());
      continue;
    }
    for (const std::string& w : wordsOf(i)) expected.emplace_back(w, song->title, 1 + i % 5);
  }
  std::vector<Entry> held;
  for (const auto& [w, postings] : index->entries())
    for (const LyricPosting& p : postings) held.emplace_back(w, p.song->title, p.count);
  std::sort(held.begin(), held.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(held, expected);
  // Each song left still takes exactly its own postings out.
  for (const auto& song : back->songs) LyricIndex::removeSong(index, song.get());
  for (const auto& entry : index->entries()) EXPECT_TRUE(entry.second.empty()) << entry.first;
}

// The cache bytes do not depend on whether the records' words carry their
// numbers in the index: numbered, by text, and after a load.
TEST_F(LyricRecordsTest, WordNumbersLeaveTheCacheBytesAsTheyAre) {
  // setSongLyrics starts from the raw lyric text, so this test registers the lyric text services
  // as well.
  MixServices text;
  registerLyricText(text);
  registerMixServices(text);
  Engine library;
  library.setLyricIndexEnabled(true);
  const wchar_t* lyrics[] = {L"rain on the long road home", L"the sun and the rain", L"über alles",
                             L"home home home road"};
  int n = 0;
  for (const wchar_t* words : lyrics) {
    Song* song = doubles::placeSong(library, {.file = std::to_wstring(n++) + L".mp3"});
    setSongLyrics(library.lyricIndex.get(), song, words);
    // The comparison below means something only if these records do carry numbers, so the test
    // stops here when they do not.
    ASSERT_NE(song->getCustomPointer<LyricData>(Song::kLyricsField)->numberedBy, nullptr);
  }
  BufferDataOutput numbered;
  ASSERT_TRUE(library.write(numbered, Engine::kCacheVersion));

  BufferDataInput in("cache", numbered.bytes());
  auto back = Engine::read(in, nullptr, false, false, nullptr, 0);
  ASSERT_TRUE(back);
  // After a load the numbers must refer to the index of the loaded engine and not to that of the
  // engine that wrote the file.
  for (const auto& song : back->songs)
    EXPECT_EQ(song->getCustomPointer<LyricData>(Song::kLyricsField)->numberedBy,
              back->lyricIndex.get());
  BufferDataOutput loaded;
  ASSERT_TRUE(back->write(loaded, Engine::kCacheVersion));
  EXPECT_EQ(loaded.bytes(), numbered.bytes());

  // The same engine is written once more with its records reduced to plain words, so the numbers
  // are the one thing that differs from the first write.
  for (const auto& song : library.songs)
    song->getCustomPointer<LyricData>(Song::kLyricsField)->forgetNumbers();
  BufferDataOutput byText;
  ASSERT_TRUE(library.write(byText, Engine::kCacheVersion));
  EXPECT_EQ(byText.bytes(), numbered.bytes());
}

}  // namespace
}  // namespace Corvanta
