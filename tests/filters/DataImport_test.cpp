/*
 * Runs importData on small delimited text files against an in-memory library and checks the
 * result, the message, the rejected rows and the changed songs, artists and albums. The fixture
 * places three songs and resets the dirty flag; run() then writes the text to a file, imports it
 * and keeps the message and error file for the assertions that follow. Within a test the imports
 * share one library, so later expectations build on earlier changes and their order matters.
 */
#include "filters/DataImport.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "base/TempFolder.h"
#include "library/Album.h"
#include "library/Artist.h"
#include "library/Engine.h"
#include "library/Genre.h"
#include "library/Song.h"
#include "support/LibraryDoubles.h"

namespace Corvanta {
namespace {

namespace fs = std::filesystem;

class DataImportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name keep the folders of tests running in parallel apart.
    root = fs::temp_directory_path() /
           ("data-import-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(root);
    // Must come before the first import, since errors() can read rejected rows only if they could
    // be written to a file.
    setTempFolder(root.wstring());
    // The first two songs share artist and album, so a change meant for one can be seen not to
    // reach the other.
    one = doubles::placeSong(library, {.file = L"one.mp3", .artist = L"Abba", .album = L"Gold"});
    two = doubles::placeSong(library, {.file = L"two.mp3", .artist = L"Abba", .album = L"Gold"});
    three =
        doubles::placeSong(library, {.folder = L"/other", .file = L"Three.MP3", .artist = L"Blur"});
    one->title = L"Waterloo";
    // This title and the next differ only in case, which makes the name key "sos" match two songs.
    two->title = L"SOS";
    three->title = L"sos";
    // Cleared last, so that a flag seen later comes from an import and not from this setup.
    library.dirty = false;
  }
  void TearDown() override {
    setTempFolder(L"");
    fs::remove_all(root);
  }

  // Imports the text; the result, with message and error file kept.
  bool run(int kind, const std::string& text) {
    const fs::path file = root / "data.txt";
    // The unnamed stream is closed at the end of this statement, so the text is on disk before
    // importData opens the file. Each run overwrites the previous one's file.
    std::ofstream(file, std::ios::binary) << text;
    return importData(&library, kind, file.wstring(), message, errorFile);
  }
  // Reads the error file of the latest run only; gives an empty string when errorFile is empty, as
  // the open then fails.
  std::string errors() const {
    std::ifstream in(fs::path(errorFile), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  fs::path root;
  Engine library;
  // Pointers to songs placed in the library; the fixture never deletes them.
  Song* one = nullptr;
  Song* two = nullptr;
  Song* three = nullptr;
  std::wstring message;
  std::wstring errorFile;
};

// Builds a tab-separated header of n + 1 columns: 18 skips give 19 columns, which are accepted,
// and 19 skips give one too many.
std::string manySkips(int n) {
  std::string header = "name";
  for (int i = 0; i < n; ++i) header += "\tskip";
  return header;
}

TEST_F(DataImportTest, Headers) {
  struct Case {
    int kind;
    std::string header;
    std::wstring message;  // "" when the header is accepted
  };
  // A space does not separate columns, so "name popularity" is looked up as one field. "skip" may
  // repeat, while a second "name" is refused.
  const Case cases[] = {
      {kImportArtists, "name,popularity", L""},
      {kImportArtists, "name popularity", L"Unrecognized field: name popularity"},
      {kImportArtists, "Name\tSKIP\tskip\tskip", L""},
      {kImportArtists, "name\tname", L"Each field can only appear at most once: name"},
      {kImportArtists, "track", L""},
      {kImportArtists, "popularity", L"Artist import requires Name field."},
      {kImportArtists, "name\tpath", L"Path field does not apply to artists."},
      {kImportArtists, "name\tprice", L"Price field does not apply to artists."},
      {kImportAlbums, "upc", L""},
      {kImportAlbums, "comments", L"Album import requires Name, UPC, or Path field."},
      {kImportAlbums, "name\ttype", L"Type field only applies to artists."},
      {kImportAlbums, "name\tartist", L"Artist field only applies to tracks."},
      {kImportTracks, "file\tdownloadurl", L""},
      {kImportTracks, "name\ttrack", L"Key track field does not apply to tracks."},
      {kImportTracks, "name\tupc", L"UPC field only applies to albums."},
      {kImportTracks, "genre", L"Track import requires Name or Path field."},
      {kImportTracks, "", L"Unrecognized field: "},
      {kImportArtists, manySkips(19), L"Invalid field."},  // 20 columns
      {kImportArtists, manySkips(18), L""},
  };
  // The first newline ends the header and the second forms one empty row, hence the count of 1 of
  // 1.
  for (const Case& c : cases) {
    // An empty data row is always imported once the header holds.
    const bool processed = run(c.kind, c.header + "\n\n");
    EXPECT_EQ(processed, c.message.empty()) << c.header;
    EXPECT_EQ(message, c.message.empty() ? L"Imported 1 of 1 rows." : c.message) << c.header;
  }
}

TEST_F(DataImportTest, ArtistsAndAlbums) {
  ASSERT_TRUE(run(kImportArtists,
                  "name,popularity,internalid,browseurl,imageurl,comments\n"
                  "ABBA,77,a-1,http://b,http://i,Swedish\n"
                  "Nobody,1,,,,\n"));
  // "ABBA" finds the artist Abba regardless of case; "Nobody" finds none. A rejected row lowers
  // the count but the import still returns true.
  EXPECT_EQ(message, L"Imported 1 of 2 rows.");
  const Artist* abba = one->artist;
  EXPECT_EQ(getArtistUserField(abba, kUserFieldPopularity), L"77");
  EXPECT_EQ(getArtistUserField(abba, L"SR::InternalID"), L"a-1");
  EXPECT_EQ(getArtistUserField(abba, L"SR::BrowseURL"), L"http://b");
  EXPECT_EQ(getArtistUserField(abba, L"SR::ImageURL"), L"http://i");
  EXPECT_EQ(getArtistUserField(abba, L"SR::Comments"), L"Swedish");
  EXPECT_TRUE(library.dirty);
  // The rejected row is kept verbatim behind the prefix, without the header.
  EXPECT_EQ(errors(), "** Error importing: Nobody,1,,,,\n");

  // By key track: the song's artist or album, whatever the name column says.
  ASSERT_TRUE(run(kImportAlbums, "track|name|upc|price|license\n/other/Three.MP3|x|123|9.99|CC\n"));
  EXPECT_EQ(message, L"Imported 1 of 1 rows.");
  EXPECT_EQ(getAlbumUserField(three->album, kUserFieldUPC), L"123");
  EXPECT_EQ(getAlbumUserField(three->album, L"SR::Price"), L"9.99");
  EXPECT_EQ(getAlbumUserField(three->album, L"SR::License"), L"CC");
  // With no row rejected, the path left by the previous run is cleared.
  EXPECT_EQ(errorFile, L"");
  ASSERT_TRUE(run(kImportAlbums, "name;popularity\ngold;5\n"));
  EXPECT_EQ(getAlbumUserField(one->album, kUserFieldPopularity), L"5");

  // An empty value removes the field.
  ASSERT_TRUE(run(kImportAlbums, "name;popularity\ngold;\n"));
  EXPECT_EQ(getAlbumUserField(one->album, kUserFieldPopularity), L"");
  // Reading an absent field also gives an empty string, so this check tells a removed field from
  // one stored empty. Popularity was the only field set on this album.
  EXPECT_FALSE(one->album->hasNamedFields(Album::kNamedFieldsField));
}

TEST_F(DataImportTest, TracksByNamePathAndFile) {
  // "SOS" names two songs in different case: ambiguous.
  ASSERT_TRUE(run(kImportTracks,
                  "name\tsampleurl\tcomments\n"
                  "waterloo\thttp://s\tfirst\n"
                  "sos\thttp://t\tsecond\n"));
  EXPECT_EQ(message, L"Imported 1 of 2 rows.");
  EXPECT_EQ(getSongUserField(one, kUserFieldSampleURL), L"http://s");
  EXPECT_EQ(getSongUserField(one, L"SR::Comments"), L"first");
  EXPECT_EQ(getSongUserField(two, L"SR::Comments"), L"");
  EXPECT_EQ(errors(), "** Error importing: sos\thttp://t\tsecond\n");

  // A path key renames and regroups the song.
  ASSERT_TRUE(run(kImportTracks,
                  "path\tname\tartist\talbum\tgenre\tprice\n"
                  "/music/two.mp3\tS.O.S.\tthe new band\tNew Album\tjazz\t1\n"));
  EXPECT_EQ(two->title, L"S.O.S.");
  // The song must move to another artist object; renaming the shared one would have changed the
  // first song too.
  ASSERT_NE(two->artist, one->artist);
  // New names are capitalised: "the new band" becomes "The New Band", and "jazz" becomes "Jazz"
  // below.
  EXPECT_EQ(two->artist->name, L"The New Band");
  EXPECT_EQ(two->album->name, L"New Album");
  EXPECT_EQ(two->genre->name, L"Jazz");
  EXPECT_EQ(getSongUserField(two, L"SR::Price"), L"1");
  const Album* gold = one->album;
  // The old album must drop the song from its list, or it would still list a song that points to
  // another album.
  EXPECT_EQ(std::count(gold->songs.begin(), gold->songs.end(), two), 0);

  // Names that differ only in case keep the song where it is; empty cells
  // change nothing.
  Artist* before = one->artist;
  ASSERT_TRUE(run(kImportTracks, "path\tartist\tgenre\n/music/one.mp3\tABBA\t\n"));
  EXPECT_EQ(one->artist, before);
  EXPECT_EQ(one->genre->name, L"Rock");

  // A file key, compared without case.
  ASSERT_TRUE(run(kImportTracks, "file\tname\tdownloadurl\nthree.mp3\tSong 3\thttp://d\n"));
  // The file key is the bare name, without the folder /other.
  EXPECT_EQ(three->title, L"Song 3");
  EXPECT_EQ(getSongUserField(three, kUserFieldDownloadURL), L"http://d");
  // Keyed by name, the name column is the key, not a new title.
  ASSERT_TRUE(run(kImportTracks, "name\tpopularity\nWATERLOO\t3\n"));
  EXPECT_EQ(one->title, L"Waterloo");
}

TEST_F(DataImportTest, RowsAndMessages) {
  // A first or last value lost to the line trimming fails on its count.
  ASSERT_TRUE(run(kImportTracks, "name\tcomments\n\tonly a comment\nwaterloo\t\nwaterloo\tok\n"));
  // Trimming leaves the first two rows with one value for two columns, so only "waterloo\tok" is
  // imported.
  EXPECT_EQ(message, L"Imported 1 of 3 rows.");

  std::string text = "name\tpopularity\n";
  for (int i = 0; i < 1201; ++i) text += "nobody\t1\n";
  text += "waterloo\t1\nwaterloo\t2\nwaterloo\t3\n";
  ASSERT_TRUE(run(kImportTracks, text));
  // 1201 unmatched rows plus 3 matched ones give 1204, shown with a thousands separator.
  EXPECT_EQ(message, L"Imported 3 of 1,204 rows.");
  // Rows apply in file order, so the last of the three values stays.
  EXPECT_EQ(getSongUserField(one, kUserFieldPopularity), L"3");

  // A row is read whole, however long.
  const std::wstring longComment(50000, L'c');
  ASSERT_TRUE(run(kImportTracks, "name\tcomments\nwaterloo\t" + std::string(50000, 'c') + "\n"));
  EXPECT_EQ(message, L"Imported 1 of 1 rows.");
  // Compared inside EXPECT_TRUE, so a failure does not print both 50,000-character strings.
  EXPECT_TRUE(getSongUserField(one, kUserFieldComments) == longComment);

  // A header with no rows is an error, whereas a row that matches nothing, as in the next import,
  // still returns true.
  EXPECT_FALSE(run(kImportTracks, "name\n"));
  EXPECT_EQ(message, L"Error importing data.");

  // Earlier imports in this test changed the library, so the flag is reset before checking that a
  // run without matches leaves it alone.
  library.dirty = false;
  EXPECT_TRUE(run(kImportTracks, "name\nnobody\n"));
  EXPECT_EQ(message, L"Imported 0 of 1 rows.");
  EXPECT_FALSE(library.dirty);

  // Without a temporary folder to write to, rejected rows are only counted.
  setTempFolder((root / "missing").wstring());
  EXPECT_TRUE(run(kImportTracks, "name\nnobody\n"));
  EXPECT_EQ(errorFile, L"");

  const std::wstring absent = (root / "absent.txt").wstring();
  // Calls importData directly, because run() would create the file first.
  EXPECT_FALSE(importData(&library, kImportTracks, absent, message, errorFile));
  EXPECT_EQ(message, L"Unable to open file: " + absent);

  doubles::RecordingListener listener;
  listener.cancelled = true;
  library.listener = &listener;
  EXPECT_FALSE(run(kImportTracks, "name\nwaterloo\n"));
  EXPECT_EQ(message, L"Import cancelled.");
  // The listener is local and destroyed before the fixture's library, so the pointer must not
  // outlive this scope.
  library.listener = nullptr;
}

}  // namespace
}  // namespace Corvanta
