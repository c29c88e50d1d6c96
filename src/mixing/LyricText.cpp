/*
 * Breaks a song's lyrics into words and punctuation, counts features of them, and stores the
 * resulting word list, index postings and style figures with the song. LyricAnalyzer is filled by
 * analyze, which feeds addWord and addPunctuation in text order; storeResults then copies the
 * counters into a LyricData record and the LyricIndex. Searching runs the query through the same
 * analyzer, so query and lyrics are reduced to the same word keys. The helpers at the end use a
 * simpler letters-only scanner and share just the word lists, which initWordLists must fill before
 * they are consulted.
 */
#include "mixing/LyricText.h"

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cwctype>
#include <limits>
#include <mutex>
#include <set>

#include "base/WideString.h"
#include "filters/ExpressionHooks.h"
#include "library/MixServices.h"
#include "library/Song.h"
#include "mixing/LyricIndex.h"
#include "mixing/LyricRecords.h"

namespace Corvanta {

// Empty until initWordLists has run, so a look-up before that finds nothing. Entries are lower
// case, and the callers here lower-case a word before looking it up.
WordList commonWords;
WordList firstPersonWords;
WordList secondPersonWords;
WordList thirdPersonWords;
WordList otherPronounWords;
WordList profaneWords;

namespace {

const char* const kCommonWords[] = {
    "the",       "of",       "and",     "a",       "to",      "in",      "is",        "you",
    "that",      "it",       "he",      "for",     "was",     "on",      "are",       "as",
    "with",      "his",      "they",    "at",      "be",      "this",    "from",      "i",
    "have",      "or",       "by",      "one",     "had",     "not",     "but",       "what",
    "all",       "were",     "when",    "we",      "there",   "can",     "an",        "your",
    "which",     "their",    "said",    "if",      "do",      "will",    "each",      "about",
    "how",       "up",       "out",     "them",    "then",    "she",     "many",      "some",
    "so",        "these",    "would",   "other",   "into",    "has",     "more",      "her",
    "two",       "like",     "him",     "see",     "time",    "could",   "no",        "make",
    "than",      "first",    "been",    "its",     "who",     "now",     "people",    "my",
    "made",      "over",     "did",     "down",    "only",    "way",     "find",      "use",
    "may",       "water",    "long",    "little",  "very",    "after",   "words",     "called",
    "just",      "where",    "most",    "know",    "get",     "through", "back",      "much",
    "before",    "go",       "good",    "new",     "write",   "our",     "used",      "me",
    "man",       "too",      "any",     "day",     "same",    "right",   "look",      "think",
    "also",      "around",   "another", "came",    "come",    "work",    "three",     "word",
    "must",      "because",  "does",    "part",    "even",    "place",   "well",      "such",
    "here",      "take",     "why",     "things",  "help",    "put",     "years",     "different",
    "away",      "again",    "off",     "went",    "old",     "number",  "great",     "tell",
    "men",       "say",      "small",   "every",   "found",   "still",   "between",   "name",
    "should",    "mr",       "home",    "big",     "give",    "air",     "line",      "set",
    "own",       "under",    "read",    "last",    "never",   "us",      "left",      "end",
    "along",     "while",    "might",   "next",    "sound",   "below",   "saw",       "something",
    "thought",   "both",     "few",     "those",   "always",  "looked",  "show",      "large",
    "often",     "together", "asked",   "house",   "don't",   "world",   "going",     "want",
    "important", "until",    "one",     "form",    "food",    "keep",    "feet",      "land",
    "side",      "without",  "boy",     "once",    "life",    "enough",  "took",      "sometimes",
    "four",      "head",     "above",   "kind",    "began",   "almost",  "live",      "page",
    "got",       "earth",    "need",    "far",     "hand",    "high",    "year",      "mother",
    "light",     "parts",    "country", "father",  "let",     "night",   "following", "two",
    "picture",   "being",    "study",   "second",  "eyes",    "soon",    "times",     "story",
    "boys",      "since",    "white",   "days",    "ever",    "paper",   "hard",      "near",
    "better",    "best",     "across",  "during",  "today",   "others",  "however",   "sure",
    "means",     "knew",     "it's",    "try",     "told",    "young",   "miles",     "ways",
    "thing",     "whole",    "hear",    "example", "heard",   "several", "change",    "answer",
    "room",      "against",  "top",     "turned",  "three",   "learn",   "point",     "play",
    "toward",    "five",     "using",   "himself", "usually",
};

const char* const kFirstPerson[] = {"i",  "me", "my",   "mine",    "myself",
                                    "we", "us", "ours", "ourself", "ourselves"};
const char* const kSecondPerson[] = {"you", "your", "yours", "yourself"};
const char* const kThirdPerson[] = {
    "he",      "she",  "him",  "her",   "his",    "hers",        "himself",    "hisself",
    "herself", "they", "them", "their", "theirs", "theirselves", "themselves", "theirself"};
const char* const kOtherPronouns[] = {"it",   "its",   "these",   "those",   "this",
                                      "that", "there", "here",    "which",   "whichever",
                                      "who",  "whom",  "whoever", "whomever"};
const char* const kProfane[] = {
    "cunt",  "motherfucker", "cocksucker", "fuck",     "fucked",   "fucking", "wanker", "bastard",
    "bitch", "shit",         "bollocks",   "asshole",  "piss",     "pissed",  "crap",   "bloody",
    "hell",  "damn",         "goddamn",    "bullshit", "tit",      "tits",    "ass",    "dick",
    "cock",  "twat",         "prick",      "arse",     "arsehole", "nigger",  "faggot"};

template <size_t N>
void fill(WordList& list, const char* const (&words)[N]) {
  list.insert(std::begin(words), std::end(words));
}

std::once_flag listsBuilt;

// y counts as a vowel, so "my" has a syllable and "day" has one run, not two.
bool isVowel(char c) {
  return c == 'a' || c == 'e' || c == 'i' || c == 'o' || c == 'u' || c == 'y';
}

std::string lowerBytes(std::string_view word) {
  std::string lower(word);
  // The cast to unsigned char matters: tolower is undefined for negative values, which the bytes
  // of non-ASCII UTF-8 letters are where char is signed.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

// Truncated toward zero to 32 bits, then the low 16 bits.
int16_t styleValue(double value) {
  // Only NaN differs from itself; it would pass both range tests below and reach a cast that is
  // undefined for it.
  if (!(value == value)) return 0;
  constexpr double lo = std::numeric_limits<int32_t>::min();
  constexpr double hi = std::numeric_limits<int32_t>::max();
  // Clamped first, as casting a double outside the int32_t range is undefined.
  const int32_t whole = value <= lo   ? std::numeric_limits<int32_t>::min()
                        : value >= hi ? std::numeric_limits<int32_t>::max()
                                      : static_cast<int32_t>(value);
  // Values beyond 16 bits wrap instead of saturating: 70000 is stored as 70000 - 65536 = 4464, and
  // 40000 as -25536.
  return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(whole)));
}

// Lyrics without words, sentences, quotes or stanzas thus give 0 instead of an infinity or NaN.
double ratio(double a, double b) { return b == 0 ? 0.0 : a / b; }

// The narrow scanner of the filter-language operations: runs of letters,
// lower-cased.
template <class F>
void forEachLetterWord(const std::string& text, F&& visit) {
  // One buffer serves all words, so a visitor that keeps a word must copy it. An apostrophe
  // separates here, unlike in LyricAnalyzer: "Don't stop" is visited as "don", "t", "stop".
  std::string word;
  word.reserve(text.size());
  size_t i = 0;
  const size_t n = text.size();
  while (i < n) {
    if (!std::isalpha(static_cast<unsigned char>(text[i]))) {
      ++i;
      continue;
    }
    word.clear();
    while (i < n && std::isalpha(static_cast<unsigned char>(text[i]))) {
      word.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(text[i]))));
      ++i;
    }
    // A visitor ends the scan early by returning false.
    if (!visit(word)) return;
  }
}

}  // namespace

void initWordLists() {
  // Concurrent first callers wait here until the lists are complete; afterwards the lists are read
  // without a lock, so they must not be changed once in use.
  std::call_once(listsBuilt, [] {
    // A filled commonWords stands for all six lists: if it already has entries, none of the lists
    // is touched.
    if (!commonWords.empty()) return;
    fill(commonWords, kCommonWords);
    fill(firstPersonWords, kFirstPerson);
    fill(secondPersonWords, kSecondPerson);
    fill(thirdPersonWords, kThirdPerson);
    fill(otherPronounWords, kOtherPronouns);
    fill(profaneWords, kProfane);
  });
}

// Counts runs of adjacent vowels, leaving out a final e: "beautiful" has eau, i and u, so 3;
// "make" has only a, so 1. The result can be 0, as for "the", and addWord raises that to 1.
int countSyllables(std::string_view word) {
  size_t limit = word.size();
  // A lone "e" keeps its letter.
  if (limit > 1 && word[limit - 1] == 'e') --limit;
  int runs = 0;
  bool inRun = false;
  for (size_t i = 0; i < limit; ++i) {
    const bool vowel = isVowel(word[i]);
    if (vowel && !inRun) ++runs;
    inRun = vowel;
  }
  return runs;
}

// Tests only which characters occur, not their order, so "--" passes, and so does an empty word.
bool isNumberWord(std::string_view word) {
  for (char c : word) {
    if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == ',' ||
          c == '+'))
      return false;
  }
  return true;
}

LyricAnalyzer::LyricAnalyzer() { initWordLists(); }

// Assigning a fresh object returns every counter to its default, including counters added to the
// class later.
void LyricAnalyzer::reset() { *this = LyricAnalyzer(); }

// Callers check first that sentenceWords is above 0, so that a run such as "... ." does not count
// empty sentences.
void LyricAnalyzer::endSentence() {
  ++sentences;
  finishedSentenceWords += sentenceWords;
  sentenceWords = 0;
}

// Starts with a reset, so one analyzer can take several texts in turn. Words left after the last
// sentence end stay in sentenceWords and are counted in words but not in finishedSentenceWords.
void LyricAnalyzer::analyze(const std::wstring& text) {
  reset();
  const size_t n = text.size();
  int line = 0;
  size_t i = 0;
  // White space that ends a token is consumed (and counted) before the
  // token is handed on.
  auto consumeSpace = [&](size_t& j) {
    // Takes one character at most; the loop at the top of the scan takes the rest.
    if (j < n && std::iswspace(static_cast<wint_t>(text[j]))) {
      if (text[j] == L'\n') ++line;
      ++j;
    }
  };
  while (i < n) {
    while (i < n && std::iswspace(static_cast<wint_t>(text[i]))) {
      if (text[i] == L'\n') ++line;
      ++i;
    }
    if (i >= n) break;
    size_t j = i;
    if (std::iswalnum(static_cast<wint_t>(text[i]))) {
      while (j < n && (std::iswalnum(static_cast<wint_t>(text[j])) || text[j] == L'\'')) ++j;
      const std::wstring_view word(text.data() + i, j - i);
      if (j < n && text[j] == L'.' && (word == L"Mr" || word == L"Mrs" || word == L"Ms")) {
        // Stepping over the stop keeps it from reaching addPunctuation, which would end the
        // sentence after "Mr".
        ++j;  // a title's full stop ends nothing
      } else {
        consumeSpace(j);
      }
      addWord(toUTF8(word), line);
    } else {
      while (j < n && !std::iswspace(static_cast<wint_t>(text[j])) &&
             !std::iswalnum(static_cast<wint_t>(text[j])))
        ++j;
      const std::wstring_view group(text.data() + i, j - i);
      consumeSpace(j);
      // A whole run such as ?!" is one group, however many marks it has.
      addPunctuation(toUTF8(group));
    }
    i = j;
  }
}

void LyricAnalyzer::addWord(std::string_view word, int line) {
  if (lastLine + 1 < line) {
    ++stanzas;
    if (sentenceWords > 0) endSentence();
  }
  ++words;
  lastLine = line;
  // An odd number of marks so far means a quotation is open.
  if (quotationMarks % 2 != 0) ++quotedWords;
  ++sentenceWords;
  // Sizes are UTF-8 bytes, and digits and apostrophes count too.
  letters += static_cast<int>(word.size());

  const std::string lower = lowerBytes(word);
  if (isNumberWord(word)) ++numberWords;

  const size_t length = lower.size();
  const size_t p = lower.find('\'');
  std::string key;
  bool common = false;
  // From here the word is reduced to the key under which it is counted and indexed. Without an
  // inner apostrophe the key is the lower-cased word itself.
  if (p == std::string::npos || p == 0) {
    key = lower;
    common = commonWords.count(lower) != 0;
  } else {
    std::string stem;
    // Endings in n't lose all three characters: "don't" has length 5 and its apostrophe at 3, and
    // becomes "do". The stems of "can't" and "won't" cannot be had by cutting, so they are set by
    // hand.
    if (length >= 5 && p == length - 2 && lower[p - 1] == 'n' && lower[length - 1] == 't') {
      if (length == 5 && lower.compare(0, 2, "ca") == 0) {
        stem = "can";
      } else if (length == 5 && lower.compare(0, 2, "wo") == 0) {
        stem = "will";
      } else {
        stem = lower.substr(0, length - 3);
      }
    } else {
      stem = lower.substr(0, p);
    }
    // A contraction of a common word counts as that word: "she'll" becomes "she" and then also
    // counts as a pronoun below.
    if (commonWords.count(stem) != 0) {
      key = std::move(stem);
      // Other words lose only a possessive 's or a final apostrophe: "dog's" becomes "dog" and
      // "dancin'" becomes "dancin", while "o'clock" and "ain't" stay whole.
      common = true;
    } else if ((length >= 4 && p == length - 2 && lower[length - 1] == 's') || p == length - 1) {
      key = std::move(stem);
    } else {
      key = lower;
    }
  }

  // The first list that holds the key decides, so a word falls into one class at most. The other
  // pronouns raise only the total.
  if (firstPersonWords.count(key)) {
    ++firstPerson;
    ++pronouns;
  } else if (secondPersonWords.count(key)) {
    ++secondPerson;
    ++pronouns;
  } else if (thirdPersonWords.count(key)) {
    ++thirdPerson;
    ++pronouns;
  } else if (otherPronounWords.count(key)) {
    ++pronouns;
  } else if (profaneWords.count(key)) {
    ++profaneWordCount;
  }
  if (common) ++commonWordCount;
  ++wordCounts[key];

  int s = countSyllables(word);
  // Words without a vowel run, such as "hmm" or "42", count as one syllable.
  if (s == 0) s = 1;
  syllables += s;
  if (s > 2) ++complexWords;
  if (word.size() > 6) ++longWords;

  // sentenceWords already includes this word, so above 1 means it does not open the sentence,
  // where a capital says nothing. The lower-case second letter leaves out "I" and "USA".
  if (sentenceWords > 1 && word.size() >= 2 && std::isupper(static_cast<unsigned char>(word[0])) &&
      std::islower(static_cast<unsigned char>(word[1])))
    ++capitalisedWords;
}

void LyricAnalyzer::addPunctuation(std::string_view group) {
  ++punctuationGroups;
  // Only a full stop ends a sentence here; "!" and "?" do not. "..." ends one, not three.
  if (group.find('.') != std::string_view::npos && sentenceWords > 0) endSentence();
  // Counts groups that hold a double quote, not the quotes themselves; addWord relies on the
  // parity of this number.
  if (group.find('"') != std::string_view::npos) ++quotationMarks;
}

double gunningFogIndex(const LyricAnalyzer& a) {
  if (a.words == 0 || a.sentences == 0) return 0.0;
  // For 20 words in 2 sentences with 1 complex word: 0.4 * (10 + 5) = 6.
  return 0.4 * (static_cast<double>(a.words) / a.sentences + (100.0 * a.complexWords) / a.words);
}

double fleschKincaidGrade(const LyricAnalyzer& a) {
  if (a.words == 0 || a.sentences == 0) return 0.0;
  // For 20 words, all in 2 finished sentences, with 26 syllables: 3.9 + 15.34 - 15.59 = 3.65,
  // which styleValue stores as 3.
  return 0.39 * (static_cast<double>(a.finishedSentenceWords) / a.sentences) +
         11.8 * (static_cast<double>(a.syllables) / a.words) - 15.59;
}

void LyricAnalyzer::computeStyleValues(LyricData* record) const {
  const double w = words;
  // The position is the meaning: LyricData::write stores the values in this order, and w must stay
  // at kWordCountStyle (9). The two constant zeros hold places 17 and 18, so removing them would
  // shift all later values.
  const double values[LyricData::kStyleCount] = {
      ratio(letters, w),
      ratio(syllables, w),
      ratio(complexWords, w),
      ratio(longWords, w),
      ratio(commonWordCount, w),
      ratio(firstPerson, w),
      ratio(secondPerson, w),
      ratio(thirdPerson, w),
      ratio(capitalisedWords, w),
      w,
      static_cast<double>(sentences),
      ratio(finishedSentenceWords, sentences),
      ratio(quotationMarks * 0.5, sentences),
      gunningFogIndex(*this),
      fleschKincaidGrade(*this),
      ratio(2.0 * quotedWords, quotationMarks),
      ratio(w, stanzas),
      0.0,
      0.0,
      ratio(punctuationGroups, w),
      ratio(pronouns, w),
      ratio(numberWords, w),
      ratio(profaneWordCount, w),
  };
  for (int i = 0; i < LyricData::kStyleCount; ++i) record->styleValues[i] = styleValue(values[i]);
}

// Expects the song's earlier postings to be gone already, since addPosting appends without looking
// for an existing one.
void LyricAnalyzer::storeResults(LyricIndex* index, Song* song, LyricData* record) const {
  LyricWords list;
  size_t bytes = 0;
  for (const auto& entry : wordCounts) bytes += entry.first.size();
  list.reserve(wordCounts.size(), bytes);
  // Old numbers must go before new ones are appended, or wordNumbers would no longer run parallel
  // to the words.
  record->forgetNumbers();
  for (const auto& [key, count] : wordCounts) {
    list.push_back(key);
    if (index) record->wordNumbers.push_back(LyricIndex::addPosting(index, song, key, count));
  }
  record->words = std::move(list);
  // Set only with an index; without one the record has no numbers, and LyricData::write looks its
  // words up by text.
  if (index) record->numberedBy = index;
  computeStyleValues(record);
}

void analyzeSongLyrics(LyricIndex* index, Song* song, const std::wstring& lyrics) {
  auto* record = song->getCustomPointer<LyricData>(Song::kLyricsField);
  if (record == nullptr) {
    record = new LyricData();
    song->setCustomPointer(Song::kLyricsField, record);
  } else {
    // Must come before storeResults replaces the words, because the old words name the postings to
    // remove. With a null index it only empties the record.
    LyricIndex::removeWords(record, song, index);
  }
  LyricAnalyzer analyzer;
  analyzer.analyze(lyrics);
  analyzer.storeResults(index, song, record);
}

void findSongsWithAllWords(const LyricIndex* index, const std::wstring& text,
                           std::vector<Song*>& out) {
  // Cleared before the null test, so a missing index yields an empty result and not the caller's
  // old contents.
  out.clear();
  if (index == nullptr) return;
  LyricAnalyzer analyzer;
  analyzer.analyze(text);
  int known = 0;
  std::map<Song*, int> matched;
  for (const auto& entry : analyzer.wordCounts) {
    const LyricIndex::Postings* postings = index->find(entry.first);
    // Words without an entry in the index do not take part: of three query words with one unknown,
    // songs holding the other two match.
    if (postings == nullptr) continue;
    ++known;
    // A song has one posting per word, so its count is the number of query words it uses.
    for (const LyricPosting& posting : *postings) ++matched[posting.song];
  }
  // The map is ordered by pointer, so the results follow the songs' addresses and not their
  // library order.
  for (const auto& [song, count] : matched) {
    if (count == known) out.push_back(song);
  }
}

// Appends to out without clearing it, and keeps repeated words.
void splitWords(const std::string& text, std::vector<std::string>& out, bool skipCommonWords) {
  if (skipCommonWords) initWordLists();
  forEachLetterWord(text, [&](const std::string& word) {
    if (!skipCommonWords || commonWords.count(word) == 0) out.push_back(word);
    return true;
  });
}

// Entries of the list match only if they are lower-case runs of letters, as the scanned words are.
bool hasCommonWord(const std::vector<std::string>& list, const std::string& text,
                   bool initialiseLists) {
  if (initialiseLists) initWordLists();
  bool found = false;
  forEachLetterWord(text, [&](const std::string& word) {
    for (const std::string& entry : list) {
      if (entry == word) {
        found = true;
        return false;
      }
    }
    return true;
  });
  return found;
}

// Counts the distinct words the two texts share.
int countCommonWords(const std::string& a, const std::string& b, bool skipCommonWords) {
  if (skipCommonWords) initWordLists();
  std::set<std::string> words;
  forEachLetterWord(a, [&](const std::string& word) {
    if (!skipCommonWords || commonWords.count(word) == 0) words.insert(word);
    return true;
  });
  int count = 0;
  forEachLetterWord(b, [&](const std::string& word) {
    // Erasing a matched word keeps a repeat in b from counting again: "la la hey" and "la la" give
    // 1. Once the set is empty nothing more can match, and the scan stops.
    if (words.erase(word) != 0) ++count;
    return !words.empty();
  });
  return count;
}

// Fills in one entry of the caller's services and leaves registering them to the caller, whereas
// the expression hooks are registered right here.
void registerLyricText(MixServices& services) {
  services.setSongLyrics = analyzeSongLyrics;
  ExpressionHooks hooks;
  hooks.countCommonWords = countCommonWords;
  registerExpressionHooks(hooks);
}

}  // namespace Corvanta
