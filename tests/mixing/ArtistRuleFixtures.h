#pragma once
// Artists with weighted lists and social links, and songs by them, for the
// tests of the artist comparison rules.
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>

#include "library/Artist.h"
#include "library/CustomFieldContainer.h"
#include "library/Engine.h"
#include "library/Song.h"
#include "mixing/recipes/FixedDistance.h"
#include "support/LibraryDoubles.h"

namespace Corvanta::artistfixtures {

// Fixed inner distances of one form (FixedDistance has both).
inline std::unique_ptr<SongDistance> songFixed(double value) {
  return std::make_unique<FixedDistance>(value);
}
inline std::unique_ptr<ProfileProviderDistance> profileFixed(double value) {
  return std::make_unique<FixedDistance>(value);
}

// A weighted list block: count, then (id, weight) pairs in the given order.
inline ShortPairs weightedList(std::initializer_list<std::pair<int, int>> pairs) {
  ShortPairs list = makeShortPairs(static_cast<int16_t>(pairs.size()));
  int i = 1;
  for (const auto& [id, weight] : pairs) {
    list[i++] = static_cast<int16_t>(id);
    list[i++] = static_cast<int16_t>(weight);
  }
  return list;
}

inline IntPairs socialLinks(std::initializer_list<std::pair<int32_t, uint32_t>> pairs) {
  IntPairs list = makeIntPairs(static_cast<int32_t>(pairs.size()));
  int i = 1;
  for (const auto& [id, value] : pairs) {
    list[i++] = id;
    list[i++] = static_cast<int32_t>(value);
  }
  return list;
}

inline void setList(Artist* artist, int field, ShortPairs list) {
  artist->setCustomPointer(field, list.release());
}

inline void setLinks(Artist* artist, IntPairs links) {
  artist->setCustomPointer(Artist::kSocialLinksField, links.release());
}

// A song by the named artist (the artist made on first use).
inline Song* songBy(Engine& library, const std::wstring& file, const std::wstring& artist) {
  return doubles::placeSong(library, {.file = file, .artist = artist, .album = L"Album " + file});
}

}  // namespace Corvanta::artistfixtures
