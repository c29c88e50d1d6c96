#pragma once
// Recipes read from XML text and mixed against a small library, for the
// rule kinds' tests.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/Random.h"
#include "filters/EvaluationContext.h"
#include "library/Engine.h"
#include "library/Song.h"
#include "library/SongDistance.h"
#include "mixing/MixEngine.h"
#include "mixing/MixFixtures.h"
#include "mixing/recipes/AcousticSpiceRegistration.h"
#include "mixing/recipes/Recipe.h"
#include "mixing/recipes/RecipeBook.h"
#include "mixing/recipes/RecipeReader.h"
#include "support/LibraryDoubles.h"

namespace Corvanta::rulefixtures {

class RuleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    doubles::installFakeFilterServices();
    registerAcousticRuleKinds();
    seedRandom(7);
  }

  // The one recipe of `<recipes><recipe name="R">body</recipe></recipes>`,
  // or null; the book keeps the errors.
  Recipe* load(const std::string& body) {
    const std::string xml = "<recipes><recipe name=\"R\">" + body + "</recipe></recipes>";
    EXPECT_TRUE(loadRecipeFile(book, xml, false, true));
    recipe = book.recipes.empty() ? nullptr : book.recipes.front().get();
    return recipe;
  }

  std::vector<std::wstring> errors() const { return book.errors; }

  Song* song(const std::wstring& file, int value) {
    return mixfixtures::analysedSong(library, file, value);
  }

  // Sets the mix up as the mix engine does, then composes the ranking.
  std::unique_ptr<SongDistance> distanceFor(const std::vector<MusicData*>& seeds) {
    prepareMix(seeds);
    return recipe->makeMultiSongDistance(&mix, &library, seeds, nullptr);
  }

  void prepareMix(const std::vector<MusicData*>& seeds) {
    if (mix.sources.empty()) mix.addEngine(&library);
    mix.setRecipeContext(nullptr, recipe);
    if (mix.context) mix.context->seeds = seeds;
    recipe->setupSongMix(&mix, &library, kNewMix, seeds);
  }

  template <class T>
  T* rule(size_t index = 0) {
    return recipe != nullptr && index < recipe->rules.size()
               ? dynamic_cast<T*>(recipe->rules[index].get())
               : nullptr;
  }

  Engine library;
  RecipeBook book;
  Recipe* recipe = nullptr;
  MixEngine mix;
};

}  // namespace Corvanta::rulefixtures
