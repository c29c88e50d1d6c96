/*
 * Checks proposed tag edits from their saved form to their grouping. A row holds a field code, a
 * current value and a proposed value, and is written through a string table that rows of one
 * stream share. buildAutoTagClusters joins equal rows into clusters and links each joined row to
 * its cluster; accepting or changing the cluster then reaches its rows. Two kinds of equality are
 * kept apart: AutoTagsTableRow::matches ignores case and outer blanks, while clustering compares
 * the values exactly.
 */
#include "library/AutoTagEdits.h"

#include <gtest/gtest.h>

#include <memory>

#include "base/DataInput.h"
#include "base/DataOutput.h"
#include "base/StringTable.h"
#include "library/SongFieldCodes.h"

namespace Corvanta {
namespace {

std::unique_ptr<AutoTagsTableRow> makeRow(int code, const std::wstring& current,
                                          const std::wstring& proposed) {
  auto row = std::make_unique<AutoTagsTableRow>();
  row->fieldCode = code;
  row->currentValue = current;
  row->proposedValue = proposed;
  return row;
}

TEST(AutoTagsTableRowTest, RecordIsFieldCodeAndTwoStringReferences) {
  auto row = makeRow(kFieldTitle, L"Abc", L"Abc");
  row->path = L"/m/a.mp3";
  row->songId = 9;
  auto empty = makeRow(kFieldYear, L"", L"1999");

  BufferDataOutput out;
  // One table serves both rows, so its numbering runs on: Abc becomes 1 and 1999 becomes 2. A
  // string already in the table is written as its number alone, without length or text.
  StringTable writeTable;
  row->write(out, writeTable);
  empty->write(out, writeTable);
  const std::vector<unsigned char> expected = {0, 0, 0, 3,                       // field code
                                               0, 0, 0, 1, 0, 3, 'A', 'b', 'c',  // new string 1
                                               0, 0, 0, 1,  // the same string again
                                               0, 0, 0, 5,  // field code 5
                                               0, 0, 0, 0,  // empty value: null reference
                                               0, 0, 0, 2, 0, 4, '1', '9', '9', '9'};
  EXPECT_EQ(out.bytes(), expected);

  BufferDataInput in("rows", out.bytes());
  // Reading starts with an empty table that fills in the same order. The second reference to 1
  // finds Abc only because the first was read through this table.
  StringTable readTable;
  bool error = false;
  AutoTagsTableRow back;
  back.read(in, readTable, &error);
  AutoTagsTableRow back2;
  back2.read(in, readTable, &error);
  ASSERT_FALSE(error);
  EXPECT_EQ(back.fieldCode, kFieldTitle);
  EXPECT_EQ(back.currentValue, L"Abc");
  EXPECT_EQ(back.proposedValue, L"Abc");
  // The record carries neither path nor song id, so both keep their defaults although the written
  // row had them set.
  EXPECT_TRUE(back.path.empty());
  EXPECT_EQ(back.songId, 0);
  EXPECT_EQ(back2.currentValue, L"");
  EXPECT_EQ(back2.proposedValue, L"1999");
}

TEST(AutoTagsTableRowTest, TruncatedRecordSetsTheFlag) {
  // The string announces 9 bytes and only one follows. The value stays empty instead of holding
  // the part that was there.
  const std::vector<unsigned char> bytes = {0, 0, 0, 3, 0, 0, 0, 1, 0, 9, 'A'};
  BufferDataInput in("rows", bytes);
  StringTable table;
  bool error = false;
  AutoTagsTableRow row;
  row.read(in, table, &error);
  EXPECT_TRUE(error);
  EXPECT_TRUE(row.currentValue.empty());
}

TEST(AutoTagsTableRowTest, CopyKeepsTheEditButNotItsState) {
  auto row = makeRow(kFieldArtist, L"a", L"b");
  row->path = L"/p";
  row->fileName = L"f";
  row->songId = 4;
  row->accepted = true;
  row->applied = true;
  AutoTagsCluster cluster;
  row->cluster = &cluster;

  AutoTagsTableRow copy(*row);
  EXPECT_EQ(copy.path, L"/p");
  EXPECT_EQ(copy.fileName, L"f");
  EXPECT_EQ(copy.fieldCode, kFieldArtist);
  EXPECT_EQ(copy.currentValue, L"a");
  EXPECT_EQ(copy.proposedValue, L"b");
  EXPECT_EQ(copy.songId, 4);
  // All three were set on the original, so a plain member-by-member copy would fail these checks.
  EXPECT_FALSE(copy.accepted);
  EXPECT_FALSE(copy.applied);
  EXPECT_EQ(copy.cluster, nullptr);
}

TEST(AutoTagsTableRowTest, MatchesIgnoresCaseAndSurroundingBlanks) {
  // Each case is compared with the row Help! to Help below. The second one matches because its
  // values trim to help! and HELP, which differ from the row in case only.
  struct Case {
    int code;
    std::wstring current, proposed;
    bool match;
  };
  const Case cases[] = {
      {kFieldAlbum, L"Help!", L"Help", true},   {kFieldAlbum, L"  help! ", L"HELP\t", true},
      {kFieldAlbum, L"Help !", L"Help", false},  // inner blanks count
      {kFieldArtist, L"Help!", L"Help", false},  // other field
      {kFieldAlbum, L"Help!", L"Helps", false},
  };
  auto row = makeRow(kFieldAlbum, L"Help!", L"Help");
  for (const Case& c : cases) {
    auto edit = makeRow(c.code, c.current, c.proposed);
    EXPECT_EQ(AutoTagsTableRow::matches(*row, *edit), c.match)
        << c.code << " '" << c.current.size() << "'";
  }
}

TEST(AutoTagsClusterTest, EmptyClusterAnswersNothing) {
  AutoTagsCluster cluster;
  EXPECT_TRUE(cluster.isCluster());
  EXPECT_EQ(cluster.getFieldCode(), 0);
  EXPECT_EQ(cluster.getCurrentValue(), L"");
  EXPECT_EQ(cluster.getProposedValue(), L"");
}

TEST(AutoTagsClusterTest, AcceptingAndProposingReachEveryRow) {
  auto a = makeRow(kFieldGenre, L"Rock", L"Pop");
  auto b = makeRow(kFieldGenre, L"Rock", L"Pop");
  AutoTagsCluster cluster;
  cluster.rows = {a.get(), b.get()};
  EXPECT_EQ(cluster.getFieldCode(), kFieldGenre);
  EXPECT_EQ(cluster.getCurrentValue(), L"Rock");

  cluster.setAccepted(true);
  EXPECT_TRUE(a->isAccepted());
  EXPECT_TRUE(b->isAccepted());
  a->setAccepted(false);
  EXPECT_TRUE(cluster.isAccepted());  // its own flag only

  cluster.setProposedValue(L"Jazz");
  EXPECT_EQ(a->proposedValue, L"Jazz");
  EXPECT_EQ(b->proposedValue, L"Jazz");
  EXPECT_EQ(cluster.getProposedValue(), L"Jazz");
}

class ClusteringTest : public ::testing::Test {
 protected:
  AutoTagsTableRow* add(int code, const std::wstring& current, const std::wstring& proposed) {
    owned.push_back(makeRow(code, current, proposed));
    // The raw pointers stay valid while owned grows: the vector moves its unique_ptrs, not the
    // rows they point to.
    rows.push_back(owned.back().get());
    return rows.back();
  }
  // The clusters in out are plain heap pointers, so the fixture deletes them. This body runs
  // before the members are destroyed, so the rows still exist at that point.
  ~ClusteringTest() override {
    for (AutoTagEdits* e : out) delete e;
  }
  std::vector<std::unique_ptr<AutoTagsTableRow>> owned;
  std::vector<AutoTagsTableRow*> rows;
  std::vector<AutoTagEdits*> out;
};

TEST_F(ClusteringTest, FewerThanTwoRowsMakeNothing) {
  // The first call sees no rows at all, the second a single one.
  buildAutoTagClusters(rows, out);
  add(kFieldTitle, L"a", L"b");
  buildAutoTagClusters(rows, out);
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(rows[0]->cluster, nullptr);
}

TEST_F(ClusteringTest, EqualRowsJoinInOrderAndOthersStayAlone) {
  AutoTagsTableRow* r1 = add(kFieldTitle, L"a", L"b");
  // Has the values of r6 and r7 but another field, and the field of r1 but another proposed value,
  // so it joins neither pair.
  AutoTagsTableRow* r2 = add(kFieldTitle, L"a", L"c");
  AutoTagsTableRow* r3 = add(kFieldTitle, L"a", L"b");
  AutoTagsTableRow* r4 = add(kFieldTitle, L"A", L"b");   // case counts here
  AutoTagsTableRow* r5 = add(kFieldTitle, L"a ", L"b");  // so do blanks
  AutoTagsTableRow* r6 = add(kFieldAlbum, L"a", L"c");
  AutoTagsTableRow* r7 = add(kFieldAlbum, L"a", L"c");
  out.push_back(new AutoTagsCluster());  // what out held before stays first

  buildAutoTagClusters(rows, out);
  ASSERT_EQ(out.size(), 3u);
  auto* first = static_cast<AutoTagsCluster*>(out[1]);
  auto* second = static_cast<AutoTagsCluster*>(out[2]);
  EXPECT_EQ(first->rows, (std::vector<AutoTagEdits*>{r1, r3}));
  EXPECT_EQ(second->rows, (std::vector<AutoTagEdits*>{r6, r7}));
  EXPECT_EQ(r1->cluster, first);
  EXPECT_EQ(r3->cluster, first);
  EXPECT_EQ(r7->cluster, second);
  for (AutoTagsTableRow* alone : {r2, r4, r5}) EXPECT_EQ(alone->cluster, nullptr);

  // A second pass finds every equal row already clustered.
  buildAutoTagClusters(rows, out);
  // The cluster pointer set by the first pass keeps a row out of the second; otherwise the two
  // pairs would be added again and out would hold five.
  EXPECT_EQ(out.size(), 3u);
}

TEST(CompareTagValuesTest, TrimAndCaseAreOptions) {
  // The third argument ignores case and the fourth trims: " Abc " needs both to equal "abc", but
  // only the trim to equal "Abc".
  EXPECT_TRUE(compareTagValues(L" Abc ", L"abc", true, true));
  EXPECT_FALSE(compareTagValues(L" Abc ", L"abc", true, false));
  EXPECT_FALSE(compareTagValues(L" Abc ", L"abc", false, true));
  EXPECT_TRUE(compareTagValues(L" Abc ", L"Abc", false, true));
  EXPECT_TRUE(compareTagValues(L"", L"  ", false, true));
}

}  // namespace
}  // namespace Corvanta
