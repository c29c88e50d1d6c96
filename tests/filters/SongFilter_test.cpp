/*
 * Checks what a song filter answers for a song, for a bare file and for no song at all, and how a
 * filter survives being saved and read. The fixture keeps one song in a library: holds tries a
 * single condition on it with a temporary filter, while addFilter puts named filters into
 * library.songFilters, where references by name find them. Conditions are numeric field and
 * operator codes, so the expected values in the tables fix what each code means. The later tests
 * compare exact record bytes, feed older and damaged records, and end with a whole library written
 * and read back.
 */
#include "filters/SongFilter.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "base/DataInput.h"
#include "base/DataOutput.h"
#include "base/Exception.h"
#include "filters/EvaluationContext.h"
#include "filters/ExpressionFilter.h"
#include "filters/ExpressionParser.h"
#include "filters/FilterRegistration.h"
#include "library/FilterServices.h"
#include "support/LibraryDoubles.h"

namespace Corvanta {
namespace {

using Bytes = std::vector<unsigned char>;

// Both values may be left out for conditions that need none, such as condition(21, 0); a range
// such as rating op 4 takes its two ends from value1 and value2.
SongFilterCondition condition(int field, int op, std::wstring value1 = L"",
                              std::wstring value2 = L"") {
  SongFilterCondition c;
  c.field = field;
  c.op = op;
  c.value1 = std::move(value1);
  c.value2 = std::move(value2);
  return c;
}

// Local midnight of a day.
int32_t localMidnight(int year, int month, int day) {
  std::tm t{};
  // std::tm counts years from 1900 and months from 0, so 2007, 3, 15 is stored as 107, 2, 15.
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  // A negative value makes mktime work out whether daylight saving applies on that day; a fixed 0
  // could put the result an hour off in summer.
  t.tm_isdst = -1;
  return static_cast<int32_t>(std::mktime(&t));
}

class SongFilterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Runs again before each test, so registration has to stand being repeated within one process.
    // The tests that call parseExpression come after it.
    registerFilterLanguage();
    song = doubles::placeSong(library, {.file = L"cafe.mp3", .artist = L"Abba", .genre = L"Pop"});
    // Accent and mixed case both matter: TextOperators expects "cafe" and "CAFÉ DEL MAR" to fit
    // this title.
    song->title = L"Café del Mar";
    // Rating 5 and the lyrics flag are the starting state that later tests count on: "rating > 3"
    // and "has lyrics" hold until a test changes them.
    song->setCustomField(Song::kRatingField, 5);
    song->flags |= Song::kHasLyrics;
  }

  // A filter owned by the library (deleted with it).
  SongFilter* addFilter(const std::wstring& name, std::vector<SongFilterCondition> conditions,
                        bool matchAll = true) {
    // Conditions hold only the names of other filters, so a filter may refer to one that is added
    // later; CyclesEndCleanly builds A naming B before B exists.
    auto* filter = new SongFilter(1);
    filter->setName(name);
    filter->setConditions(std::move(conditions), matchAll);
    library.songFilters.push_back(filter);
    return filter;
  }

  // Asks checkCondition for condition 0 directly instead of going through matchesSong. matchAll
  // still matters for a single condition, because an unknown operator may answer with it.
  bool holds(const SongFilterCondition& c, bool matchAll = true) {
    SongFilter filter(2);
    filter.setConditions({c}, matchAll);
    return filter.checkCondition(&library, 0, song);
  }

  // Each test gets a new library, so a filter added by one test cannot be found by another. song
  // is a borrowed pointer and is not deleted here.
  Engine library;
  Song* song = nullptr;
};

TEST_F(SongFilterTest, CombiningConditions) {
  SongFilter empty(2);
  EXPECT_TRUE(empty.matchesSong(&library, song));
  EXPECT_TRUE(empty.matchesSong(&library, nullptr));
  // Without conditions there is nothing to turn round: a negated empty filter still matches.
  empty.negate = true;
  EXPECT_TRUE(empty.matchesSong(&library, song));

  SongFilter rated(2);
  rated.setConditions({condition(19, 2, L"3")}, false);  // match any: rating > 3
  rated.negate = true;
  EXPECT_FALSE(rated.matchesSong(&library, song));
  song->setCustomField(Song::kRatingField, 2);
  EXPECT_TRUE(rated.matchesSong(&library, song));
  // A null song fails a filter that has conditions, and negation does not turn that failure into a
  // match.
  EXPECT_FALSE(rated.matchesSong(&library, nullptr));

  // rating is 2, the song has lyrics.
  const struct {
    bool matchAll;
    bool negate;
    bool expected;
  } cases[] = {
      {true, false, false}, {true, true, true}, {false, false, true}, {false, true, false}};
  // The first condition is false and the second true. Match all gives false and match any gives
  // true, and negate flips the combined result, not the single conditions.
  for (const auto& c : cases) {
    SongFilter filter(2);
    filter.setConditions({condition(19, 2, L"3"), condition(21, 0)}, c.matchAll);
    filter.negate = c.negate;
    EXPECT_EQ(filter.matchesSong(&library, song), c.expected) << c.matchAll << c.negate;
  }
}

// Field 3 is the title, "Café del Mar". The rows read op 0 as contains, 1 as does not contain, 2
// as equals, 3 as differs, 4 as starts with, 5 as ends with and 6 as is empty. A value longer than
// the title cannot be its start, and the unknown op 9 holds here, where matchAll is true.
TEST_F(SongFilterTest, TextOperators) {
  const struct {
    int op;
    const wchar_t* value;
    bool expected;
  } cases[] = {
      {0, L"cafe", true},     {0, L"blue", false},        {1, L"CAFE", false},
      {1, L"blue", true},     {2, L"CAFÉ DEL MAR", true}, {2, L"café", false},
      {3, L"café", true},     {4, L"caf", true},          {4, L"Café del Mar and more", false},
      {5, L"MAR", true},      {5, L"del", false},         {6, L"", false},
      {9, L"anything", true},
  };
  for (const auto& c : cases) EXPECT_EQ(holds(condition(3, c.op, c.value)), c.expected) << c.op;
  song->title.clear();
  EXPECT_TRUE(holds(condition(3, 6)));
  EXPECT_TRUE(holds(condition(14, 6)));  // no composer
}

// Values may be digits or stars. "***" to "*****" is the range 3 to 5 with both ends included, so
// 3 and 5 pass and 2 does not; a rating of 3 differs from "**", which counts as 2. Op 5 asks for a
// rating of 0.
TEST_F(SongFilterTest, NumberOperators) {
  const struct {
    int rating;
    int op;
    const wchar_t* value1;
    const wchar_t* value2;
    bool expected;
  } cases[] = {
      {3, 4, L"***", L"*****", true}, {4, 4, L"***", L"*****", true},
      {5, 4, L"***", L"*****", true}, {2, 4, L"***", L"*****", false},
      {3, 0, L"3", L"", true},        {3, 0, L"**", L"", false},
      {3, 1, L"3", L"", false},       {3, 3, L"4", L"", true},
      {0, 5, L"", L"", true},         {3, 5, L"", L"", false},
      {3, 2, L"2x", L"", true},  // the leading number counts
  };
  for (const auto& c : cases) {
    song->setCustomField(Song::kRatingField, c.rating);
    EXPECT_EQ(holds(condition(19, c.op, c.value1, c.value2)), c.expected)
        << c.rating << " op " << c.op;
  }
  // An unknown operator answers matchAll.
  EXPECT_TRUE(holds(condition(19, 9), true));
  // Answering matchAll keeps such a condition neutral: true cannot fail a match-all filter, and
  // false cannot satisfy a match-any one.
  EXPECT_FALSE(holds(condition(19, 9), false));
  // Numbers of a field without one count 0.
  EXPECT_TRUE(holds(condition(13, 5)));
}

// A written date stands for a whole day. Op 0 accepts its first second, day, through its last, day
// + 86399. Op 1 is the opposite, op 2 wants a time after that last second and op 3 one before the
// first.
TEST_F(SongFilterTest, DateOperators) {
  // The written date is read in local time, so the reference has to be a local midnight too; a UTC
  // one would shift the rows in other time zones.
  const int32_t day = localMidnight(2007, 3, 15);
  const struct {
    int32_t added;
    int op;
    bool expected;
  } cases[] = {
      {day, 0, true},     {day + 86399, 0, true}, {day - 1, 0, false},    {day + 86400, 0, false},
      {day - 1, 1, true}, {day + 5, 1, false},    {day + 86400, 2, true}, {day + 86399, 2, false},
      {day - 1, 3, true}, {day, 3, false},
  };
  for (const auto& c : cases) {
    song->dateAdded = c.added;
    EXPECT_EQ(holds(condition(10, c.op, L"03/15/2007")), c.expected)
        << c.added - day << " op " << c.op;
  }
  // The end day of a range counts in full: this is 01:00 on 03/16 and lies inside, while day + 2 *
  // 86400 is the midnight that begins 03/17.
  song->dateAdded = day + 86400 + 3600;
  EXPECT_TRUE(holds(condition(10, 6, L"03/15/2007", L"03/16/2007")));
  song->dateAdded = day + 2 * 86400;
  EXPECT_FALSE(holds(condition(10, 6, L"03/15/2007", L"03/16/2007")));

  // No date: the day of time 0.
  song->dateAdded = 86399;
  // That day starts at 0 itself and not at a local midnight, so 86399 is its last second in every
  // time zone.
  EXPECT_TRUE(holds(condition(10, 0, L"someday")));
  song->dateAdded = 86400;
  EXPECT_FALSE(holds(condition(10, 0, L"someday")));

  // Within the last N days, from the time of the test.
  const int32_t now = static_cast<int32_t>(std::time(nullptr));
  // Three and eight days stay at least a day away from the limit of 7, so the moments that pass
  // between this clock reading and the filter's own cannot change the result.
  song->dateAdded = now - 3 * 86400;
  EXPECT_TRUE(holds(condition(10, 4, L"7")));
  EXPECT_FALSE(holds(condition(10, 5, L"7")));
  song->dateAdded = now - 8 * 86400;
  EXPECT_FALSE(holds(condition(10, 4, L"7")));
  EXPECT_TRUE(holds(condition(10, 5, L"7")));
  // A huge N does not overflow: every date lies within it.
  EXPECT_TRUE(holds(condition(10, 4, L"99999999999999999999")));
  // Twenty digits are more than a 64-bit integer holds, yet ops 4 and 5 must remain opposites.
  EXPECT_FALSE(holds(condition(10, 5, L"99999999999999999999")));

  // Field 28 takes its time from a custom field and follows the same whole-day rule as field 10.
  song->setCustomField(Song::kLastPlayedField, day + 10);
  EXPECT_TRUE(holds(condition(28, 0, L"03/15/2007")));
}

TEST_F(SongFilterTest, FlagConditions) {
  EXPECT_TRUE(holds(condition(21, 0)));
  EXPECT_FALSE(holds(condition(21, 1)));
  EXPECT_FALSE(holds(condition(20, 0)));
  EXPECT_TRUE(holds(condition(31, 0)));  // enabled
  // Field 31 asks for the reverse of the stored flag: setting kDisabled makes op 0 fail.
  song->flags |= Song::kDisabled;
  EXPECT_FALSE(holds(condition(31, 0)));
  EXPECT_TRUE(holds(condition(31, 7)));
}

TEST_F(SongFilterTest, FilterReferences) {
  addFilter(L"Loved", {condition(19, 2, L"3")});
  EXPECT_TRUE(holds(condition(12, 0, L"Loved")));
  EXPECT_FALSE(holds(condition(12, 1, L"Loved")));
  EXPECT_TRUE(holds(condition(12, 5, L"Loved"), true));
  // The named filter is worked out anew each time, so lowering the rating changes the answer of
  // the condition that refers to it.
  song->setCustomField(Song::kRatingField, 1);
  EXPECT_FALSE(holds(condition(12, 0, L"Loved")));

  // A condition naming a missing filter holds.
  SongFilter all(2);
  all.setConditions({condition(12, 0, L"Gone"), condition(21, 1)}, true);
  EXPECT_FALSE(all.matchesSong(&library, song));  // decided by the other condition
  SongFilter any(2);
  // condition(21, 1) is false, as the song has lyrics, so the match comes from the missing name
  // alone.
  any.setConditions({condition(12, 0, L"Gone"), condition(21, 1)}, false);
  EXPECT_TRUE(any.matchesSong(&library, song));
}

// "filter X" with no current song (a profile mix, a rule's condition) asks
// the filter: one without conditions matches a null song, one with
// conditions does not.
TEST_F(SongFilterTest, FilterWordWithoutSongAsksTheFilter) {
  addFilter(L"Everything", {});
  addFilter(L"Loved", {condition(19, 2, L"3")});
  auto open = parseExpression("filter Everything", 0);
  auto loved = parseExpression("filter Loved", 0);
  ASSERT_TRUE(open && loved);
  EvaluationContext context(&library, nullptr);
  EXPECT_EQ(open->evaluate(context), 1.0);
  // A null song is not counted as an evaluation error; it shows only in the answer.
  EXPECT_EQ(context.errors, 0);
  EXPECT_EQ(loved->evaluate(context), 0.0);
  context.song = song;
  EXPECT_EQ(loved->evaluate(context), 1.0);
}

TEST_F(SongFilterTest, CyclesEndCleanly) {
  SongFilter* a = addFilter(L"A", {condition(12, 0, L"B")});
  SongFilter* b = addFilter(L"B", {condition(12, 0, L"A")});
  // Evaluation goes from A to B and back to A. Meeting a filter that is still being worked out
  // counts as no match, which ends the recursion.
  EXPECT_FALSE(SongFilter::matches(a, &library, song));
  // refersTo follows names through other filters: A names B and B names A, so A refers to itself.
  // The search for "C" has to end as well, despite the loop.
  EXPECT_TRUE(a->refersTo(&library, L"A"));
  EXPECT_TRUE(b->refersTo(&library, L"B"));
  EXPECT_FALSE(a->refersTo(&library, L"C"));

  SongFilter* self = addFilter(L"Self", {});
  // This stores a name only. resolveLinks turns it into a pointer by looking in the library, so
  // the filter must have been added first.
  self->setLinkedFilterName(&self->name());
  self->resolveLinks(&library);
  ASSERT_EQ(self->linkedFilter(), self);
  EXPECT_FALSE(SongFilter::matches(self, &library, song));

  // Through an expression filter that names itself.
  auto* expression = new ExpressionFilter(parseExpression("filter Loop", 0), 5);
  expression->setName(L"Loop");
  library.songFilters.push_back(expression);
  EXPECT_FALSE(SongFilter::matches(expression, &library, song));

  // A filter reached twice without a cycle still matches.
  SongFilter* lyrics = addFilter(L"Lyrics", {condition(21, 0)});
  // Lyrics is reached three times, by two conditions and by the link, but never from within
  // itself. A guard that marked filters as visited without clearing the mark would wrongly refuse
  // it.
  SongFilter* both = addFilter(L"Both", {condition(12, 0, L"Lyrics"), condition(12, 0, L"Lyrics")});
  both->setLinkedFilter(lyrics);
  EXPECT_TRUE(SongFilter::matches(both, &library, song));
}

TEST_F(SongFilterTest, LinksAndRenames) {
  SongFilter* base = addFilter(L"Base", {condition(21, 0)});
  SongFilter* top = addFilter(L"Top", {condition(19, 2, L"3"), condition(12, 0, L"Base")});
  // Setting the pointer also stores the target's name as a custom field, the part that can be
  // saved.
  top->setLinkedFilter(base);
  ASSERT_NE(top->getCustomText(SongFilter::kLinkedNameField), nullptr);
  EXPECT_EQ(*top->getCustomText(SongFilter::kLinkedNameField), L"Base");
  EXPECT_TRUE(SongFilter::matches(top, &library, song));
  song->flags &= ~Song::kHasLyrics;
  EXPECT_FALSE(SongFilter::matches(top, &library, song));  // the link decides
  // This fails as well because condition 1 names Base, which no longer holds without lyrics.
  EXPECT_FALSE(top->matchesSong(&library, song));

  top->renameFilterReferences(L"Base", L"Root");
  EXPECT_EQ(*top->getCustomText(SongFilter::kLinkedNameField), L"Root");
  EXPECT_EQ(top->getString1(1), L"Root");
  EXPECT_EQ(top->getString1(0), L"3");  // not a filter reference
  // The rename changed only the names held by top. base must get its new name before resolveLinks
  // can find it as "Root".
  base->setName(L"Root");
  top->resolveLinks(&library);
  EXPECT_EQ(top->linkedFilter(), base);
  EXPECT_TRUE(top->clearFilterReferences(L"Root"));
  EXPECT_EQ(top->getString1(1), L"");
  // The first call emptied the reference, so nothing names "Root" now and the answer is false.
  EXPECT_FALSE(top->clearFilterReferences(L"Root"));

  top->setLinkedFilter(nullptr);
  EXPECT_EQ(top->getCustomText(SongFilter::kLinkedNameField), nullptr);
  top->setLinkedFilterName(nullptr);
  top->resolveLinks(&library);
  EXPECT_EQ(top->linkedFilter(), nullptr);

  EXPECT_EQ(top->getIndex1(0), 19);
  EXPECT_EQ(top->getIndex2(0), 2);
  // There are two conditions, at 0 and 1. An index past the end or below zero gives 0 or an empty
  // text instead of failing.
  EXPECT_EQ(top->getIndex1(2), 0);
  EXPECT_EQ(top->getIndex2(-1), 0);
  EXPECT_EQ(top->getString2(5), L"");
}

TEST_F(SongFilterTest, FileConditions) {
  const std::wstring path = L"/music/skip/a.mp3";
  // A file offers only its path and two numbers. Song data reads as absent: the title is empty and
  // the rating 0, so condition(3, 6) and condition(19, 5) hold, while condition(21, 0) fails.
  // Field 7 compares the last argument, 5000 against 1000. No library is passed, so a filter
  // reference with op 0 fails here.
  const struct {
    SongFilterCondition c;
    bool expected;
  } cases[] = {
      {condition(9, 0, L"/SKIP/"), true},
      {condition(9, 0, L"/keep/"), false},
      {condition(3, 6), true},
      {condition(7, 2, L"1000"), true},
      {condition(7, 3, L"1000"), false},
      {condition(19, 5), true},
      {condition(23, 3, L"01/01/2000"), true},
      {condition(21, 0), false},
      {condition(12, 0, L"Any"), false},
      {condition(3, 9), true},
  };
  for (const auto& c : cases) {
    SongFilter filter(2);
    filter.setConditions({c.c}, true);
    EXPECT_EQ(filter.matchesFile(path, 1000, 5000), c.expected) << c.c.field << " " << c.c.op;
  }
  SongFilter empty(2);
  EXPECT_TRUE(empty.matchesFile(path, 0, 0));
  EXPECT_TRUE(songFilterMatchesFile(&empty, path, 0, 0));
}

TEST_F(SongFilterTest, RecordGoldenBytes) {
  SongFilter filter(2);
  filter.setName(L"Rock");
  filter.setConditions({condition(8, 2, L"Rock")}, false);
  filter.negate = true;
  const std::wstring base = L"Base";
  filter.setLinkedFilterName(&base);
  BufferDataOutput out;
  filter.write(out, 5);
  // Integers are stored high byte first, and text as a two-byte length followed by its characters.
  // The condition ends with 0, 0, the length of its empty second value.
  const Bytes expected = {
      5,                                     // version
      1, 100, 0,   4,   'B', 'a', 's', 'e',  // custom fields: the linked filter's name
      1,                                     // negate
      1,                                     // reserved flag
      0, 4,   'R', 'o', 'c', 'k',            // name
      0,                                     // match any
      0, 0,   0,   1,                        // count
      0, 0,   0,   8,   0,   0,   0,   2,   0, 4, 'R', 'o', 'c', 'k', 0, 0,  // genre is "Rock"
  };
  EXPECT_EQ(out.bytes(), expected);

  SongFilter back(1);
  BufferDataInput in("filter", out.bytes());
  bool error = false;
  back.read(in, &error);
  EXPECT_FALSE(error);
  EXPECT_EQ(back.name(), L"Rock");
  EXPECT_TRUE(back.negate);
  EXPECT_FALSE(back.matchAll);
  ASSERT_EQ(back.count(), 1);
  // fields.conditionCount repeats count() and has to be brought up to date by read as well.
  EXPECT_EQ(back.fields.conditionCount, 1);
  EXPECT_EQ(back.getIndex1(0), 8);
  EXPECT_EQ(back.getString1(0), L"Rock");
  EXPECT_EQ(*back.getCustomText(SongFilter::kLinkedNameField), L"Base");

  BufferDataOutput again;
  back.write(again, 5);
  EXPECT_EQ(again.bytes(), expected);
  // Older versions can be read but not written: only the current layout, 5, is accepted.
  EXPECT_THROW(filter.write(again, 4), Exception);
}

TEST_F(SongFilterTest, ColumnLayoutTravelsWithTheRecord) {
  SongFilter filter(2);
  auto* layout = new ColumnLayout();
  layout->addColumn(3, 120);
  filter.setColumnLayout(layout);
  // With two kinds of custom field in one record, each must be read to its exact end or the next
  // would start at the wrong byte.
  filter.setNamedField(SongFilter::kNamedFieldsField, L"k", L"v");
  BufferDataOutput out;
  filter.write(out, 5);
  SongFilter back(1);
  BufferDataInput in("filter", out.bytes());
  bool error = false;
  back.read(in, &error);
  ASSERT_FALSE(error);
  ASSERT_NE(back.getColumnLayout(), nullptr);
  EXPECT_EQ(back.getColumnLayout()->ids, std::vector<int32_t>{3});
  EXPECT_EQ(back.getNamedField(SongFilter::kNamedFieldsField, L"k"), L"v");
}

TEST_F(SongFilterTest, OlderRecords) {
  const Bytes condition = {0, 0, 0, 19, 0, 0, 0, 2, 0, 1, '3', 0, 0};
  // What follows the head is the same in all five versions, so the rows below differ only in what
  // comes before the match-all byte.
  auto record = [&](Bytes head) {
    head.insert(head.end(), {1, 0, 0, 0, 1});  // match all, one condition
    head.insert(head.end(), condition.begin(), condition.end());
    return head;
  };
  // Version 1 has no name or flags, 2 adds the name, 3 the reserved flag, 4 negate in front of it
  // and 5 the count of custom fields before both. A record without the reserved flag reads it as
  // true.
  const struct {
    Bytes bytes;
    const wchar_t* name;
    bool negate;
    bool reserved;
  } cases[] = {
      {record({1}), L"", false, true},
      {record({2, 0, 2, 'H', 'i'}), L"Hi", false, true},
      {record({3, 0, 0, 2, 'H', 'i'}), L"Hi", false, false},
      {record({4, 1, 0, 0, 2, 'H', 'i'}), L"Hi", true, false},
      {record({5, 0, 1, 0, 0, 2, 'H', 'i'}), L"Hi", true, false},
  };
  for (const auto& c : cases) {
    SongFilter filter(1);
    BufferDataInput in("filter", c.bytes);
    bool error = false;
    filter.read(in, &error);
    EXPECT_FALSE(error) << int(c.bytes[0]);
    EXPECT_EQ(filter.name(), c.name) << int(c.bytes[0]);
    EXPECT_EQ(filter.negate, c.negate) << int(c.bytes[0]);
    EXPECT_EQ(filter.reservedFlag, c.reserved) << int(c.bytes[0]);
    EXPECT_TRUE(filter.matchAll);
    ASSERT_EQ(filter.count(), 1);
    EXPECT_EQ(filter.getString1(0), L"3");
    // Ending exactly on the last byte matters because other data may follow the filter in the same
    // stream.
    EXPECT_EQ(in.position(), c.bytes.size());
  }
}

TEST_F(SongFilterTest, BadRecords) {
  for (unsigned char version : {0, 6, 200}) {
    SongFilter filter(1);
    const Bytes bytes = {version, 1, 0, 0, 0, 0};
    BufferDataInput in("filter", bytes);
    bool error = false;
    try {
      filter.read(in, &error);
      ADD_FAILURE() << "version " << int(version) << " was read";
    } catch (const Exception& e) {
      EXPECT_STREQ(e.what(), "Unsupported version (SongFilter)");
    }
  }
  const Bytes hostile[] = {
      {1, 1, 0x7f, 0xff, 0xff, 0xff, 0, 0, 0, 1},  // a count far beyond the bytes
      {1, 1, 0xff, 0xff, 0xff, 0xff},              // a negative count
      {1, 1, 0, 0, 0, 2, 0, 0, 0, 19, 0, 0, 0, 2, 0, 1, '3', 0, 0, 0, 0},  // cut short
      {},
  };
  // Damaged data sets the error flag, unlike an unknown version, which throws. Even an empty
  // record, lacking its version byte, takes this path.
  for (const Bytes& bytes : hostile) {
    SongFilter filter(1);
    BufferDataInput in("filter", bytes);
    bool error = false;
    filter.read(in, &error);
    EXPECT_TRUE(error) << bytes.size();
    // The record that is cut short promises two conditions but holds one complete one, so no more
    // than one may remain.
    EXPECT_LE(filter.count(), 1);
  }
}

TEST_F(SongFilterTest, XmlElement) {
  SongFilter filter(2);
  filter.setName(L"Rock");
  filter.setConditions({condition(8, 2, L"Rock")}, true);
  char* text = nullptr;
  size_t size = 0;
  std::FILE* stream = open_memstream(&text, &size);
  filter.writeXmlElement(stream);
  filter.setName(L"R&B \"live\"");
  filter.writeXmlElement(stream);
  // text and size are only valid once the stream is closed or flushed, so this has to come before
  // they are read. The buffer then belongs to the caller, who frees it.
  std::fclose(stream);
  EXPECT_EQ(std::string(text, size),
            "<filter name=\"Rock\">\n</filter>\n"
            "<filter name=\"R&amp;B &quot;live&quot;\">\n</filter>\n");
  std::free(text);
}

TEST_F(SongFilterTest, ExpressionFilters) {
  auto* loved = new ExpressionFilter(parseExpression("rating > 3", 0), 5);
  library.songFilters.push_back(loved);
  EXPECT_TRUE(loved->isExpressionFilter());
  EXPECT_TRUE(SongFilter::matches(loved, &library, song));
  // Its own conditions play no part.
  loved->setConditions({condition(21, 1)}, true);
  // Negation is ignored too; otherwise the true answer of "rating > 3" would become false.
  loved->negate = true;
  EXPECT_TRUE(SongFilter::matches(loved, &library, song));
  song->setCustomField(Song::kRatingField, 2);
  EXPECT_FALSE(SongFilter::matches(loved, &library, song));
  song->setCustomField(Song::kRatingField, 5);
  // Its links still apply.
  SongFilter* never = addFilter(L"Never", {condition(21, 1)});
  loved->setLinkedFilter(never);
  EXPECT_FALSE(SongFilter::matches(loved, &library, song));

  // Without an expression the filter matches nothing, the reverse of a plain filter without
  // conditions.
  ExpressionFilter none(nullptr, 5);
  EXPECT_FALSE(none.matchesSong(&library, song));
}

TEST_F(SongFilterTest, LibrarySeamAndCacheFile) {
  SongFilter* filter = newSongFilter(1);
  ASSERT_NE(filter, nullptr);
  ASSERT_NE(songFilterFields(filter), nullptr);
  songFilterFields(filter)->name = L"Loved";
  filter->setConditions({condition(19, 2, L"3")}, true);
  EXPECT_EQ(songFilterFields(filter)->conditionCount, 1);
  library.songFilters.push_back(filter);
  // release hands the parsed expression over as a raw pointer, so this test no longer frees it.
  SongFilter* linked = newExpressionFilter(parseExpression("haslyrics", 0).release(), 5);
  linked->setName(L"Lyrics");
  linked->setLinkedFilter(filter);
  EXPECT_TRUE(songFilterMatches(linked, &library, song));
  // This one was never added to the library, so it has to be deleted by hand, unlike filter and
  // second.
  deleteSongFilter(linked);

  SongFilter* second = newSongFilter(1);
  second->setName(L"Top");
  second->setConditions({condition(12, 0, L"Loved")}, true);
  second->setLinkedFilter(filter);
  library.songFilters.push_back(second);
  EXPECT_TRUE(songFilterRefersTo(second, &library, L"Loved"));

  BufferDataOutput out;
  ASSERT_TRUE(library.write(out, Engine::kCacheVersion));
  BufferDataInput in("cache", out.bytes());
  std::unique_ptr<Engine> back = Engine::read(in, nullptr, false, false, nullptr, 0);
  ASSERT_TRUE(back);
  ASSERT_EQ(back->songFilters.size(), 2u);
  SongFilter* top = back->songFilters[1];
  EXPECT_EQ(top->name(), L"Top");
  ASSERT_NE(top->linkedFilter(), nullptr);
  // The link must point at the filter of the library just read, not at the one it was written
  // from.
  EXPECT_EQ(top->linkedFilter(), back->songFilters[0]);
  Song* again = back->songs.front().get();
  EXPECT_TRUE(songFilterMatches(top, back.get(), again));
}

}  // namespace
}  // namespace Corvanta
