#include <cstddef>
#include <cstdint>
#include <string>

#include "mixing/recipes/Dj.h"
#include "mixing/recipes/Recipe.h"
#include "mixing/recipes/RecipeBook.h"
#include "mixing/recipes/RecipeReader.h"

// Recipe and dj files come from outside: every input is read both ways.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  Corvanta::RecipeBook book;
  Corvanta::loadRecipeFile(book, text, false, true);
  Corvanta::loadRecipeFile(book, text, false, false);
  for (const auto& dj : book.djs) (void)dj->songDataText(nullptr);
  book.sortRecipes();
  return 0;
}
