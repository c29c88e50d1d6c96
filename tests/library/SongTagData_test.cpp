// Tag-write blocking, song orderings, store links and the MP4 folder test.
#include "library/SongTagData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/Escaping.h"
#include "library/Album.h"
#include "library/Artist.h"
#include "library/FilterServices.h"
#include "library/Song.h"
#include "library/SongFieldCodes.h"
#include "library/SongOrder.h"
#include "library/StoreLinks.h"

namespace Corvanta {
namespace {

// A unique_ptr in the owner holds each song, so the returned raw pointer stays valid when the
// vector grows and dies with the owner.
Song* songAt(std::vector<std::unique_ptr<Song>>& owner, const wchar_t* fileName) {
  owner.push_back(std::make_unique<Song>());
  owner.back()->fileName = fileName;
  owner.back()->folder = L"/music";
  return owner.back().get();
}

TEST(TagWriteBlockTest, SwitchesFormatsReadOnlyFlagAndMode) {
  struct Case {
    bool allOff, mp4Off;
    const wchar_t* file;
    bool readOnly;
    int mode;
    bool blocked;
  };
  // An MP3 is blocked by the read-only flag in mode 0, a FLAC file in mode 4 is not because bit 0
  // is clear, and an Ogg file in mode 1 is. The first switch blocks even a writable Ogg file; the
  // second blocks only MP4 names, whatever their letter case.
  const Case cases[] = {
      {false, false, L"a.mp3", false, 0, false}, {false, false, L"a.mp3", true, 0, true},
      {false, false, L"a.ogg", true, 0, false},  // Ogg and FLAC ignore the flag without bit 0
      {false, false, L"a.flac", true, 4, false}, {false, false, L"a.ogg", true, 1, true},
      {false, false, L"a.mp3", true, 5, true},   {false, false, L"a.ogg", false, 1, false},
      {true, false, L"a.ogg", false, 0, true},   {false, true, L"a.M4A", false, 0, true},
      {false, true, L"a.mp3", false, 0, false},
  };
  std::vector<std::unique_ptr<Song>> songs;
  for (const Case& c : cases) {
    tagWritingOff = c.allOff;
    mp4TagWritingOff = c.mp4Off;
    Song* song = songAt(songs, c.file);
    song->flags = c.readOnly ? Song::kReadOnly : 0;
    // Each row adds exactly one song, so the size less one is the index of the failing row.
    EXPECT_EQ(isTagWriteBlocked(*song, c.mode), c.blocked) << songs.size() - 1;
  }
  // Both switches are globals and must be off again for tests that run later in the same process.
  tagWritingOff = false;
  mp4TagWritingOff = false;
}

TEST(FolderTreeTest, FindsAnMP4FileAnywhereInTheTree) {
  const auto file = [](const wchar_t* name) {
    auto node = std::make_unique<FolderTreeNode>();
    node->name = name;
    return node;
  };
  FolderTreeNode root;
  root.isFolder = true;
  EXPECT_FALSE(containsMP4Files(root));
  root.children.push_back(file(L"a.mp3"));
  auto sub = std::make_unique<FolderTreeNode>();
  sub->isFolder = true;
  sub->name = L"folder.m4a";  // a folder's own name does not count
  sub->children.push_back(file(L"b.flac"));
  // The raw pointer is taken before the move empties sub; through it a file can still be added
  // once the subfolder hangs below the root.
  FolderTreeNode* inner = sub.get();
  root.children.push_back(std::move(sub));
  EXPECT_FALSE(containsMP4Files(root));
  inner->children.push_back(file(L"deep/c.AAC"));
  EXPECT_TRUE(containsMP4Files(root));
  // The tree is a single file node here, so the node passed in must itself be tested, not only its
  // children.
  for (const wchar_t* name : {L"x.m4p", L"x.mp4", L"x.M4a"})
    EXPECT_TRUE(containsMP4Files(*file(name))) << name;
  EXPECT_FALSE(containsMP4Files(*file(L"m4a")));
}

TEST(SongOrderTest, TitlesWithoutArticleThenExactly) {
  Song a, b;
  a.title = L"The Zoo";
  b.title = L"Apple";
  EXPECT_TRUE(lessByTitle(&b, &a));
  EXPECT_FALSE(lessByTitle(&a, &b));
  a.title = L"abc";
  b.title = L"A.B.C";  // equal under the loose comparison
  // The exact comparison breaks the loose tie: 'A' (65) comes before 'a' (97), so the order of the
  // two titles stays fixed.
  EXPECT_TRUE(lessByTitle(&b, &a));
  EXPECT_FALSE(lessByTitle(&a, &b));
  // A title is not less than itself, as a strict ordering for std::sort requires.
  EXPECT_FALSE(lessByTitle(&a, &a));
}

TEST(SongOrderTest, AlbumAndArtistColumnsWithTheSecondaryFlag) {
  Album album(L"The Album");
  Album other(L"Another");
  Artist artist(L"Artist");
  Song a, b, c;
  for (Song* s : {&a, &b, &c}) s->artist = &artist;
  a.album = &album;
  a.track = 2;
  b.album = &album;
  b.track = 1;
  c.album = &other;  // "Another" sorts after "Album"
  c.track = 9;

  // The third argument turns on the tie-break: both songs are on the same album, so track 1 goes
  // before track 2.
  EXPECT_TRUE(compareSongsByColumn(kFieldAlbum, true, true, &b, &a));
  EXPECT_FALSE(compareSongsByColumn(kFieldAlbum, true, true, &a, &b));
  // With the tie-break off, neither song of the same album is less than the other, whatever their
  // tracks.
  EXPECT_FALSE(compareSongsByColumn(kFieldAlbum, true, false, &a, &b));
  EXPECT_FALSE(compareSongsByColumn(kFieldAlbum, true, false, &b, &a));
  // "The Album" is compared as "Album", and 'l' comes before 'n' of "Another". With the article
  // kept, 'T' would put it last.
  EXPECT_TRUE(compareSongsByColumn(kFieldAlbum, true, false, &a, &c));
  EXPECT_FALSE(compareSongsByColumn(kFieldAlbum, true, false, &c, &a));
  // Descending swaps the two songs first.
  EXPECT_TRUE(compareSongsByColumn(kFieldAlbum, false, true, &a, &b));

  // Artist ties go to the album, then the track.
  EXPECT_TRUE(compareSongsByColumn(kFieldArtist, true, true, &b, &c));
  EXPECT_FALSE(compareSongsByColumn(kFieldArtist, true, true, &c, &b));
  EXPECT_TRUE(compareSongsByColumn(kFieldArtist, true, true, &b, &a));
  EXPECT_FALSE(compareSongsByColumn(kFieldArtist, true, false, &b, &a));
}

TEST(SongOrderTest, NumericAndRoleColumns) {
  Song small, large;
  small.seconds = 10;
  large.seconds = 20;
  small.setCustomField(Song::kRatingField, 1);
  large.setCustomField(Song::kRatingField, 80);
  small.setCustomField(Song::kPlayCountField, 3);
  large.setCustomField(Song::kPlayCountField, 4);
  small.bytes = 100;
  large.bytes = 200;
  for (int column : {kFieldDuration, kFieldRating, kFieldPlayCount, kFieldFileSize}) {
    EXPECT_TRUE(compareSongsByColumn(column, true, false, &small, &large)) << column;
    EXPECT_FALSE(compareSongsByColumn(column, true, false, &large, &small)) << column;
    // Descending order puts the larger value first, with the songs passed the other way round.
    EXPECT_TRUE(compareSongsByColumn(column, false, false, &large, &small)) << column;
  }

  Artist bach(L"Bach"), arne(L"The Arne");
  Song none, withBach, withArne;
  withBach.setCustomPointer(Song::kComposerField, &bach);
  withArne.setCustomPointer(Song::kComposerField, &arne);
  // A song without a composer sorts after one that has a composer, and two songs without one tie.
  EXPECT_FALSE(compareSongsByColumn(kFieldComposer, true, false, &none, &withBach));
  EXPECT_TRUE(compareSongsByColumn(kFieldComposer, true, false, &withBach, &none));
  EXPECT_FALSE(compareSongsByColumn(kFieldComposer, true, false, &none, &none));
  // "The Arne" counts as "Arne" and so precedes "Bach"; compared with its article it would follow.
  EXPECT_TRUE(compareSongsByColumn(kFieldComposer, true, false, &withArne, &withBach));
  // Each role column reads its own field.
  EXPECT_FALSE(compareSongsByColumn(kFieldConductor, true, false, &withBach, &none));
}

// Expression columns through a stand-in of the filter layer: column 33 is
// numeric with the track as its value (a year of -1 fails the evaluation)
// and the title as its text; column 34 is not numeric. Every column's
// display text is the title.
struct FakeContext {
  Song* song;
  // Evaluation sets this and contextError reads it afterwards; nothing resets it, so a failure
  // lasts as long as the context.
  int error = 0;
};
// Only the address serves, as a non-null expression pointer; the fake evaluators ignore the
// expression they are given.
int expressionToken;

// The opaque context was allocated as a FakeContext by newEvaluationContext, so casting back
// yields the original object.
FakeContext& fake(EvaluationContext& c) { return reinterpret_cast<FakeContext&>(c); }
const FakeContext& fake(const EvaluationContext& c) {
  return reinterpret_cast<const FakeContext&>(c);
}

class ExpressionColumnTest : public testing::Test {
 protected:
  // Runs once before the first test of the suite. The services stay registered afterwards, as
  // there is no matching teardown.
  static void SetUpTestSuite() {
    FilterServices s;
    s.newEvaluationContext = [](Engine*, Song* song, void*) {
      return reinterpret_cast<EvaluationContext*>(new FakeContext{song});
    };
    s.deleteEvaluationContext = [](EvaluationContext* c) {
      delete reinterpret_cast<FakeContext*>(c);
    };
    // A failed evaluation still returns the track, so the failure shows only through contextError.
    s.evaluateExpression = [](EvaluationContext& c, Expression*) {
      if (fake(c).song->year == -1) fake(c).error = 1;
      return static_cast<double>(fake(c).song->track);
    };
    s.contextError = [](const EvaluationContext& c) { return fake(c).error; };
    s.evaluateExpressionString = [](EvaluationContext& c, Expression*) {
      return std::string(fake(c).song->title.begin(), fake(c).song->title.end());
    };
    s.formatSongField = [](Song* song, int, int) { return song->title; };
    s.hasPowerColumn = [](int column) { return column == 33 || column == 34; };
    s.powerColumnKind = [](int column) { return column == 33 ? 1 : 0; };
    s.powerColumnExpression = [](int) { return reinterpret_cast<Expression*>(&expressionToken); };
    registerFilterServices(s);
  }

  static void set(Song& s, int track, const wchar_t* title, int year = 0) {
    s.track = static_cast<int16_t>(track);
    s.title = title;
    s.year = static_cast<int16_t>(year);
  }
};

TEST_F(ExpressionColumnTest, NumericValuesTextsAndFailures) {
  struct Case {
    const char* name;
    int trackA;
    const wchar_t* titleA;
    int yearA;
    int trackB;
    const wchar_t* titleB;
    bool aFirst, bFirst;
  };
  // Values and titles disagree in the telling rows. Tracks 2 and 5 with titles "z" and "a" put the
  // first song ahead by value; in the last row the year of -1 makes evaluation fail, so "a" goes
  // before "b" although 2 is less than 5.
  const Case cases[] = {
      {"both non-zero: the smaller value", 2, L"z", 0, 5, L"a", true, false},
      {"a zero with empty text comes first", 0, L"", 0, 5, L"x", true, false},
      {"empty texts, then the values", 0, L"", 0, 5, L"", true, false},
      {"zero with texts on both: the values", 0, L"y", 0, 5, L"x", true, false},
      {"failed evaluation: display texts", 2, L"b", -1, 5, L"a", false, true},
  };
  for (const Case& c : cases) {
    Song a, b;
    set(a, c.trackA, c.titleA, c.yearA);
    set(b, c.trackB, c.titleB);
    EXPECT_EQ(compareSongsByColumn(33, true, false, &a, &b), c.aFirst) << c.name;
    EXPECT_EQ(compareSongsByColumn(33, true, false, &b, &a), c.bFirst) << c.name;
  }

  // Text columns and columns without a numeric expression use the display texts.
  Song a, b;
  set(a, 1, L"beta");
  set(b, 9, L"Alpha");
  // Column 34 has an expression that is not numeric, 35 and 60 have none. Tracks 1 and 9 would put
  // the first song ahead, so the expected order can come only from the titles.
  for (int column : {34, 35, int{kFieldGenre}, 60}) {
    EXPECT_TRUE(compareSongsByColumn(column, true, false, &b, &a)) << column;
    EXPECT_FALSE(compareSongsByColumn(column, true, false, &a, &b)) << column;
  }
}

TEST(StoreLinksTest, CDBabyAlbumPage) {
  // The address is a global. The checks below are all EXPECT, so a failing one still reaches the
  // line that restores it.
  const std::wstring saved = cdBabyStoreAddress;
  cdBabyStoreAddress = L"https://store.test";
  CDBabySong song;
  // The first 24 characters of the store id are skipped and the album part runs to the next dash:
  // "album12-extra-part" gives "album12".
  const std::wstring lead(24, L'x');
  song.storeId = lead + L"album12-extra-part";
  EXPECT_EQ(cdBabyStoreURL(song), L"https://store.test/cd/album12/from/drumvale");
  song.storeId = lead + L"album12";
  EXPECT_EQ(cdBabyStoreURL(song), L"https://store.test/cd/album12/from/drumvale");
  // Five characters do not reach past the 24 skipped ones, so the album part is empty and two
  // slashes meet. A missing id gives the same page.
  song.storeId = L"short";
  EXPECT_EQ(cdBabyStoreURL(song), L"https://store.test/cd//from/drumvale");
  song.storeId.reset();
  EXPECT_EQ(cdBabyStoreURL(song), L"https://store.test/cd//from/drumvale");
  cdBabyStoreAddress = saved;
}

TEST(StoreLinksTest, StoreQueryParameters) {
  Album album(L"Alb um");
  Artist artist(L"\u00c9t\u00e9");
  Song song;
  song.title = L"A B&C";
  song.album = &album;
  song.artist = &artist;
  // A space becomes '+', '&' becomes %26, and accented letters become their UTF-8 bytes in
  // lower-case hex. The float 3.7 is cut to 3, not rounded.
  EXPECT_EQ(
      buildStoreQuery(song, L"http://s/q", 3.7f, 2, L"de", 1),
      L"http://s/"
      L"q?title=A+B%26C&album=Alb+um&artist=%c3%89t%c3%a9&v=1&rwh=3&rt=1&store=2&lang=de&os=mac");

  // Without a title the query still opens with '?'.
  Song bare;
  // An empty language drops its parameter altogether, while a store of 0 is still written.
  EXPECT_EQ(buildStoreQuery(bare, L"http://s/q", 0.5f, 0, L"", 7),
            L"http://s/q?v=1&rwh=0&rt=7&store=0&os=mac");

  Song analysed;
  analysed.flags = Song::kAnalysed;
  analysed.analysis[0] = 1234;
  const std::wstring query = buildStoreQuery(analysed, L"b", 1, 1, L"", 1);
  // The analysis text is Base64, whose '+', '/' and '=' have meanings of their own in a query, so
  // it is encoded first. The result is ASCII and can be widened character by character.
  const std::string data = urlEncode(analysed.getAnalysisText());
  EXPECT_EQ(query, L"b?data=" + std::wstring(data.begin(), data.end()) +
                       L"&v=1&rwh=1&rt=1&store=1&os=mac");
}

}  // namespace
}  // namespace Corvanta
