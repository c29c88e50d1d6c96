#pragma once

#include <map>
#include <span>
#include <string>

#include "filters/Expression.h"
#include "filters/ExpressionScanner.h"

namespace Corvanta {

// Parse-error bits: a syntax error fails the parse; an unknown word only
// becomes a text.
constexpr int kSyntaxError = 1;
constexpr int kUnknownIdentifier = 2;

// A field word of the expression language, as the field nodes register it.
struct IdentifierWord {
  const char* word;  // compared ignoring ASCII case
  int token;         // the token the word answers
  // Builds the node for the parse flags (0 song context, 1 genre context,
  // other values neither). A null maker: the word carries no node. A maker
  // that answers null: the word is not admitted in that context and reads
  // as unknown.
  ExpressionNode (*make)(int flags) = nullptr;
  // The word is admitted only while this answers true (null: always).
  bool (*enabled)() = nullptr;
};

// Appends words to the field-word table, looked up in registration order.
// Start-up only: the table is read by every parse without a lock. The word
// "listsize" is always known.
void registerIdentifierWords(std::span<const IdentifierWord> words);
// Empties the table (tests).
void clearIdentifierWords();

// A named definition of the definitions file.
struct ExpressionDefinition {
  ExpressionNode expression;  // may be null: the word then carries no node
  int token = 0;  // kTokenNumber, kTokenText, kTokenEither, kTokenAdjective or kTokenNoun
};

// The vocabulary tables, process-wide; changed only by loadDefinitions, and
// read under the parser lock.
std::map<std::string, std::string>& aliasTable();
std::map<std::string, ExpressionDefinition>& definitionTable();

// The token of a word that is no scanner keyword: an alias first (which may
// name a keyword), then the field words, then the named definitions; an
// unknown word sets kUnknownIdentifier in parseErrors and becomes a text.
ScannedToken lookupIdentifier(const std::string& word, int flags, int& parseErrors);

}  // namespace Corvanta
