// A song that leaves the library leaves every holder before it is deleted:
// the playlists' entries and their list generators, the lyric index and the
// removal observer. CI runs this program under AddressSanitizer too
// (tests/asan-tests.txt), where a holder left with the freed song fails.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "base/DataInput.h"
#include "base/DataOutput.h"
#include "base/WideString.h"
#include "filters/UserPlaylist.h"
#include "filters/UserPlaylistRegistration.h"
#include "library/Engine.h"
#include "library/MixServices.h"
#include "library/Song.h"
#include "mixing/ListGenerator.h"
#include "mixing/LyricIndex.h"
#include "mixing/MixRegistration.h"
#include "support/LibraryDoubles.h"

namespace Corvanta {
namespace {

namespace fs = std::filesystem;

class SongRemovalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    registerUserPlaylists();
    registerMixing();
    std::string pattern = (fs::temp_directory_path() / "song-removal-XXXXXX").string();
    folder = mkdtemp(pattern.data());
    library.setLyricIndexEnabled(true);
  }
  void TearDown() override { fs::remove_all(folder); }

  // A song of a real file whose time the library already knows, so that a
  // refresh leaves it alone while the file is there.
  Song* fileSong(const std::string& name, const std::wstring& lyrics) {
    const fs::path path = folder / name;
    std::ofstream(path) << name;
    Song* song = doubles::placeSong(
        library, {.folder = toWideString(folder.string()), .file = toWideString(name)});
    struct stat record {};
    EXPECT_EQ(::stat(path.c_str(), &record), 0);
    song->modified = static_cast<int32_t>(record.st_mtime);
    setSongLyrics(library.lyricIndex.get(), song, lyrics);
    return song;
  }

  static bool holds(const std::vector<Song*>& list, const Song* song) {
    return std::find(list.begin(), list.end(), song) != list.end();
  }

  fs::path folder;
  Engine library;
};

TEST_F(SongRemovalTest, ARefreshThatFindsAFileGoneLeavesNoHolderOfTheSong) {
  Song* gone = fileSong("gone.mp3", L"rain on the road rain");
  Song* kept = fileSong("kept.mp3", L"sun on the road");

  auto* playlist = new UserPlaylist();
  playlist->setName(L"Mixed");
  library.playlists.push_back(playlist);
  auto mixed = std::make_unique<BySongs>(std::vector<MusicData*>{gone, kept},
                                         std::vector<Song*>{gone, kept}, L"", 0);
  mixed->addExtraSeed(gone);
  mixed->avoidSong(gone);
  mixed->excludeSong(gone);
  playlist->pushGenerator(ListGeneratorPtr(mixed.release()));
  ASSERT_EQ(playlist->entries().size(), 2u);

  fs::remove(folder / "gone.mp3");
  EXPECT_TRUE(library.refresh(false, 0));
  ASSERT_EQ(library.songs.size(), 1u);
  ASSERT_EQ(library.songs[0].get(), kept);

  // Only the address of the deleted song is compared from here on.
  auto* generator = static_cast<BySongs*>(playlist->getBySongsGenerator());
  ASSERT_NE(generator, nullptr);
  EXPECT_EQ(generator->songs, std::vector<Song*>{kept});
  EXPECT_EQ(generator->seeds, std::vector<MusicData*>{kept});
  EXPECT_FALSE(holds(generator->extraSeeds, gone));
  EXPECT_FALSE(holds(generator->avoided, gone));
  EXPECT_FALSE(holds(generator->excluded, gone));
  for (const PlaylistEntry& entry : playlist->entries()) EXPECT_NE(entry.song, gone);
  for (const auto& [word, postings] : library.lyricIndex->entries())
    for (const LyricPosting& posting : postings) EXPECT_EQ(posting.song, kept) << word;

  // The next save and load see the library as it now is.
  BufferDataOutput out;
  ASSERT_TRUE(library.write(out, Engine::kCacheVersion));
  BufferDataInput in("cache", out.bytes());
  auto back = Engine::read(in, nullptr, false, false, nullptr, 0);
  ASSERT_TRUE(back);
  ASSERT_EQ(back->playlists.size(), 1u);
  auto* loaded = static_cast<UserPlaylist*>(back->playlists[0]);
  auto* list = static_cast<BySongs*>(loaded->getBySongsGenerator());
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->songs, std::vector<Song*>{back->songs[0].get()});
  EXPECT_EQ(list->seeds.size(), 1u);
  EXPECT_TRUE(list->avoided.empty());
  ASSERT_NE(back->lyricIndex->find("sun"), nullptr);
  EXPECT_TRUE(back->lyricIndex->find("rain") == nullptr);
}

// A song the library does not hold is still dropped by every playlist and
// its generators, and the library keeps its own songs.
TEST_F(SongRemovalTest, ASongNotInTheLibraryIsStillForgotten) {
  Song* kept = fileSong("kept.mp3", L"sun");
  Song stranger;
  auto* playlist = new UserPlaylist();
  library.playlists.push_back(playlist);
  playlist->pushGenerator(ListGeneratorPtr(
      new BySongs(std::vector<MusicData*>{}, std::vector<Song*>{&stranger, kept}, L"", 0)));
  EXPECT_FALSE(library.removeSong(&stranger, 0));
  EXPECT_EQ(static_cast<BySongs*>(playlist->getBySongsGenerator())->songs,
            std::vector<Song*>{kept});
  EXPECT_EQ(library.songs.size(), 1u);
}

}  // namespace
}  // namespace Corvanta
