/*
 * Turns recipe or dj XML into the objects of a RecipeBook. A load checks the size, builds the
 * declarations to parse against, parses, and only then replaces the book's recipes or djs, so a
 * failed parse leaves the previous ones in place. Each recipe element creates its controls and
 * rules in document order, and each rule then enters itself into the recipe. Problems with single
 * elements become error lines and reading goes on. The number helpers at the end read a leading
 * number and ignore what follows it.
 */
#include "mixing/recipes/RecipeReader.h"

#include <sys/stat.h>

#include <array>
#include <climits>
#include <cstdlib>
#include <string_view>

#include "base/WideString.h"
#include "base/Xml.h"
#include "mixing/recipes/Dj.h"
#include "mixing/recipes/Recipe.h"
#include "mixing/recipes/RecipeBook.h"
#include "mixing/recipes/RecipeControls.h"
#include "mixing/recipes/SpiceJar.h"

namespace Corvanta {

namespace {

constexpr std::array<const char*, 15> kRecipeRules{
    "acoustic",  "associations", "buddy",    "combo",         "constraint",
    "discovery", "fingerprint",  "fixed",    "friendcasting", "jitter",
    "lyrics",    "lyricstyle",   "modifier", "modifiers",     "related"};

constexpr std::array<const char*, 16> kNestedRules{
    "acoustic", "associations", "combo",      "constraint", "fingerprint", "fixed",
    "jitter",   "lyrics",       "lyricstyle", "modifier",   "modifiers",   "related",
    "angle",    "genre",        "geo",        "social"};

constexpr std::array<const char*, 17> kRuleAttributes{
    "cond", "angles", "group", "style",    "version", "scale", "cutoff", "min",    "max",
    "host", "port",   "type",  "distance", "low",     "high",  "weight", "variety"};

bool isOn(const std::string& value) { return value == "on" || value == "true"; }

// The declarations a load parses against. The root element may have any
// name; only its declared children count.
struct RecipeDeclarations {
  // The specs refer to one another by address, so this object has to stay in place while it is in
  // use.
  XmlElementSpec root;
  XmlElementSpec recipe;
  XmlElementSpec input;
  XmlElementSpec rule;
  XmlElementSpec dj;
  XmlElementSpec context;
  XmlElementSpec leaf;
  XmlElementSpec era;

  explicit RecipeDeclarations(bool djFile) {
    root.addChild("recipe", &recipe);
    for (const char* a : {"default", "hidden", "name", "aggregate"}) recipe.addAttribute(a);
    recipe.addChild("input", &input);
    for (const char* a : {"param", "type", "label", "value", "min", "max", "minLabel", "maxLabel"})
      input.addAttribute(a);
    // One spec serves all these names, so each of them accepts the same attributes and nested
    // rules.
    for (const char* name : kRecipeRules) recipe.addChild(name, &rule);
    for (const char* a : kRuleAttributes) rule.addAttribute(a);
    rule.keepText = true;
    for (const auto& [name, jar] : spiceJars) {
      // A jar may return null, in which case no element is declared for it under the recipe.
      XmlElementSpec* declared = jar->addAttributes(rule);
      if (declared) recipe.addChild(name, declared);
    }
    // The rule spec becomes its own child, which lets rules nest to any depth the reader permits.
    for (const char* name : kNestedRules) rule.addChild(name, &rule);
    if (!djFile) return;
    root.addChild("dj", &dj);
    for (const char* a : {"avatar", "creator", "description", "name", "id", "shuffle", "style",
                          "variety", "requires"})
      dj.addAttribute(a);
    dj.addChild("recipe", &recipe);
    dj.addChild("context", &context);
    for (const char* a : {"tempo", "bass", "energy"}) context.addAttribute(a);
    for (const char* name : {"artist", "album", "song"}) context.addChild(name, &leaf);
    context.addChild("era", &era);
    era.addAttribute("low");
    era.addAttribute("high");
  }
};

// Recipe files are small; anything far larger is refused before parsing.
bool tooLarge(const std::string& source, bool sourceIsFile) {
  // The limit itself still passes: 4194304 bytes are read, 4194305 are refused.
  if (!sourceIsFile) return source.size() > kMaxRecipeFileSize;
  struct stat info {};
  if (stat(source.c_str(), &info) != 0) return false;  // the parser reports it
  return static_cast<unsigned long long>(info.st_size) > kMaxRecipeFileSize;
}

void readRecipes(RecipeBook& book, const XmlNode& root) {
  book.recipes.clear();
  for (const auto& child : root.children) {
    if (child->name != "recipe") continue;
    auto recipe = std::make_unique<Recipe>(toWideString(child->getAttribute("name")));
    // A recipe that fails is reported and dropped at the end of the iteration, while the others
    // still load.
    if (readRecipeBody(*recipe, book, *child)) {
      // Here the attribute's presence counts, not its wording: any non-empty text sets the flag,
      // unlike aggregate, which must be "on" or "true".
      recipe->isDefault = !child->getAttribute("default").empty();
      recipe->hidden = !child->getAttribute("hidden").empty();
      book.recipes.push_back(std::move(recipe));
    } else {
      addRecipeError(book, *recipe, L"Failed to initialize.");
    }
  }
  book.sortRecipes();
}

void readDjs(RecipeBook& book, const XmlNode& root) {
  book.djs.clear();
  std::vector<XmlNode*> found;
  root.findChildren("dj", found);
  if (found.empty()) {
    book.errors.emplace_back(L"Missing dj tag.");
  } else {
    // Extra dj tags are reported, but the first one is still read.
    if (found.size() > 1) book.errors.emplace_back(L"Too many dj tags in a single file.");
    auto dj = std::make_unique<Dj>();
    dj->read(book, *found.front());
    book.djs.push_back(std::move(dj));
  }
  book.sortDjs();
}

}  // namespace

bool loadRecipeFile(RecipeBook& book, const std::string& source, bool sourceIsFile,
                    bool isRecipeFile) {
  // Runs before the declarations are built, because their constructor walks spiceJars.
  registerRuleJars();
  book.errors.clear();
  if (tooLarge(source, sourceIsFile)) {
    book.errors.push_back(L"File is too large: " +
                          toWideString(sourceIsFile ? source : std::string("(text)")));
    return false;
  }
  RecipeDeclarations declarations(!isRecipeFile);
  std::string error;
  std::unique_ptr<XmlNode> root = sourceIsFile
                                      ? parseXmlFile(declarations.root, source.c_str(), error)
                                      : parseXml(declarations.root, source, error);
  if (!root) {
    if (!error.empty()) book.errors.push_back(toWideString(error));
    return false;
  }
  if (isRecipeFile)
    readRecipes(book, *root);
  else
    readDjs(book, *root);
  // True means the XML was parsed; the book may still hold error lines, for instance for a missing
  // dj tag.
  return true;
}

bool readRecipeBody(Recipe& recipe, RecipeBook& book, const XmlNode& element) {
  recipe.aggregate = isOn(element.getAttribute("aggregate"));
  for (const auto& childPtr : element.children) {
    const XmlNode& child = *childPtr;
    if (child.name == "input") {
      const std::wstring param = toWideString(child.getAttribute("param"));
      const std::string type = child.getAttribute("type");
      const std::wstring label = toWideString(child.getAttribute("label"));
      if (type == "checkbox") {
        recipe.controls.push_back(
            std::make_unique<CheckboxControl>(param, label, isOn(child.getAttribute("value"))));
      } else if (type == "slider") {
        recipe.controls.push_back(std::make_unique<SliderControl>(
            param, label, toWideString(child.getAttribute("minLabel")),
            toWideString(child.getAttribute("maxLabel")), leadingDecimal(child.getAttribute("min")),
            leadingDecimal(child.getAttribute("max")),
            leadingDecimal(child.getAttribute("value"))));
      } else {
        book.errors.push_back(L"[" + param + L"] Unknown control type: " + toWideString(type));
      }
      continue;
    }
    if (!isRuleElement(child.name)) continue;
    std::unique_ptr<Spice> rule = createSpice(book, recipe, child);
    if (rule) {
      // The recipe takes ownership before addTo runs, so the pointers that addTo stores refer to a
      // rule the recipe already keeps alive.
      recipe.rules.push_back(std::move(rule));
      recipe.rules.back()->addTo(book, recipe);
    } else if (child.name == "spice") {
      const std::string type = child.getAttribute("type");
      if (type.empty())
        book.errors.emplace_back(L"Missing rule type.");
      else
        book.errors.push_back(L"Invalid rule type: " + toWideString(type));
    }
  }
  // Checked after all children, since a rule anywhere in the element may supply the ranking. The
  // fallback is owned by defaultRanking; ranking only points to it.
  if (!recipe.ranking) {
    recipe.defaultRanking = makeDefaultRanking();
    if (recipe.defaultRanking)
      recipe.ranking = recipe.defaultRanking.get();
    else
      addRecipeError(book, recipe, L"Recipe has no ranking method.");
  }
  return recipe.ranking != nullptr;
}

// Tests characters without parsing: "12" passes, "-5" fails on its sign, and "." or an empty text
// fails for want of a digit.
bool isNumericString(const std::string& text, bool integerOnly) {
  bool digit = false;
  for (char c : text) {
    if (c >= '0' && c <= '9')
      digit = true;
    else if (c != '.' || integerOnly)
      return false;
  }
  return digit;
}

// Finds the end of the number first, because strtod alone would also accept hexadecimal, "inf" and
// "nan": "0x1A" is cut to "0" and gives 0. Leading blanks are not skipped, so " 5" gives 0 too.
double leadingDecimal(const std::string& text) {
  // Only plain decimal notation: sign, digits, point, digits, exponent.
  size_t i = 0;
  const size_t n = text.size();
  auto isDigit = [&](size_t k) { return k < n && text[k] >= '0' && text[k] <= '9'; };
  if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
  size_t digits = 0;
  while (isDigit(i)) ++i, ++digits;
  if (i < n && text[i] == '.') {
    ++i;
    while (isDigit(i)) ++i, ++digits;
  }
  // Digits on either side of the point are enough: "-.5" gives -0.5 and "5." gives 5, but "-."
  // ends here.
  if (digits == 0) return 0.0;
  if (i < n && (text[i] == 'e' || text[i] == 'E')) {
    size_t j = i + 1;
    if (j < n && (text[j] == '+' || text[j] == '-')) ++j;
    // The exponent counts only if it has a digit; "1.5e+x" keeps i before the "e" and yields 1.5.
    if (isDigit(j)) {
      while (isDigit(j)) ++j;
      i = j;
    }
  }
  return std::strtod(text.substr(0, i).c_str(), nullptr);
}

int leadingInteger(const std::string& text) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  long long value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    // Capping at INT_MAX + 1 in each round keeps the next multiplication within long long, however
    // many digits follow. The extra 1 leaves room for INT_MIN.
    if (value > static_cast<long long>(INT_MAX) + 1) value = static_cast<long long>(INT_MAX) + 1;
  }
  if (negative) value = -value;
  // With a 32-bit int, "9999999999" is capped at 2147483648 and lowered here to 2147483647, while
  // "-9999999999" stays at -2147483648.
  if (value > INT_MAX) value = INT_MAX;
  return static_cast<int>(value);
}

}  // namespace Corvanta
