/*
 * Sorts a book's recipes and djs, looks them up by name and edits dj lists. Sorting compares names
 * loosely while lookup needs an exact match, so names that sort as equal can still be told apart.
 * The dj list edits work on whichever list the caller passes, judging a dj by its text, id and
 * flags.
 */
#include "mixing/recipes/RecipeBook.h"

#include <strings.h>

#include <algorithm>
#include <cstring>

#include "base/TextUtils.h"
#include "mixing/recipes/Dj.h"
#include "mixing/recipes/Recipe.h"

namespace Corvanta {

RecipeBook::RecipeBook() = default;
RecipeBook::~RecipeBook() = default;

namespace {

template <class T>
void sortByName(std::vector<std::unique_ptr<T>>& items) {
  std::sort(items.begin(), items.end(),
            [](const std::unique_ptr<T>& a, const std::unique_ptr<T>& b) {
              const int c = looseCompare(a->name.c_str(), b->name.c_str());
              if (c != 0) return c < 0;
              // Tied names are ordered by address through std::less, which is a total order even
              // for unrelated objects, where a plain < need not be.
              return std::less<const T*>()(a.get(), b.get());
            });
}

template <class T>
T* findByName(const std::vector<std::unique_ptr<T>>& items, const std::wstring& name) {
  for (const auto& item : items)
    if (item->name == name) return item.get();
  return nullptr;
}

template <class T>
std::vector<std::wstring> namesOf(const std::vector<std::unique_ptr<T>>& items) {
  std::vector<std::wstring> names;
  names.reserve(items.size());
  for (const auto& item : items) names.push_back(item->name);
  return names;
}

}  // namespace

void RecipeBook::sortRecipes() { sortByName(recipes); }
void RecipeBook::sortDjs() { sortByName(djs); }
Recipe* RecipeBook::findRecipe(const std::wstring& name) const { return findByName(recipes, name); }
Dj* RecipeBook::findDj(const std::wstring& name) const { return findByName(djs, name); }
std::vector<std::wstring> RecipeBook::recipeNames() const { return namesOf(recipes); }
std::vector<std::wstring> RecipeBook::djNames() const { return namesOf(djs); }

void RecipeBook::clearDjs(bool deleteThem) {
  // Released pointers are null by the time clear runs, so it deletes no dj.
  if (!deleteThem)
    for (auto& dj : djs) (void)dj.release();  // held elsewhere
  djs.clear();
}

bool RecipeBook::addDj(std::vector<std::unique_ptr<Dj>>& list, std::unique_ptr<Dj> dj) {
  if (!dj) return false;
  for (const auto& held : list) {
    if (strcasecmp(held->text.c_str(), dj->text.c_str()) != 0) continue;
    const bool heldId = (held->flags & Dj::kHasId) != 0;
    const bool newId = (dj->flags & Dj::kHasId) != 0;
    // With equal text, ids 7 and 9 are both kept, and so is a dj without an id beside one with id
    // 7.
    if (heldId != newId) continue;
    if (!heldId || held->id == dj->id) return false;
  }
  list.push_back(std::move(dj));
  return true;
}

void RecipeBook::removeMarkedDjs(std::vector<std::unique_ptr<Dj>>& list, DjObserver* observer,
                                 void* context) {
  std::vector<std::unique_ptr<Dj>> removed;
  auto keep = list.begin();
  for (auto& dj : list) {
    // Until the first marked dj, keep and dj are the same slot; moving a unique_ptr onto itself
    // leaves it unchanged.
    if ((dj->flags & Dj::kMarked) != 0)
      removed.push_back(std::move(dj));
    else
      *keep++ = std::move(dj);
  }
  list.erase(keep, list.end());
  // The list is already compacted when the observer is called; the removed djs die with the local
  // vector afterwards.
  if (observer)
    for (auto& dj : removed) observer->djRemoved(dj.get(), context);
}

}  // namespace Corvanta
