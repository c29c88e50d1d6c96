#pragma once

#include <memory>
#include <string>
#include <vector>

#include "mixing/recipes/RecipeControls.h"
#include "mixing/recipes/Spice.h"

namespace Corvanta {

class DistanceModifier;
class GenreFilter;
class RecipeFilter;

// A named mixing recipe: owns its rules and controls, sorts the rules into
// role lists as they enter, and acts towards the mix engine as one rule with
// all three roles. The role lists point into the rule list (filters may
// also point to filter objects that a rule owns).
class Recipe : public SetupSpice, public DistanceSpice, public CollectorSpice {
 public:
  explicit Recipe(std::wstring name);
  ~Recipe() override;

  // A recipe is never a rule of another recipe.
  bool addTo(RecipeBook& book, Recipe& recipe) override;
  DistanceSpice* asDistanceSpice() override { return this; }

  // Every setup rule is called (even after a false); then "@style",
  // "@variety" and "@version" are set in the mix's context.
  bool setupSongMix(MixEngine* mix, Engine* library, int mixKind,
                    const std::vector<MusicData*>& seeds) override;
  bool setupProfileMix(ProfileMixEngine* mix, Engine* library, int mixKind,
                       const std::vector<ProfileProvider*>& seeds) override;
  // Every collector rule, then a random rejector when variety is not 0.
  bool setupSongCollector(MixEngine* mix, Engine* library, PlaylistLimit& limit, int mixKind,
                          int passKind, const std::vector<MusicData*>& seeds) override;
  bool setupProfileCollector(ProfileMixEngine* mix, Engine* library, ProfileCollector& collector,
                             int mixKind, int passKind,
                             const std::vector<ProfileProvider*>& seeds) override;
  // The ranking's distance wrapped by every modifier in entry order; null
  // without a ranking.
  std::unique_ptr<SongDistance> makeSongDistance(MixEngine* mix, Engine* library, Song* seed,
                                                 BySongs* generator) override;
  std::unique_ptr<SongDistance> makeMultiSongDistance(MixEngine* mix, Engine* library,
                                                      const std::vector<MusicData*>& seeds,
                                                      BySongs* generator) override;
  std::unique_ptr<ProfileProviderDistance> makeProfileDistance(ProfileMixEngine* mix,
                                                               Engine* library,
                                                               ProfileProvider* seed) override;
  std::unique_ptr<ProfileProviderDistance> makeMultiProfileDistance(
      ProfileMixEngine* mix, Engine* library, const std::vector<ProfileProvider*>& seeds) override;
  bool supportsAggregate() const override;

  // The aggregate flag and a ranking that supports it.
  bool isAggregate() const;
  // Stores a ranking without the check of addTo.
  void setRanking(DistanceSpice* spice) { ranking = spice; }
  // Takes the other's ranking and role lists (not its rules or controls);
  // refuses when both have a ranking or controls share a parameter name.
  bool merge(RecipeBook& book, Recipe& other);

  std::wstring name;
  std::vector<std::unique_ptr<Spice>> rules;
  std::vector<std::unique_ptr<Control>> controls;
  std::vector<SetupSpice*> setups;
  std::vector<CollectorSpice*> collectors;
  std::vector<DistanceModifier*> modifiers;
  std::vector<RecipeFilter*> filters;
  DistanceSpice* ranking = nullptr;
  std::unique_ptr<DistanceSpice> defaultRanking;
  bool aggregate = false;
  bool isDefault = false;
  bool hidden = false;
  int style = 0;
  int variety = 0;
};

// The candidate filter passed through every recipe filter in order; new
// filters go to the caller's owned list.
GenreFilter* applyPlaylistModifiers(Recipe& recipe, GenreFilter* filter, MixEngine* mix,
                                    Engine* library, int mixKind,
                                    const std::vector<MusicData*>& seeds,
                                    std::vector<std::unique_ptr<GenreFilter>>& owned);
GenreFilter* applyProfileModifiers(Recipe& recipe, GenreFilter* filter, ProfileMixEngine* mix,
                                   Engine* library, int mixKind,
                                   const std::vector<ProfileProvider*>& seeds,
                                   std::vector<std::unique_ptr<GenreFilter>>& owned);

// An acoustic ranking that follows the "@style" and "@version" parameters;
// null while no acoustic kind is registered.
std::unique_ptr<DistanceSpice> makeDefaultRanking();

// "[" + recipe name + "] " + message, or the message alone for an unnamed
// recipe.
void addRecipeError(RecipeBook& book, const Recipe& recipe, const std::wstring& message);

}  // namespace Corvanta
