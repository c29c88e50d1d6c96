// Lyric tokenising, word normalisation, style figures, the word query and
// the word operations of the filter language.
#include "mixing/LyricText.h"

#include <gtest/gtest.h>

#include "base/WideString.h"
#include "mixing/LyricIndex.h"
#include "mixing/LyricRecords.h"
#include "mixing/recipes/GenreSpiceRegistration.h"
#include "support/LibraryDoubles.h"

namespace Corvanta {
namespace {

// Every call builds a new analyzer, so counts from one text cannot leak into the next expectation.
LyricAnalyzer analyzed(const std::wstring& text) {
  LyricAnalyzer a;
  a.analyze(text);
  return a;
}

TEST(LyricTextTest, ContractionsAndPossessivesReduceToTheirStem) {
  struct Case {
    const wchar_t* word;
    const char* key;
    bool common;
  };
  // The key is the form under which a word is counted. Endings such as n't and 's are cut off,
  // won't maps to will although no plain cut gives that, and a trailing apostrophe is dropped. An
  // apostrophe inside a word stays, and ain't is kept whole.
  const Case cases[] = {
      {L"can't", "can", true},
      {L"won't", "will", true},
      {L"don't", "do", true},
      {L"couldn't", "could", true},
      {L"John's", "john", false},
      {L"lovin'", "lovin", false},
      {L"rock'n'roll", "rock'n'roll", false},
      {L"ain't", "ain't", false},
      {L"The", "the", true},
  };
  for (const Case& c : cases) {
    const LyricAnalyzer a = analyzed(c.word);
    // Must stop the test on failure: the next check dereferences begin(), which is invalid on an
    // empty map.
    ASSERT_EQ(a.wordCounts.size(), 1u) << toUTF8(c.word);
    EXPECT_EQ(a.wordCounts.begin()->first, c.key) << toUTF8(c.word);
    EXPECT_EQ(a.commonWordCount, c.common ? 1 : 0) << toUTF8(c.word);
  }
}

TEST(LyricTextTest, SentencesEndAtFullStopsButNotAfterTitles) {
  // The stop after Mr belongs to a title, so all four words fall into the one sentence closed
  // after home. The title is still counted as a word, under the key mr.
  LyricAnalyzer a = analyzed(L"Mr. Smith went home.");
  EXPECT_EQ(a.sentences, 1);
  EXPECT_EQ(a.finishedSentenceWords, 4);
  EXPECT_EQ(a.wordCounts.count("mr"), 1u);

  // World has no closing stop, so only the sentence ending at Hello is counted.
  EXPECT_EQ(analyzed(L"Hello. World").sentences, 1);
  EXPECT_EQ(analyzed(L"Hello. World.").sentences, 2);
  EXPECT_EQ(analyzed(L"Hello, world").sentences, 0);  // a comma ends nothing
}

TEST(LyricTextTest, BlankLineStartsAStanzaOnlyAfterALineEndingWord) {
  // The newline that ends a word is counted with it, so one blank line after
  // such a word is still the same stanza; a punctuation group between the
  // word and the newline moves the line count past it.
  EXPECT_EQ(analyzed(L"love\n\nnight").stanzas, 1);
  EXPECT_EQ(analyzed(L"love,\n\nnight").stanzas, 2);
  // The first newline goes with the word, which leaves two for the blank line that starts the
  // second stanza.
  EXPECT_EQ(analyzed(L"love\n\n\nnight").stanzas, 2);
}

TEST(LyricTextTest, CountsQuotesPronounsAndCapitals) {
  // One text feeds all the counters. The nine words include 1999, and the three pronouns are I,
  // You and Her, one for each person.
  LyricAnalyzer a = analyzed(L"I said \"You Fuck off\" to Her 1999 times");
  EXPECT_EQ(a.words, 9);
  EXPECT_EQ(a.quotationMarks, 2);
  EXPECT_EQ(a.quotedWords, 3);  // You, Fuck, off
  EXPECT_EQ(a.firstPerson, 1);
  EXPECT_EQ(a.secondPerson, 1);
  EXPECT_EQ(a.thirdPerson, 1);
  EXPECT_EQ(a.pronouns, 3);
  EXPECT_EQ(a.profaneWordCount, 1);
  EXPECT_EQ(a.numberWords, 1);
  // Not the first word of its sentence, upper then lower case.
  EXPECT_EQ(a.capitalisedWords, 3);  // You, Fuck, Her
}

TEST(LyricTextTest, SyllablesAndNumberWords) {
  struct Case {
    const char* word;
    int syllables;
  };
  // These are the counter's own results. A run of vowels counts once, as in queue, while capitals
  // add nothing, so BOAT gives 0 and callers need lower-case input to get a useful count.
  for (const Case& c : {Case{"e", 1}, Case{"free", 1}, Case{"beautiful", 3}, Case{"rhythm", 1},
                        Case{"BOAT", 0}, Case{"queue", 1}, Case{"table", 1}}) {
    EXPECT_EQ(countSyllables(c.word), c.syllables) << c.word;
  }
  EXPECT_TRUE(isNumberWord("1,999.5"));
  // No digit is required: signs alone pass, whereas a letter, as in 2nd, makes the word fail.
  EXPECT_TRUE(isNumberWord("+-"));
  EXPECT_FALSE(isNumberWord("2nd"));
}

TEST(LyricTextTest, StyleValuesOfASmallText) {
  LyricData record;
  LyricAnalyzer a = analyzed(L"The cat sat. The cat ran away.");
  a.computeStyleValues(&record);
  EXPECT_EQ(record.styleValues[0], 3);  // 18 letters / 7 words, truncated
  EXPECT_EQ(record.styleValues[9], 7);
  EXPECT_EQ(record.styleValues[10], 2);
  EXPECT_EQ(record.styleValues[11], 3);  // 7 / 2
  // 0.4 x (7/2 + 0) = 1.4; 0.39 x 3.5 + 11.8 x 8/7 - 15.59 = -0.75...
  EXPECT_EQ(record.styleValues[13], 1);
  // The second figure worked out above is negative and ends up as 0.
  EXPECT_EQ(record.styleValues[14], 0);
  EXPECT_EQ(record.styleValues[16], 7);

  LyricData empty;
  // Filling with 5 first shows that each value is really written, not merely left at zero. With no
  // words and no sentences the averages have no divisor, and the result must still be 0.
  empty.styleValues.fill(5);
  analyzed(L"").computeStyleValues(&empty);
  for (int16_t v : empty.styleValues) EXPECT_EQ(v, 0);
}

// The index is declared after the library and so is destroyed first; records attached to songs
// therefore outlive the index at teardown.
class LyricIndexTextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    doubles::installFakeFilterServices();
    registerLyricRecordServices();  // songs delete their lyric records
  }
  Song* song(const std::wstring& file) { return doubles::placeSong(library, {.file = file}); }
  Engine library;
  LyricIndex index;
};

TEST_F(LyricIndexTextTest, SetSongLyricsCountsEveryOccurrenceAndReplacesOldWords) {
  Song* s = song(L"s");
  // The record lists each distinct word once, while the number of occurrences, 3 for love, comes
  // from the index.
  analyzeSongLyrics(&index, s, L"Oh love, love, love");
  auto* record = s->getCustomPointer<LyricData>(Song::kLyricsField);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->words, (LyricWords{"love", "oh"}));
  EXPECT_EQ(LyricIndex::getCount(&index, "love", record), 3);

  analyzeSongLyrics(&index, s, L"night");
  // A second analysis refills the same record, so pointers to it stay valid, and the old words
  // must leave the index or love would still count 3.
  EXPECT_EQ(s->getCustomPointer<LyricData>(Song::kLyricsField), record);
  EXPECT_EQ(record->words, LyricWords{"night"});
  EXPECT_EQ(LyricIndex::getCount(&index, "love", record), 0);
  EXPECT_EQ(LyricIndex::getCount(&index, "night", record), 1);
}

TEST_F(LyricIndexTextTest, TheLibrarySeamAnalysesOnceRegistered) {
  // This registration comes before setSongLyrics, which then has to produce the same kind of
  // record and counts as a direct call to analyzeSongLyrics.
  registerArtistRuleKinds();
  Song* s = song(L"s");
  setSongLyrics(&index, s, L"rain rain");
  auto* record = s->getCustomPointer<LyricData>(Song::kLyricsField);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(LyricIndex::getCount(&index, "rain", record), 2);
}

TEST_F(LyricIndexTextTest, QueryNeedsEveryKnownWord) {
  Song* both = song(L"both");
  Song* loveOnly = song(L"love");
  Song* nightOnly = song(L"night");
  analyzeSongLyrics(&index, both, L"love in the night");
  analyzeSongLyrics(&index, loveOnly, L"love me");
  analyzeSongLyrics(&index, nightOnly, L"the night");

  std::vector<Song*> out;
  // An unknown word is ignored instead of emptying the result, so this query asks for love and
  // night, which only one song has.
  findSongsWithAllWords(&index, L"Love night zebra", out);  // zebra is unknown
  EXPECT_EQ(out, std::vector<Song*>{both});
  // With no known word left nothing matches. The song found by the previous query must also be
  // gone from out.
  findSongsWithAllWords(&index, L"zebra", out);
  EXPECT_TRUE(out.empty());
  findSongsWithAllWords(&index, L"LOVE", out);
  EXPECT_EQ(out.size(), 2u);
}

TEST(LyricWordOperationsTest, SplitAndCompareWords) {
  std::vector<std::string> words;
  // Unlike the analyzer, this splitter cuts at the apostrophe, giving cat and s. It lowers the
  // case and drops the number 2.
  splitWords("The cat's 2 DOGS", words, false);
  EXPECT_EQ(words, (std::vector<std::string>{"the", "cat", "s", "dogs"}));
  words.clear();
  // With true, common words such as the are left out too.
  splitWords("The cat's 2 DOGS", words, true);
  EXPECT_EQ(words, (std::vector<std::string>{"cat", "s", "dogs"}));

  EXPECT_TRUE(hasCommonWord({"dog", "cat"}, "A Cat!", true));
  // Whole words are compared, so dog does not match dogs.
  EXPECT_FALSE(hasCommonWord({"dog"}, "dogs", false));

  EXPECT_EQ(countCommonWords("the cat the dog", "dog cat cat", true), 2);
  // Repeats in the second text count once: the and cat make 2. With common words skipped, only cat
  // is left.
  EXPECT_EQ(countCommonWords("the cat", "the the cat", false), 2);
  EXPECT_EQ(countCommonWords("the cat", "the the cat", true), 1);
}

}  // namespace
}  // namespace Corvanta
