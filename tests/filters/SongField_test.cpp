/*
 * Checks how the numbered song fields turn into display text, into numbers for conditions and into
 * a kind. A single song with known values feeds most tests; others add songs with special names,
 * store songs from outside the library or user-defined power columns. Fields 33 to 42 belong to
 * the power columns, which are global and are cleared after each test. Text and number can differ
 * on purpose, for instance for miscellaneous albums, so both are tested.
 */
#include "filters/SongField.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "filters/FilterRegistration.h"
#include "filters/PowerColumn.h"
#include "filters/SongFilterRegistration.h"
#include "library/FilterServices.h"
#include "support/LibraryDoubles.h"

namespace Corvanta {
namespace {

class SongFieldTest : public ::testing::Test {
 protected:
  // The filter language and the song filters are registered before use, because power columns
  // parse expressions over song fields such as rating and year.
  void SetUp() override {
    registerFilterLanguage();
    registerSongFilters();
    song = doubles::placeSong(library, {.folder = L"/music",
                                        .file = L"waterloo.mp3",
                                        .artist = L"Abba",
                                        .album = L"Greatest",
                                        .genre = L"Pop",
                                        .track = 3,
                                        .seconds = 185});
    song->title = L"Waterloo";
    song->year = 1974;
    song->bytes = 1234567;
    song->bitrate = 192;
    song->songId = 42;
    song->flags |= Song::kDuplicate;
    song->setCustomField(Song::kRatingField, 3);
    song->setCustomField(Song::kPlayCountField, 7);
    song->setText(Song::kPublisherField, L"Polar");
    song->setText(Song::kPartOfSetField, L"2/3");
    // Set directly to 12 although only one song is placed, so field 13 is seen to read this
    // counter and not to count the songs.
    song->artist->songCount = 12;
  }
  // Power columns outlive the fixture; one left over would change the text and kind of fields 33
  // to 42 in the next test.
  void TearDown() override { clearPowerColumns(); }

  // The formatter returns a plain character pointer that may lie in the buffer. It is copied into
  // the returned string before the local buffer goes away, which also lets several threads call
  // this at once.
  std::wstring text(int field, Song* s = nullptr) {
    std::wstring buffer;
    return formatSongField(buffer, s ? s : song, field, false);
  }

  Engine library;
  Song* song = nullptr;
};

TEST_F(SongFieldTest, TextForms) {
  // The row shows the form of each field: 185 seconds become 3:05, byte counts get thousands
  // separators and a rating of 3 becomes three stars. Fields 33 is empty because no power column
  // is defined yet, and 45 and -1 lie outside the table and give an empty text instead of failing.
  const struct {
    int field;
    const wchar_t* expected;
  } cases[] = {
      {0, L"Greatest"}, {1, L"Abba"},
      {2, L"3:05"},     {3, L"Waterloo"},
      {4, L"3"},        {5, L"1974"},
      {6, L""},         {7, L"1,234,567"},
      {8, L"Pop"},      {9, L"/music/waterloo.mp3"},
      {11, L""},        {12, L""},
      {13, L"12"},      {14, L""},
      {18, L"192kbps"}, {19, L"***"},
      {20, L""},        {24, L"Yes"},
      {25, L"1"},       {26, L"1"},
      {27, L""},        {28, L""},
      {29, L"7"},       {30, L"Polar"},
      {31, L"Yes"},     {32, L"2/3"},
      {33, L""},        {43, L"42"},
      {44, L""},        {45, L""},
      {-1, L""},
  };
  for (const auto& c : cases) EXPECT_EQ(text(c.field), c.expected) << "field " << c.field;
  std::wstring buffer;
  // A null song is allowed and yields an empty string, not a null pointer.
  EXPECT_STREQ(formatSongField(buffer, nullptr, 0, false), L"");
}

// For length, track, year, size, id and play count, zero means "unknown" and is shown as nothing
// rather than as 0.
TEST_F(SongFieldTest, EmptyAndSpecialForms) {
  song->seconds = 0;
  song->track = 0;
  song->year = 0;
  song->bytes = 0;
  song->songId = 0;
  song->flags |= Song::kVariableBitrate | Song::kDisabled;
  song->flags &= ~Song::kDuplicate;
  song->setCustomField(Song::kPlayCountField, 0);
  EXPECT_EQ(text(2), L"");
  EXPECT_EQ(text(4), L"");
  EXPECT_EQ(text(5), L"");
  EXPECT_EQ(text(7), L"");
  EXPECT_EQ(text(43), L"");
  EXPECT_EQ(text(18), L"vbr");  // whatever the bit rate
  EXPECT_EQ(text(24), L"No");
  EXPECT_EQ(text(29), L"");
  EXPECT_EQ(text(31), L"No");
  // Only ratings from 1 to 5 have stars; the values just outside that range give an empty text.
  for (int rating : {0, 6}) {
    song->setCustomField(Song::kRatingField, rating);
    EXPECT_EQ(text(19), L"") << rating;
  }
  song->setCustomField(Song::kRatingField, 5);
  EXPECT_EQ(text(19), L"*****");
  const uint8_t zynt[16] = {0xab, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 0xff};
  song->setZYNT(zynt);
  // Field 44 is empty in the table above, where no such value was set; once it is set, the field
  // shows the song's own text for it.
  EXPECT_EQ(text(44), song->getZYNTText());
  EXPECT_FALSE(text(44).empty());
}

// Numbers come from the stored values and not from the display text: field 2 is 185 and not
// "3:05", and field 7 has no separators.
TEST_F(SongFieldTest, NumbersInConditions) {
  EXPECT_EQ(songFieldNumber(song, 2), 185);
  EXPECT_EQ(songFieldNumber(song, 7), 1234567);
  EXPECT_EQ(songFieldNumber(song, 13), 12);
  EXPECT_EQ(songFieldNumber(song, 19), 3);
  EXPECT_EQ(songFieldNumber(song, 25), 1);
  // For "2/3" the number is the part before the slash; an empty text gives 0.
  EXPECT_EQ(songFieldNumber(song, 32), 2);
  EXPECT_EQ(songFieldNumber(song, 0), 0);  // a text field has no number
  song->setText(Song::kPartOfSetField, L"");
  EXPECT_EQ(songFieldNumber(song, 32), 0);

  Song* various = doubles::placeSong(
      library, {.file = L"b.mp3", .artist = L"various artists", .album = L"miscellaneous"});
  various->artist->songCount = 40;
  // The counter says 40, but a "various artists" entry is no real artist, so conditions see 0. The
  // names are given in lower case.
  EXPECT_EQ(songFieldNumber(various, 13), 0);
  // A miscellaneous album counts nothing in conditions but still shows its songs.
  EXPECT_EQ(songFieldNumber(various, 25), 0);
  EXPECT_EQ(songFieldNumber(various, 26), 0);
  EXPECT_EQ(text(25, various), L"1");
}

TEST_F(SongFieldTest, Kinds) {
  // The position in the array is the field number, 0 to 44. The entries for 33 to 42 are 0 because
  // no power column is defined here; a defined column reports its own kind instead.
  const int expected[kSongFieldCount] = {0, 0, 1, 0, 1, 1, 0, 1, 0, 0, 2, 0, 3, 1, 0,
                                         0, 0, 0, 1, 1, 4, 4, 4, 2, 4, 1, 1, 4, 2, 1,
                                         0, 4, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0};
  for (int f = 0; f < kSongFieldCount; ++f) EXPECT_EQ(songFieldKind(f), expected[f]) << f;
  // Numbers outside the table must not look like one of the kinds 0 to 4, so callers can tell them
  // from a real field.
  EXPECT_GT(songFieldKind(45), 4);
  EXPECT_GT(songFieldKind(-1), 4);
}

TEST_F(SongFieldTest, StatusLabels) {
  doubles::ScopedTextSource texts({{40379, L"processed"},
                                   {40583, L"analysed, failed"},
                                   {40380, L"analysed"},
                                   {40382, L"no resources"},
                                   {40381, L"failed"},
                                   {40383, L"waiting"},
                                   {40378, L"no source"}});
  // The rows fix the priority when several flags are set: processed wins over analysed, analysed
  // together with failed has a label of its own, and the lack of resources wins over a plain
  // failure. With no flag set, the song is waiting.
  const struct {
    uint32_t flags;
    const wchar_t* expected;
  } cases[] = {
      {Song::kAnalysed | Song::kProcessed, L"processed"},
      {Song::kAnalysed | Song::kFailed, L"analysed, failed"},
      {Song::kAnalysed, L"analysed"},
      {Song::kFailedForResources | Song::kFailed, L"no resources"},
      {Song::kFailed, L"failed"},
      {0, L"waiting"},
      // A library song whose tags name no album is no music-source song.
      {Song::kNoAlbumTag, L"waiting"},
  };
  for (const auto& c : cases) {
    // The flags are replaced as a whole, so nothing set in SetUp or by the previous row takes
    // part.
    song->flags = c.flags;
    EXPECT_EQ(text(6), c.expected) << std::hex << c.flags;
  }
  song->flags = Song::kNoAlbumTag;
  EXPECT_EQ(text(9), L"/music/waterloo.mp3");

  RecommendableSong store;
  // The same flag on a song from outside the library does mean a music-source song, and then the
  // file field shows the label too, in place of a path.
  store.flags = Song::kNoAlbumTag;
  EXPECT_EQ(text(6, &store), L"no source");
  EXPECT_EQ(text(9, &store), L"no source");
}

// The status labels are shared by every thread that formats songs; their
// first use may come from several at once.
TEST_F(SongFieldTest, StatusLabelsFromManyThreads) {
  doubles::ScopedTextSource texts(
      {{40379, L"processed"}, {40380, L"analysed"}, {40383, L"waiting"}, {40378, L"no source"}});
  RecommendableSong store;
  store.flags = Song::kNoAlbumTag;
  std::vector<Song*> songs;
  for (uint32_t flags : {Song::kAnalysed | Song::kProcessed, Song::kAnalysed, 0u}) {
    // The flags value goes into the file name to give each song a path of its own.
    songs.push_back(doubles::placeSong(library, {.file = L"s" + std::to_wstring(flags) + L".mp3"}));
    songs.back()->flags = flags;
  }
  songs.push_back(&store);
  const std::vector<std::wstring> expected{L"processed", L"analysed", L"waiting", L"no source"};
  std::vector<std::thread> threads;
  std::atomic<int> wrong{0};
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&, t] {
      for (size_t i = 0; i < songs.size(); ++i) {
        // Each thread starts at a different place: with four songs, thread 5 reads 1, 2, 3, 0.
        // Each label is thus the first one asked for by two of the eight threads.
        const size_t k = (i + static_cast<size_t>(t)) % songs.size();
        // Threads only count mismatches in an atomic; the check itself waits until they have
        // finished.
        if (text(6, songs[k]) != expected[k]) ++wrong;
      }
    });
  // The threads use the songs, the store song and the counter by reference, so they must be joined
  // before these locals go out of scope.
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
}

TEST_F(SongFieldTest, MusicDataAndLibrarySeam) {
  std::wstring buffer;
  EXPECT_STREQ(formatMusicDataField(buffer, song, 3, false), L"Waterloo");
  EXPECT_STREQ(formatMusicDataField(buffer, nullptr, 3, false), L"");
  // The library reaches the fields through its seam.
  EXPECT_EQ(Corvanta::formatSongField(song, 2, 1), L"3:05");
  EXPECT_EQ(getSongSize(song), 1234567);
}

TEST_F(SongFieldTest, PowerColumns) {
  // Columns fill the slots in order from 33. With a rating of 3 the expression gives 6, as text
  // and as number.
  ASSERT_TRUE(addPowerColumn("Double", "rating * 2", 1));
  EXPECT_TRUE(hasPowerColumnSlot(33));
  EXPECT_TRUE(Corvanta::hasPowerColumn(33));
  EXPECT_EQ(Corvanta::powerColumnKind(33), 1);
  EXPECT_EQ(songFieldKind(33), 1);
  EXPECT_EQ(powerColumnName(33), L"Double");
  EXPECT_EQ(text(33), L"6");
  EXPECT_EQ(songFieldNumber(song, 33), 6);
  // An expression that does not parse is refused and uses up no slot, so the next valid column
  // still gets 34.
  EXPECT_FALSE(addPowerColumn("Bad", "rating >", 1));
  EXPECT_FALSE(hasPowerColumnSlot(34));

  ASSERT_TRUE(addPowerColumn("Half", "rating / 2", 1));
  // 3 / 2 is 1.5; the text keeps the six decimals of the number format, while the number used in
  // conditions is an integer.
  EXPECT_EQ(text(34), L"1.500000");
  EXPECT_EQ(songFieldNumber(song, 34), 1);  // truncated toward zero

  // Two slots are taken, so counting from 2 fills exactly the rest. One more column must then be
  // refused without replacing an existing one.
  for (int i = 2; i < kPowerColumnSlots; ++i)
    ASSERT_TRUE(addPowerColumn("c" + std::to_string(i), "year", 0));
  EXPECT_FALSE(addPowerColumn("Eleventh", "year", 1));
  EXPECT_EQ(powerColumnName(33), L"Double");  // the ten stay as they were

  clearPowerColumns();
  for (int f = 33; f <= 42; ++f) {
    EXPECT_FALSE(hasPowerColumnSlot(f));
    // After clearing, the fields fall back to kind 0 and empty text, the same state as before the
    // first column was added.
    EXPECT_EQ(songFieldKind(f), 0);
    EXPECT_EQ(text(f), L"");
  }
}

// The file field holds the whole path, however long, directly and through
// the library's seam.
TEST_F(SongFieldTest, LongPathIsWhole) {
  // The path has 1510 characters, well beyond the 1023 at which power column text is cut in the
  // next test, so that limit must not apply to field 9.
  const std::wstring folder = L"/" + std::wstring(1500, L'd');
  Song* deep = doubles::placeSong(library, {.folder = folder, .file = L"deep.mp3"});
  EXPECT_EQ(text(9, deep), folder + L"/deep.mp3");
  EXPECT_EQ(Corvanta::formatSongField(deep, 9, 1), folder + L"/deep.mp3");
}

TEST_F(SongFieldTest, LongPowerColumnTextIsCut) {
  const std::string long_text(2000, 'a');
  // The quotes make the expression a constant text, so its length does not depend on the song. Of
  // the 2000 characters, the first 1023 are kept.
  ASSERT_TRUE(addPowerColumn("Long", "'" + long_text + "'", 0));
  EXPECT_EQ(text(33), std::wstring(1023, L'a'));
}

}  // namespace
}  // namespace Corvanta
