/*
 * Runs a recipe by passing each stage of a mix to the rules registered for it. The order is setup
 * first, which also publishes the mix parameters, then collectors, distances and filters.
 * Distances start from the single ranking and are wrapped by each modifier in turn, and filters
 * are chained in a similar way. The role lists hold plain pointers to rules, and merging two
 * recipes joins these lists without moving the rules themselves.
 */
#include "mixing/recipes/Recipe.h"

#include "filters/ContextNodes.h"
#include "filters/EvaluationContext.h"
#include "filters/OperatorNodes.h"
#include "library/Engine.h"
#include "library/EngineListener.h"
#include "library/SongDistance.h"
#include "mixing/MixEngine.h"
#include "mixing/ProfileMixEngine.h"
#include "mixing/Rejectors.h"
#include "mixing/recipes/DistanceModifier.h"
#include "mixing/recipes/RecipeBook.h"
#include "mixing/recipes/RecipeFilter.h"
#include "mixing/recipes/SpiceJar.h"

namespace Corvanta {

Recipe::Recipe(std::wstring name) : name(std::move(name)) {}

// The role lists point into rules; clear them before the rules go.
Recipe::~Recipe() {
  setups.clear();
  collectors.clear();
  modifiers.clear();
  filters.clear();
  ranking = nullptr;
}

// Adds nothing and reports failure; merge is the way to combine two recipes.
bool Recipe::addTo(RecipeBook&, Recipe&) { return false; }

namespace {

// Version 2 is the default: 1 results only when there is a client and it does not want version 2.
int mixVersion(Engine* library) {
  if (!library) return 2;
  Client* client = library->getClient();
  if (!client || client->wantsMixVersion2()) return 2;
  return 1;
}

// The names @style and @version are also used by makeDefaultRanking, so they must be changed in
// both places.
void publishParams(EvaluationContext* context, Engine* library, int style, int variety) {
  if (!context) return;
  context->setParam(L"@style", std::make_unique<NumberExpression>(style));
  context->setParam(L"@variety", std::make_unique<NumberExpression>(variety));
  context->setParam(L"@version", std::make_unique<NumberExpression>(mixVersion(library)));
}

}  // namespace

// Every setup rule runs even after one has failed; the result only tells whether all succeeded.
// The parameters are published after the rules, with or without a failure, so setup rules can't
// count on finding them.
bool Recipe::setupSongMix(MixEngine* mix, Engine* library, int mixKind,
                          const std::vector<MusicData*>& seeds) {
  bool ok = true;
  for (SetupSpice* setup : setups)
    if (!setup->setupSongMix(mix, library, mixKind, seeds)) ok = false;
  if (mix) publishParams(mix->context.get(), library, style, variety);
  return ok;
}

bool Recipe::setupProfileMix(ProfileMixEngine* mix, Engine* library, int mixKind,
                             const std::vector<ProfileProvider*>& seeds) {
  bool ok = true;
  for (SetupSpice* setup : setups)
    if (!setup->setupProfileMix(mix, library, mixKind, seeds)) ok = false;
  if (mix) publishParams(mix->context.get(), library, style, variety);
  return ok;
}

bool Recipe::setupSongCollector(MixEngine* mix, Engine* library, PlaylistLimit& limit, int mixKind,
                                int passKind, const std::vector<MusicData*>& seeds) {
  bool ok = true;
  for (CollectorSpice* collector : collectors)
    if (!collector->setupSongCollector(mix, library, limit, mixKind, passKind, seeds)) ok = false;
  // The random rejector is added after those of the rules, and a variety of 0 adds none.
  if (variety != 0) addRandomRejector(limit, variety);
  return ok;
}

bool Recipe::setupProfileCollector(ProfileMixEngine* mix, Engine* library,
                                   ProfileCollector& collector, int mixKind, int passKind,
                                   const std::vector<ProfileProvider*>& seeds) {
  bool ok = true;
  for (CollectorSpice* rule : collectors)
    if (!rule->setupProfileCollector(mix, library, collector, mixKind, passKind, seeds)) ok = false;
  if (variety != 0) addRandomProfileRejector(collector, variety);
  return ok;
}

// A ranking that answers no distance gives none: modifiers always get an
// inner distance to wrap.
std::unique_ptr<SongDistance> Recipe::makeSongDistance(MixEngine* mix, Engine* library, Song* seed,
                                                       BySongs* generator) {
  if (!ranking) return nullptr;
  std::unique_ptr<SongDistance> d = ranking->makeSongDistance(mix, library, seed, generator);
  // List order matters: with modifiers A and B, A wraps the ranking's distance and B wraps the
  // result, so B is outermost.
  for (DistanceModifier* modifier : modifiers) {
    // Also stops when a modifier returns null; the inner distance was moved into it, so there is
    // nothing left to fall back on.
    if (!d) break;
    d = modifier->modifySongDistance(mix, library, seed, std::move(d));
  }
  return d;
}

std::unique_ptr<SongDistance> Recipe::makeMultiSongDistance(MixEngine* mix, Engine* library,
                                                            const std::vector<MusicData*>& seeds,
                                                            BySongs* generator) {
  // Without a ranking the modifiers are not run at all, and the caller must handle a null
  // distance.
  if (!ranking) return nullptr;
  std::unique_ptr<SongDistance> d = ranking->makeMultiSongDistance(mix, library, seeds, generator);
  for (DistanceModifier* modifier : modifiers) {
    if (!d) break;
    d = modifier->modifyMultiSongDistance(mix, library, seeds, std::move(d));
  }
  return d;
}

std::unique_ptr<ProfileProviderDistance> Recipe::makeProfileDistance(ProfileMixEngine* mix,
                                                                     Engine* library,
                                                                     ProfileProvider* seed) {
  if (!ranking) return nullptr;
  std::unique_ptr<ProfileProviderDistance> d = ranking->makeProfileDistance(mix, library, seed);
  for (DistanceModifier* modifier : modifiers) {
    if (!d) break;
    d = modifier->modifyProfileDistance(mix, library, seed, std::move(d));
  }
  return d;
}

std::unique_ptr<ProfileProviderDistance> Recipe::makeMultiProfileDistance(
    ProfileMixEngine* mix, Engine* library, const std::vector<ProfileProvider*>& seeds) {
  if (!ranking) return nullptr;
  std::unique_ptr<ProfileProviderDistance> d =
      ranking->makeMultiProfileDistance(mix, library, seeds);
  for (DistanceModifier* modifier : modifiers) {
    if (!d) break;
    d = modifier->modifyMultiProfileDistance(mix, library, seeds, std::move(d));
  }
  return d;
}

// The ranking alone decides whether aggregation is possible; the recipe's own flag can only turn
// it off.
bool Recipe::supportsAggregate() const { return ranking && ranking->supportsAggregate(); }

bool Recipe::isAggregate() const { return aggregate && supportsAggregate(); }

// Both conflict checks come before the first change, so a failed merge adds an error to the book
// but leaves this recipe as it was.
bool Recipe::merge(RecipeBook& book, Recipe& other) {
  if (ranking && other.ranking) {
    addRecipeError(book, *this, L"Incompatible with recipe: " + other.name);
    return false;
  }
  for (const auto& mine : controls) {
    for (const auto& theirs : other.controls) {
      if (mine->param == theirs->param) {
        addRecipeError(book, *this, L"Inputs have conflicting names: " + mine->param);
        return false;
      }
    }
  }
  if (other.ranking) ranking = other.ranking;
  // Only pointers are copied. The other recipe keeps its rules, controls, style and variety, so
  // its rules must stay alive as long as this recipe uses the joined lists.
  setups.insert(setups.end(), other.setups.begin(), other.setups.end());
  collectors.insert(collectors.end(), other.collectors.begin(), other.collectors.end());
  modifiers.insert(modifiers.end(), other.modifiers.begin(), other.modifiers.end());
  filters.insert(filters.end(), other.filters.begin(), other.filters.end());
  // One recipe that does not aggregate is enough to switch it off for the merged one.
  if (!other.aggregate) aggregate = false;
  return true;
}

// Each rule receives the filter returned by the one before and may return it unchanged or put a
// new one in front. New filters go into owned, which the caller must keep as long as the returned
// filter is in use.
GenreFilter* applyPlaylistModifiers(Recipe& recipe, GenreFilter* filter, MixEngine* mix,
                                    Engine* library, int mixKind,
                                    const std::vector<MusicData*>& seeds,
                                    std::vector<std::unique_ptr<GenreFilter>>& owned) {
  for (RecipeFilter* f : recipe.filters)
    filter = f->modifySongFilter(filter, mix, library, mixKind, seeds, owned);
  return filter;
}

GenreFilter* applyProfileModifiers(Recipe& recipe, GenreFilter* filter, ProfileMixEngine* mix,
                                   Engine* library, int mixKind,
                                   const std::vector<ProfileProvider*>& seeds,
                                   std::vector<std::unique_ptr<GenreFilter>>& owned) {
  for (RecipeFilter* f : recipe.filters)
    filter = f->modifyProfileFilter(filter, mix, library, mixKind, seeds, owned);
  return filter;
}

// Returns null when no acoustic ranking has been registered. Style and version are passed as
// parameter expressions instead of fixed numbers, so that they can be looked up by name on
// evaluation.
std::unique_ptr<DistanceSpice> makeDefaultRanking() {
  auto maker = builtInRules().acousticRanking;
  if (!maker) return nullptr;
  return maker(std::make_unique<ParamExpression>(std::make_unique<StringExpression>("@style")),
               std::make_unique<ParamExpression>(std::make_unique<StringExpression>("@version")));
}

// A named recipe marks its messages: with the name Party, "No seeds" is stored as "[Party] No
// seeds". Errors only pile up in the book, and callers decide themselves whether to go on.
void addRecipeError(RecipeBook& book, const Recipe& recipe, const std::wstring& message) {
  if (recipe.name.empty())
    book.errors.push_back(message);
  else
    book.errors.push_back(L"[" + recipe.name + L"] " + message);
}

}  // namespace Corvanta
