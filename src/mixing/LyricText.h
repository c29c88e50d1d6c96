#pragma once

#include <map>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace Corvanta {

class LyricData;
class LyricIndex;
class Song;
struct MixServices;

// The fixed English word lists, filled once by initWordLists.
using WordList = std::unordered_set<std::string>;
extern WordList commonWords;
extern WordList firstPersonWords;
extern WordList secondPersonWords;
extern WordList thirdPersonWords;
extern WordList otherPronounWords;
extern WordList profaneWords;

// Builds the word lists on the first call; later calls do nothing.
void initWordLists();

// Splits a lyrics text into words and punctuation groups, normalises the
// words (lower case, contractions reduced to their stem) and counts what the
// style figures need. Short-lived: one text, then its results.
class LyricAnalyzer {
 public:
  LyricAnalyzer();

  // Resets, then tokenises the text.
  void analyze(const std::wstring& text);
  // Token handlers (UTF-8); line counts the newlines consumed so far.
  void addWord(std::string_view word, int line);
  void addPunctuation(std::string_view group);

  // The distinct words go to the record's word list and (with their counts)
  // to the index when there is one; the 23 style values are filled.
  void storeResults(LyricIndex* index, Song* song, LyricData* record) const;
  // The 23 style values of the counts.
  void computeStyleValues(LyricData* record) const;

  void reset();

  // Normalised word -> occurrences.
  std::map<std::string, int> wordCounts;
  int words = 0;
  int quotedWords = 0;
  int commonWordCount = 0;
  int letters = 0;
  int sentences = 0;
  int syllables = 0;
  int sentenceWords = 0;
  int complexWords = 0;
  int longWords = 0;
  int quotationMarks = 0;
  int capitalisedWords = 0;
  int unused1 = 0;
  int unused2 = 0;
  int punctuationGroups = 0;
  int numberWords = 0;
  int pronouns = 0;
  int profaneWordCount = 0;
  int finishedSentenceWords = 0;
  int stanzas = 0;
  int firstPerson = 0;
  int secondPerson = 0;
  int thirdPerson = 0;
  int lastLine = -2;

 private:
  void endSentence();
};

double gunningFogIndex(const LyricAnalyzer& analyzer);
double fleschKincaidGrade(const LyricAnalyzer& analyzer);
// Runs of the lower-case vowels a, e, i, o, u, y; a final "e" is not looked
// at unless it is the whole word.
int countSyllables(std::string_view word);
// Every byte a digit, '-', '.', ',' or '+' (true for the empty word).
bool isNumberWord(std::string_view word);

// Analyses the song's lyrics: makes its lyric record (custom field 7) or
// takes the old words out of the index, then stores the new words and style.
// What the library's setSongLyrics (library/MixServices.h) does once
// registerLyricText has filled it in.
void analyzeSongLyrics(LyricIndex* index, Song* song, const std::wstring& lyrics);

// The songs whose lyrics hold every word of the text that the index knows,
// in ascending pointer order; empty when the index knows none of them.
void findSongsWithAllWords(const LyricIndex* index, const std::wstring& text,
                           std::vector<Song*>& out);

// Word operations of the filter language, over narrow text: a word is a run
// of letters, lower-cased; everything else separates words.
void splitWords(const std::string& text, std::vector<std::string>& out, bool skipCommonWords);
bool hasCommonWord(const std::vector<std::string>& list, const std::string& text,
                   bool initialiseLists);
// The number of distinct words of a (common words left out with skip) found
// in b, each counted once.
int countCommonWords(const std::string& a, const std::string& b, bool skipCommonWords);

// Fills analyzeSongLyrics in as setSongLyrics of the library's mixing seam,
// and countCommonWords into the filter language's hooks.
void registerLyricText(MixServices& services);

}  // namespace Corvanta
