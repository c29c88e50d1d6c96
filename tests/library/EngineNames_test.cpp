/*
 * Checks how a library chooses unused names, turns a typed name into a filter, lists the filters
 * that may be linked, finds playlists by path and collects similar songs. The filter and mixing
 * layers are replaced by lambdas registered before each test, and their fake objects travel as
 * casts to the opaque types the library expects. The base fixture installs the filter fakes; the
 * derived one then adds the mixing fakes and six songs whose analysis values rise in even steps.
 * Fakes note what the library asked of them, so a test can judge a call by its result and by its
 * requests.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "library/Engine.h"
#include "library/FilterServices.h"
#include "library/Genre.h"
#include "library/GenreFilter.h"
#include "library/MixServices.h"
#include "library/Song.h"
#include "library/SongDistance.h"
#include "support/LibraryDoubles.h"

namespace Corvanta {
namespace {

using doubles::fakeOf;

// Which filters name which in their conditions.
std::map<const SongFilter*, std::vector<std::wstring>> references;

void installFakes() {
  doubles::installFakeFilterServices();
  FilterServices s;
  // The subscript adds an empty list for a filter not seen before, so such a filter refers to no
  // name.
  s.songFilterRefersTo = [](SongFilter* filter, Engine*, const std::wstring& name) {
    const auto& names = references[filter];
    return std::find(names.begin(), names.end(), name) != names.end();
  };
  // "?ok..." parses, anything else does not.
  s.parseExpression = [](const std::string& text, int) -> Expression* {
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test: "ok rating > 3" passes, "bad" yields null.
    if (text.rfind("ok", 0) != 0) return nullptr;
    // The expression is really a heap copy of its text, freed either by deleteExpression or by
    // newExpressionFilter.
    return reinterpret_cast<Expression*>(new std::string(text));
  };
  s.deleteExpression = [](Expression* e) { delete reinterpret_cast<std::string*>(e); };
  // Consumes the expression: its text goes into the filter's name and is then deleted, so a caller
  // must not delete the expression again.
  s.newExpressionFilter = [](Expression* e, int) -> SongFilter* {
    auto* text = reinterpret_cast<std::string*>(e);
    // Widens the text character by character, which is enough for the ASCII expressions used here.
    SongFilter* filter = doubles::newFakeSongFilter(
        nullptr, 1, L"expression " + std::wstring(text->begin(), text->end()));
    delete text;
    return filter;
  };
  registerFilterServices(s);
}

// The mixing layer's limit and mixer, as far as similar songs use them.
struct FakeLimit {
  // Upper bound for the size of accepted; extendLimit adds to it.
  int capacity = 0;
  int raises = 0;
  std::vector<Song*> rejected;
  std::vector<Song*> accepted;
  // Stays -1 until an artist rejector is added, so an added amount of 0 can be told apart from
  // none.
  int artistAmount = -1;
  bool noDuplicates = false;
};
struct FakeMix {
  // Borrowed; deleting the mixer leaves the library alone.
  Engine* source = nullptr;
  std::vector<std::string> distances;  // names, in call order
};
// Both pointers are set on creation and nulled on deletion, so null after a finished call shows
// that the object it made was freed.
FakeMix* lastMix = nullptr;
FakeLimit* lastLimit = nullptr;
FakeLimit* limitOf(PlaylistLimit& l) { return reinterpret_cast<FakeLimit*>(&l); }

void installFakeMix() {
  MixServices s;
  s.newMixEngine = []() {
    lastMix = new FakeMix();
    return reinterpret_cast<MixEngine*>(lastMix);
  };
  s.deleteMixEngine = [](MixEngine* mix) {
    delete reinterpret_cast<FakeMix*>(mix);
    lastMix = nullptr;
  };
  s.addEngine = [](MixEngine* mix, Engine* library) {
    reinterpret_cast<FakeMix*>(mix)->source = library;
  };
  s.newPlaylistLimit = [](int amount, int) {
    lastLimit = new FakeLimit();
    lastLimit->capacity = amount;
    return reinterpret_cast<PlaylistLimit*>(lastLimit);
  };
  s.deletePlaylistLimit = [](PlaylistLimit* limit) {
    delete limitOf(*limit);
    lastLimit = nullptr;
  };
  s.extendLimit = [](PlaylistLimit& limit, int amount) {
    limitOf(limit)->capacity += amount;
    ++limitOf(limit)->raises;
  };
  s.acceptedSongs = [](const PlaylistLimit& limit) {
    return limitOf(const_cast<PlaylistLimit&>(limit))->accepted;
  };
  // Replaces the earlier list instead of adding to it.
  s.addSpecificSongRejector = [](PlaylistLimit& limit, const std::vector<Song*>& songs) {
    limitOf(limit)->rejected = songs;
  };
  s.addDuplicateArtistRejector = [](PlaylistLimit& limit, int amount, int) {
    limitOf(limit)->artistAmount = amount;
  };
  s.addDuplicateSongRejector = [](PlaylistLimit& limit) { limitOf(limit)->noDuplicates = true; };
  // The nearest song that is neither rejected nor accepted.
  s.fillByDistance = [](MixEngine* m, SongFilter*, SongDistance* distance, PlaylistLimit& l) {
    FakeMix* mix = reinterpret_cast<FakeMix*>(m);
    FakeLimit* limit = limitOf(l);
    // Noted before the search, so a call that finds no song still leaves a name.
    mix->distances.push_back(distance->getName());
    Song* best = nullptr;
    // With this start value the first candidate wins, and the strict comparison below keeps the
    // earlier song on a tie.
    double nearest = std::numeric_limits<double>::max();
    for (const auto& song : mix->source->songs) {
      Song* s = song.get();
      if (std::count(limit->rejected.begin(), limit->rejected.end(), s) ||
          std::count(limit->accepted.begin(), limit->accepted.end(), s))
        continue;
      const double d = distance->distance(s);
      if (d < nearest) {
        nearest = d;
        best = s;
      }
    }
    // One call accepts one song at most, however much capacity is left; at capacity it accepts
    // none.
    if (best && static_cast<int>(limit->accepted.size()) < limit->capacity)
      limit->accepted.push_back(best);
  };
  registerMixServices(s);
}

class EngineNamesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    installFakes();
    // The keys are addresses, and a filter made in this test could get the address of one deleted
    // earlier and inherit its names.
    references.clear();
  }

  // The library owns the filter from here on; the returned pointer is valid as long as the library
  // keeps it.
  SongFilter* addFilter(const std::wstring& name, int conditions = 1) {
    SongFilter* filter = doubles::newFakeSongFilter(nullptr, conditions, name);
    library.songFilters.push_back(filter);
    return filter;
  }
  UserPlaylist* addPlaylist(const std::wstring& name, const wchar_t* path = nullptr) {
    UserPlaylist* playlist = doubles::newFakePlaylist(0, name, path);
    library.playlists.push_back(playlist);
    return playlist;
  }

  Engine library;
};

TEST_F(EngineNamesTest, UniqueNames) {
  SongFilter* mix = addFilter(L"Mix");
  addFilter(L"Mix 2");
  struct Case {
    SongFilter* named;
    std::wstring proposed, defaultName, reserved, expected;
  };
  // "Mix" and "Mix 2" are taken, so a newcomer becomes "Mix 3", or "Mix 4" when "Mix 3" is
  // reserved. A filter's own name does not count as taken, outer white space is trimmed, and a
  // blank proposal falls back to the default name.
  const Case cases[] = {
      {nullptr, L"Mix", L"Filter", L"", L"Mix 3"},
      {mix, L"  Mix \t", L"Filter", L"", L"Mix"},
      {nullptr, L"Party", L"Filter", L"Party", L"Party 2"},
      {nullptr, L"   ", L"Filter", L"", L"Filter"},
      {nullptr, L"Mix", L"Filter", L"Mix 3", L"Mix 4"},
  };
  for (const Case& c : cases) {
    std::wstring out;
    library.uniqueFilterName(out, c.named, c.proposed, c.defaultName, c.reserved);
    EXPECT_EQ(out, c.expected) << c.proposed;
  }
  // The reserved name is passed over even when nothing else is named.
  Engine empty;
  std::wstring out;
  empty.uniquePlaylistName(out, nullptr, L"Party", L"Playlist", L"Party");
  EXPECT_EQ(out, L"Party 2");

  UserPlaylist* road = addPlaylist(L"Road");
  addPlaylist(L"Road 2");
  library.uniquePlaylistName(out, nullptr, L"Road", L"Playlist", L"");
  EXPECT_EQ(out, L"Road 3");
  library.uniquePlaylistName(out, road, L"Road 2", L"Playlist", L"");
  EXPECT_EQ(out, L"Road 2 2");  // the taken name is the base of the numbers
  library.uniquePlaylistName(out, road, L"Road", L"Playlist", L"");
  EXPECT_EQ(out, L"Road");
}

// A question mark leads to the expression parser, which gets the text without it. Other names are
// tried against filters and genres; "Jazz" is both here, and the filter wins.
TEST_F(EngineNamesTest, FiltersForNames) {
  SongFilter* both = addFilter(L"Jazz");
  library.getGenre(L"Jazz", 0);
  Genre* rock = library.getGenre(L"Rock", 0);

  auto expression = library.filterForName(L"?ok rating > 3");
  ASSERT_NE(expression, nullptr);
  ASSERT_NE(expression->songFilter, nullptr);
  EXPECT_EQ(fakeOf(expression->songFilter)->fields.name, L"expression ok rating > 3");
  expression.reset();  // deletes the expression filter with it

  auto named = library.filterForName(L"Jazz");
  ASSERT_NE(named, nullptr);
  EXPECT_EQ(named->songFilter, both);
  EXPECT_EQ(named->genre, nullptr);

  // Genres match without regard to case, unlike filter names.
  auto genre = library.filterForName(L"rock");
  ASSERT_NE(genre, nullptr);
  EXPECT_EQ(genre->songFilter, nullptr);
  EXPECT_EQ(genre->genre, rock);

  EXPECT_EQ(library.filterForName(L"?bad"), nullptr);
  EXPECT_EQ(library.filterForName(L"Polka"), nullptr);
  EXPECT_EQ(library.findSongFilter(L"jazz"), nullptr);  // exact names only
  EXPECT_EQ(library.findSongFilter(L"Jazz"), both);
}

// C links to B and B to A, while D names A in its conditions. Linking A to B, C or D would close a
// loop, and E is left out as transient and empty, which leaves F. Nothing leads to C, so it may
// link to all the others but E.
TEST_F(EngineNamesTest, LinkableFilters) {
  SongFilter* a = addFilter(L"A");
  SongFilter* b = addFilter(L"B");
  SongFilter* c = addFilter(L"C");
  SongFilter* d = addFilter(L"D");
  SongFilter* e = addFilter(L"E", 0);
  SongFilter* f = addFilter(L"F", 0);
  fakeOf(b)->fields.firstLink = a;
  fakeOf(c)->fields.firstLink = b;
  references[d] = {L"A"};
  fakeOf(e)->fields.fourthFlag = 1;  // transient and empty
  EXPECT_TRUE(isLinkedTo(c, a));
  EXPECT_FALSE(isLinkedTo(a, c));

  std::vector<std::wstring> out;
  library.linkableFilterNames(a, out);
  EXPECT_EQ(out, std::vector<std::wstring>{L"F"});
  out.clear();
  library.linkableFilterNames(c, out);
  EXPECT_EQ(out, (std::vector<std::wstring>{L"A", L"B", L"D", L"F"}));

  // Links read from a damaged cache may loop.
  fakeOf(a)->fields.firstLink = c;
  // The ring now runs a, c, b, a. The search for f has to end although the links never do, and a
  // reaches itself through the ring.
  EXPECT_FALSE(isLinkedTo(a, f));
  EXPECT_TRUE(isLinkedTo(a, a));
  fakeOf(a)->fields.firstLink = nullptr;
}

// The playlist without a path comes first, so the search has to get past it. Paths match without
// regard to case.
TEST_F(EngineNamesTest, PlaylistByPath) {
  addPlaylist(L"None");
  UserPlaylist* p = addPlaylist(L"P", L"/Lists/Road.m3u");
  EXPECT_EQ(library.findPlaylistByPath(L"/lists/road.M3U"), p);
  EXPECT_EQ(library.findPlaylistByPath(L"/lists/other.m3u"), nullptr);
}

class SimilarSongsTest : public EngineNamesTest {
 protected:
  void SetUp() override {
    EngineNamesTest::SetUp();
    installFakeMix();
    for (int i = 0; i < 6; ++i) {
      Song* song = doubles::placeSong(library, {.file = L"s" + std::to_wstring(i) + L".mp3",
                                                .artist = L"Artist " + std::to_wstring(i)});
      song->flags |= Song::kAnalysed;
      // Song i holds i * 1000 in every value, so songs with closer indexes are closer in sound.
      // The cast holds up to i = 32; 33000 would not fit.
      song->analysis.fill(static_cast<int16_t>(i * 1000));
      songs.push_back(song);
    }
    // With mean 0 and deviation 1000, neighbouring songs lie one deviation apart.
    library.mean.fill(0);
    library.deviation.fill(1000);
  }

  // Borrowed from the library, with songs[i] holding the value i * 1000.
  std::vector<Song*> songs;
};

// The old content of the output, songs[4], is dropped. Song 5 is a seed without analysis and
// starts no search, so seed 0 alone brings in its nearest neighbour, songs[1], at a difference of
// 1000.
TEST_F(SimilarSongsTest, OneSongPerAnalysedSeed) {
  Song* unanalysed = songs[5];
  unanalysed->flags &= ~Song::kAnalysed;
  std::vector<Song*> out{songs[4]};
  library.mixSimilarSongs(out, {songs[0], unanalysed}, 0, false, nullptr, 2, 0, false, 7);
  EXPECT_EQ(out, std::vector<Song*>{songs[1]});  // the nearest that is no seed
  EXPECT_EQ(lastMix, nullptr);                   // both deleted
  EXPECT_EQ(lastLimit, nullptr);
}

// The averaged profile takes part only with a weight above 0, averaging allowed and more than one
// analysed seed. One distance is recorded per seed, so two seeds give two names.
TEST_F(SimilarSongsTest, DistanceByWeightAndProfile) {
  struct Case {
    int weight;
    bool noAverage;
    std::vector<int> seeds;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {0, false, {0, 3}, {"MultiSongDistance", "MultiSongDistance"}},
      {5, false, {0, 3}, {"DistanceWithProfile", "DistanceWithProfile"}},
      // One analysed seed gives no average; songs here have no profile.
      {5, false, {3}, {"MultiSongDistance"}},
      {5, true, {0, 3}, {"MultiSongDistance", "MultiSongDistance"}},
  };
  for (const Case& c : cases) {
    std::vector<Song*> seeds;
    for (int i : c.seeds) seeds.push_back(songs[static_cast<size_t>(i)]);
    std::vector<std::string> names;
    MixServices s;
    // Static because a lambda without captures cannot reach a local; it is aimed at a new list in
    // each round.
    static std::vector<std::string>* record = nullptr;
    record = &names;
    // The mixer is gone once mixSimilarSongs returns, so its names are copied out at the moment of
    // deletion.
    s.deleteMixEngine = [](MixEngine* mix) {
      *record = reinterpret_cast<FakeMix*>(mix)->distances;
      delete reinterpret_cast<FakeMix*>(mix);
    };
    registerMixServices(s);
    std::vector<Song*> out;
    library.mixSimilarSongs(out, seeds, c.weight, c.noAverage, nullptr, 0, 0, false, 0);
    EXPECT_EQ(names, c.expected) << c.weight << c.noAverage << c.seeds.size();
    EXPECT_EQ(out.size(), c.seeds.size());
    for (Song* seed : seeds) EXPECT_EQ(std::count(out.begin(), out.end(), seed), 0);
  }
}

// The listener reports cancellation from the start, so no seed is searched, yet the earlier
// content of the output is still cleared.
TEST_F(SimilarSongsTest, CancelStopsBeforeTheNextSeed) {
  doubles::RecordingListener listener;
  listener.cancelled = true;
  library.listener = &listener;
  std::vector<Song*> out{songs[0]};
  library.mixSimilarSongs(out, {songs[0], songs[1]}, 0, false, nullptr, 0, 0, false, 0);
  EXPECT_TRUE(out.empty());
  // The listener dies with this test body, before the fixture's library does, so it is detached
  // first.
  library.listener = nullptr;
}

}  // namespace
}  // namespace Corvanta
