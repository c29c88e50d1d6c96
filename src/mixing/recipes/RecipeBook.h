#pragma once

#include <memory>
#include <string>
#include <vector>

namespace Corvanta {

class Dj;
class Recipe;

// What loading recipe and dj files produced: the recipes, the djs and one
// wide line per problem of the last load.
class RecipeBook {
 public:
  RecipeBook();
  ~RecipeBook();
  RecipeBook(const RecipeBook&) = delete;
  RecipeBook& operator=(const RecipeBook&) = delete;

  // By name under the loose comparison; equal names keep the lower address
  // first.
  void sortRecipes();
  void sortDjs();
  // The first exact match, or null.
  Recipe* findRecipe(const std::wstring& name) const;
  Dj* findDj(const std::wstring& name) const;
  std::vector<std::wstring> recipeNames() const;
  std::vector<std::wstring> djNames() const;
  // Empties the dj list; without deleteThem the djs are released to
  // whoever holds them elsewhere.
  void clearDjs(bool deleteThem);

  // Appends unless the list holds a dj with the same text (ignoring case)
  // and the same id; answers whether it was appended.
  static bool addDj(std::vector<std::unique_ptr<Dj>>& list, std::unique_ptr<Dj> dj);
  // Told of each dj removed by removeMarkedDjs before it is deleted.
  class DjObserver {
   public:
    virtual ~DjObserver() = default;
    virtual void djRemoved(Dj* dj, void* context) = 0;
  };
  // Removes and deletes every dj whose flag bit 2 is set.
  static void removeMarkedDjs(std::vector<std::unique_ptr<Dj>>& list, DjObserver* observer,
                              void* context);

  std::vector<std::unique_ptr<Dj>> djs;
  std::vector<std::unique_ptr<Recipe>> recipes;
  std::vector<std::wstring> errors;
};

}  // namespace Corvanta
