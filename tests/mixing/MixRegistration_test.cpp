// The library reaches the mixer, limits, rejectors, mood bounds and
// catalogue songs through its seam once the mixing layer is registered.
#include "mixing/MixRegistration.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "base/DataInput.h"
#include "base/DataOutput.h"
#include "filters/UserPlaylistGenerators.h"
#include "library/MixServices.h"
#include "library/SongDistance.h"
#include "mixing/ListGenerator.h"
#include "mixing/MixFixtures.h"
#include "mixing/MoodGeometry.h"
#include "mixing/MusicSource.h"
#include "mixing/PlaylistLimit.h"
#include "mixing/VirtualData.h"

namespace Corvanta {
namespace {

using mixfixtures::analysedSong;

TEST(MixRegistration, TheLibrarySeamMixes) {
  doubles::installFakeFilterServices();
  // Registration comes before the first call through the seam, since the library side reaches the
  // mixing code by way of it.
  registerMixing();
  Engine library;
  Song* seed = analysedSong(library, L"seed", 0, L"Same");
  Song* near = analysedSong(library, L"near", 10, L"Same");
  Song* other = analysedSong(library, L"other", 20, L"Other");
  Song* refused = analysedSong(library, L"refused", 5, L"Third");

  MixEngine* mix = newMixEngine();
  ASSERT_NE(mix, nullptr);
  addMixSource(mix, &library);
  PlaylistLimit* limit = newPlaylistLimit(3, 0);
  ASSERT_NE(limit, nullptr);
  addDuplicateArtistRejector(*limit, 1, 0);
  addDuplicateSongRejector(*limit);
  addSpecificSongRejector(*limit, {refused});
  // The filter returns true for songs that may enter. The lambda captures near by reference, so
  // the filter is used and deleted within this scope.
  SongFilter* filter = doubles::newFakeSongFilter([&](Song* s) { return s != near; });
  BasicSongDistance distance(seed);
  // The limit is 3 but two songs come out: of the four, the filter removes one and the
  // specific-song rejector another. The seed itself counts as a candidate.
  fillByDistance(mix, filter, &distance, *limit);
  // near is filtered out, refused is listed, other passes the one-song artist window.
  EXPECT_EQ(acceptedSongs(*limit), (std::vector<Song*>{seed, other}));
  extendPlaylistLimit(*limit, 1);
  // The seam hands out raw pointers, so each object goes back through its matching delete function
  // once filling is over.
  deletePlaylistLimit(limit);
  deleteMixEngine(mix);
  deleteSongFilter(filter);

  Engine moods;
  analysedSong(moods, L"a", -100);
  analysedSong(moods, L"b", 300);
  // The corners are globals, filled from the library passed in: here the lowest value is -100 and
  // the highest 300.
  updateMoodBounds(&moods);
  EXPECT_EQ(moodLowCorner[0], -100);
  EXPECT_EQ(moodHighCorner[2], 300);

  std::vector<std::unique_ptr<MusicSource>> sources;
  sources.push_back(std::make_unique<MusicSource>(L"S", 4, false));
  // Ownership of the sources moves to the registry, which is searched by id; an unknown id such as
  // 5 gives null.
  setMusicSources(std::move(sources));
  ASSERT_NE(findMusicSource(4), nullptr);
  EXPECT_EQ(findMusicSource(4)->name, L"S");
  EXPECT_EQ(findMusicSource(5), nullptr);

  // Lyrics reach the lyric analysis and the word index.
  LyricIndexPtr index(newLyricIndex());
  ASSERT_NE(index, nullptr);
  setSongLyrics(index.get(), seed, L"love and rain and love");
  EXPECT_NE(seed->getCustomField(Song::kLyricsField), 0);
  // Two null profiles give a right angle, pi / 2.
  EXPECT_NEAR(profileAngle(nullptr, nullptr), 1.5707963268, 1e-9);

  // User playlists keep mixed lists through the generator seam.
  const PlaylistGeneratorServices& generators = playlistGeneratorServices();
  BySongs list({seed}, {other}, L"", 3);
  list.name = L"Mixed";
  BufferDataOutput record;
  generators.writeBySongs(&list, record, &library);
  BufferDataInput in("list", record.bytes().data(), record.bytes().size());
  bool error = false;
  // The pointer from the seam is owned by the caller and goes straight into a ListGeneratorPtr.
  // Its kind is then asked for through the seam, as the static type no longer tells.
  ListGeneratorPtr back(generators.readBySongs(in, &error));
  ASSERT_NE(back, nullptr);
  EXPECT_FALSE(error);
  EXPECT_EQ(generators.generatorKind(back.get()), kBySongsGeneratorKind);
  EXPECT_EQ(generators.describe(back.get()), L"Mixed");
  library.loading = true;
  generators.resolve(back.get(), &library);
  library.loading = false;
  ASSERT_NE(generators.generatorSongs(back.get()), nullptr);
  EXPECT_EQ(*generators.generatorSongs(back.get()), std::vector<Song*>{other});

  // The caller owns the new song and deletes it directly.
  VirtualData* made = newVirtualData(9);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->getCoreGenres(), 9);
  delete made;
}

}  // namespace
}  // namespace Corvanta
