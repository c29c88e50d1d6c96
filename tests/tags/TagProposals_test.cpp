// Tag proposals read out of file names, folders and formatted text.

#include "tags/TagProposals.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/WideString.h"
#include "library/AutoTagEdits.h"
#include "library/Engine.h"
#include "library/Song.h"
#include "library/SongFieldCodes.h"
#include "support/LibraryDoubles.h"
#include "tags/NamingPattern.h"

namespace Corvanta {
namespace {

struct Present {
  std::wstring folder = L"/m";
  std::wstring file{};
  std::wstring title{};
  std::wstring artist = L"Someone";
  std::wstring album = L"Something";
  int track = 0;
  int year = 0;
};

struct Proposal {
  int field;
  std::wstring value;
  std::wstring current;
  bool operator==(const Proposal&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Proposal& p) {
  return out << p.field << ":" << toUTF8(p.value) << "<-" << toUTF8(p.current);
}

struct Case {
  const char* name;
  Present song;
  const char* pattern;
  bool ignoreCase;
  std::vector<Proposal> expected;
};

class TagProposalsTest : public ::testing::Test {
 protected:
  void SetUp() override { registerSongFieldLookup(); }

  Song* make(Engine& library, const Present& p) {
    Song* song = doubles::placeSong(
        library, {.folder = p.folder, .file = p.file, .artist = p.artist, .album = p.album});
    song->title = p.title;
    song->track = static_cast<int16_t>(p.track);
    song->year = static_cast<int16_t>(p.year);
    return song;
  }

  // The proposals as (field, value, current), checking the fixed row parts.
  std::vector<Proposal> collect(Song* song, std::vector<AutoTagEdits*>& made) {
    std::vector<Proposal> out;
    for (AutoTagEdits* edit : made) {
      std::unique_ptr<AutoTagsTableRow> row(dynamic_cast<AutoTagsTableRow*>(edit));
      EXPECT_NE(row, nullptr);
      if (!row) continue;
      EXPECT_TRUE(row->isAccepted());
      EXPECT_EQ(row->path, song->getPathString());
      EXPECT_EQ(row->fileName, song->fileName);
      out.push_back({row->fieldCode, row->proposedValue, row->currentValue});
    }
    made.clear();
    return out;
  }
};

TEST_F(TagProposalsTest, FromFileNames) {
  const Case cases[] = {
      {"unchanged",
       {.file = L"03 Yesterday.mp3", .title = L"Yesterday", .track = 3},
       "%0t %title",
       false,
       {}},
      {"new track and title",
       {.file = L"03 Yesterday.mp3"},
       "%0t %title",
       false,
       {{kFieldTrack, L"03", L""}, {kFieldTitle, L"Yesterday", L""}}},
      {"%t prints without zero",
       {.file = L"07. X.mp3", .title = L"X"},
       "%t. %title",
       false,
       {{kFieldTrack, L"7", L""}}},
      {"numbers compare by value",
       {.file = L"007 X.mp3", .title = L"X", .track = 7},
       "%0t %title",
       false,
       {}},
      {"two folders",
       {.folder = L"/m/Vuzu/Best Of", .file = L"Little Wing.mp3"},
       "%artist\\%album\\%title",
       false,
       {{kFieldArtist, L"Vuzu", L"Someone"},
        {kFieldAlbum, L"Best Of", L"Something"},
        {kFieldTitle, L"Little Wing", L""}}},
      {"too few folders",
       {.folder = L"/Best Of", .file = L"Little Wing.mp3"},
       "%artist\\%album\\%title",
       false,
       {}},
      {"a dot in a folder stays",
       {.folder = L"/m/Vol. 2", .file = L"Song"},
       "%album\\%title",
       false,
       {{kFieldAlbum, L"Vol. 2", L"Something"}, {kFieldTitle, L"Song", L""}}},
      {"dash separator",
       {.file = L"Vuzu Rivuded - Little Wing.mp3"},
       "%artist - %title",
       false,
       {{kFieldArtist, L"Vuzu Rivuded", L"Someone"}, {kFieldTitle, L"Little Wing", L""}}},
      {"separator missing",
       {.file = L"Vuzu Rivuded-Little Wing.mp3"},
       "%artist - %title",
       false,
       {}},
      {"two fields in a row", {.file = L"AB.mp3"}, "%artist%title", false, {}},
      {"track not digits", {.file = L"A1 Intro.mp3"}, "%t %title", false, {}},
      {"underscores become blanks",
       {.file = L"Little_Wing.mp3"},
       "%title",
       false,
       {{kFieldTitle, L"Little Wing", L""}}},
      {"unless the field says _",
       {.file = L"Little_Wing.mp3"},
       "%_title",
       false,
       {{kFieldTitle, L"Little_Wing", L""}}},
      {"case ignored", {.file = L"Little Wing.mp3", .title = L"little wing"}, "%title", true, {}},
      {"case counts",
       {.file = L"Little Wing.mp3", .title = L"little wing"},
       "%title",
       false,
       {{kFieldTitle, L"Little Wing", L"little wing"}}},
      {"modifiers",
       {.file = L"LOUD - quiet - the end of it.mp3"},
       "%,album - %^artist - %~title",
       false,
       {{kFieldAlbum, L"loud", L"Something"},
        {kFieldArtist, L"QUIET", L"Someone"},
        {kFieldTitle, L"The End of It", L""}}},
      {"file and abc make none",
       {.file = L"x - S - Song.mp3"},
       "%f - %abc - %title",
       false,
       {{kFieldTitle, L"Song", L""}}},
      {"trimmed, rest ignored",
       {.file = L"1999 -  Song  [live].mp3", .year = 1999},
       "%year - %title [",
       false,
       {{kFieldTitle, L"Song", L""}}},
      // A field reads at least one character that is not blank, at the end too.
      {"nothing left for the last field", {.file = L"Song - .mp3"}, "%title - %artist", false, {}},
      {"only blanks left for the last field",
       {.file = L"Song -   .mp3"},
       "%title - %artist",
       false,
       {}},
      {"only a blank for a field within", {.file = L"  - Song.mp3"}, "%artist - %title", false, {}},
      {"y is text",
       {.file = L"MCMXCIX.mp3", .year = 1999},
       "%y",
       false,
       {{kFieldYear, L"MCMXCIX", L"1999"}}},
  };
  for (const Case& c : cases) {
    Engine library;
    Song* song = make(library, c.song);
    std::vector<AutoTagEdits*> made;
    proposeTagsFromFileName(&library, song, c.pattern, made, c.ignoreCase, false);
    EXPECT_EQ(collect(song, made), c.expected) << c.name;
  }
}

TEST_F(TagProposalsTest, FromFormattedText) {
  Engine library;
  Song* song = make(library, {.file = L"x.mp3", .title = L"Vuzu - Wing  ", .artist = L"Other"});
  std::vector<AutoTagEdits*> made;
  proposeTagsFromText(&library, song, "%title", "%artist - %title", made, false, false);
  EXPECT_EQ(collect(song, made), (std::vector<Proposal>{{kFieldArtist, L"Vuzu", L"Other"},
                                                        {kFieldTitle, L"Wing", L"Vuzu - Wing  "}}));

  // The value read is trimmed; the present one only with trimCompare.
  song->title = L"Wing ";
  song->artist = library.getArtist(L"Vuzu", 0);
  proposeTagsFromText(&library, song, "%artist - %title", "%artist - %title", made, false, true);
  EXPECT_TRUE(collect(song, made).empty());
  proposeTagsFromText(&library, song, "%artist - %title", "%artist - %title", made, false, false);
  EXPECT_EQ(collect(song, made), (std::vector<Proposal>{{kFieldTitle, L"Wing", L"Wing "}}));

  // '\' is a plain character when no folders are read.
  song->title = L"A\\B";
  proposeTagsFromText(&library, song, "%title", "%album\\%title", made, false, false);
  EXPECT_EQ(collect(song, made), (std::vector<Proposal>{{kFieldAlbum, L"A", L"Something"},
                                                        {kFieldTitle, L"B", L"A\\B"}}));

  proposeTagsFromText(&library, song, "%nokey", "%title", made, false, false);
  EXPECT_TRUE(made.empty()) << "a format pattern that does not expand proposes nothing";
}

}  // namespace
}  // namespace Corvanta
