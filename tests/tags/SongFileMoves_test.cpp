// Moving, copying and renaming song files on disk with the library kept in
// step: planned moves, album regrouping, existing targets, cancellation,
// renaming by pattern and copies that carry the song's analysis data.

#include "tags/SongFileMoves.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/TempFolder.h"
#include "base/WideString.h"
#include "library/Album.h"
#include "library/AutoTagEdits.h"
#include "library/Engine.h"
#include "library/FilterServices.h"
#include "library/Song.h"
#include "support/AudioFixtures.h"
#include "support/LibraryDoubles.h"
#include "support/OtherFileSystem.h"
#include "support/WavFixtures.h"
#include "tags/FormatEntries.h"
#include "tags/NamingPattern.h"
#include "tags/SongTags.h"

namespace Corvanta {
namespace {

namespace fs = std::filesystem;
using wavfix::Bytes;

// The bytes carry no terminating zero, so a file written from "mine" is exactly four bytes long
// and compares equal to another file written the same way.
Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Answers true from the given call on (1 = the first call).
class CancellingListener : public doubles::RecordingListener {
 public:
  // Each call counts, even after the answer has turned true. With cancelFrom = 2 the first call
  // compares 1 >= 2 and answers false, the second compares 2 >= 2 and answers true, as does each
  // later one. The counter does not restart by itself, so a test that uses the listener for a
  // second run has to set calls back to 0.
  bool isCancelled(int) override { return ++calls >= cancelFrom; }
  int calls = 0;
  // High enough that the short runs here finish before it is reached, unless a test lowers it.
  int cancelFrom = 1000;
};

// Holds a temporary folder and a library whose songs point at real files in it. A test places
// songs with songFile(), plans rows with move() and carries them out with run(). It then compares
// three things that must agree: the disk, the Song and Album objects, and the failed and changed
// lists.
class SongFileMovesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = dir.path();
    library.listener = &listener;
    registerSongFieldLookup();
  }
  // The library keeps a raw pointer to the fixture's listener. Clearing it first means that
  // nothing the Engine does while it is being destroyed reaches the test's listener.
  void TearDown() override { library.listener = nullptr; }

  // Joins with a plain slash and normalises nothing, so a relative path such as "A/./1.mp3"
  // reaches the code under test with its dots intact.
  std::string at(const std::string& relative) const { return root + "/" + relative; }
  std::wstring wat(const std::string& relative) const { return toWideString(at(relative)); }

  // A file with the given content and its song in the album of that name.
  Song* songFile(const std::string& folder, const std::string& file,
                 const std::wstring& album = L"Album", const std::string& content = "audio") {
    // Accepts a folder that already exists, so several songs can be placed in the same one. Files
    // left at the default content are byte for byte the same, so a test about occupied targets has
    // to pass its own content.
    fs::create_directories(at(folder));
    wavfix::writeBytes(at(folder + "/" + file), text(content));
    return doubles::placeSong(
        library,
        {.folder = wat(folder), .file = toWideString(file), .artist = L"Artist", .album = album});
  }

  // Only plans the move; the disk stays as it is until run(). The fixture owns the row through a
  // unique_ptr, so the returned pointer stays valid when the vector grows, and tests can read
  // applied from it after the run.
  AutoTagsTableRow* move(const std::wstring& from, const std::wstring& to) {
    auto row = std::make_unique<AutoTagsTableRow>();
    row->path = from;
    row->proposedValue = to;
    rows.push_back(std::move(row));
    return rows.back().get();
  }

  // Hands the fixture's failed and changed lists to applyMoves() without emptying them. A test
  // that runs twice and checks a list afterwards must clear it in between.
  bool run(const std::vector<AutoTagEdits*>& list, bool copy, bool removeEmpty = false) {
    return applyMoves(&library, list, copy, removeEmpty, failed, changed, nullptr, 0);
  }

  std::string content(const std::string& relative) const {
    const Bytes bytes = wavfix::readBytes(at(relative));
    return std::string(bytes.begin(), bytes.end());
  }

  wavfix::TempDir dir;
  std::string root;
  CancellingListener listener;
  Engine library;
  std::vector<std::unique_ptr<AutoTagsTableRow>> rows;
  std::vector<std::wstring> failed;
  std::vector<Song*> changed;
};

// Songs 1 and 3 start in different folders and meet in B, while song 2 stays behind in A. This
// covers a new shared album, an old album that survives with one song, and one that loses its last
// song.
TEST_F(SongFileMovesTest, MovesRegroupAlbumsByFolder) {
  Song* first = songFile("A", "1.mp3");
  Song* second = songFile("A", "2.mp3");
  Song* third = songFile("C", "3.mp3");
  Album* albumA = first->album;
  Album* albumC = third->album;
  // Both albums are called "Album", yet they are separate objects because the songs lie in
  // different folders. The regrouping checks below mean nothing without this.
  ASSERT_NE(albumA, albumC);

  AutoTagsTableRow* one = move(wat("A/1.mp3"), wat("B/1.mp3"));
  AutoTagsTableRow* three = move(wat("C/3.mp3"), wat("B/3.mp3"));
  // The last argument asks for emptied folders to be removed. That is what lets C disappear, while
  // A stays because of 2.mp3.
  ASSERT_TRUE(run({one, three}, false, true));

  EXPECT_TRUE(one->applied && three->applied);
  EXPECT_TRUE(fs::exists(at("B/1.mp3")) && fs::exists(at("B/3.mp3")));
  EXPECT_FALSE(fs::exists(at("A/1.mp3")));
  EXPECT_EQ(std::wstring(first->folder), wat("B"));
  // The lookup has to return the same Song object under its new path, as pointers to a song must
  // outlive a move.
  EXPECT_EQ(library.findSongByPath(wat("B/3.mp3")), third);
  EXPECT_EQ(first->album, third->album);
  EXPECT_NE(first->album, albumA);
  EXPECT_EQ(first->album->name, L"Album");
  EXPECT_EQ(second->album, albumA);
  EXPECT_EQ(albumA->songs, (std::vector<Song*>{second}));
  // Compares addresses without following albumC, which may already have been freed when the
  // library dropped the album.
  for (const auto& album : library.albums) EXPECT_NE(album.get(), albumC) << "empty album removed";
  EXPECT_TRUE(fs::exists(at("A"))) << "still holds a file";
  EXPECT_FALSE(fs::exists(at("C"))) << "left empty";
  EXPECT_TRUE(fs::exists(root));
  // The list follows the order of the rows and leaves out the second song, whose album lost a
  // member but whose own path did not change.
  EXPECT_EQ(changed, (std::vector<Song*>{first, third}));
  EXPECT_TRUE(library.dirty);
}

TEST_F(SongFileMovesTest, RenamesWithinAFolderOrItsCaseVariantKeepTheAlbum) {
  Song* song = songFile("A", "1.mp3");
  Album* album = song->album;
  AutoTagsTableRow* rename = move(wat("A/1.mp3"), wat("A/one.mp3"));
  // Starts from the path that the row before it creates. It can succeed only if the disk and the
  // library are both brought up to date after each row, not once at the end.
  AutoTagsTableRow* recase = move(wat("A/one.mp3"), wat("a/one.mp3"));
  ASSERT_TRUE(run({rename, recase}, false));
  EXPECT_TRUE(fs::exists(at("a/one.mp3")));
  EXPECT_EQ(std::wstring(song->folder), wat("a"));
  // The folder text went from "A" to "a", but a difference in case alone does not count as another
  // folder, so no new album is made.
  EXPECT_EQ(song->album, album);
  // Two rows moved the song, yet it is listed once.
  EXPECT_EQ(changed, (std::vector<Song*>{song}));
}

// Files 1 and 3 have equal content and file 2 differs, so the rows can tell a target that is the
// file itself from one that is a twin and from one that is unrelated.
TEST_F(SongFileMovesTest, OwnPathAndExistingTargets) {
  Song* song = songFile("A", "1.mp3", L"Album", "mine");
  songFile("A", "2.mp3", L"Album", "other");
  songFile("A", "3.mp3", L"Album", "mine");

  AutoTagsTableRow* self = move(wat("A/1.mp3"), wat("A/1.mp3"));
  // Names the same file with different text, so comparing the path strings would not be enough to
  // see that there is nothing to do.
  AutoTagsTableRow* selfDotted = move(wat("A/1.mp3"), wat("A/./1.mp3"));
  AutoTagsTableRow* onOther = move(wat("A/1.mp3"), wat("A/2.mp3"));
  // A move onto another file is refused even if its bytes are identical. The twin is a song of its
  // own, and moving onto it would leave two songs sharing one path.
  AutoTagsTableRow* onTwin = move(wat("A/1.mp3"), wat("A/3.mp3"));
  EXPECT_FALSE(run({self, selfDotted, onOther, onTwin}, false));
  EXPECT_TRUE(self->applied && selfDotted->applied);
  EXPECT_FALSE(onOther->applied || onTwin->applied);
  // Failures are recorded by source path, one entry per failed row, so the same path appears twice
  // here.
  EXPECT_EQ(failed, (std::vector<std::wstring>{wat("A/1.mp3"), wat("A/1.mp3")}));
  EXPECT_EQ(content("A/1.mp3"), "mine");
  EXPECT_EQ(content("A/2.mp3"), "other");
  EXPECT_EQ(std::wstring(song->fileName), L"1.mp3");
  // Rows that point at their own path count as applied but not as changes.
  EXPECT_TRUE(changed.empty());

  // Copies: a byte-identical target counts as done, another file is kept.
  failed.clear();
  AutoTagsTableRow* copyOnTwin = move(wat("A/1.mp3"), wat("A/3.mp3"));
  AutoTagsTableRow* copyOnOther = move(wat("A/1.mp3"), wat("A/2.mp3"));
  EXPECT_FALSE(run({copyOnTwin, copyOnOther}, true));
  EXPECT_TRUE(copyOnTwin->applied);
  EXPECT_FALSE(copyOnOther->applied);
  EXPECT_EQ(content("A/2.mp3"), "other");
}

TEST_F(SongFileMovesTest, CopyModeLeavesTheLibraryAlone) {
  Song* song = songFile("A", "1.mp3");
  Album* album = song->album;
  AutoTagsTableRow* copy = move(wat("A/1.mp3"), wat("D/E/1.mp3"));
  // A row without a target is passed over: it is not applied, yet it does not make the run fail.
  AutoTagsTableRow* none = move(wat("A/1.mp3"), L"");
  ASSERT_TRUE(run({copy, none}, true, true));
  EXPECT_TRUE(copy->applied);
  EXPECT_FALSE(none->applied);
  // Neither D nor D/E existed before, so copying has to create the whole chain of folders.
  EXPECT_EQ(content("D/E/1.mp3"), "audio");
  EXPECT_TRUE(fs::exists(at("A/1.mp3")));
  EXPECT_EQ(std::wstring(song->folder), wat("A"));
  EXPECT_EQ(song->album, album);
  EXPECT_TRUE(changed.empty());
}

TEST_F(SongFileMovesTest, RefusedAndFailedRows) {
  songFile("A", "1.mp3");
  songFile("A", "2.mp3");
  const std::wstring longTarget = wat("A/") + std::wstring(1024, L'x');
  // Cuts the path to exactly 1024 characters, with root and "A/" included in that length.
  AutoTagsTableRow* tooLong = move(wat("A/1.mp3"), longTarget.substr(0, 1024));
  AutoTagsTableRow* climbing = move(wat("A/1.mp3"), wat("A/../../escaped.mp3"));
  AutoTagsTableRow* missing = move(wat("A/gone.mp3"), wat("B/gone.mp3"));
  // Comes last on purpose: it shows that three failed rows do not keep a later one from being
  // carried out.
  AutoTagsTableRow* fine = move(wat("A/2.mp3"), wat("B/2.mp3"));
  EXPECT_FALSE(run({tooLong, climbing, missing, fine}, false));
  EXPECT_EQ(failed, (std::vector<std::wstring>{wat("A/1.mp3"), wat("A/1.mp3"), wat("A/gone.mp3")}));
  EXPECT_TRUE(fs::exists(at("A/1.mp3"))) << "a file is not moved where its song cannot follow";
  EXPECT_FALSE(fs::exists(fs::path(root).parent_path().parent_path() / "escaped.mp3"));
  EXPECT_TRUE(fine->applied);
}

TEST_F(SongFileMovesTest, CancelledRunsStopBetweenRows) {
  songFile("A", "1.mp3");
  songFile("A", "2.mp3");
  AutoTagsTableRow* first = move(wat("A/1.mp3"), wat("B/1.mp3"));
  AutoTagsTableRow* second = move(wat("A/2.mp3"), wat("B/2.mp3"));
  // The check ahead of the first row is call 1 and answers false; the next check is call 2 and
  // stops the run before the second row.
  listener.cancelFrom = 2;
  // Cancelling is not a failure: the run still returns true, and the rows it did not reach simply
  // keep applied false.
  EXPECT_TRUE(run({first, second}, false));
  EXPECT_TRUE(first->applied);
  EXPECT_FALSE(second->applied);
  EXPECT_TRUE(fs::exists(at("A/2.mp3")));

  // Starts the count again for the second run, which is cancelled at its very first check and
  // covers copy mode.
  listener.calls = 0;
  listener.cancelFrom = 1;
  EXPECT_TRUE(run({second}, true));
  EXPECT_FALSE(fs::exists(at("B/2.mp3")));
}

// A plain rename cannot cross file systems, so the content has to be copied and the source
// removed. That is why this test also checks the bytes and the mode, which a rename would keep by
// itself.
TEST_F(SongFileMovesTest, MovesOntoAnotherFileSystem) {
  testfs::OtherFileSystemDir other(root);
  if (!other.found()) GTEST_SKIP() << "no second file system to write to";
  Song* song = songFile("A", "1.mp3", L"Album", "far away");
  // Under the common umask of 022 a new file gets 0644, so finding 0640 on the target shows that
  // the mode was carried over.
  ASSERT_EQ(::chmod(at("A/1.mp3").c_str(), 0640), 0);
  songFile("A", "2.mp3", L"Album", "mine");
  fs::create_directories(other.file("B"));
  // An occupied target on the other file system must be refused as well, leaving both files with
  // their own content.
  wavfix::writeBytes(other.file("B/2.mp3"), text("theirs"));

  AutoTagsTableRow* far = move(wat("A/1.mp3"), toWideString(other.file("B/1.mp3")));
  AutoTagsTableRow* taken = move(wat("A/2.mp3"), toWideString(other.file("B/2.mp3")));
  EXPECT_FALSE(run({far, taken}, false));
  EXPECT_TRUE(far->applied);
  EXPECT_FALSE(taken->applied);
  EXPECT_EQ(failed, (std::vector<std::wstring>{wat("A/2.mp3")}));
  EXPECT_FALSE(fs::exists(at("A/1.mp3")));
  const Bytes moved = wavfix::readBytes(other.file("B/1.mp3"));
  EXPECT_EQ(std::string(moved.begin(), moved.end()), "far away");
  struct stat record;
  ASSERT_EQ(::stat(other.file("B/1.mp3").c_str(), &record), 0);
  // The mask drops the file type bits that st_mode also holds.
  EXPECT_EQ(record.st_mode & 07777, 0640u);
  EXPECT_EQ(std::wstring(song->folder), toWideString(other.file("B")));
  EXPECT_EQ(content("A/2.mp3"), "mine");
  const Bytes kept = wavfix::readBytes(other.file("B/2.mp3"));
  EXPECT_EQ(std::string(kept.begin(), kept.end()), "theirs");
}

TEST_F(SongFileMovesTest, RemoveEmptyFolders) {
  fs::create_directories(at("full/a/b"));
  wavfix::writeBytes(at("full/keep"), text("x"));
  // A folder that holds a file is refused, and its empty subfolders are left alone too: the next
  // call still finds full/a/b to remove.
  EXPECT_FALSE(removeEmptyFolders(wat("full")));
  // Removal climbs upwards: b goes, then a, which is now empty, and it stops at full because of
  // the file in it.
  EXPECT_TRUE(removeEmptyFolders(wat("full/a/b")));
  EXPECT_FALSE(fs::exists(at("full/a")));
  EXPECT_TRUE(fs::exists(at("full/keep")));
  EXPECT_FALSE(removeEmptyFolders(wat("nothing-here")));
}

// Adds one song with known tags: title "Help", track 7, stored as A/old.mp3 with the content
// "tune". The expected names below all derive from these values.
class RenameSongFileTest : public SongFileMovesTest {
 protected:
  void SetUp() override {
    // Has to come first, since songFile() needs root and the library to be set up.
    SongFileMovesTest::SetUp();
    song = songFile("A", "old.mp3", L"Album", "tune");
    song->title = L"Help";
    song->track = 7;
  }
  Song* song = nullptr;
};

TEST_F(RenameSongFileTest, NewNameInTheSameFolder) {
  // The pattern has no folder separator, so the song stays in its folder. %0t pads track 7 to
  // "07", %title gives "Help" and %x the old extension, which makes "07 Help.mp3".
  ASSERT_TRUE(renameSongFile(&library, song, "%0t %title.%x"));
  EXPECT_EQ(content("A/07 Help.mp3"), "tune");
  EXPECT_FALSE(fs::exists(at("A/old.mp3")));
  EXPECT_EQ(library.findSongByPath(wat("A/07 Help.mp3")), song);

  // Tag text cannot climb out of the folder.
  song->title = L"../../evil";
  ASSERT_TRUE(renameSongFile(&library, song, "%title.mp3"));
  EXPECT_TRUE(fs::exists(at("A/_._evil.mp3")));
  EXPECT_EQ(std::wstring(song->folder), wat("A"));
}

TEST_F(RenameSongFileTest, WholeNewPath) {
  // Backslashes separate folders in a pattern. With root in front, the result replaces the whole
  // path, and the Artist folder is created on the way.
  const std::string pattern = root + "\\%artist\\%title.mp3";
  ASSERT_TRUE(renameSongFile(&library, song, pattern));
  EXPECT_EQ(content("Artist/Help.mp3"), "tune");
  EXPECT_FALSE(fs::exists(at("A/old.mp3")));
  EXPECT_EQ(std::wstring(song->folder), wat("Artist"));
  EXPECT_EQ(std::wstring(song->fileName), L"Help.mp3");
}

TEST_F(RenameSongFileTest, WholeNewPathKeepsModeAndOwner) {
  ASSERT_EQ(::chmod(at("A/old.mp3").c_str(), 0604), 0);
  // Giving a file to another user takes root rights, so the owner is checked only when the tests
  // run as root. User and group get different numbers, which would expose a mix-up of the two.
  const bool asRoot = ::geteuid() == 0;
  if (asRoot) ASSERT_EQ(::chown(at("A/old.mp3").c_str(), 4321, 8765), 0);
  ASSERT_TRUE(renameSongFile(&library, song, root + "\\B\\%title.mp3"));
  struct stat record;
  ASSERT_EQ(::stat(at("B/Help.mp3").c_str(), &record), 0);
  EXPECT_EQ(record.st_mode & 07777, 0604u);
  if (asRoot) {
    EXPECT_EQ(record.st_uid, 4321u);
    EXPECT_EQ(record.st_gid, 8765u);
  }
}

TEST_F(RenameSongFileTest, TagTextThatCleansToNothingTakesTheFieldsDefault) {
  // A name made of dots leaves nothing usable as a folder name, so the artist's default is
  // expected in its place.
  song->artist = library.getArtist(L"...", 0);
  ASSERT_TRUE(renameSongFile(&library, song, root + "\\%artist\\%title.mp3"));
  EXPECT_EQ(content("Various Artists/Help.mp3"), "tune");
  EXPECT_EQ(std::wstring(song->folder), wat("Various Artists"));

  // Relies on the rename above: the file is now called Help.mp3, so the fallback title is "Help"
  // and the pattern yields "Help (2).mp3".
  song->title = L". . .";
  ASSERT_TRUE(renameSongFile(&library, song, "%title (2).mp3"));
  EXPECT_EQ(content("Various Artists/Help (2).mp3"), "tune") << "the title the file name gives";
}

TEST_F(RenameSongFileTest, AnEmptyFolderNameIsRefused) {
  // An expression whose value is empty would leave "\\Help.mp3": a file at the root.
  FilterServices services;
  services.parseExpression = [](const std::string&, int) {
    static int expression;
    return reinterpret_cast<Expression*>(&expression);
  };
  services.deleteExpression = [](Expression*) {};
  services.formatExpressionValue = [](Expression*, EvaluationContext&) { return std::string(); };
  services.newEvaluationContext = [](Engine*, Song*, void*) {
    static int context;
    return reinterpret_cast<EvaluationContext*>(&context);
  };
  services.deleteEvaluationContext = [](EvaluationContext*) {};
  registerFilterServices(services);
  // The empty folder name comes first in the path, then in the middle, and finally from two
  // backslashes in a row without any expression.
  for (const std::string& pattern :
       {std::string("%{x}\\%title.mp3"), root + "\\%{x}\\%title.mp3", root + "\\\\%title.mp3"}) {
    EXPECT_FALSE(renameSongFile(&library, song, pattern)) << pattern;
    EXPECT_EQ(content("A/old.mp3"), "tune") << pattern;
  }
  // The registration outlives the test, so the fakes have to be replaced before other tests run.
  // The loop uses EXPECT rather than ASSERT, so a failed check still reaches this line.
  registerFilterServices(FilterServices{});
}

TEST_F(RenameSongFileTest, RefusalsLeaveFileAndSongAlone) {
  songFile("A", "Help.mp3", L"Album", "someone else");
  const std::string cases[] = {
      ".\\%title.mp3",         // whole path starting with a dot
      "%nokey.mp3",            // key not found
      "%title.mp3",            // another file already has that name
      root + "\\A\\Help.mp3",  // the same, as a whole path
  };
  // The cases share one song and one pair of files. Each refusal must leave all of them untouched,
  // or the next case would start from a different state.
  for (const std::string& pattern : cases) {
    EXPECT_FALSE(renameSongFile(&library, song, pattern)) << pattern;
    EXPECT_EQ(content("A/old.mp3"), "tune") << pattern;
    EXPECT_EQ(content("A/Help.mp3"), "someone else") << pattern;
    EXPECT_EQ(std::wstring(song->fileName), L"old.mp3") << pattern;
  }
}

TEST_F(RenameSongFileTest, OntoItsOwnPathDoesNothing) {
  // %f stands for the current file name with its extension, so both patterns lead back to
  // A/old.mp3. That counts as success without touching the file.
  EXPECT_TRUE(renameSongFile(&library, song, "%f"));
  EXPECT_TRUE(renameSongFile(&library, song, root + "\\A\\%f"));
  EXPECT_EQ(content("A/old.mp3"), "tune");
  EXPECT_EQ(std::wstring(song->fileName), L"old.mp3");
}

TEST_F(SongFileMovesTest, CopyFileExtendedPlainCopies) {
  wavfix::writeBytes(at("src"), text("abcd"));
  // Has the same length as src but other bytes, so comparing sizes alone would wrongly take it for
  // a finished copy.
  wavfix::writeBytes(at("sameSize"), text("wxyz"));
  wavfix::writeBytes(at("twin"), text("abcd"));
  EXPECT_FALSE(
      copyFileExtended(wat("src").c_str(), wat("sameSize").c_str(), nullptr, nullptr, false));
  EXPECT_EQ(content("sameSize"), "wxyz");
  EXPECT_TRUE(copyFileExtended(wat("src").c_str(), wat("twin").c_str(), nullptr, nullptr, false));
  EXPECT_TRUE(
      copyFileExtended(wat("src").c_str(), wat("new/dir/copy").c_str(), nullptr, nullptr, false));
  EXPECT_EQ(content("new/dir/copy"), "abcd");
  EXPECT_FALSE(
      copyFileExtended(wat("absent").c_str(), wat("never").c_str(), nullptr, nullptr, false));
  // A source that cannot be read must not leave an empty target behind.
  EXPECT_FALSE(fs::exists(at("never")));

  // Stops at the first check, and no partial file may remain.
  listener.cancelFrom = 1;
  EXPECT_FALSE(
      copyFileExtended(wat("src").c_str(), wat("cancelled").c_str(), &listener, nullptr, false));
  EXPECT_FALSE(fs::exists(at("cancelled")));
}

TEST_F(SongFileMovesTest, CopyFileExtendedWritesTheSongsDataIntoTheCopy) {
  wavfix::TempDir tmp;
  setTempFolder(toWideString(tmp.path()));
  registerToolFormats(toWideString(tmp.path()));
  const Bytes tag = wavfix::id3Tag(3, {wavfix::id3Frame(3, "TIT2", wavfix::latin1Text("T"))}, 128);
  wavfix::writeBytes(at("song.mp3"),
                     wavfix::concat({tag, audiofix::mpegFrames(audiofix::MpegSpec{}, 20)}));
  ASSERT_EQ(::chmod(at("song.mp3").c_str(), 0604), 0);
  const Bytes original = wavfix::readBytes(at("song.mp3"));

  Song song;
  // Gives each value a different number, none of them zero, so the record differs from that of a
  // song without analysis.
  for (size_t i = 0; i < song.analysis.size(); ++i) song.analysis[i] = static_cast<int16_t>(i + 1);
  // Analysed, but without kAnalysisInTags: this combination is what makes the copy receive the
  // data instead of staying a plain duplicate.
  song.flags |= Song::kAnalysed;
  ASSERT_TRUE(
      copyFileExtended(wat("song.mp3").c_str(), wat("out/copy.mp3").c_str(), nullptr, &song, true));
  // The data goes into the copy alone; the source must stay identical to the last byte.
  EXPECT_EQ(wavfix::readBytes(at("song.mp3")), original);
  std::unique_ptr<TagWriter> copy = openTagDecoder(wat("out/copy.mp3"), true);
  ASSERT_NE(copy, nullptr);
  EXPECT_TRUE(copy->hasAnalysisData());
  // The title that was already in the tag has to survive the writing of the analysis data.
  EXPECT_EQ(copy->getTitle(), L"T");
  EXPECT_FALSE(song.flags & Song::kAnalysisInTags) << "the song's own file still lacks the data";
  struct stat record;
  ASSERT_EQ(::stat(at("out/copy.mp3").c_str(), &record), 0);
  EXPECT_EQ(record.st_mode & 07777, 0604u);

  // Onto itself: nothing is copied or written.
  ASSERT_TRUE(
      copyFileExtended(wat("song.mp3").c_str(), wat("song.mp3").c_str(), nullptr, &song, true));
  EXPECT_EQ(wavfix::readBytes(at("song.mp3")), original);

  // A song whose file already carries its data is copied byte for byte.
  song.flags |= Song::kAnalysisInTags;
  ASSERT_TRUE(
      copyFileExtended(wat("song.mp3").c_str(), wat("plain.mp3").c_str(), nullptr, &song, true));
  EXPECT_EQ(wavfix::readBytes(at("plain.mp3")), original);
}

}  // namespace
}  // namespace Corvanta
