#pragma once
// Small libraries of analysed songs for the mixing tests.
#include <string>
#include <vector>

#include "library/Engine.h"
#include "library/Song.h"
#include "support/LibraryDoubles.h"

namespace Corvanta::mixfixtures {

// An analysed song whose 35 values all equal `value`: songs with close
// values are acoustically close.
inline Song* analysedSong(Engine& library, const std::wstring& file, int value,
                          const std::wstring& artist = L"", int seconds = 200) {
  Song* song = doubles::placeSong(library, {.file = file,
                                            .artist = artist.empty() ? L"Artist " + file : artist,
                                            .album = L"Album " + file,
                                            .seconds = seconds});
  song->analysis.fill(static_cast<int16_t>(value));
  song->flags |= Song::kAnalysed;
  return song;
}

// Songs "v0", "v1", ... with values 0, step, 2 x step, ... each by its own
// artist; returned in value order.
inline std::vector<Song*> valueLadder(Engine& library, int count, int step = 10) {
  std::vector<Song*> songs;
  for (int i = 0; i < count; ++i)
    songs.push_back(analysedSong(library, L"v" + std::to_wstring(i), i * step));
  return songs;
}

}  // namespace Corvanta::mixfixtures
