// The tag-correction file written and read back, name comparison.

#include "service/TagCorrectionFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>

#include "library/AutoTagEdits.h"
#include "library/SongFieldCodes.h"
#include "service/AutoTagCorrection.h"
#include "support/LibraryDoubles.h"

using namespace Corvanta;
using namespace std::string_literals;
using doubles::placeSong;

namespace {

class TagCorrectionFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/kestrune-tagfix-XXXXXX";
    folder = mkdtemp(pattern);
    file = folder / "corrections.txt";
    tagCorrectionFilePath = file.wstring();
    song = placeSong(library, {.file = L"a.mp3", .artist = L"Ann", .album = L"Blue"});
    song->songId = 41;
    song->title = L"Now";
    song->year = 0;
  }
  void TearDown() override {
    tagCorrectionFilePath.reset();
    for (AutoTagEdits* edit : out) delete edit;
    std::filesystem::remove_all(folder);
  }
  std::string contents() const {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  void writeFile(const std::string& text) const { std::ofstream(file, std::ios::binary) << text; }
  const AutoTagsTableRow& row(size_t i) const { return *static_cast<AutoTagsTableRow*>(out.at(i)); }

  std::filesystem::path folder, file;
  Engine library;
  Song* song = nullptr;
  std::vector<AutoTagEdits*> out;
};

std::unique_ptr<AutoTagsTableRow> edit(int songId, int code, const wchar_t* path,
                                       const wchar_t* before, const wchar_t* after, bool accepted) {
  auto row = std::make_unique<AutoTagsTableRow>();
  row->songId = songId;
  row->fieldCode = code;
  row->path = path;
  row->currentValue = before;
  row->proposedValue = after;
  row->setAccepted(accepted);
  return row;
}

TEST_F(TagCorrectionFileTest, WritesAcceptedRowsAsThreeLineRecords) {
  auto a = edit(41, kFieldTitle, L"/music/a.mp3", L"Now", L"Später", true);
  auto b = edit(42, kFieldArtist, L"/music/b.mp3", L"x", L"y", false);
  auto c = edit(43, kFieldYear, L"/music/c.mp3", L"", L"1999", true);
  AutoTagsCluster cluster;
  cluster.rows.push_back(b.get());
  cluster.setAccepted(true);  // a cluster in the list is not a record of its own
  ASSERT_TRUE(writeTagCorrections({a.get(), &cluster, c.get()}));
  const std::string text = contents();
  const std::regex form(
      "#41 \\*([0-9]+) @3 : /music/a.mp3\nNow\nSp\xc3\xa4ter\n"
      "#43 \\*([0-9]+) @5 : /music/c.mp3\n\n1999\n");
  std::smatch match;
  ASSERT_TRUE(std::regex_match(text, match, form)) << text;
  EXPECT_EQ(match[1], match[2]);  // one time for all records of a call
  // Appended, never rewritten; a list with nothing accepted adds nothing.
  a->setAccepted(false);
  ASSERT_TRUE(writeTagCorrections({a.get()}));
  EXPECT_EQ(contents(), text);
}

TEST_F(TagCorrectionFileTest, NoPathOrNoFile) {
  auto a = edit(41, kFieldTitle, L"/p", L"a", L"b", true);
  tagCorrectionFilePath.reset();
  EXPECT_FALSE(writeTagCorrections({a.get()}));
  EXPECT_FALSE(readTagCorrections(*song, out));
  tagCorrectionFilePath = (folder / "missing" / "x.txt").wstring();
  EXPECT_FALSE(writeTagCorrections({a.get()}));
  EXPECT_FALSE(readTagCorrections(*song, out));
  // Nothing accepted still creates the file.
  tagCorrectionFilePath = file.wstring();
  a->setAccepted(false);
  EXPECT_TRUE(writeTagCorrections({a.get()}));
  EXPECT_TRUE(std::filesystem::exists(file));
  // A song without an id reads nothing, even from a missing file.
  std::filesystem::remove(file);
  song->songId = 0;
  EXPECT_TRUE(readTagCorrections(*song, out));
  EXPECT_TRUE(out.empty());
}

TEST_F(TagCorrectionFileTest, ReadsBackTheEarliestCorrectionOfEachField) {
  writeFile(
      "#41 *100 @3 : /music/a.mp3\nOriginal\nFirst fix\n"
      "#7 *100 @3 : /other.mp3\nOther\nOther fix\n"
      "#41 *200 @3 : /music/a.mp3\nFirst fix\nNow\n"
      "#41 *200 @5 : /music/a.mp3\n\n1999\n"
      "#41 *200 @1 : /music/a.mp3\n  ann \nAnn\n"
      "#41 *200 @0 : /music/a.mp3\nRed\nBlue\n"
      "#410 *200 @0 : /music/a.mp3\nGreen\nBlue\n");
  ASSERT_TRUE(readTagCorrections(*song, out));
  // Title back to the value before the first fix, year back to empty (the
  // present 0 reads as "0"), album back to Red; the artist differs only in
  // case and blanks, so nothing is proposed for it.
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(row(0).fieldCode, kFieldTitle);
  EXPECT_EQ(row(0).currentValue, L"Now");
  EXPECT_EQ(row(0).proposedValue, L"Original");
  EXPECT_EQ(row(0).path, L"/music/a.mp3");
  EXPECT_EQ(row(0).songId, 41);
  EXPECT_TRUE(row(0).fileName.empty());
  EXPECT_FALSE(row(0).isAccepted());
  EXPECT_EQ(row(1).fieldCode, kFieldYear);
  EXPECT_EQ(row(1).currentValue, L"0");
  EXPECT_EQ(row(1).proposedValue, L"");
  EXPECT_EQ(row(2).fieldCode, kFieldAlbum);
  EXPECT_EQ(row(2).proposedValue, L"Red");
}

TEST_F(TagCorrectionFileTest, WrittenCorrectionsComeBackAsUndoEdits) {
  auto fix = edit(41, kFieldTitle, song->getPathString().c_str(), L"Old", L"Now", true);
  ASSERT_TRUE(writeTagCorrections({fix.get()}));
  ASSERT_TRUE(readTagCorrections(*song, out));
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(row(0).currentValue, L"Now");
  EXPECT_EQ(row(0).proposedValue, L"Old");
}

// Values with line breaks, zeros and backslashes stay on their own line and
// come back whole; none can make a record of its own, for another song or
// for this one.
TEST_F(TagCorrectionFileTest, EveryValueRoundTripsAndNoneForgesARecord) {
  const std::wstring forged = L"a\nb\n#2 *0 @5 : p\n1999";
  const std::wstring values[] = {
      forged,
      L"AC\\DC \\n is not a line break",
      L"ends with \\",
      L"zero\0inside\r\nand \\\\ doubled"s,
      L"\nleading and trailing breaks\n",
  };
  Song* other = placeSong(library, {.file = L"b.mp3", .artist = L"Bo", .album = L"Red"});
  other->songId = 2;
  other->year = 2001;
  for (const std::wstring& value : values) {
    std::filesystem::remove(file);
    song->title = L"Now";
    auto fix = edit(41, kFieldTitle, L"/music/a\n#2 *0 @5 : p.mp3", L"", L"Now", true);
    fix->currentValue = value;
    auto back = edit(41, kFieldAlbum, L"/music/a.mp3", L"Blue", L"", true);
    back->proposedValue = value;
    ASSERT_TRUE(writeTagCorrections({fix.get(), back.get()}));
    const std::string text = contents();
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 6) << text;

    ASSERT_TRUE(readTagCorrections(*other, out));
    EXPECT_TRUE(out.empty()) << text;
    ASSERT_TRUE(readTagCorrections(*song, out));
    ASSERT_EQ(out.size(), 1u) << text;  // the album's earlier value is "Blue"
    EXPECT_EQ(row(0).fieldCode, kFieldTitle);
    EXPECT_EQ(row(0).proposedValue, value);
    for (AutoTagEdits* e : out) delete e;
    out.clear();
  }
}

// A file written before values were escaped reads as it always did: a
// backslash followed by anything but the escapes stays.
TEST_F(TagCorrectionFileTest, FilesWithoutEscapesReadAsBefore) {
  writeFile("#41 *1 @3 : C:\\music\\a.mp3\nC:\\Old \\x\\\nNow\n");
  ASSERT_TRUE(readTagCorrections(*song, out));
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(row(0).proposedValue, L"C:\\Old \\x\\");
}

TEST_F(TagCorrectionFileTest, DamagedFilesNeverCrash) {
  const std::string longLine(5000, 'x');
  const std::vector<std::string> files = {
      "",
      "#41",                  // header without '*': field code 0, values missing
      "#41 *1 @44 : p\nz\n",  // field 44 has no present value: no edit
      "#41 *1 @45 : p\na\nb\n#41 *1 @-3 : p\na\nb\n#41 *1 @99999999999999999999 : p\na\nb\n",
      "#99999999999999999999999 *1 @3 : p\na\nb\n",
      "#41 *1 @3 : " + longLine + "\n" + longLine + "\n",
      std::string("\0\0\0#41\n\xff\xfe\n", 10),
  };
  for (const std::string& text : files) {
    writeFile(text);
    EXPECT_TRUE(readTagCorrections(*song, out)) << text.substr(0, 40);
    for (AutoTagEdits* e : out) {
      EXPECT_GE(e->getFieldCode(), 0);
      EXPECT_LT(e->getFieldCode(), kTagFieldCodeCount);
      delete e;
    }
    out.clear();
  }
  // A header without '*' is field 0 (album): its missing value is empty,
  // which differs from "Blue".
  writeFile("#41\n");
  ASSERT_TRUE(readTagCorrections(*song, out));
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(row(0).fieldCode, kFieldAlbum);
  EXPECT_EQ(row(0).proposedValue, L"");
}

TEST(CompareNames, ArticlesAndLooseness) {
  struct Case {
    const wchar_t *a, *b;
    bool loose, equal;
  };
  const Case cases[] = {
      {L"The Fens", L"fens", false, true},       {L"A Band", L"Band", true, true},
      {L"An Idea", L"an idea", false, true},     {L"Thelonious", L"lonious", true, false},
      {L"AC/DC", L"ac dc", true, false},         {L"AC/DC", L"acdc", true, true},
      {L"Beyoncé", L"BEYONCE", true, true},      {L"Beyoncé", L"Beyonce", false, false},
      {L"Blue  Hour", L"Blue Hour", true, true}, {L"Blue Hour", L"Blue Hours", true, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(compareNames(c.a, c.b, c.loose), c.equal) << std::wstring(c.a) << L"|" << c.b;
  }
}

}  // namespace
