// The library without the tag layer: no name is an audio file, no song can
// be read, and archiving has nothing to write. With a stand-in tag layer,
// songs are made through it.

#include "library/TagServices.h"

#include <gtest/gtest.h>

#include "library/Album.h"
#include "library/Artist.h"
#include "library/Engine.h"
#include "library/Song.h"
#include "support/WavFixtures.h"

namespace Corvanta {
namespace {

// Runs a library first with no tag layer registered, then with one made of two lambdas, and adds
// real files from a temporary folder to see what becomes a song. registerTagServices takes no
// library, so what it registers reaches an Engine created afterwards. The first test needs nothing
// registered, so it has to run before the second, which leaves its layer in place.
TEST(TagServices, DefaultsWithoutTheTagLayer) {
  wavfix::TempDir dir;
  const std::string file = dir.file("a.mp3");
  // The file exists on disk, so the refusal by addPath below comes from the absent layer and not
  // from a bad path.
  wavfix::writeBytes(file, {1, 2, 3});
  Engine lib;
  std::vector<Song*> seen;
  EXPECT_FALSE(isAudioFile(L"/m/a.mp3"));
  EXPECT_FALSE(
      lib.addPath(std::wstring(file.begin(), file.end()), &seen, nullptr, nullptr, nullptr, 0));
  EXPECT_TRUE(lib.songs.empty());
  Song song;
  EXPECT_FALSE(Engine::readSongTags(&lib, L"/m/a.mp3", &song, nullptr, 0, false));
  EXPECT_TRUE(lib.archiveSong(&song));
  std::wstring lyrics;
  EXPECT_FALSE(readLyricsThroughTagLayer(L"/m/a.mp3", lyrics));
}

TEST(TagServices, SongsAreMadeThroughTheRegisteredLayer) {
  TagServices services;
  services.isAudioFile = [](const wchar_t* path, int32_t length) {
    // The length test comes first, so the pointer never lands before the start of the path. A bare
    // ".mp3" has length 4 and is refused, while "a.mp3" has 5 and its last four characters match.
    return length > 4 && std::wstring_view(path + length - 4) == L".mp3";
  };
  services.readSongTags = [](Engine* library, const std::wstring&, Song* song, TagDecoder*, int ctx,
                             bool) {
    song->title = L"From tags";
    song->artist = library->getArtist(L"Ann", ctx);
    song->setAlbum(library->getAlbum(L"First", song, ctx));
    song->genre = library->getGenre(L"Rock", ctx);
    return true;
  };
  registerTagServices(services);

  wavfix::TempDir dir;
  wavfix::writeBytes(dir.file("a.mp3"), {1, 2, 3});
  wavfix::writeBytes(dir.file("b.txt"), {1});
  const std::string file = dir.file("a.mp3");
  Engine lib;
  std::vector<Song*> seen;
  EXPECT_TRUE(
      lib.addPath(std::wstring(file.begin(), file.end()), &seen, nullptr, nullptr, nullptr, 0));
  ASSERT_EQ(lib.songs.size(), 1u);
  const Song& song = *lib.songs[0];
  EXPECT_EQ(song.title, L"From tags");
  // The lambda sets neither the size nor the flag below, so both come from the library; 3 is the
  // byte count written above.
  EXPECT_EQ(song.bytes, 3);
  EXPECT_TRUE(song.flags & Song::kAnalysisWanted);
  EXPECT_TRUE(lib.processingPending);
  EXPECT_EQ(seen.size(), 1u);
  const std::string other = dir.file("b.txt");
  EXPECT_FALSE(
      lib.addPath(std::wstring(other.begin(), other.end()), &seen, nullptr, nullptr, nullptr, 0));
}

}  // namespace
}  // namespace Corvanta
