// A user playlist holding a mixed list, through a whole cache file with the
// real playlist and generator code on both sides.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/DataInput.h"
#include "base/DataOutput.h"
#include "filters/FilterRegistration.h"
#include "filters/UserPlaylist.h"
#include "library/Engine.h"
#include "library/Song.h"
#include "mixing/ListGenerator.h"
#include "mixing/MixRegistration.h"
#include "mixing/VirtualData.h"
#include "support/LibraryDoubles.h"

namespace Corvanta {
namespace {

// Names are compared because loading creates new Song objects. A null entry becomes "(null)", so a
// lost song shows up as a mismatch instead of a crash.
std::vector<std::wstring> filesOf(const std::vector<Song*>& songs) {
  std::vector<std::wstring> files;
  for (const Song* song : songs) files.emplace_back(song ? song->fileName : L"(null)");
  return files;
}

TEST(MixedListCache, PlaylistWithABySongsListRoundTrips) {
  registerFilterLanguage();
  registerMixing();
  Engine library;
  std::vector<Song*> songs;
  // Seven songs give every role below its own: 0 is the seed, 3, 1 and 5 the list, 6 the extra
  // seed, 2 avoided and 4 excluded. Two lists swapped on the way would show.
  for (int i = 0; i < 7; ++i)
    songs.push_back(doubles::placeSong(
        library, {.file = L"s" + std::to_wstring(i) + L".mp3", .artist = L"A", .album = L"X"}));

  auto* playlist = new UserPlaylist();
  library.playlists.push_back(playlist);  // deleted with the library
  playlist->setName(L"Road mix");
  VirtualData catalogue(0);
  auto made =
      std::make_unique<BySongs>(std::vector<MusicData*>{songs[0], &catalogue},
                                std::vector<Song*>{songs[3], songs[1], songs[5]}, L"Other list", 7);
  made->name = L"Mixed";
  made->genreNames = {L"Rock", L"Jazz"};
  made->addExtraSeed(songs[6]);
  made->avoidSong(songs[2]);
  made->excludeSong(songs[4]);
  playlist->pushGenerator(ListGeneratorPtr(made.release()));

  BufferDataOutput out;
  ASSERT_TRUE(library.write(out, Engine::kCacheVersion));
  BufferDataInput in("cache", out.bytes());
  std::unique_ptr<Engine> back = Engine::read(in, nullptr, false, false, nullptr, 0);
  ASSERT_TRUE(back);
  ASSERT_EQ(back->playlists.size(), 1u);
  UserPlaylist* again = back->playlists[0];
  EXPECT_EQ(again->name(), L"Road mix");
  ASSERT_TRUE(again->currentIsBySongs());
  const auto* list = dynamic_cast<const BySongs*>(again->getBySongsGenerator());
  ASSERT_NE(list, nullptr);

  // Every list names the loaded library's songs; the catalogue seed is not
  // stored.
  using Files = std::vector<std::wstring>;
  EXPECT_EQ(filesOf(list->songs), (Files{L"s3.mp3", L"s1.mp3", L"s5.mp3"}));
  // Matching names alone would also hold for songs of the first library; an index of 0 or more
  // shows that the pointers belong to the loaded one.
  for (const Song* song : list->songs) EXPECT_GE(back->getSongIndex(song), 0);
  ASSERT_EQ(list->seeds.size(), 1u);
  EXPECT_EQ(list->seeds[0], back->songs[0].get());
  EXPECT_EQ(filesOf(list->extraSeeds), Files{L"s6.mp3"});
  EXPECT_EQ(filesOf(list->avoided), Files{L"s2.mp3"});
  EXPECT_EQ(filesOf(list->excluded), Files{L"s4.mp3"});
  EXPECT_EQ(list->referenceName, L"Other list");
  EXPECT_EQ(list->genreNames, (std::vector<std::wstring>{L"Rock", L"Jazz"}));
  EXPECT_EQ(list->style, 7);
  EXPECT_EQ(list->name, L"Mixed");
  std::vector<Song*> entries;
  // The playlist's own entries must come from the mixed list, in the same order.
  again->collectSongs(entries, back.get());
  EXPECT_EQ(entries, list->songs);

  // Saved again, the file is the same.
  BufferDataOutput second;
  ASSERT_TRUE(back->write(second, Engine::kCacheVersion));
  // Comparing whole files also covers stored fields that have no check of their own above.
  EXPECT_EQ(second.bytes(), out.bytes());
}

}  // namespace
}  // namespace Corvanta
