// The order of an album's songs after a cache load: the order that adding
// the file's songs one by one gives (ascending tracks, a later song before
// equal ones), though the load sorts each album only once.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/DataInput.h"
#include "base/DataOutput.h"
#include "library/Album.h"
#include "library/Artist.h"
#include "library/Engine.h"
#include "library/Song.h"
#include "support/LibraryDoubles.h"

namespace Corvanta {
namespace {

using doubles::placeSong;

std::unique_ptr<Engine> saveAndLoad(Engine& library) {
  BufferDataOutput out;
  EXPECT_TRUE(library.write(out, Engine::kCacheVersion));
  BufferDataInput in("cache", out.bytes());
  return Engine::read(in, nullptr, false, false, nullptr, 0);
}

// Each album's file names in the order that inserting the songs of the
// list one at a time (before the first song of a track not smaller) gives.
std::map<std::wstring, std::vector<std::wstring>> insertedOrder(const Engine& library) {
  std::map<std::wstring, std::vector<const Song*>> albums;
  for (const auto& song : library.songs) {
    if (!song->album) continue;
    auto& list = albums[song->album->name + L"|" + song->folder];
    auto at = std::lower_bound(list.begin(), list.end(), song.get(),
                               [](const Song* a, const Song* b) { return a->track < b->track; });
    list.insert(at, song.get());
  }
  std::map<std::wstring, std::vector<std::wstring>> names;
  for (const auto& [key, list] : albums)
    for (const Song* song : list) names[key].push_back(song->fileName);
  return names;
}

std::map<std::wstring, std::vector<std::wstring>> albumOrder(const Engine& library) {
  std::map<std::wstring, std::vector<std::wstring>> names;
  for (const auto& album : library.albums) {
    auto& list = names[album->name + L"|" + album->songs.front()->folder];
    for (const Song* song : album->songs) list.push_back(song->fileName);
  }
  return names;
}

TEST(AlbumLoadOrder, LoadedAlbumsKeepTheOrderOfAddingTheFilesSongsOneByOne) {
  // Songs placed in an order unlike the file's (which is by location), with
  // many equal tracks, untagged tracks (0) and one album of one song.
  Engine library;
  for (int n = 0; n < 240; ++n) {
    const int k = (n * 37) % 240;
    const std::wstring album = k % 4 == 3 ? L"Other" : L"Big";
    placeSong(library, {.folder = L"/music/" + album,
                        .file = L"f" + std::to_wstring(1000 + k) + L".mp3",
                        .album = album,
                        .track = k % 5 == 0 ? 0 : k % 7});
  }
  placeSong(library, {.file = L"single.mp3", .album = L"Single", .track = 3});
  auto loaded = saveAndLoad(library);
  ASSERT_TRUE(loaded);
  ASSERT_EQ(loaded->albums.size(), 3u);
  // The songs are written, and so read, in the library's song order.
  EXPECT_EQ(albumOrder(*loaded), insertedOrder(library));
  // Placing and loading differ for equal tracks: the test sees the ties.
  EXPECT_NE(albumOrder(*loaded), albumOrder(library));
  // Each album is still in its artists' album lists.
  for (const auto& album : loaded->albums)
    for (const Song* song : album->songs)
      EXPECT_NE(std::find(song->artist->albums.begin(), song->artist->albums.end(), album.get()),
                song->artist->albums.end());
}

TEST(AlbumLoadOrder, SongWithoutAlbumJoinsTheFallbackAlbumByItsFirstSongsFolder) {
  // With albums told apart by folder, a song that the file gives no album
  // joins the "Miscellaneous" album whose first song (the lowest track, the
  // later of equal ones) lies in its folder, while the file is still read.
  Engine library;
  library.albumsByFolder = true;
  Song* high = placeSong(
      library, {.folder = L"/m/x", .file = L"a.mp3", .album = L"Miscellaneous", .track = 5});
  Album* misc = high->album;
  for (const wchar_t* file : {L"b.mp3", L"c.mp3"}) {
    Song* low =
        placeSong(library, {.folder = L"/m/y", .file = file, .album = L"Other", .track = 1});
    Album* other = low->album;
    low->setAlbum(misc);
    if (other->songs.empty()) library.removeAlbum(other, 0);
  }
  ASSERT_EQ(library.albums.size(), 1u);
  Song* loose = placeSong(library, {.folder = L"/m/y", .file = L"d.mp3", .album = L"Loose"});
  Album* looseAlbum = loose->album;
  loose->setAlbum(nullptr);
  library.removeAlbum(looseAlbum, 0);

  auto loaded = saveAndLoad(library);
  ASSERT_TRUE(loaded);
  ASSERT_EQ(loaded->albums.size(), 1u);
  const Album* album = loaded->albums.front().get();
  std::vector<std::wstring> names;
  for (const Song* song : album->songs) names.push_back(song->fileName);
  EXPECT_EQ(names, (std::vector<std::wstring>{L"d.mp3", L"c.mp3", L"b.mp3", L"a.mp3"}));
}

}  // namespace
}  // namespace Corvanta
