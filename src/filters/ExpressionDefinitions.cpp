/*
 * Refills the definition, alias and power column tables from a text file, holding the parser lock
 * throughout. Each line is sorted by its punctuation: a bracketed name goes to the power column
 * hook, a colon makes a parsed definition, and otherwise an equals sign makes an alias kept as
 * text. Lines that fit none of these, or whose expression yields no tree, are skipped without
 * ending the load.
 */
#include "filters/ExpressionDefinitions.h"

#include <strings.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "base/FileUtils.h"
#include "base/Locks.h"
#include "base/Log.h"
#include "base/TextUtils.h"
#include "base/platform/Platform.h"
#include "filters/ExpressionHooks.h"
#include "filters/ExpressionParser.h"
#include "filters/IdentifierLookup.h"

namespace Corvanta {

namespace {

struct FileCloser {
  void operator()(FILE* f) const { std::fclose(f); }
};

// The caller has checked that the line starts with '[', so the name begins at index 1. "[Mood]#x"
// gives name "Mood", kind 1 and text "x"; without a marker the kind is 0.
void readSection(const std::string& line) {
  const size_t close = line.find(']');
  if (close == std::string::npos) return;
  const std::string name = line.substr(1, close - 1);
  int kind = 0;
  size_t from = close + 1;
  if (from < line.size() && line[from] == '#') {
    kind = 1;
    ++from;
  } else if (from < line.size() && line[from] == '@') {
    kind = 2;
    ++from;
  }
  const ExpressionHooks& hooks = expressionHooks();
  if (hooks.addPowerColumn && !hooks.addPowerColumn(name, line.substr(from), kind))
    logMessage(0, "Too many power columns");
}

// The token a leading type word names, with the word cut from the value.
int takeTypeWord(std::string& value) {
  static constexpr struct {
    const char* word;
    int token;
  } kTypes[] = {{"adj", kTokenAdjective},
                {"noun", kTokenNoun},
                {"num", kTokenNumber},
                {"str", kTokenText},
                {"mor", kTokenEither}};
  for (const auto& t : kTypes) {
    const size_t n = std::strlen(t.word);
    // The length test makes value[n] a real character, and requiring a space there keeps "number"
    // from being read as "num".
    if (value.size() > n && strncasecmp(value.c_str(), t.word, n) == 0 &&
        std::isspace(static_cast<unsigned char>(value[n]))) {
      value = trim(value.substr(n));
      return t.token;
    }
  }
  return 0;
}

void readDefinition(const std::string& line) {
  // A colon wins over an equals sign: "a: b = c" defines a as the expression "b = c" rather than
  // making an alias.
  size_t split = line.find(':');
  const bool isAlias = split == std::string::npos;
  if (isAlias) split = line.find('=');
  if (split == std::string::npos) return;
  const std::string name = trim(line.substr(0, split));
  std::string value = trim(line.substr(split + 1));
  if (name.empty() || value.empty()) return;
  const unsigned char first = static_cast<unsigned char>(name[0]);
  if (!((first >= 'a' && first <= 'z') || (first >= 'A' && first <= 'Z') || first == '_')) return;
  if (isAlias) {
    aliasTable()[name] = value;
    return;
  }
  int token = takeTypeWord(value);
  ExpressionNode tree = parseExpression(value.c_str(), 0);
  if (!tree) return;
  // With no type word the tree's own result type is used, except that a boolean result is stored
  // as an adjective.
  if (token == 0) {
    token = tree->resultType();
    if (token == kBooleanResult) token = kTokenAdjective;
  }
  // A later line with the same name replaces the earlier definition.
  definitionTable()[name] = ExpressionDefinition{std::move(tree), token};
}

}  // namespace

void loadDefinitions(const wchar_t* path) {
  // The tables are read by every parse; parses wait while they change.
  LoggedLock lock(parserMutex, kParserLockId);
  // Emptied before the file is opened, so a null path or a file that can't be opened leaves no old
  // entries behind.
  definitionTable().clear();
  aliasTable().clear();
  if (auto clear = expressionHooks().clearPowerColumns) clear();

  std::unique_ptr<FILE, FileCloser> file(path ? wfopen(path, L"rt") : nullptr);
  if (!file) return;
  std::string line;
  int lastEnd = 0;
  while (readLine(line, file.get(), &lastEnd)) {
    line.resize(std::strlen(line.c_str()));  // the text ends at a zero byte
    if (!line.empty() && line[0] == '[' && line.find(']') != std::string::npos) {
      readSection(line);  // what is left of the line could name nothing
      continue;
    }
    readDefinition(line);
  }
}

}  // namespace Corvanta
