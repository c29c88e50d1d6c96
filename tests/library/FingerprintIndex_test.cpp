// Finding library songs by fingerprint or by name, with the archive behind
// the library, and grouping duplicates.

#include "library/FingerprintIndex.h"

#include <gtest/gtest.h>

#include "library/Engine.h"
#include "library/Fingerprint.h"
#include "library/Song.h"
#include "support/LibraryDoubles.h"

using namespace Corvanta;

namespace {

// Every value v: two prints of levels a and b are similar while |a - b|
// stays below some 2,590 (the default threshold's budget over 7 rows of 40).
std::unique_ptr<Fingerprint> print(int level,
                                   std::array<uint8_t, 4> categories = {200, 150, 90, 10}) {
  // Every row is filled with one level, so two prints differ by |a - b| * sqrt(40) in each of the
  // 7 rows. Levels 0 and 2000 give about 88,544 in all and pass; 0 and 20000 are far out of reach.
  auto fp = std::make_unique<Fingerprint>();
  for (auto& row : fp->values) row.fill(static_cast<int16_t>(level));
  fp->categories = categories;
  return fp;
}

class FingerprintIndexTest : public ::testing::Test {
 protected:
  // The song gets its name and artist from the spec; the print and flags are put on afterwards, so
  // a test can set each alone.
  Song* add(Engine& engine, const std::wstring& file, int level, uint32_t flags = 0,
            const std::wstring& artist = L"Artist") {
    doubles::SongSpec spec;
    spec.file = file;
    spec.artist = artist;
    Song* song = doubles::placeSong(engine, spec, 0);
    // A level below -30000 means a song without a fingerprint. The tests pass -40000, which would
    // not fit an int16_t value in any case.
    if (level >= -30000) song->fingerprint = print(level);
    song->flags |= flags;
    return song;
  }
  Engine& archive() {
    // Built on first request, so a test that doesn't call this runs with library.archive null.
    if (!library.archive) library.archive = std::make_unique<Engine>(nullptr, true);
    return *library.archive;
  }

  // Declared before the engine that holds its address: members are destroyed in reverse order, so
  // the listener outlives the library.
  doubles::RecordingListener listener;
  Engine library{&listener};
};

constexpr uint32_t kProcessed = Song::kProcessed;
constexpr uint32_t kAnalysed = Song::kAnalysed;

TEST_F(FingerprintIndexTest, ProcessedMatchWinsAndEndsTheSearch) {
  add(library, L"a", 0, kAnalysed);
  // Song a is the exact match but is merely analysed. The processed b wins at a distance of 100
  // levels, ahead of the later c, and the exact processed copy in the archive doesn't displace it.
  Song* processed = add(library, L"b", 100, kAnalysed | kProcessed);
  add(library, L"c", 200, kAnalysed | kProcessed);
  Engine& archived = archive();
  add(archived, L"z", 0, kAnalysed | kProcessed);
  EXPECT_EQ(findSongByFingerprint(library, nullptr, *print(0), 0), processed);
}

TEST_F(FingerprintIndexTest, ArchiveIsAskedWithoutAProcessedLibrarySong) {
  struct Case {
    uint32_t libraryFlags;  // no library match when ~0u
    uint32_t archiveFlags;  // no archive match when ~0u
    const char* expected;   // "library", "archive" or null
  };
  const Case cases[] = {
      {~0u, kAnalysed, "archive"},                     // the library has none
      {kAnalysed, kAnalysed | kProcessed, "archive"},  // processed beats the library's
      {kAnalysed, kAnalysed, "library"},
      {kAnalysed, ~0u, "library"},
      {~0u, ~0u, nullptr},
  };
  for (const Case& c : cases) {
    Engine engine;
    engine.archive = std::make_unique<Engine>(nullptr, true);
    // ~0u becomes level 20000 with no flags, so the song exists but can't match print(0).
    // Otherwise the level is 0, an exact match, and the flags alone decide.
    Song* mine = add(engine, L"mine", c.libraryFlags == ~0u ? 20000 : 0,
                     c.libraryFlags == ~0u ? 0 : c.libraryFlags);
    Song* theirs = add(*engine.archive, L"theirs", c.archiveFlags == ~0u ? 20000 : 0,
                       c.archiveFlags == ~0u ? 0 : c.archiveFlags);
    Song* found = findSongByFingerprint(engine, nullptr, *print(0), 0);
    Song* expected = c.expected == nullptr                  ? nullptr
                     : std::string(c.expected) == "library" ? mine
                                                            : theirs;
    EXPECT_EQ(found, expected) << (c.expected ? c.expected : "none");
  }
}

TEST_F(FingerprintIndexTest, LaterAnalysedMatchReplacesTheFirstAndSkipIsSkipped) {
  Song* first = add(library, L"a", 0);
  Song* analysed = add(library, L"b", 50, kAnalysed);
  EXPECT_EQ(findSongByFingerprint(library, nullptr, *print(0), 0), analysed);
  // The second argument is the song to leave out. Without b, the unflagged a is still good enough
  // to be returned.
  EXPECT_EQ(findSongByFingerprint(library, analysed, *print(0), 0), first);
  // Shared category bytes are needed as well as near values.
  auto other = print(0, {1, 2, 3, 10});
  // The values are identical here, but the categories share just the byte 10, and a match needs
  // three.
  EXPECT_EQ(findSongByFingerprint(library, nullptr, *other, 0), nullptr);
}

TEST_F(FingerprintIndexTest, ArtistTitleMatchesLooselyWithinNineSeconds) {
  // No print is attached, so artist, title and length are all there is to match on.
  Song* song = add(library, L"The Song!", -40000, kAnalysed, L"Ann");
  song->title = L"The Song!";
  song->seconds = 200;
  struct Case {
    const wchar_t* artist;
    const wchar_t* title;
    int seconds;
    bool found;
  };
  // Case and punctuation are ignored in the title. Against 200 seconds, 209 and 191 are 9 away and
  // pass, while 210 is 10 away and fails.
  const Case cases[] = {{L"Ann", L"the song", 209, true},
                        {L"Ann", L"the song", 191, true},
                        {L"Ann", L"the song", 210, false},
                        {L"Ann", L"other song", 200, false},
                        {L"Nobody", L"The Song!", 200, false}};
  for (const Case& c : cases) {
    EXPECT_EQ(findSongByArtistTitle(library, c.artist, c.title, c.seconds, 0) == song, c.found)
        << c.seconds;
  }
}

TEST_F(FingerprintIndexTest, DuplicatesFormGroupsInDisplayOrder) {
  // Levels 0, 1000 and 2000 are all within reach of one another, and -20000 and -20500 form a
  // second group. Both groups are added out of name order, so the sorted result can't come from
  // insertion order.
  Song* c = add(library, L"c", 2000);
  Song* a = add(library, L"a", 0);
  Song* b = add(library, L"b", 1000);
  Song* lone = add(library, L"lone", 20000);
  Song* y = add(library, L"y", -20000);
  Song* x = add(library, L"x", -20500);
  // Level 0 equals that of a, so this song would join the first group if hidden songs were
  // compared.
  Song* hidden = add(library, L"hidden", 0, Song::kHidden | Song::kDuplicate);
  // Starts out flagged, to show that the search clears a stale duplicate mark from a song that has
  // no print to compare.
  Song* unprinted = add(library, L"none", -40000, Song::kDuplicate);
  // Adding songs may already have set the flag; clearing it ties the later check to
  // findDuplicates.
  library.dirty = false;
  std::vector<Song*> out;
  findDuplicates(library, out, duplicateThreshold(), 0);
  EXPECT_EQ(out, (std::vector<Song*>{a, b, c, x, y}));
  for (Song* s : {a, b, c, x, y}) EXPECT_TRUE(s->flags & Song::kDuplicate);
  EXPECT_FALSE(lone->flags & Song::kDuplicate);
  EXPECT_FALSE(unprinted->flags & Song::kDuplicate);
  EXPECT_TRUE(hidden->flags & Song::kDuplicate);  // left alone
  EXPECT_TRUE(library.dirty);
  // The threshold is handed over as an argument, and the shared global still reads 50 after the
  // call.
  EXPECT_EQ(fingerprintSimilarityThreshold, 50.0);
  // A tighter threshold of its own: no pair is close enough.
  out.clear();
  // The budget shrinks to 7 x 327.67 = 2293.7, about 51 levels, while the closest pair, x and y,
  // is 500 apart. The marks from the first run must go as well.
  findDuplicates(library, out, 1.0, 0);
  EXPECT_TRUE(out.empty());
  EXPECT_FALSE(a->flags & Song::kDuplicate);
}

TEST_F(FingerprintIndexTest, GroupsOfKeptSongsAreFlaggedButNotReported) {
  // Both songs carry 0x100 and lie 10 levels apart, so they form a group that is marked but left
  // out of the result.
  Song* a = add(library, L"a", 0, 0x100);
  Song* b = add(library, L"b", 10, 0x100);
  std::vector<Song*> out;
  findDuplicates(library, out, duplicateThreshold(), 0);
  EXPECT_TRUE(out.empty());
  EXPECT_TRUE(a->flags & Song::kDuplicate);
  EXPECT_TRUE(b->flags & Song::kDuplicate);
}

TEST_F(FingerprintIndexTest, ProgressCanStopTheSearch) {
  add(library, L"a", 0);
  add(library, L"b", 10);
  add(library, L"c", 20000);
  add(library, L"d", 20010);
  // There are two separate pairs, so a full run would report four songs. The refusal to go on
  // leaves one finished pair in the output.
  listener.keepGoing = false;
  std::vector<Song*> out;
  findDuplicates(library, out, duplicateThreshold(), 0);
  EXPECT_EQ(out.size(), 2u);
}

TEST_F(FingerprintIndexTest, IndexEntersEachSongUnderFourTriples) {
  FourKeySongIndex index;
  Song* song = add(library, L"a", 0);
  song->fingerprint->categories = {9, 7, 5, 3};
  index.add(song);
  Song* unprinted = add(library, L"b", -40000);
  index.add(unprinted);
  // Four categories in descending order give four ways to leave one out, and the song is listed
  // under each. The list holds that song alone, so the one without a print was not entered.
  for (auto [p, q, r] : {std::tuple{9, 7, 5}, {9, 7, 3}, {9, 5, 3}, {7, 5, 3}}) {
    const FourKeySongIndex::SongList* list = index.find(p, q, r);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(*list, FourKeySongIndex::SongList{song});
  }
  // The order of the key counts: 9, 5, 7 is not found although 9, 7, 5 is.
  EXPECT_EQ(index.find(9, 5, 7), nullptr);
  Fingerprint probe;
  probe.categories = {9, 7, 5, 1};
  // The probe shares 9, 7 and 5 but not the last byte, so a single common triple is enough to
  // become a candidate.
  EXPECT_EQ(index.candidates(probe).size(), 1u);
  index.clear();
  EXPECT_EQ(index.find(9, 7, 5), nullptr);
}

// The submitter is passed as a plain function pointer, which can't capture a local, so the songs
// are collected at namespace scope.
std::vector<Song*> submitted;
void recordSubmission(Engine*, Song* song, int) { submitted.push_back(song); }

TEST_F(FingerprintIndexTest, ArchiveSubmissionSendsProcessedPrintedSongs) {
  Engine& archived = archive();
  Song* sent = add(archived, L"a", 0, kProcessed | kAnalysed);
  // One condition is missing from each of these two: b has no print and c is not processed.
  add(archived, L"b", -40000, kProcessed);
  add(archived, L"c", 0, kAnalysed);
  setArchiveSubmitter(&recordSubmission);
  submitArchiveSongs(library, 0);
  // The submitter is set outside the fixture and would otherwise stay in place for later tests.
  setArchiveSubmitter(nullptr);
  EXPECT_EQ(submitted, std::vector<Song*>{sent});
}

}  // namespace
