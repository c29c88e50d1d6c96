// Gathering the songs of the command line: all arguments in one run give
// the library and the collected list that one argument at a time gives.

#include "tool/Collect.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "base/TempFolder.h"
#include "base/WideString.h"
#include "filters/FilterRegistration.h"
#include "library/Album.h"
#include "library/Artist.h"
#include "library/Engine.h"
#include "library/Song.h"
#include "support/AudioFixtures.h"
#include "support/WavFixtures.h"
#include "tags/FormatEntries.h"
#include "tool/Options.h"

namespace {

using Corvanta::Engine;
using Corvanta::Song;

// Writes a small playable-looking file: an ID3v2.3 tag whose title is the file name, followed by
// four MPEG frames. Artist, album and track are what the library groups and orders by.
void writeMp3(const std::string& path, const std::string& artist, const std::string& album,
              int track) {
  using namespace audiofix;
  const wavfix::Bytes tag = wavfix::id3Tag(
      3,
      {wavfix::id3Frame(3, "TIT2", wavfix::latin1Text(path.substr(path.rfind('/') + 1))),
       wavfix::id3Frame(3, "TPE1", wavfix::latin1Text(artist)),
       wavfix::id3Frame(3, "TALB", wavfix::latin1Text(album)),
       wavfix::id3Frame(3, "TRCK", wavfix::latin1Text(std::to_string(track)))},
      64);
  wavfix::writeBytes(path, wavfix::concat({tag, mpegFrames(MpegSpec{}, 4)}));
}

// A snapshot of a library as plain strings. Two engines hold different Song objects, so pointers
// could not be compared; paths and names can. The defaulted comparison includes the order of every
// list.
struct Picture {
  std::vector<std::wstring> songs, collected, albums, artists;
  std::vector<std::vector<std::wstring>> albumSongs;
  bool operator==(const Picture&) const = default;
};

Picture pictureOf(const Engine& library, const std::vector<Song*>& collected) {
  Picture p;
  for (const auto& s : library.songs) p.songs.push_back(s->getPathString());
  for (const Song* s : collected) p.collected.push_back(s->getPathString());
  for (const auto& a : library.albums) {
    p.albums.push_back(a->name);
    // One row for each album, added even if it has no songs, so that albumSongs[i] belongs to
    // albums[i].
    p.albumSongs.emplace_back();
    for (const Song* s : a->songs) p.albumSongs.back().push_back(s->getPathString());
  }
  for (const auto& a : library.artists) p.artists.push_back(a->name);
  return p;
}

TEST(CollectSongs, OneRunForAllArgumentsKeepsTheOrderOfOneAtATime) {
  wavfix::TempDir dir;
  wavfix::TempDir tmp;
  Corvanta::setTempFolder(Corvanta::toWideString(tmp.path()));
  Corvanta::registerToolFormats(Corvanta::toWideString(tmp.path()));
  Corvanta::registerFilterLanguage();
  // A global switch, set back below. It makes the folder argument Jazz give the songs of Jazz/Live
  // too.
  recursiveFolders = true;

  std::vector<std::string> arguments;
  // Rock and rock, like A.mp3 and a.mp3, differ only in case, so the test needs a file system that
  // tells them apart.
  const char* folders[] = {"Rock", "rock", "Jazz", "Jazz/Live"};
  for (const char* folder : folders) ::mkdir(dir.file(folder).c_str(), 0755);
  // n varies the tags: 0 gives Various Artists, Two, track 7; 1 gives Ann, One, track 6; 5 gives
  // Ann, One, track 7 again, so track numbers repeat as well.
  int n = 0;
  for (const char* folder : folders) {
    for (const char* file : {"b.mp3", "A.mp3", "a.mp3", "c.mp3"}) {
      const std::string path = dir.file(std::string(folder) + "/" + file);
      // Two artists, albums across folders, track numbers out of order.
      writeMp3(path, n % 3 ? "Ann" : "Various Artists", n % 2 ? "One" : "Two", 7 - n % 5);
      arguments.push_back(path);
      ++n;
    }
  }
  // The list names its songs in three ways: relative with a "." step, relative with a ".." step,
  // and absolute. Its last entry does not exist and adds nothing.
  const std::string list = dir.file("list.m3u");
  const std::string text =
      "#EXTM3U\nJazz/./A.mp3\nRock/../rock/c.mp3\n" + dir.file("Rock/b.mp3") + "\nmissing.mp3\n";
  wavfix::writeBytes(list, wavfix::Bytes(text.begin(), text.end()));
  arguments.push_back(list);
  arguments.push_back(dir.file("Jazz"));  // a folder after files it holds
  arguments.push_back(dir.file("rock/a.mp3"));
  arguments.push_back(dir.file("nothing.mp3"));

  Engine single;
  // addFileArgument is given no engine, so the global has to point at the one to fill before the
  // first call.
  theEngine = &single;
  std::vector<Song*> singleSongs;
  for (const std::string& argument : arguments) addFileArgument(argument, singleSongs);

  Engine batch;
  theEngine = &batch;
  const std::vector<Song*> batchSongs = collectSongs(&batch, arguments);
  // The engines are locals; the global must not keep pointing at one after the test.
  theEngine = nullptr;
  recursiveFolders = false;

  EXPECT_EQ(single.songs.size(), 16u);
  // The 16 single files, 3 from the list, 8 from Jazz with Jazz/Live and 1 repeated file make 28;
  // nothing.mp3 gives none. Repeats enter the collected list again but not the library, which
  // stays at 4 * 4 = 16.
  EXPECT_EQ(singleSongs.size(), 16u + 3 + 8 + 1);
  EXPECT_EQ(pictureOf(batch, batchSongs), pictureOf(single, singleSongs));
}

// "link/../x.mp3" names the x.mp3 beside the link, as a path: the song is
// that file, with its size, not the one the link's parent holds, and a
// second look finds it unchanged.
TEST(CollectSongs, AParentStepAfterALinkNamesTheFileOfThePath) {
  wavfix::TempDir dir;
  wavfix::TempDir tmp;
  Corvanta::setTempFolder(Corvanta::toWideString(tmp.path()));
  Corvanta::registerToolFormats(Corvanta::toWideString(tmp.path()));
  Corvanta::registerFilterLanguage();
  ::mkdir(dir.file("real").c_str(), 0755);
  ::mkdir(dir.file("real/sub").c_str(), 0755);
  writeMp3(dir.file("x.mp3"), "Ann", "One", 1);
  {  // the file the link's parent holds is larger, so that sizes tell them apart
    using namespace audiofix;
    wavfix::writeBytes(dir.file("real/x.mp3"), mpegFrames(MpegSpec{}, 12));
  }
  // The system follows the link first, so it opens link/../x.mp3 as real/x.mp3; read as plain
  // text, the same path means the x.mp3 beside the link.
  ASSERT_EQ(::symlink(dir.file("real/sub").c_str(), dir.file("link").c_str()), 0);
  struct stat beside;
  ASSERT_EQ(::stat(dir.file("x.mp3").c_str(), &beside), 0);

  Engine library;
  theEngine = &library;
  const std::vector<std::string> arguments = {dir.file("link/../x.mp3")};
  const std::vector<Song*> songs = collectSongs(&library, arguments);
  ASSERT_EQ(songs.size(), 1u);
  EXPECT_EQ(songs[0]->getPathString(), Corvanta::toWideString(dir.file("x.mp3")));
  EXPECT_EQ(songs[0]->bytes, static_cast<int32_t>(beside.st_size));
  // A mark set by hand on the song. Had the second look compared the size of the wrong file, the
  // song would seem changed and could lose it.
  const uint8_t zynt[16] = {1, 2, 3};
  songs[0]->setZYNT(zynt);
  const std::vector<Song*> again = collectSongs(&library, arguments);
  theEngine = nullptr;
  ASSERT_EQ(again.size(), 1u);
  // The pointers are compared: the second run has to find the existing Song, not make another for
  // the same path.
  EXPECT_EQ(again[0], songs[0]);
  EXPECT_TRUE(again[0]->hasZYNT()) << "an unchanged file keeps what was learnt of it";
}

}  // namespace
