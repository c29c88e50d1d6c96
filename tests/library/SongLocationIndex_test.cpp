// The flat location index against a plain map, through long runs of
// additions and removals that wrap around the table and free slots inside
// runs of colliding entries.

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "library/SongLocationIndex.h"

namespace Corvanta {
namespace {

Song* fakeSong(size_t n) { return reinterpret_cast<Song*>(static_cast<uintptr_t>(16 * (n + 1))); }

TEST(SongLocationIndex, AgreesWithAMapThroughAdditionsAndRemovals) {
  // Stable names for the keys to view: a few folders, many file names.
  std::vector<std::wstring> folders = {L"/music/a", L"/music/b", L"", L"/music/a/b"};
  std::vector<std::wstring> files;
  for (int i = 0; i < 200; ++i) files.push_back(L"track " + std::to_wstring(i) + L".mp3");
  files.push_back(L"");
  std::mt19937 random(7);
  for (const size_t live : {size_t(5), size_t(40), size_t(400)}) {
    SongLocationIndex index;
    std::map<std::pair<size_t, size_t>, Song*> model;
    for (int step = 0; step < 20000; ++step) {
      const size_t f = random() % folders.size();
      const size_t n = random() % files.size();
      const SongLocationIndex::Key key{folders[f], files[n]};
      const bool add = model.size() < live ? random() % 4 != 0 : random() % 4 == 0;
      auto* found = index.find(key);
      auto modelled = model.find({f, n});
      ASSERT_EQ(found != nullptr, modelled != model.end()) << step;
      if (found) ASSERT_EQ(found->song, modelled->second);
      if (add) {
        Song* song = fakeSong(step);
        index.emplace(key, song);
        model.emplace(std::make_pair(f, n), song);  // an entry already there stays
      } else if (found) {
        index.erase(found);
        model.erase(modelled);
      }
      ASSERT_EQ(index.size(), model.size());
    }
    for (const auto& [at, song] : model) {
      const auto* found = index.find({folders[at.first], files[at.second]});
      ASSERT_TRUE(found);
      EXPECT_EQ(found->song, song);
    }
  }
}

TEST(SongLocationIndex, KeysDifferOnlyWhereTheirNamesDo) {
  SongLocationIndex index;
  const std::wstring a = L"/m/x", b = L"/m/x/", c = L"y", d = L"Y";
  index.emplace({a, c}, fakeSong(1));
  index.emplace({b, c}, fakeSong(2));
  index.emplace({a, d}, fakeSong(3));
  ASSERT_TRUE(index.find({a, c}));
  EXPECT_EQ(index.find({a, c})->song, fakeSong(1));
  EXPECT_EQ(index.find({b, c})->song, fakeSong(2));
  EXPECT_EQ(index.find({a, d})->song, fakeSong(3));
  EXPECT_FALSE(index.find({b, d}));
  index.clear();
  EXPECT_FALSE(index.find({a, c}));
  EXPECT_EQ(index.size(), 0u);
}

}  // namespace
}  // namespace Corvanta
