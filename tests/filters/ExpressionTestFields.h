/*
 * Gives expression tests a small, fixed set of field words and hooks, so that they can parse and
 * evaluate filters without the real field nodes. Installing fills the word table with maker
 * functions; a maker returns a new node, and evaluating that node passes the context's subject
 * song to a plain reader function. The word table, the hooks and the acoustic switch are shared by
 * the whole test program.
 */
#pragma once

// Small field nodes for the expression tests, standing in for the real
// field words: each reads one property of the subject song.

#include <strings.h>

#include <functional>
#include <memory>
#include <string>

#include "base/WideString.h"
#include "filters/EvaluationContext.h"
#include "filters/Expression.h"
#include "filters/ExpressionHooks.h"
#include "filters/FilterRegistration.h"
#include "filters/IdentifierLookup.h"
#include "filters/OperatorNodes.h"
#include "library/Artist.h"
#include "library/Genre.h"
#include "library/MusicData.h"
#include "library/Song.h"

namespace Corvanta::testfields {

// A field: a printed name, a result type and a reader of the subject.
class TestField : public Expression {
 public:
  using NumberRead = double (*)(const Song&);
  using TextRead = std::string (*)(const Song&);

  // Either reader may be null, and evaluation then falls back to the base class. The type is taken
  // as given and not checked against the readers: genre is kEitherResult with a text reader alone.
  TestField(std::string name, int type, NumberRead number, TextRead text, int32_t weight = 0)
      : Expression(weight), name_(std::move(name)), type_(type), number_(number), text_(text) {}

  double evaluate(EvaluationContext& c) const override {
    if (!number_) return Expression::evaluate(c);
    // Without a subject the field reads 0, or an empty text in evaluateString, so the readers can
    // take a reference.
    const Song* song = c.subject();
    return song ? number_(*song) : 0.0;
  }
  std::string evaluateString(EvaluationContext& c) const override {
    if (!text_) return Expression::evaluateString(c);
    const Song* song = c.subject();
    return song ? text_(*song) : std::string();
  }
  std::string toString() const override { return name_; }
  // Hands on the current weight as well, since the constructor would otherwise set it to 0.
  ExpressionNode clone() const override {
    return std::make_unique<TestField>(name_, type_, number_, text_, weight);
  }
  int resultType() const override { return type_; }

 private:
  std::string name_;
  int type_;
  NumberRead number_;
  TextRead text_;
};

inline double readRating(const Song& s) {
  return static_cast<double>(s.getCustomField(Song::kRatingField));
}
inline double readYear(const Song& s) { return s.year; }
inline double readTrack(const Song& s) { return s.track; }
inline double readLyrics(const Song& s) { return (s.flags & Song::kHasLyrics) ? 1.0 : 0.0; }
inline double readLoud(const Song& s) { return s.bitrate > 200 ? 1.0 : 0.0; }
inline double readArtistType(const Song& s) {
  return s.artist ? static_cast<double>(s.artist->flags) : 0.0;
}
inline std::string readTrackText(const Song& s) { return std::to_string(s.track); }
inline std::string readGenre(const Song& s) {
  return s.genre ? toUTF8String(s.genre->name) : std::string();
}
inline std::string readTitle(const Song& s) { return toUTF8String(s.title); }
inline std::string readArtist(const Song& s) {
  return s.artist ? toUTF8String(s.artist->name) : std::string();
}

inline ExpressionNode rating(int) {
  return std::make_unique<TestField>("rating", kNumberResult, readRating, nullptr);
}
inline ExpressionNode year(int) {
  return std::make_unique<TestField>("year", kNumberResult, readYear, nullptr);
}
inline ExpressionNode track(int) {
  return std::make_unique<TestField>("track", kEitherResult, readTrack, readTrackText, 3);
}
inline ExpressionNode hasLyrics(int) {
  return std::make_unique<TestField>("haslyrics", kBooleanResult, readLyrics, nullptr);
}
inline ExpressionNode loud(int) {
  return std::make_unique<TestField>("loud", kBooleanResult, readLoud, nullptr);
}
inline ExpressionNode genre(int flags) {
  if (flags != 0) return nullptr;  // a song word: not admitted in genre context
  return std::make_unique<TestField>("genre", kEitherResult, nullptr, readGenre, 3);
}
inline ExpressionNode title(int) {
  return std::make_unique<TestField>("title", kEitherResult, nullptr, readTitle, 3);
}
inline ExpressionNode songs(int) { return std::make_unique<NumberExpression>(1.0); }

// The predicates in install read this when they are called, so switching it needs no new
// registration. A test that turns it on has to turn it off again, or later tests in the program
// see it on.
inline bool acousticOn = false;

// Registers the language with the stand-in field words and field-node hooks
// in place of the real ones (process-wide, once per test program).
inline void install() {
  static bool done = false;
  if (done) return;
  done = true;
  registerFilterLanguage();
  clearIdentifierWords();
  // The last column, where given, tells whether the word is on. The tempo word borrows the year
  // maker, so its node prints as year.
  static const IdentifierWord words[] = {
      {"rating", kTokenNumber, rating},
      {"year", kTokenNumber, year},
      {"track", kTokenEither, track},
      {"haslyrics", kTokenBoolean, hasLyrics},
      {"loud", kTokenAdjective, loud},
      {"genre", kTokenText, genre},
      {"title", kTokenText, title},
      {"songs", kTokenNoun, songs},
      {"tracks", kTokenNoun, songs},
      {"acoustic", kTokenAcoustic, nullptr, [] { return acousticOn; }},
      {"tempo", kTokenNumber, year, [] { return acousticOn; }},
  };
  registerIdentifierWords(words);
  ExpressionHooks hooks;
  hooks.makeArtistTypeExpression = [] {
    return ExpressionNode(
        std::make_unique<TestField>("artisttype", kNumberResult, readArtistType, nullptr));
  };
  hooks.makeLookupExpression = [](int) {
    return ExpressionNode(
        std::make_unique<TestField>("artist", kEitherResult, nullptr, readArtist, 3));
  };
  hooks.makeAcousticParamExpression = [](int index) {
    // Adds 1000 so that a test can see which index arrived: index 7 evaluates to 1007.
    return ExpressionNode(std::make_unique<NumberExpression>(1000 + index));
  };
  hooks.countCommonWords = [](const std::string& a, const std::string& b, bool) {
    // Whole-word count, enough for the node's tests.
    int n = 0;
    size_t p = 0;
    // Skips runs of spaces. After the last word p is npos, and the search from there gives npos
    // again and ends the loop.
    while ((p = b.find_first_not_of(' ', p)) != std::string::npos) {
      const size_t e = b.find(' ', p);
      const std::string w = b.substr(p, e == std::string::npos ? std::string::npos : e - p);
      // The spaces around both sides keep rock from matching inside rocket. A word repeated in b
      // counts each time.
      if (("" + std::string(" ") + a + " ").find(" " + w + " ") != std::string::npos) ++n;
      p = e;
    }
    return n;
  };
  registerExpressionHooks(hooks);
}

// A catalogue song: data source 1.
class CatalogueSong : public MusicData {
 public:
  bool isAnalysed() const override { return true; }
  int getDataSource() const override { return kCatalogueSource; }
  Profile* getProfile() override { return nullptr; }
  // A cast back from this pointer has to name CatalogueSong, the type it was made from.
  void* getObject() override { return this; }
  int getType() override { return kVirtualType; }
  int32_t getCoreGenres() override { return 0; }
};

}  // namespace Corvanta::testfields
