/*
 * Supplies the do-nothing defaults of the rule roles and turns recipe elements into rules.
 * createSpice asks the registered jars first and then a table of built-in kinds, and runs init on
 * what it gets. The caller then uses addTo to enter the rule into the list of its role. Those
 * lists hold plain pointers to the rule, so its owner has to keep it alive as long as the recipe
 * uses them.
 */
#include "mixing/recipes/Spice.h"

#include <strings.h>

#include <array>
#include <string_view>

#include "base/WideString.h"
#include "base/Xml.h"
#include "library/SongDistance.h"
#include "mixing/recipes/Recipe.h"
#include "mixing/recipes/RecipeBook.h"
#include "mixing/recipes/SpiceJar.h"
#include "mixing/recipes/SpiceMetric.h"

namespace Corvanta {

bool Spice::init(RecipeBook&, Recipe&, const XmlNode&) { return true; }
bool Spice::addTo(RecipeBook&, Recipe&) { return false; }
void Spice::addSongData(MusicData*, ExtDataRecord&) {}
std::unique_ptr<SpiceMetric> Spice::makeProfileMetric(MixEngine*, Engine*,
                                                      const std::vector<ProfileProvider*>&) {
  return nullptr;
}
std::unique_ptr<SpiceMetric> Spice::makeSongMetric(MixEngine*, Engine*,
                                                   const std::vector<MusicData*>&) {
  return nullptr;
}
void Spice::writeArtistJson(MetricText&, Artist*) {}
void Spice::writeAlbumJson(MetricText&, Album*) {}
void Spice::writeSongJson(MetricText&, Song*) {}

bool SetupSpice::addTo(RecipeBook&, Recipe& recipe) {
  recipe.setups.push_back(this);
  return true;
}

bool DistanceSpice::addTo(RecipeBook& book, Recipe& recipe) {
  // The first ranking stays in place; a later one is reported and not entered.
  if (recipe.ranking) {
    addRecipeError(book, recipe, L"Multiple rankings not allowed.");
    return false;
  }
  recipe.ranking = this;
  return true;
}

std::unique_ptr<SongDistance> DistanceSpice::makeSongDistance(MixEngine*, Engine*, Song*,
                                                              BySongs*) {
  return nullptr;
}
std::unique_ptr<SongDistance> DistanceSpice::makeMultiSongDistance(MixEngine*, Engine*,
                                                                   const std::vector<MusicData*>&,
                                                                   BySongs*) {
  return nullptr;
}
std::unique_ptr<ProfileProviderDistance> DistanceSpice::makeProfileDistance(ProfileMixEngine*,
                                                                            Engine*,
                                                                            ProfileProvider*) {
  return nullptr;
}
std::unique_ptr<ProfileProviderDistance> DistanceSpice::makeMultiProfileDistance(
    ProfileMixEngine*, Engine*, const std::vector<ProfileProvider*>&) {
  return nullptr;
}

bool CollectorSpice::addTo(RecipeBook&, Recipe& recipe) {
  recipe.collectors.push_back(this);
  return true;
}
bool CollectorSpice::setupSongCollector(MixEngine*, Engine*, PlaylistLimit&, int, int,
                                        const std::vector<MusicData*>&) {
  // True with nothing added, so a rule may override the set-up for songs, for profiles or for
  // both.
  return true;
}
bool CollectorSpice::setupProfileCollector(ProfileMixEngine*, Engine*, ProfileCollector&, int, int,
                                           const std::vector<ProfileProvider*>&) {
  return true;
}

namespace {

// The built-in kinds in the order they are compared; a null member makes
// no rule.
struct BuiltInKind {
  const char* name;
  // A pointer to a member rather than the maker itself, so createSpice reads the maker in force at
  // the time of the call.
  BuiltInRules::Maker BuiltInRules::*maker;
};

// The size has to equal the number of entries: a spare element would have a null name, which
// strcasecmp must not be given. An entry with a null member reserves the name without making a
// rule.
constexpr std::array<BuiltInKind, 16> kBuiltInKinds{{
    {"acoustic", &BuiltInRules::acoustic},
    {"associations", &BuiltInRules::associations},
    {"combo", &BuiltInRules::combo},
    {"constraint", &BuiltInRules::constraint},
    {"discovery", nullptr},
    {"fingerprint", &BuiltInRules::fingerprint},
    {"fixed", &BuiltInRules::fixed},
    {"jitter", &BuiltInRules::jitter},
    {"lyrics", &BuiltInRules::lyrics},
    {"lyricstyle", &BuiltInRules::lyricStyle},
    {"modifier", &BuiltInRules::modifier},
    {"modifiers", &BuiltInRules::modifier},
    {"variety", &BuiltInRules::variety},
    {"buddy", nullptr},
    {"friendcasting", nullptr},
    {"related", &BuiltInRules::related},
}};

// Kept apart from the table above: a new built-in kind needs an entry there to be created and one
// here to be recognised by isRuleElement.
constexpr std::array<std::string_view, 15> kRuleElements{
    "acoustic",  "associations", "buddy",    "combo",         "constraint",
    "discovery", "fingerprint",  "fixed",    "friendcasting", "jitter",
    "lyrics",    "lyricstyle",   "modifier", "modifiers",     "related"};

}  // namespace

std::unique_ptr<Spice> createSpice(RecipeBook& book, Recipe& recipe, const XmlNode& element) {
  std::unique_ptr<Spice> spice;
  auto jar = spiceJars.find(element.name);
  // A jar that matches wins even over a built-in kind of the same name, and the table is then not
  // tried.
  if (jar != spiceJars.end()) {
    spice = jar->second->create();
  } else {
    for (const BuiltInKind& kind : kBuiltInKinds) {
      if (strcasecmp(kind.name, element.name.c_str()) != 0) continue;
      if (kind.maker) {
        BuiltInRules::Maker maker = builtInRules().*kind.maker;
        // The maker itself may also be null, and then no rule results.
        if (maker) spice = maker(recipe);
      }
      // The first matching name ends the search, whether or not it made a rule.
      break;
    }
  }
  // An unknown name or a kind without a maker gives null with no error recorded here; only a
  // failed init is reported.
  if (!spice) return nullptr;
  if (!spice->init(book, recipe, element)) {
    // Comes in addition to any error init recorded itself, so one bad element can leave two
    // messages. The rule is destroyed on return.
    addRecipeError(book, recipe, L"Spice was unable to initialize: " + toWideString(element.name));
    return nullptr;
  }
  return spice;
}

// Letter case matters here but not for built-in kinds in createSpice: "Combo" can be created as
// combo, yet is not recognised here unless a jar has that name.
bool isRuleElement(const std::string& name) {
  for (std::string_view known : kRuleElements)
    if (known == name) return true;
  return spiceJars.count(name) != 0;
}

}  // namespace Corvanta
