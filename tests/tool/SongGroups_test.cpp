// The profiles of identified songs' artists and albums, rebuilt once after
// the batches, are byte for byte those that rebuilding after each song gave.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "base/DataOutput.h"
#include "library/Album.h"
#include "library/Artist.h"
#include "library/Engine.h"
#include "library/Profile.h"
#include "library/Song.h"
#include "support/LibraryDoubles.h"
#include "tool/NetworkWork.h"
#include "tool/Q5XmlExport.h"

namespace {

using namespace Corvanta;
using doubles::placeSong;

// What each identified song did before: its groups rebuilt at once.
void rebuildGroupsNow(Engine* engine, Song* song) {
  std::vector<Artist*> artists;
  song->getArtists(artists);
  for (Artist* artist : artists) artist->updateProfile(engine, false);
  if (song->album) song->album->updateProfile(engine);
}

void analyse(Song* song, int serial) {
  for (int i = 0; i < Engine::kValueCount; ++i)
    song->analysis[i] = static_cast<int16_t>((serial * 7919 + i * 104729) % 40000 - 20000);
  song->flags |= Song::kAnalysed | Song::kProcessed;
}

// A mixed collection, half of it analysed: a usual artist, "Various
// Artists" over many albums, a composer in a second role, a long album, an
// artist with a stored average and too few songs, equal tracks. The songs
// the run identifies are returned in the order it identifies them.
std::unique_ptr<Engine> makeCollection(std::vector<Song*>& toIdentify) {
  auto library = std::make_unique<Engine>();
  Engine& lib = *library;
  Artist* composer = lib.getArtist(L"Composer", 0);
  int serial = 0;
  auto add = [&](const std::wstring& folder, const std::wstring& artist, const std::wstring& album,
                 int track, int seconds) {
    Song* song = placeSong(lib, {.folder = folder,
                                 .file = L"s" + std::to_wstring(serial) + L".mp3",
                                 .artist = artist,
                                 .album = album,
                                 .track = track,
                                 .seconds = seconds});
    if (serial % 9 == 4) {
      song->setCustomPointer(Song::kComposerField, composer);
      composer->addAlbum(song->album);
    }
    if (serial % 2 == 0)
      analyse(song, serial);
    else
      toIdentify.push_back(song);
    ++serial;
  };
  for (int a = 0; a < 10; ++a)
    for (int t = 0; t < 12; ++t)
      add(L"/va/" + std::to_wstring(a), L"Various Artists", L"Hits " + std::to_wstring(a), t % 6,
          200);
  for (int b = 0; b < 3; ++b)
    for (int t = 1; t <= 12; ++t)
      add(L"/band/" + std::to_wstring(b), L"Band", L"Band " + std::to_wstring(b), t, 700);
  for (int t = 0; t < 60; ++t) add(L"/untagged", L"Various Artists", L"Miscellaneous", 0, 30);
  for (int t = 1; t <= 4; ++t) add(L"/few", L"Few", L"Few", t, 180);
  Artist* few = lib.getArtist(L"Few", 0);
  few->average.emplace();
  for (int i = 0; i < Artist::kAverageCount; ++i) (*few->average)[i] = -1000.0 * (i % 7);
  (*few->average)[35] = 40;
  // Identified in an order unlike the library's.
  for (size_t i = 0; i < toIdentify.size(); i += 2) std::swap(toIdentify[i], toIdentify.back());
  lib.computeStatistics();
  return library;
}

// Every group's profile bytes, song count, flags and song order; the cache
// file; the Q5XML document.
std::string describe(Engine& library) {
  BufferDataOutput out;
  auto profile = [&out](const Profile* p) {
    out.writeBool(p != nullptr);
    if (p) p->write(out);
  };
  for (const auto& artist : library.artists) {
    out.writeUTF(artist->name);
    out.writeInt(artist->songCount);
    out.writeInt(artist->flags);
    profile(artist->profile.get());
  }
  for (const auto& album : library.albums) {
    out.writeUTF(album->name);
    out.writeInt(album->flags);
    profile(album->profile.get());
    for (const Song* song : album->songs) out.writeUTF(song->fileName);
  }
  EXPECT_TRUE(library.write(out, Engine::kCacheVersion));
  char* text = nullptr;
  size_t size = 0;
  std::FILE* xml = open_memstream(&text, &size);
  EXPECT_TRUE(writeQ5Xml(xml, &library, 0, L""));
  std::fclose(xml);
  std::string all(out.bytes().begin(), out.bytes().end());
  all.append(text, size);
  std::free(text);
  return all;
}

class SongGroups : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override { artistViewMode = GetParam(); }
  void TearDown() override { artistViewMode = kRoleMain; }
};

// The main artist's view, and one where the composer's songs count too.
INSTANTIATE_TEST_SUITE_P(ViewModes, SongGroups, ::testing::Values(kRoleMain, kRoleAny));

TEST_P(SongGroups, RebuiltOnceAfterTheBatchesAsAfterEachSong) {
  std::vector<Song*> perSongOrder;
  std::vector<Song*> batchOrder;
  auto perSong = makeCollection(perSongOrder);
  auto batched = makeCollection(batchOrder);
  ASSERT_EQ(describe(*perSong), describe(*batched));
  const std::string atStart = describe(*perSong);

  // Identified one by one, with a periodic save's statistics on the way.
  for (size_t i = 0; i < perSongOrder.size(); ++i) {
    analyse(perSongOrder[i], 5000 + static_cast<int>(i));
    rebuildGroupsNow(perSong.get(), perSongOrder[i]);
    analyse(batchOrder[i], 5000 + static_cast<int>(i));
    updateSongGroups(batched.get(), batchOrder[i]);
    if (i == 40) {
      perSong->computeStatistics();
      batched->computeStatistics();
    }
  }
  updateDueSongGroups(batched.get());
  const std::string afterRun = describe(*batched);
  EXPECT_EQ(describe(*perSong), afterRun);
  EXPECT_NE(afterRun, atStart);

  // And after the statistics that end a run.
  perSong->computeStatistics();
  batched->computeStatistics();
  EXPECT_EQ(describe(*perSong), describe(*batched));
}

}  // namespace
