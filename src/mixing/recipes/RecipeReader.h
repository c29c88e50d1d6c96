#pragma once

#include <cstddef>
#include <string>

class XmlNode;

namespace Corvanta {

class Recipe;
class RecipeBook;

// Largest recipe or dj file (or text) read; element nesting is bounded by
// the XML reader.
constexpr size_t kMaxRecipeFileSize = 4 * 1024 * 1024;

// Reads a recipe file (isRecipeFile) or a dj file, from a path (sourceIsFile)
// or from the XML text itself. A recipe file replaces the book's recipes, a
// dj file its djs; errors describe this load only. False when the XML could
// not be parsed. Never throws for bad content.
bool loadRecipeFile(RecipeBook& book, const std::string& source, bool sourceIsFile,
                    bool isRecipeFile);

// Fills a new recipe from its element; true when it ends with a ranking.
bool readRecipeBody(Recipe& recipe, RecipeBook& book, const XmlNode& element);

// Digits 0-9 only (and points unless integerOnly), with at least one digit.
bool isNumericString(const std::string& text, bool integerOnly);

// The leading decimal number of the text (0 when there is none).
double leadingDecimal(const std::string& text);
// The leading decimal digits with an optional sign (0 when there are none).
int leadingInteger(const std::string& text);

}  // namespace Corvanta
