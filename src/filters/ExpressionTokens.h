#pragma once

namespace Corvanta {

// Token numbers of the expression scanner. The value tokens double as the
// result types of expression nodes.
enum ExpressionToken : int {
  kTokenEnd = 0,
  // Single characters answer their own byte: '%', '(', ')', '*', '+', ',',
  // '-', '/', '<', '=' (also "=="), '>' and '|'.
  kTokenWith = 257,
  kTokenWithout = 258,
  kTokenStrlen = 259,
  kTokenAbs = 260,
  kTokenOverlap = 261,
  kTokenAnd = 262,  // also "&&"
  kTokenOr = 263,   // also "||"
  kTokenNot = 264,  // also "!"
  kTokenFilter = 265,
  kTokenPlaylist = 266,
  kTokenSeed = 267,
  kTokenIs = 268,
  kTokenGreaterOrEqual = 269,
  kTokenLessOrEqual = 270,
  kTokenNotEqual = 271,
  kTokenBoolean = 272,
  kTokenNumber = 273,
  kTokenText = 274,
  kTokenContains = 275,
  kTokenEither = 276,  // usable as a number or as a text
  kTokenCaseContains = 277,
  kTokenAdjective = 278,  // a boolean that may stand before a noun
  kTokenNoun = 279,       // "songs", "tracks"
  kTokenBy = 280,
  kTokenEndsWith = 281,
  kTokenStartsWith = 282,
  kTokenDay = 283,
  kTokenHour = 284,
  kTokenMinute = 285,
  kTokenWeek = 286,
  kTokenDays = 287,
  kTokenHours = 288,
  kTokenMinutes = 289,
  kTokenWeeks = 290,
  kTokenField = 291,
  kTokenParam = 292,
  kTokenListSize = 293,  // reached through the identifier lookup only
  kTokenAcoustic = 294,  // likewise, and only while the acoustic words are on
};

// Result types of expression nodes (the value token numbers).
constexpr int kBooleanResult = kTokenBoolean;
constexpr int kNumberResult = kTokenNumber;
constexpr int kTextResult = kTokenText;
constexpr int kEitherResult = kTokenEither;

}  // namespace Corvanta
