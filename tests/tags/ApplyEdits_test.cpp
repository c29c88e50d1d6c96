// Applying tag edit rows: grouping, saving, result lists and cancellation
// over a scripted ".fake" format, then edits written into a real MP3 file.

#include "tags/ApplyEdits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/TempFolder.h"
#include "base/WideString.h"
#include "library/AutoTagEdits.h"
#include "library/Engine.h"
#include "library/Song.h"
#include "library/SongFieldCodes.h"
#include "support/AudioFixtures.h"
#include "support/LibraryDoubles.h"
#include "support/TagDoubles.h"
#include "support/WavFixtures.h"
#include "tags/FileFormat.h"
#include "tags/FormatEntries.h"
#include "tags/SongTags.h"

namespace Corvanta {
namespace {

// What the scripted format saw, in order: "open <path>", "set <value>",
// "save <path>".
std::vector<std::wstring> journal;
// Save answers by path (default saved); -1 throws.
std::map<std::wstring, int32_t> saveResults;
// The song whose flags a save records.
Song* watchedSong = nullptr;
// Set by a save that finds watchedSong marked as being written. It stays set until the next SetUp.
bool writingFlagSeen = false;

// Records setter calls and saves in the journal instead of touching a file, so a test can check
// both what applyEdits called and in which order.
class ScriptedWriter : public doubles::BlankTags {
 public:
  explicit ScriptedWriter(std::wstring path) : BlankTags(kFormatOgg), path(std::move(path)) {}
  bool usesVorbisComments() const override { return true; }
  std::wstring getPath() const override { return path; }

  // "same" stands for a value the tag already holds.
  bool set(const wchar_t* field, const std::wstring& value) {
    journal.push_back(std::wstring(L"set ") + field + L" " + value);
    // Answering false for "same" lets a test show that a file without a real change is not saved.
    return value != L"same";
  }
  bool setTitle(const std::wstring& v) override { return set(L"title", v); }
  bool setArtist(const std::wstring& v) override { return set(L"artist", v); }
  bool setAlbum(const std::wstring& v) override { return set(L"album", v); }
  bool setGenre(const std::wstring& v) override { return set(L"genre", v); }
  bool setTrack(const std::wstring& v) override { return set(L"track", v); }
  bool setYear(const std::wstring& v) override { return set(L"year", v); }
  bool setLyrics(const std::wstring& v) override { return set(L"lyrics", v); }
  bool setComposer(const std::wstring& v) override { return set(L"composer", v); }
  bool setLyricist(const std::wstring& v) override { return set(L"lyricist", v); }
  bool setOrchestra(const std::wstring& v) override { return set(L"orchestra", v); }
  bool setConductor(const std::wstring& v) override { return set(L"conductor", v); }
  bool setPublisher(const std::wstring& v) override { return set(L"publisher", v); }
  bool setPartOfSet(const std::wstring& v) override { return set(L"partofset", v); }
  bool setComment(const std::wstring& v) override { return set(L"comment", v); }
  int32_t savePendingChanges(bool keepTimes) override {
    // Checked in each scripted save, so a run that asks to keep the file times fails whichever
    // test it belongs to.
    EXPECT_FALSE(keepTimes);
    journal.push_back(L"save " + path);
    if (watchedSong && (watchedSong->flags & Song::kBeingWritten)) writingFlagSeen = true;
    auto at = saveResults.find(path);
    const int32_t result = at == saveResults.end() ? TagResult::kSaved : at->second;
    // Any negative answer becomes an exception. This happens after the journal entry and the flag
    // check, so the attempt itself is still recorded.
    if (result < 0) throw std::runtime_error("disk on fire");
    return result;
  }
  int32_t savePendingChangesTo(const std::wstring&, bool) override {
    return TagResult::kNoTargetSave;
  }
  std::wstring path;
};

// ".fake" files; a name starting with "nowriter" gets no writer.
class ScriptedFormat : public FileFormat {
 public:
  const wchar_t* getName() const override { return L"Scripted"; }
  const wchar_t* const* getExtensions() const override {
    static const wchar_t* const extensions[] = {L".fake", nullptr};
    return extensions;
  }
  bool acceptsPath(const wchar_t* path, int32_t length) const override {
    return pathHasExtension(path, length, L".fake");
  }
  std::unique_ptr<TagWriter> createDecoder(const std::wstring& path, bool) override {
    // The open is recorded before the writer is refused, so a "nowriter" file still leaves an
    // entry in the journal.
    journal.push_back(L"open " + path);
    if (path.find(L"/nowriter") != std::wstring::npos) return nullptr;
    return std::make_unique<ScriptedWriter>(path);
  }
  bool canWriteCopy() const override { return false; }
  bool callFormatHook(void*, const std::wstring&, void*) override { return false; }
};

// Answers true from the given call on (1 = the first call).
class CancellingListener : public doubles::RecordingListener {
 public:
  bool isCancelled(int ctx) override {
    asked.push_back(ctx);
    // Calls are counted from 1 and the answer stays true once reached: with cancelFrom 3 the
    // answers are false, false, true, true.
    return ++calls >= cancelFrom;
  }
  std::vector<int> asked;  // the ctx of each isCancelled call
  int calls = 0;
  // Far more calls than these tests make, so by default nothing is cancelled.
  int cancelFrom = 1000;
};

// Holds the library, the rows and the result lists for one test. The journal and the scripted
// answers are file-level variables instead, because the writers that use them are created inside
// the format.
class ApplyEditsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Registration hands over a plain pointer, so the format must live on after this function
    // returns; a static does.
    static ScriptedFormat format;
    registerFileFormat(nullptr, &format);
  }
  void SetUp() override {
    // These variables outlive the fixture, and entries left by one test would show up in the next
    // one's comparisons.
    journal.clear();
    saveResults.clear();
    watchedSong = nullptr;
    writingFlagSeen = false;
  }

  Song* song(const wchar_t* file) { return doubles::placeSong(library, {.file = file}); }

  AutoTagsTableRow* row(const std::wstring& path, int field, const std::wstring& value,
                        bool accepted = true) {
    auto made = std::make_unique<AutoTagsTableRow>();
    made->path = path;
    made->fieldCode = field;
    made->proposedValue = value;
    made->setAccepted(accepted);
    // Starting from true means that a later false proves the run cleared it, not that it was never
    // set.
    made->applied = true;  // cleared by every run
    owned.push_back(std::move(made));
    // The row itself lives on the heap, so this pointer stays valid when owned grows.
    return owned.back().get();
  }

  bool run(std::vector<AutoTagEdits*> rows, EngineListener* listener = nullptr, int ctx = 7) {
    // The result lists are passed on without being cleared, so a second run in the same test adds
    // to the first one's entries.
    return applyEdits(&library, rows, failed, changed, listener ? listener : &quiet, ctx);
  }

  Engine library;
  CancellingListener quiet;
  std::vector<std::unique_ptr<AutoTagsTableRow>> owned;
  std::vector<std::wstring> failed;
  std::vector<Song*> changed;
};

// Mixes rows of two writable files with rows that must be skipped: not accepted, unknown to the
// library, without a folder, or read-only.
TEST_F(ApplyEditsTest, GroupsRowsByFileAndSavesEachOnce) {
  Song* a = song(L"a.fake");
  Song* b = song(L"b.fake");
  Song* locked = song(L"locked.fake");
  locked->flags |= Song::kReadOnly;
  watchedSong = a;

  AutoTagsTableRow* aTitle = row(L"/music/a.fake", kFieldTitle, L"Help");
  AutoTagsTableRow* bTitle = row(L"/music/b.fake", kFieldTitle, L"Yesterday");
  AutoTagsTableRow* aArtist = row(L"/music/a.fake", kFieldArtist, L"Beatles");
  AutoTagsTableRow* aDuration = row(L"/music/a.fake", kFieldDuration, L"99");
  // No setter belongs to code 44, nor to the duration above. Both rows still end up applied,
  // because their file is saved.
  AutoTagsTableRow* aUnknown = row(L"/music/a.fake", 44, L"x");
  AutoTagsTableRow* refused = row(L"/music/a.fake", kFieldAlbum, L"No", false);
  AutoTagsTableRow* stranger = row(L"/music/zz.fake", kFieldTitle, L"Who");
  AutoTagsTableRow* noFolder = row(L"a.fake", kFieldTitle, L"Who");
  AutoTagsTableRow* readOnly = row(L"/music/locked.fake", kFieldTitle, L"Who");
  // The cluster holds bTitle, which is also passed by itself below; the journal must show that
  // title set once.
  AutoTagsCluster cluster;
  cluster.rows = {bTitle};
  cluster.accepted = true;

  ASSERT_TRUE(run({aTitle, &cluster, bTitle, aArtist, aDuration, aUnknown, refused, stranger,
                   noFolder, readOnly}));
  // The rows for a.fake are not adjacent in the input, yet the file is opened and saved once, with
  // its values set in row order.
  const std::vector<std::wstring> expected = {
      L"open /music/a.fake", L"set title Help",      L"set artist Beatles", L"save /music/a.fake",
      L"open /music/b.fake", L"set title Yesterday", L"save /music/b.fake"};
  EXPECT_EQ(journal, expected);
  EXPECT_TRUE(writingFlagSeen);
  EXPECT_FALSE(a->flags & Song::kBeingWritten);
  for (AutoTagsTableRow* r : {aTitle, bTitle, aArtist, aDuration, aUnknown})
    EXPECT_TRUE(r->applied);
  for (AutoTagsTableRow* r : {refused, stranger, noFolder, readOnly}) EXPECT_FALSE(r->applied);
  EXPECT_EQ(changed, (std::vector<Song*>{a, b}));
  // Skipped rows are not failures, so the failed list stays empty.
  EXPECT_TRUE(failed.empty());
  // Builds as many sevens as there were calls, which checks that each question carried the ctx
  // given to run().
  EXPECT_EQ(quiet.asked, (std::vector<int>(quiet.calls, 7)));
}

// Covers three ways for a file to end with nothing applied: no real change, a save that reports
// failure, and no writer at all. Only the failed save puts its path in the failed list.
TEST_F(ApplyEditsTest, UnchangedFailedAndWriterlessFiles) {
  Song* same = song(L"same.fake");
  Song* broken = song(L"broken.fake");
  song(L"nowriter.fake");
  saveResults[L"/music/broken.fake"] = TagResult::kWriteFailed;

  AutoTagsTableRow* unchanged = row(L"/music/same.fake", kFieldTitle, L"same");
  // A duration row calls no setter, so beside the unchanged title it gives no reason to save.
  AutoTagsTableRow* ignored = row(L"/music/same.fake", kFieldDuration, L"1");
  AutoTagsTableRow* brokenTitle = row(L"/music/broken.fake", kFieldTitle, L"T");
  AutoTagsTableRow* brokenYear = row(L"/music/broken.fake", kFieldYear, L"1999");
  AutoTagsTableRow* writerless = row(L"/music/nowriter.fake", kFieldTitle, L"T");

  ASSERT_TRUE(run({unchanged, ignored, brokenTitle, brokenYear, writerless}));
  // Two rows belong to broken.fake, but its path is listed once.
  EXPECT_EQ(failed, (std::vector<std::wstring>{L"/music/broken.fake"}));
  EXPECT_TRUE(changed.empty());
  for (AutoTagsTableRow* r : {unchanged, ignored, brokenTitle, brokenYear, writerless})
    EXPECT_FALSE(r->applied);
  EXPECT_EQ(std::count(journal.begin(), journal.end(), L"save /music/same.fake"), 0);
  // The mark must be gone after a failed save too, or the song would go on looking busy.
  EXPECT_FALSE(broken->flags & Song::kBeingWritten);
  EXPECT_FALSE(same->flags & Song::kBeingWritten);
}

// An exception from one file's save must not stop the next file. Its row stays unapplied and its
// song is unmarked, but the path doesn't join the failed list as it does when a save answers
// kWriteFailed.
TEST_F(ApplyEditsTest, ASaveThatThrowsIsLoggedNotListed) {
  Song* a = song(L"a.fake");
  song(L"b.fake");
  saveResults[L"/music/a.fake"] = -1;
  AutoTagsTableRow* first = row(L"/music/a.fake", kFieldTitle, L"T");
  AutoTagsTableRow* second = row(L"/music/b.fake", kFieldTitle, L"T");
  EXPECT_TRUE(run({first, second}));
  EXPECT_TRUE(failed.empty());
  EXPECT_FALSE(first->applied);
  EXPECT_TRUE(second->applied);
  EXPECT_FALSE(a->flags & Song::kBeingWritten);
}

TEST_F(ApplyEditsTest, Cancellation) {
  song(L"a.fake");
  song(L"b.fake");
  AutoTagsTableRow* a1 = row(L"/music/a.fake", kFieldTitle, L"T");
  AutoTagsTableRow* a2 = row(L"/music/a.fake", kFieldArtist, L"A");
  AutoTagsTableRow* b1 = row(L"/music/b.fake", kFieldTitle, L"T");

  quiet.cancelFrom = 1;  // before the first file
  EXPECT_TRUE(run({a1, a2, b1}));
  // Not even an open is recorded, so the question comes before the file is touched.
  EXPECT_TRUE(journal.empty());
  EXPECT_FALSE(a1->applied || a2->applied || b1->applied);

  // Cancelled at the second row of the first file: what was set is saved
  // and all its rows count as applied; the next file is not opened.
  quiet.calls = 0;
  // The first two questions are answered false, which lets the title be set; the third comes
  // before the artist and stops the rows there.
  quiet.cancelFrom = 3;
  EXPECT_TRUE(run({a1, a2, b1}));
  const std::vector<std::wstring> expected = {L"open /music/a.fake", L"set title T",
                                              L"save /music/a.fake"};
  EXPECT_EQ(journal, expected);
  // a2 counts as applied although the journal has no artist entry: the mark follows the save of
  // the file, not the single setter.
  EXPECT_TRUE(a1->applied && a2->applied);
  EXPECT_FALSE(b1->applied);
}

TEST_F(ApplyEditsTest, TheEnginesListenerStandsInAndSongsAreListedPerCall) {
  CancellingListener engineListener;
  engineListener.cancelFrom = 1;
  library.listener = &engineListener;
  Song* a = song(L"a.fake");
  AutoTagsTableRow* edit = row(L"/music/a.fake", kFieldTitle, L"T");
  // Calls applyEdits directly, because run() would put quiet in place of the null listener.
  EXPECT_TRUE(applyEdits(&library, {edit}, failed, changed, nullptr, 3));
  EXPECT_TRUE(journal.empty());
  EXPECT_EQ(engineListener.asked, (std::vector<int>{3}));
  // engineListener is a local variable and is destroyed before the fixture's library, so the
  // pointer is taken back first.
  library.listener = nullptr;

  EXPECT_TRUE(run({edit}));
  EXPECT_TRUE(run({edit, row(L"/music/a.fake", kFieldGenre, L"Pop")}));
  // One entry per call: the second run has two rows for the same song but adds it once, and it
  // doesn't look at what the first run left in the list.
  EXPECT_EQ(changed, (std::vector<Song*>{a, a}));
}

// Uses the registered real formats on a generated file, so the edits pass through an actual tag
// writer and are read back from disk.
TEST(ApplyEditsRealFileTest, WritesTitleAndArtistIntoAnMp3) {
  wavfix::TempDir dir;
  wavfix::TempDir tmp;
  setTempFolder(toWideString(tmp.path()));
  registerToolFormats(toWideString(tmp.path()));
  const std::string path = dir.file("song.mp3");
  // The tag has a title but no artist, so the test covers both replacing a frame and adding one.
  const wavfix::Bytes tag =
      wavfix::id3Tag(3, {wavfix::id3Frame(3, "TIT2", wavfix::latin1Text("Old"))}, 128);
  wavfix::writeBytes(path, wavfix::concat({tag, audiofix::mpegFrames(audiofix::MpegSpec{}, 20)}));

  Engine library;
  std::vector<Song*> seen;
  // The file must be in the library first, since rows whose path it doesn't know are skipped.
  ASSERT_TRUE(library.addPath(toWideString(path), &seen, nullptr, nullptr, nullptr, 0));
  ASSERT_EQ(seen.size(), 1u);
  AutoTagsTableRow title;
  title.path = toWideString(path);
  title.fieldCode = kFieldTitle;
  title.proposedValue = L"New Title";
  title.setAccepted(true);
  AutoTagsTableRow artist;
  artist.path = title.path;
  artist.fieldCode = kFieldArtist;
  artist.proposedValue = L"New Artist";
  artist.setAccepted(true);

  std::vector<std::wstring> failed;
  std::vector<Song*> changed;
  ASSERT_TRUE(applyEdits(&library, {&title, &artist}, failed, changed, nullptr, 0));
  EXPECT_TRUE(failed.empty());
  EXPECT_EQ(changed, seen);
  EXPECT_TRUE(title.applied && artist.applied);
  // A newly opened decoder reads the saved file, so the values can't come from the rows or from
  // the writer's memory.
  std::unique_ptr<TagWriter> reader = openTagDecoder(title.path, true);
  ASSERT_NE(reader, nullptr);
  EXPECT_EQ(reader->getTitle(), L"New Title");
  EXPECT_EQ(reader->getArtist(), L"New Artist");
}

}  // namespace
}  // namespace Corvanta
