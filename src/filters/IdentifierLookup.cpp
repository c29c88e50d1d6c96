/*
 * Turns a scanned word into a token, with an expression node where the word carries one. Three
 * process-wide tables feed the lookup: aliases replace the word first, then the field words are
 * tried, then the named definitions, and what is left becomes a text with an error bit set. The
 * tables must be filled before the parses that rely on them.
 */
#include "filters/IdentifierLookup.h"

#include <strings.h>

#include <vector>

#include "filters/OperatorNodes.h"

namespace Corvanta {

namespace {

// Built on first use, so registration does not depend on the order in which static objects are
// initialised.
std::vector<IdentifierWord>& fieldWords() {
  static std::vector<IdentifierWord> words;
  return words;
}

// Keywords that an alias may name.
struct Keyword {
  const char* word;
  int token;
};

constexpr Keyword kAliasKeywords[] = {
    {"abs", kTokenAbs},
    {"and", kTokenAnd},
    {"by", kTokenBy},
    {"casecontains", kTokenCaseContains},
    {"contains", kTokenContains},
    {"day", kTokenDay},
    {"days", kTokenDays},
    {"endswith", kTokenEndsWith},
    {"field", kTokenField},
    {"hour", kTokenHour},
    {"hours", kTokenHours},
    {"listsize", kTokenListSize},
    {"minute", kTokenMinute},
    {"minutes", kTokenMinutes},
    {"not", kTokenNot},
    {"or", kTokenOr},
    {"overlap", kTokenOverlap},
    {"param", kTokenParam},
    {"seed", kTokenSeed},
    {"startswith", kTokenStartsWith},
    {"strlen", kTokenStrlen},
    {"week", kTokenWeek},
    {"weeks", kTokenWeeks},
    {"with", kTokenWith},
    {"without", kTokenWithout},
};

}  // namespace

// Appending may move the entries, so a pointer from findFieldWord must not be kept across this
// call. A word registered twice stays twice, and the first admitted entry answers.
void registerIdentifierWords(std::span<const IdentifierWord> words) {
  fieldWords().insert(fieldWords().end(), words.begin(), words.end());
}

void clearIdentifierWords() { fieldWords().clear(); }

std::map<std::string, std::string>& aliasTable() {
  static std::map<std::string, std::string> table;
  return table;
}

std::map<std::string, ExpressionDefinition>& definitionTable() {
  static std::map<std::string, ExpressionDefinition> table;
  return table;
}

namespace {

// The field-word table's entry for the word; null when the table does not
// hold it or its switch is off.
const IdentifierWord* findFieldWord(const std::string& word) {
  // An entry that is switched off is passed over and the search goes on, so a later entry for the
  // same word can still answer.
  for (const IdentifierWord& entry : fieldWords())
    if (strcasecmp(word.c_str(), entry.word) == 0 && (!entry.enabled || entry.enabled()))
      return &entry;
  return nullptr;
}

ScannedToken unknownWord(const std::string& word, int& parseErrors) {
  parseErrors |= kUnknownIdentifier;
  return {kTokenText, makeStringExpression(word)};
}

}  // namespace

ScannedToken lookupIdentifier(const std::string& scanned, int flags, int& parseErrors) {
  const std::string* word = &scanned;
  auto alias = aliasTable().find(scanned);
  // The alias key must match exactly, case included, unlike the field words. An empty replacement
  // counts as no alias, and a replacement is not itself looked up as an alias again.
  if (alias != aliasTable().end() && !alias->second.empty()) {
    word = &alias->second;
    for (const Keyword& k : kAliasKeywords)
      if (strcasecmp(word->c_str(), k.word) == 0) return {k.token, nullptr};
  }

  if (const IdentifierWord* entry = findFieldWord(*word)) {
    if (!entry->make) return {entry->token, nullptr};
    ExpressionNode node = entry->make(flags);
    // A refusal by the maker ends the lookup here: a definition of the same name is not tried.
    if (!node) return unknownWord(*word, parseErrors);  // not in this parse context
    return {entry->token, std::move(node)};
  }
  if (strcasecmp(word->c_str(), "listsize") == 0) return {kTokenListSize, nullptr};

  auto found = definitionTable().find(*word);
  if (found != definitionTable().end()) {
    const ExpressionDefinition& d = found->second;
    // The parse gets its own copy, as the table keeps its expression for later lookups.
    return {d.token, d.expression ? d.expression->clone() : nullptr};
  }
  return unknownWord(*word, parseErrors);
}

}  // namespace Corvanta
