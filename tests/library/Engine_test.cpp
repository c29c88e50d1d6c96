/*
 * Pins down the bookkeeping of a library: how artists, albums, genres and songs are found and
 * ordered, which events adding and removing them sends, what a view filter hides, when the library
 * counts as changed, and what it frees. A typical test builds an Engine, fills it through
 * placeSong, which also supplies the song's artist, album and genre, and compares the listener's
 * events as text. The view mode, the removal observer and the registered services are global, so
 * the fixture sets up the filter fakes and view mode before each test and resets the mode and
 * observer afterwards. Outside sanitizer builds the program also replaces new and delete with
 * counting versions, which the last test uses to show that a destroyed library leaves no object
 * behind.
 */
#include "library/Engine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "base/DataInput.h"
#include "base/DataOutput.h"
#include "base/Exception.h"
#include "library/Album.h"
#include "library/Artist.h"
#include "library/ColumnLayout.h"
#include "library/FilterServices.h"
#include "library/Genre.h"
#include "library/MixServices.h"
#include "library/Song.h"
#include "support/LibraryDoubles.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// GCC announces a sanitizer by macro, Clang by feature test. In either case the counting operators
// are left out, because a sanitizer brings its own new and delete.
#define KESTRUNE_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
// The feature test needs an #if of its own: a preprocessor without __has_feature could not parse
// the call, even behind a false defined().
#define KESTRUNE_SANITIZED 1
#endif
#endif

#ifndef KESTRUNE_SANITIZED
// This program counts the objects that plain new makes and delete frees (new[],
// nothrow and sized forms go through these two).
#define KESTRUNE_COUNTS_OBJECTS 1
namespace {
// Initialised at compile time, so it is ready for allocations made by the constructors of other
// globals.
std::atomic<long long> liveObjects{0};
}  // namespace

void* operator new(std::size_t size) {
  // malloc may answer a request for 0 bytes with null, which would be taken for lack of memory
  // below; asking for 1 byte avoids that.
  void* p = std::malloc(size ? size : 1);
  if (!p) throw std::bad_alloc();
  // Relaxed order is enough, since the counter guards no other data and only its total matters.
  liveObjects.fetch_add(1, std::memory_order_relaxed);
  return p;
}
void operator delete(void* p) noexcept {
  // Deleting null is legal and was never counted by new, so it must not lower the total.
  if (!p) return;
  liveObjects.fetch_sub(1, std::memory_order_relaxed);
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }
#endif

namespace Corvanta {
namespace {

using doubles::placeSong;
using doubles::RecordingListener;
using doubles::SongSpec;

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    doubles::installFakeFilterServices();
    // A global that decides whether new artists start visible; a value left by another test would
    // change the expected events.
    artistViewMode = kRoleMain;
  }
  void TearDown() override {
    artistViewMode = kRoleMain;
    // An observer may write into a vector local to the finished test, so it must not hear about
    // removals in the next one.
    setRemovalObserver(nullptr);
  }

  // Gives folder and file name of each song in list order, joined by a bar so that the border
  // between them shows in a failure message.
  std::vector<std::wstring> songFiles(const Engine& library) {
    std::vector<std::wstring> files;
    for (const auto& song : library.songs)
      files.push_back(std::wstring(song->folder) + L"|" + song->fileName);
    return files;
  }
};

// Loose comparison ignores a leading "The", case, accents and punctuation, so six requests create
// three artists. With exact names both spellings of the Beatles exist, but they still sort by the
// loose name.
TEST_F(EngineTest, LooseNamesMergeArtistsExactNamesKeepThemApartAndAdjacent) {
  Engine loose;
  Artist* a = loose.getArtist(L"The Beatles", 0);
  EXPECT_EQ(loose.getArtist(L"beatles", 0), a);
  EXPECT_EQ(loose.getArtist(L"Beyoncé", 0), loose.getArtist(L"beyonce", 0));
  EXPECT_EQ(loose.getArtist(L"AC/DC", 0), loose.getArtist(L"ACDC", 0));
  EXPECT_EQ(loose.artists.size(), 3u);
  EXPECT_EQ(loose.findArtist(L"BEATLES", 0), a);
  EXPECT_EQ(loose.findArtist(L"Stones", 0), nullptr);

  Engine exact;
  // Set before the first artist is added, so that all of them are compared by the same rule.
  exact.exactNames = 1;
  exact.getArtist(L"Abba", 0);
  Artist* the = exact.getArtist(L"The Beatles", 0);
  Artist* plain = exact.getArtist(L"beatles", 0);
  exact.getArtist(L"Zappa", 0);
  EXPECT_NE(the, plain);
  EXPECT_EQ(exact.getArtist(L"The Beatles", 0), the);
  ASSERT_EQ(exact.artists.size(), 4u);
  int i = exact.artistIndex(the);
  int j = exact.artistIndex(plain);
  // The two are neighbours between Abba and Zappa; which of them comes first is left open.
  EXPECT_EQ(std::abs(i - j), 1);
  EXPECT_EQ(exact.artists.front()->name, L"Abba");
  EXPECT_EQ(exact.artists.back()->name, L"Zappa");
}

// Case and the articles "The" and "A" do not count for the order: "A Tribe Called Quest" stands
// under T, between Doors and Zappa.
TEST_F(EngineTest, ArtistListStaysInSortNameOrder) {
  Engine library;
  for (const wchar_t* name :
       {L"Zappa", L"The Doors", L"abba", L"A Tribe Called Quest", L"Coldplay"}) {
    library.getArtist(name, 0);
  }
  std::vector<std::wstring> names;
  for (const auto& a : library.artists) names.push_back(a->name);
  EXPECT_EQ(names, (std::vector<std::wstring>{L"abba", L"Coldplay", L"The Doors",
                                              L"A Tribe Called Quest", L"Zappa"}));
  // The lookup by artist has to agree with the position in the list; it would fail for an artist
  // stored out of order.
  for (size_t k = 0; k < library.artists.size(); ++k)
    EXPECT_EQ(library.artistIndex(library.artists[k].get()), int(k));
  EXPECT_EQ(library.artistIndex(nullptr), -1);
}

// The loose name merges "Greatest Hits" with "The Greatest Hits" inside /one in both rounds. The
// one in /two is a second album only when folders count, hence 2 albums or 1.
TEST_F(EngineTest, AlbumsByFolderKeepEqualNamesInTwoFoldersApart) {
  for (bool byFolder : {true, false}) {
    Engine library;
    library.albumsByFolder = byFolder;
    Song* a = placeSong(library, {.folder = L"/one", .file = L"a.mp3", .album = L"Greatest Hits"});
    Song* b = placeSong(library, {.folder = L"/two", .file = L"b.mp3", .album = L"greatest hits"});
    Song* c =
        placeSong(library, {.folder = L"/one", .file = L"c.mp3", .album = L"The Greatest Hits"});
    EXPECT_EQ(a->album, c->album) << byFolder;
    EXPECT_EQ(a->album == b->album, !byFolder) << byFolder;
    EXPECT_EQ(library.albums.size(), byFolder ? 2u : 1u);
    for (size_t k = 0; k < library.albums.size(); ++k)
      EXPECT_EQ(library.albumIndex(library.albums[k].get()), int(k));
  }
}

// Both songs get the same default album name, and a new library keeps albums apart by folder, so
// the case of the folder alone makes the difference.
TEST_F(EngineTest, AlbumFoldersDifferingOnlyInCaseAreTwoFolders) {
  Engine library;
  Song* a = placeSong(library, {.folder = L"/Music", .file = L"a.mp3"});
  Song* b = placeSong(library, {.folder = L"/music", .file = L"b.mp3"});
  EXPECT_NE(a->album, b->album);
}

// Ids count up from 0 and nextGenreId holds the next free one. Asking for "ROCK" takes no id and
// sends no event, and the context 7 reaches the listener unchanged.
TEST_F(EngineTest, GenresAreFoundWithoutCaseAndNumberedInCreationOrder) {
  RecordingListener listener;
  Engine library(&listener);
  Genre* rock = library.getGenre(L"Rock", 7);
  Genre* jazz = library.getGenre(L"Jazz", 7);
  EXPECT_EQ(library.getGenre(L"ROCK", 7), rock);
  EXPECT_EQ(library.findGenre(L"jazz"), jazz);
  EXPECT_EQ(library.findGenre(L"Pop"), nullptr);
  EXPECT_EQ(rock->id, 0);
  EXPECT_EQ(jazz->id, 1);
  EXPECT_EQ(library.nextGenreId, 2);
  EXPECT_EQ(listener.events, (std::vector<std::wstring>{L"genreAdded Rock", L"genreAdded Jazz"}));
  EXPECT_EQ(listener.contexts, (std::vector<int>{7, 7}));
}

// Under a view filter nobody knows yet whether a visible song will use the new item, so it starts
// hidden and the listener hears nothing.
TEST_F(EngineTest, ItemsCreatedUnderAViewFilterStartHiddenAndAreNotAnnounced) {
  RecordingListener listener;
  Engine library(&listener);
  SongFilter* view = doubles::newFakeSongFilter(nullptr);
  library.viewFilter = view;
  Artist* artist = library.getArtist(L"Artist", 0);
  Album* album = library.getAlbum(L"Album", nullptr, 0);
  Genre* genre = library.getGenre(L"Rock", 0);
  EXPECT_TRUE(artist->flags & Artist::kInternal);
  EXPECT_TRUE(album->flags & Album::kInternal);
  EXPECT_EQ(genre->quiet, 1);
  EXPECT_TRUE(listener.events.empty());
  // This filter is not in the library's songFilters list, so the test that made it also deletes
  // it.
  deleteSongFilter(view);
}

// In the main role mode an artist stays hidden until a song shows it in that role. In mode any it
// is visible and announced at once, as is an album.
TEST_F(EngineTest, NewArtistsAreVisibleOnlyWithoutViewFilterInViewModeAny) {
  RecordingListener listener;
  Engine library(&listener);
  Artist* main = library.getArtist(L"Main", 0);
  EXPECT_TRUE(main->flags & Artist::kInternal);
  artistViewMode = kRoleAny;
  Artist* any = library.getArtist(L"Any", 0);
  EXPECT_FALSE(any->flags & Artist::kInternal);
  Album* album = library.getAlbum(L"Album", nullptr, 0);
  EXPECT_FALSE(album->flags & Album::kInternal);
  EXPECT_EQ(listener.events, (std::vector<std::wstring>{L"artistAdded Any", L"albumAdded Album"}));
}

// Equal text gives the same pointer whatever string type it came from, and case counts. Serial
// numbers start at 1 in order of first use.
TEST_F(EngineTest, InterningKeepsOneCopyWithSerialNumbers) {
  Engine library;
  const wchar_t* a = library.internString(L"/music/x");
  const wchar_t* b = library.internString(std::wstring(L"/music/x"));
  const wchar_t* c = library.internString(L"/music/X");
  EXPECT_EQ(a, b);
  EXPECT_NE(a, c);
  EXPECT_EQ(library.internedStrings.at(L"/music/x"), 1);
  EXPECT_EQ(library.internedStrings.at(L"/music/X"), 2);
  // Adds enough strings to make the table grow; songs hold bare pointers to interned text, so
  // growth must not move it.
  for (int k = 0; k < 1000; ++k) library.internString(std::to_wstring(k));
  EXPECT_STREQ(a, L"/music/x");  // still valid after growth
}

TEST_F(EngineTest, SongListIsInLocationOrderWithExactIdentity) {
  Engine library;
  placeSong(library, {.folder = L"/b", .file = L"Song.mp3"});
  placeSong(library, {.folder = L"/a", .file = L"song.mp3"});
  placeSong(library, {.folder = L"/a", .file = L"Song.mp3"});
  placeSong(library, {.folder = L"/z", .file = L"a.mp3"});
  // The file name decides first, without case, so a.mp3 leads although its folder is /z. Then
  // comes the folder, and last the exact spelling, which puts "Song.mp3" before "song.mp3" in /a.
  EXPECT_EQ(songFiles(library), (std::vector<std::wstring>{L"/z|a.mp3", L"/a|Song.mp3",
                                                           L"/a|song.mp3", L"/b|Song.mp3"}));
  Song* upper = library.findSong(L"/a", L"Song.mp3");
  Song* lower = library.findSong(L"/a", L"song.mp3");
  ASSERT_TRUE(upper && lower);
  EXPECT_NE(upper, lower);
  EXPECT_EQ(library.findSong(L"/A", L"song.mp3"), nullptr);
  EXPECT_EQ(library.findSong(L"/a", L"SONG.mp3"), nullptr);
  EXPECT_EQ(library.getSongIndex(lower), 2);
  // Has the location of a song in the library but is another object; the index goes by identity
  // and answers -1.
  Song stranger;
  stranger.folder = L"/a";
  stranger.fileName = L"song.mp3";
  EXPECT_EQ(library.getSongIndex(&stranger), -1);
}

TEST_F(EngineTest, LocationLookupsSurviveDirectFillsAndDuplicateLocations) {
  Engine library;
  placeSong(library, {.file = L"a.mp3"});
  // The cache reader appends in file order, then asks for the index.
  auto* direct = new Song();
  direct->folder = library.internString(L"/music");
  direct->fileName = library.internString(L"z.mp3");
  // Appending directly bypasses addSongs, so the location index has not been told of this song.
  library.songs.emplace_back(direct);
  // Has to succeed even before the index is rebuilt.
  EXPECT_EQ(library.findSong(L"/music", L"z.mp3"), direct);
  library.rebuildSongIndex();
  EXPECT_EQ(library.findSong(L"/music", L"z.mp3"), direct);
  EXPECT_EQ(library.findSong(L"/music", L"y.mp3"), nullptr);

  // Two songs at one location (a damaged cache): removing the first leaves
  // the second findable.
  Song* first = library.findSong(L"/music", L"a.mp3");
  // Of two songs at one location the earlier one is found.
  Song* second = placeSong(library, {.file = L"a.mp3", .album = L"Other"});
  EXPECT_EQ(library.findSong(L"/music", L"a.mp3"), first);
  // Removing the first must not simply drop the location from the index, or the second could no
  // longer be found.
  EXPECT_TRUE(library.removeSong(first, 0));
  EXPECT_EQ(library.findSong(L"/music", L"a.mp3"), second);
  // Moving the last song at a location also has to clear the old entry, as the next lookup shows.
  EXPECT_TRUE(library.setSongFullLocation(second, L"/else/b.mp3"));
  EXPECT_EQ(library.findSong(L"/music", L"a.mp3"), nullptr);
  EXPECT_EQ(library.findSong(L"/else", L"b.mp3"), second);
}

// Both separators count, whichever comes last: "C:\x/a.mp3" splits at the slash and "/x/y\b.mp3"
// at the backslash. A bare file name has no folder and finds nothing.
TEST_F(EngineTest, FindSongByPathSplitsAtTheLaterSeparator) {
  Engine library;
  Song* slash = placeSong(library, {.folder = L"C:\\x", .file = L"a.mp3"});
  Song* back = placeSong(library, {.folder = L"/x/y", .file = L"b.mp3"});
  EXPECT_EQ(library.findSongByPath(L"C:\\x/a.mp3"), slash);
  EXPECT_EQ(library.findSongByPath(L"/x/y\\b.mp3"), back);
  EXPECT_EQ(library.findSongByPath(L"b.mp3"), nullptr);
}

// The batch arrives unsorted and has to be merged around m.mp3, which is already there. "B.mp3"
// lands between a and m because case does not count. The library owns the new songs afterwards.
TEST_F(EngineTest, AddSongsMergesIntoLocationOrder) {
  Engine library;
  placeSong(library, {.file = L"m.mp3"});
  std::vector<Song*> batch;
  for (const wchar_t* name : {L"z.mp3", L"a.mp3", L"n.mp3", L"B.mp3"}) {
    auto* s = new Song();
    s->folder = library.internString(L"/music");
    s->fileName = library.internString(name);
    batch.push_back(s);
  }
  library.addSongs(batch);
  EXPECT_EQ(songFiles(library),
            (std::vector<std::wstring>{L"/music|a.mp3", L"/music|B.mp3", L"/music|m.mp3",
                                       L"/music|n.mp3", L"/music|z.mp3"}));
}

TEST_F(EngineTest, SetSongLocationMovesTheSongToItsNewPlace) {
  Engine library;
  Song* a = placeSong(library, {.file = L"a.mp3"});
  placeSong(library, {.file = L"m.mp3"});
  // Splits at the backslash into /other and z.mp3. The song moves from position 0 to 1, behind
  // m.mp3, and has to leave its old location in the index.
  EXPECT_TRUE(library.setSongFullLocation(a, L"/other\\z.mp3"));
  EXPECT_STREQ(a->folder, L"/other");
  EXPECT_EQ(library.getSongIndex(a), 1);
  EXPECT_EQ(library.findSongByPath(L"/other/z.mp3"), a);
  EXPECT_EQ(library.findSong(L"/music", L"a.mp3"), nullptr);

  // A null folder keeps the present one. "0.mp3" sorts before "m.mp3", so the song returns to
  // position 0.
  EXPECT_TRUE(library.setSongLocation(a, nullptr, library.internString(L"0.mp3")));
  EXPECT_STREQ(a->folder, L"/other");
  EXPECT_EQ(library.getSongIndex(a), 0);

  Song loose;
  // A song outside the library is refused, as is a path without a separator or without a file
  // name; a refused move leaves the song where it was.
  EXPECT_FALSE(library.setSongLocation(&loose, nullptr, nullptr));
  EXPECT_FALSE(library.setSongFullLocation(a, L"no-separator"));
  EXPECT_FALSE(library.setSongFullLocation(a, L"/folder/"));
  EXPECT_EQ(library.getSongIndex(a), 0);
}

TEST_F(EngineTest, IndexLookupsWorkOnlyWhileLoading) {
  Engine library;
  placeSong(library, {.file = L"a.mp3"});
  EXPECT_THROW(
      {
        try {
          // The inner handler checks the text and throws again, so that the outer macro can still
          // check the type.
          library.songFromIndex(0, true);
        } catch (const Exception& e) {
          EXPECT_STREQ(e.what(), "Too late to deserialize songs");
          throw;
        }
      },
      Exception);
  EXPECT_THROW(library.artistFromIndex(0), Exception);
  EXPECT_THROW(library.albumFromIndex(0), Exception);
  EXPECT_THROW(library.genreFromIndex(0), Exception);

  // Indexes from a stored library make sense only while the lists are being read, so the lookups
  // work while this flag is set.
  library.loading = true;
  EXPECT_EQ(library.songFromIndex(0, false), library.songs[0].get());
  // The second argument decides what a bad index does: true gives null, false throws.
  EXPECT_EQ(library.songFromIndex(1, true), nullptr);
  try {
    library.songFromIndex(1, false);
    ADD_FAILURE() << "no exception";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Bad song index");
  }
  EXPECT_EQ(library.artistFromIndex(0), library.artists[0].get());
  // Unlike the strict song lookup, these answer null for an index below 0 or past the end.
  EXPECT_EQ(library.artistFromIndex(-1), nullptr);
  EXPECT_EQ(library.albumFromIndex(1), nullptr);
  EXPECT_EQ(library.genreFromIndex(0), library.genres[0].get());
}

TEST_F(EngineTest, RemovingTheLastSongRemovesAlbumArtistAndGenreWithEvents) {
  RecordingListener listener;
  Engine library(&listener);
  std::vector<std::wstring> observed;
  // The library side owns the observer, but it writes into this test's vector.
  setRemovalObserver(std::make_unique<doubles::RecordingRemovalObserver>(&observed));
  Song* keep = placeSong(
      library, {.file = L"keep.mp3", .artist = L"Other", .album = L"Kept", .genre = L"Jazz"});
  Song* gone = placeSong(
      library, {.file = L"gone.mp3", .artist = L"Solo", .album = L"Single", .genre = L"Rock"});
  // Placing the songs has already sent events and marked the library, so all is reset to leave
  // only the traces of the removal.
  listener.events.clear();
  listener.contexts.clear();
  library.dirty = false;

  // Genre, album and artist lose their last song and go before the song itself is reported.
  // Listener and observer hear the same order, and the context 3 comes with each event.
  ASSERT_TRUE(library.removeSong(gone, 3));
  EXPECT_EQ(listener.events,
            (std::vector<std::wstring>{L"genreRemoved Rock", L"albumRemoved Single",
                                       L"artistRemoved Solo", L"songRemoved gone.mp3"}));
  EXPECT_EQ(observed,
            (std::vector<std::wstring>{L"observer genre Rock", L"observer album Single",
                                       L"observer artist Solo", L"observer song gone.mp3"}));
  EXPECT_EQ(listener.contexts, (std::vector<int>{3, 3, 3, 3}));
  EXPECT_TRUE(library.dirty);
  EXPECT_NE(library.updateTime, 0);
  EXPECT_EQ(library.songs.size(), 1u);
  EXPECT_EQ(library.albums.size(), 1u);
  EXPECT_EQ(library.artists.size(), 1u);
  EXPECT_EQ(library.genres.size(), 1u);
  EXPECT_EQ(keep->album->songs.size(), 1u);
}

// The playlists forget a removed song while it still exists; it is deleted
// (its custom fields with it) only afterwards.
TEST_F(EngineTest, PlaylistsForgetARemovedSongBeforeItIsDeleted) {
  // Static because the registered lambdas capture nothing, and cleared below so that a repeated
  // run starts empty.
  static std::vector<const void*> deleted;
  static std::vector<bool> deletedWhenForgotten;
  deleted.clear();
  deletedWhenForgotten.clear();
  MixServices mix;
  mix.deleteLyricData = [](LyricData* data) { deleted.push_back(data); };
  registerMixServices(mix);
  FilterServices filters;
  filters.forgetSong = [](UserPlaylist*, Song*) {
    // Notes whether the lyric data was already deleted at this moment; the expected false proves
    // that forgetting comes first.
    deletedWhenForgotten.push_back(!deleted.empty());
  };
  registerFilterServices(filters);

  Engine library;
  library.playlists.push_back(newUserPlaylist());
  Song* gone = placeSong(library, {.file = L"gone.mp3"});
  // Only its address is used, as a stand-alone mark for the lyric data; the fake deleter never
  // reads it.
  static int marker;
  gone->setCustomPointer(Song::kLyricsField, &marker);
  ASSERT_TRUE(library.removeSong(gone, 0));
  EXPECT_EQ(deletedWhenForgotten, std::vector<bool>{false});
  EXPECT_EQ(deleted, std::vector<const void*>{&marker});
}

// Freeing a library frees its lyric index as a whole, not song by song.
TEST_F(EngineTest, TeardownFreesTheLyricIndexAtOnce) {
  static int removals;
  static int freed;
  // Assigned here as well because a static is initialised only once, while the test may be run
  // repeatedly.
  removals = freed = 0;
  static int index;
  MixServices mix;
  mix.newLyricIndex = [] { return reinterpret_cast<LyricIndex*>(&index); };
  mix.deleteLyricIndex = [](LyricIndex*) { ++freed; };
  mix.removeWords = [](LyricData*, Song*, LyricIndex*) { ++removals; };
  mix.deleteLyricData = [](LyricData*) {};
  registerMixServices(mix);
  {
    // This inner scope destroys the library before the counters are read.
    Engine library;
    library.setLyricIndexEnabled(true);
    static int records[3];
    for (int& record : records) {
      // The pointer difference gives 0, 1 and 2, hence three different file names.
      Song* song = placeSong(library, {.file = std::to_wstring(&record - records) + L".mp3"});
      song->setCustomPointer(Song::kLyricsField, &record);
    }
  }
  // Removing words song by song would count 3 here, costly work on an index that is about to be
  // freed whole.
  EXPECT_EQ(removals, 0);
  EXPECT_EQ(freed, 1);
}

// Songs a and b share the default artist, album and genre, so removing a takes along only its
// composer, whom no other song uses.
TEST_F(EngineTest, SharedAlbumArtistAndGenreStayWhileOtherSongsUseThem) {
  RecordingListener listener;
  Engine library(&listener);
  Song* a = placeSong(library, {.file = L"a.mp3", .track = 1});
  Song* b = placeSong(library, {.file = L"b.mp3", .track = 2});
  Song* composer = placeSong(library, {.file = L"c.mp3", .artist = L"Other", .album = L"Else"});
  Artist* writer = library.getArtist(L"Writer", 0);
  a->setCustomPointer(Song::kComposerField, writer);
  // The composer was set after the song had joined its album, so the song joins again with the
  // field in place.
  a->album->removeSong(a);
  a->album->addSong(a);
  listener.events.clear();
  ASSERT_TRUE(library.removeSong(a, 0));
  EXPECT_EQ(listener.events,
            (std::vector<std::wstring>{L"artistRemoved Writer", L"songRemoved a.mp3"}));
  EXPECT_EQ(b->album->songs, std::vector<Song*>{b});
  // The default artist and "Other" remain.
  EXPECT_EQ(library.artists.size(), 2u);
  EXPECT_NE(composer->genre, nullptr);
}

// A playlist may still hold a song the library does not know, so each one is told to forget it.
// The result is false and the library stays unmarked, because nothing of its own changed.
TEST_F(EngineTest, RemovingASongThatIsNotInTheLibraryStillClearsPlaylists) {
  Engine library;
  library.playlists.push_back(doubles::newFakePlaylist(0, L"One"));
  library.playlists.push_back(doubles::newFakePlaylist(1, L"Two"));
  Song stranger;
  library.dirty = false;
  EXPECT_FALSE(library.removeSong(&stranger, 0));
  EXPECT_FALSE(library.dirty);
  EXPECT_EQ(doubles::fakeOf(library.playlists[0])->forgotten, std::vector<Song*>{&stranger});
  EXPECT_EQ(doubles::fakeOf(library.playlists[1])->forgotten, std::vector<Song*>{&stranger});
}

// A genre goes only when no song uses it. Items that never belonged to the library are refused as
// well, and stay with their owner.
TEST_F(EngineTest, RemoveGenreRefusesWhileASongUsesIt) {
  Engine library;
  Song* song = placeSong(library, {.file = L"a.mp3"});
  Genre* unused = library.getGenre(L"Unused", 0);
  EXPECT_FALSE(library.removeGenre(song->genre, 0));
  EXPECT_TRUE(library.removeGenre(unused, 0));
  EXPECT_EQ(library.genres.size(), 1u);
  Album foreign;
  Artist stranger;
  EXPECT_FALSE(library.removeAlbum(&foreign, 0));
  EXPECT_FALSE(library.removeArtist(&stranger, 0));
}

TEST_F(EngineTest, RemovePlaylistsByFileOrBySavedKind) {
  RecordingListener listener;
  Engine library(&listener);
  library.playlists = {
      doubles::newFakePlaylist(0, L"saved"), doubles::newFakePlaylist(3, L"file", L"/p.m3u"),
      doubles::newFakePlaylist(5, L"smart"), doubles::newFakePlaylist(2, L"other")};
  // With true the playlist that has a file path goes, here of kind 3. With false kinds 0 and 5 go,
  // while kind 2 survives both calls.
  EXPECT_TRUE(library.removePlaylists(true, 0));
  EXPECT_EQ(listener.events, std::vector<std::wstring>{L"playlistRemoved file"});
  library.dirty = false;
  EXPECT_TRUE(library.removePlaylists(false, 0));
  EXPECT_TRUE(library.dirty);
  ASSERT_EQ(library.playlists.size(), 1u);
  EXPECT_EQ(doubles::fakeOf(library.playlists[0])->fields.name, L"other");
  UserPlaylist* foreign = doubles::newFakePlaylist(0, L"foreign");
  EXPECT_FALSE(library.removePlaylist(foreign, 0));
  // A refused removal does not delete the playlist, so the test has to.
  deleteUserPlaylist(foreign, 0);
}

// Each artist, album and genre is visible only if a song that passes the filter uses it, so hiding
// one song hides all three of its items.
TEST_F(EngineTest, ViewFilterHidesSongsAndDecidesVisibility) {
  Engine library;
  Song* shown = placeSong(
      library, {.file = L"shown.mp3", .artist = L"Seen", .album = L"Open", .genre = L"Rock"});
  Song* hidden = placeSong(
      library, {.file = L"hidden.mp3", .artist = L"Unseen", .album = L"Closed", .genre = L"Jazz"});
  SongFilter* view = doubles::newFakeSongFilter([shown](Song* s) { return s == shown; });
  library.viewFilter = view;
  library.applyViewFilter();
  EXPECT_FALSE(shown->flags & Song::kHidden);
  EXPECT_TRUE(hidden->flags & Song::kHidden);
  EXPECT_FALSE(shown->artist->flags & Artist::kInternal);
  EXPECT_TRUE(hidden->artist->flags & Artist::kInternal);
  EXPECT_FALSE(shown->album->flags & Album::kInternal);
  EXPECT_TRUE(hidden->album->flags & Album::kInternal);
  EXPECT_EQ(shown->genre->quiet, 0);
  EXPECT_EQ(hidden->genre->quiet, 1);
  // The pass also fills the artist's genre list from the visible songs.
  EXPECT_EQ(shown->artist->genres, std::vector<Genre*>{shown->genre});

  library.viewFilter = nullptr;
  // Without a filter the same pass makes everything visible again, so hidden marks do not outlive
  // the filter that caused them.
  library.applyViewFilter();
  EXPECT_FALSE(hidden->flags & Song::kHidden);
  EXPECT_FALSE(hidden->artist->flags & Artist::kInternal);
  deleteSongFilter(view);
}

// The role mode hides songs without any view filter: a song lacking a composer has nobody to be
// listed under. The singer is hidden too, since only the composer role counts in this mode.
TEST_F(EngineTest, RoleViewModesHideSongsWithoutThatRolesArtist) {
  Engine library;
  Song* withComposer = placeSong(library, {.file = L"a.mp3", .artist = L"Singer"});
  Song* without = placeSong(library, {.file = L"b.mp3", .artist = L"Band"});
  Artist* composer = library.getArtist(L"Composer", 0);
  withComposer->setCustomPointer(Song::kComposerField, composer);
  artistViewMode = kRoleComposer;
  library.applyViewFilter();
  EXPECT_FALSE(withComposer->flags & Song::kHidden);
  EXPECT_TRUE(without->flags & Song::kHidden);
  EXPECT_FALSE(composer->flags & Artist::kInternal);
  EXPECT_TRUE(withComposer->artist->flags & Artist::kInternal);
}

TEST_F(EngineTest, ShowSongAnnouncesWhatANewVisibleSongReveals) {
  RecordingListener listener;
  Engine library(&listener);
  Song* song = placeSong(
      library, {.file = L"a.mp3", .artist = L"Singer", .album = L"Record", .genre = L"Rock"});
  // Without a view filter the genre and album are announced on creation. The artist is not, since
  // it starts hidden in the main role mode.
  EXPECT_EQ(listener.events, (std::vector<std::wstring>{L"genreAdded Rock", L"albumAdded Record"}));
  listener.events.clear();
  library.showSong(song, 4);
  EXPECT_EQ(listener.events, std::vector<std::wstring>{L"artistAdded Singer"});
  // Showing the song again reveals nothing new, so no event is repeated.
  library.showSong(song, 4);
  EXPECT_EQ(listener.events.size(), 1u);

  SongFilter* none = doubles::newFakeSongFilter([](Song*) { return false; });
  library.viewFilter = none;
  Song* other =
      placeSong(library, {.file = L"b.mp3", .artist = L"New", .album = L"Hidden", .genre = L"Pop"});
  // The filter rejects the song, which is marked hidden; its new artist, album and genre were
  // created quietly, so the event count stays at 1.
  library.showSong(other, 4);
  EXPECT_TRUE(other->flags & Song::kHidden);
  EXPECT_EQ(listener.events.size(), 1u);
  library.viewFilter = nullptr;
  deleteSongFilter(none);
}

// A song needs no work once it is processed or failed, or if the client's processing filter
// accepts it. A pending submission asks for work in spite of that.
TEST_F(EngineTest, CheckProcessedFindsSongsThatStillNeedWork) {
  doubles::FakeClient client;
  RecordingListener listener;
  listener.client = &client;
  Engine library(&listener);
  Song* a = placeSong(library, {.file = L"a.mp3"});
  Song* b = placeSong(library, {.file = L"b.mp3"});
  a->flags |= Song::kProcessed;
  b->flags |= Song::kFailed;
  library.checkProcessed();
  EXPECT_FALSE(library.processingPending);

  b->flags = 0;
  SongFilter* done = doubles::newFakeSongFilter([b](Song* s) { return s == b; });
  client.processingFilter = done;
  library.checkProcessed();
  EXPECT_FALSE(library.processingPending) << "the processing filter says b needs nothing";
  // An empty filter must not count as accepting every song, or b would pass as done.
  doubles::fakeOf(done)->fields.conditionCount = 0;
  library.checkProcessed();
  EXPECT_TRUE(library.processingPending) << "an empty filter accepts nothing";

  // Lowered by hand, so that only the next check can raise it; b is covered by the filter again,
  // which leaves a as the one reason.
  library.processingPending = false;
  doubles::fakeOf(done)->fields.conditionCount = 1;
  // This song is already processed, so the pending submission alone has to set the flag.
  a->flags |= Song::kSubmitPending;
  library.checkProcessed();
  EXPECT_TRUE(library.processingPending);
  deleteSongFilter(done);
}

// Display order goes by artist without case or "The", then by album: alpha with A, Alpha with B,
// then Bravo. Hidden songs are left out, and so is one that has not failed.
TEST_F(EngineTest, FailedSongsInDisplayOrderWithoutHiddenOnes) {
  Engine library;
  Song* b = placeSong(library, {.file = L"1.mp3", .artist = L"The Bravo", .album = L"X"});
  Song* a2 = placeSong(library, {.file = L"2.mp3", .artist = L"Alpha", .album = L"B"});
  Song* a1 = placeSong(library, {.file = L"3.mp3", .artist = L"alpha", .album = L"A"});
  Song* hidden = placeSong(library, {.file = L"4.mp3", .artist = L"Alpha", .album = L"A"});
  Song* fine = placeSong(library, {.file = L"5.mp3", .artist = L"Alpha", .album = L"A"});
  for (Song* s : {b, a2, a1, hidden}) s->flags |= Song::kFailed;
  hidden->flags |= Song::kHidden;
  a1->flags |= Song::kAnalysed;
  (void)fine;
  std::vector<Song*> out;
  library.failedSongs(out, false);
  EXPECT_EQ(out, (std::vector<Song*>{a1, a2, b}));
  out.clear();
  // With true the analysed song a1 is left out as well.
  library.failedSongs(out, true);
  EXPECT_EQ(out, (std::vector<Song*>{a2, b}));
}

TEST_F(EngineTest, ChangeMarking) {
  Engine library;
  Song* song = placeSong(library, {.file = L"a.mp3"});
  EXPECT_FALSE(library.dirty);
  // The setter reports whether the value changed. True is what a new library starts with, so this
  // call neither changes nor marks anything.
  EXPECT_FALSE(library.setAlbumsByFolder(true));
  EXPECT_FALSE(library.dirty);
  EXPECT_TRUE(library.setAlbumsByFolder(false));
  EXPECT_TRUE(library.dirty);
  EXPECT_NE(library.modificationTime, 0);
  EXPECT_FALSE(library.processingPending);
  library.setModified(true);
  // Passing false does not take back the pending work that the call before requested.
  library.setModified(false);
  EXPECT_TRUE(library.processingPending) << "sticky";

  song->coreGenres = 5;
  song->flags |= Song::kCoreGenresEstimated;
  song->artist->coreGenres = 3;
  song->artist->flags |= Artist::kCoreGenresEstimated;
  song->genre->coreGenres = 9;
  library.dirty = false;
  // The version is 0 already, so the stored genre estimates stay and the library is not marked.
  library.setServiceDataVersion(0);
  EXPECT_FALSE(library.dirty);
  // A new version makes the old estimates worthless: the values on song, artist and genre go back
  // to 0, and the estimated flags are cleared so that they can be worked out anew.
  library.setServiceDataVersion(2);
  EXPECT_TRUE(library.dirty);
  EXPECT_EQ(song->coreGenres, 0);
  EXPECT_FALSE(song->flags & Song::kCoreGenresEstimated);
  EXPECT_EQ(song->artist->coreGenres, 0);
  EXPECT_FALSE(song->artist->flags & Artist::kCoreGenresEstimated);
  EXPECT_EQ(song->genre->coreGenres, 0);
}

TEST_F(EngineTest, FindArtistsByIdLooksIntoSubArtistsOfOthers) {
  Engine library;
  Artist* band = library.getArtist(L"Band", 0);
  band->serviceId = 10;
  auto member = std::make_unique<Artist>(L"Member");
  member->serviceId = 20;
  // Taken before the move below, which hands over ownership but leaves the object at its address.
  Artist* memberPtr = member.get();
  band->subArtists.push_back(std::move(member));
  Artist* solo = library.getArtist(L"Solo", 0);
  solo->serviceId = 20;
  std::vector<Artist*> out;
  EXPECT_TRUE(library.findArtistsById(20, out));
  // Matches follow the artist list, so the member found inside Band comes before Solo.
  EXPECT_EQ(out, (std::vector<Artist*>{memberPtr, solo}));
  out.clear();
  EXPECT_FALSE(library.findArtistsById(99, out));
}

TEST_F(EngineTest, LibraryCustomFieldsRoundTrip) {
  Engine library;
  library.setNamedField(Engine::kNamedFieldsField, L"k", L"v");
  auto* layout = new ColumnLayout();
  layout->addColumn(3, 120);
  // The library owns the layout from here on; passing null, as at the end of the test, removes it.
  library.setColumnLayout(layout);
  EXPECT_EQ(library.getColumnLayout(), layout);
  BufferDataOutput out;
  library.writeCustomFields(out, nullptr);
  // count 2; 200: version 1, one pair "k" "v"; 201: the layout.
  const std::vector<unsigned char> expected = {2, 200, 1,   0, 0,   0,    1,    0,    1,    'k', 0,
                                               1, 'v', 201, 1, 0,   0,    0,    1,    0,    0,   0,
                                               3, 0,   0,   0, 120, 0xFF, 0xFF, 0xFF, 0xFF, 1};
  EXPECT_EQ(out.bytes(), expected);

  Engine copy;
  BufferDataInput in("", out.bytes());
  bool error = false;
  // A second library reads the very bytes checked above, so writer and reader are tested against a
  // fixed format and not just against each other.
  copy.readCustomFields(in, nullptr, &error);
  EXPECT_FALSE(error);
  EXPECT_EQ(copy.getNamedField(Engine::kNamedFieldsField, L"k"), L"v");
  ASSERT_NE(copy.getColumnLayout(), nullptr);
  EXPECT_EQ(copy.getColumnLayout()->ids, std::vector<int32_t>{3});
  copy.setColumnLayout(nullptr);
  EXPECT_EQ(copy.getColumnLayout(), nullptr);
}

// What the library hands back to the filter layer.
int deletedFilters = 0;
int deletedPlaylists = 0;

// Objects made by new and not yet deleted; under a sanitizer its leak
// checker counts them instead (answers -1).
long long heapInUse() {
#ifdef KESTRUNE_COUNTS_OBJECTS
  // Read in the last test before building, while the library lives and after its release; the
  // differences count, not the absolute number.
  return liveObjects.load();
#else
  return -1;
#endif
}

TEST_F(EngineTest, DestroyingALibraryReleasesEverything) {
  FilterServices counting;
  // Counts and also really deletes the fake, for otherwise the object balance below could not come
  // out even.
  counting.deleteSongFilter = [](SongFilter* filter) {
    ++deletedFilters;
    delete doubles::fakeOf(filter);
  };
  counting.deleteUserPlaylist = [](UserPlaylist* playlist, int) {
    ++deletedPlaylists;
    delete doubles::fakeOf(playlist);
  };
  registerFilterServices(counting);
  auto build = [] {
    auto library = std::make_unique<Engine>();
    // The 50 songs share 7 artists and 5 albums through the remainders, so release is tested with
    // items that many songs point to.
    for (int k = 0; k < 50; ++k) {
      placeSong(*library, {.file = std::to_wstring(k) + L".mp3",
                           .artist = L"A" + std::to_wstring(k % 7),
                           .album = L"B" + std::to_wstring(k % 5)});
    }
    library->playlists.push_back(doubles::newFakePlaylist(0, L"p"));
    library->songFilters.push_back(doubles::newFakeSongFilter(nullptr));
    library->serviceArtists.push_back(std::make_unique<Artist>(L"S"));
    // A library nested in another one, whose playlist has to go when the outer library does.
    library->archive = std::make_unique<Engine>();
    library->archive->playlists.push_back(doubles::newFakePlaylist(0, L"q"));
    return library;
  };
  // Otherwise one-time allocations would fall between the two measurements and look like objects
  // left behind.
  build().reset();  // what lives for the whole process is made now
  // The trial build has raised both counters.
  deletedFilters = deletedPlaylists = 0;

  const long long before = heapInUse();
  auto library = build();
  const long long held = heapInUse();
  library.reset();
  const long long after = heapInUse();
  // The songs alone are 50 objects, so a smaller rise would mean the counter misses allocations. A
  // negative value says that no counting takes place, and the check is skipped.
  if (before >= 0) EXPECT_GT(held, before + 50);
  EXPECT_EQ(deletedFilters, 1);
  EXPECT_EQ(deletedPlaylists, 2);                   // the archive's too
  if (before >= 0) EXPECT_EQ(after, before);  // every object is gone
}

}  // namespace
}  // namespace Corvanta
