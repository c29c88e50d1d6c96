// Archiving the library: which pending songs each mode writes, whose flag
// it clears without writing, the unfinished-album rule and cancellation,
// over a stand-in tag layer that records what it was asked to write.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "library/Engine.h"
#include "library/Song.h"
#include "library/SongTagData.h"
#include "library/TagServices.h"
#include "support/LibraryDoubles.h"

namespace Corvanta {
namespace {

std::vector<std::wstring> written;                  // file names, in the order archived
std::set<std::wstring> failingFiles;                // archiving these fails
doubles::RecordingListener* cancelAfter = nullptr;  // cancels once a song was written

// Records the attempt before it can fail, so a failing song still appears in written. Only success
// clears the pending flag.
bool archiveInto(Engine*, Song* song) {
  written.emplace_back(song->fileName);
  if (cancelAfter) cancelAfter->cancelled = true;
  if (failingFiles.count(song->fileName)) return false;
  song->flags &= ~Song::kArchivePending;
  return true;
}

enum State : uint32_t {
  kPending = Song::kArchivePending,
  kAnalysedPending = Song::kArchivePending | Song::kAnalysed,
  kDonePending = Song::kArchivePending | Song::kAnalysed | Song::kProcessed,
};

class ArchiveSongsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    TagServices services;
    services.archiveSong = archiveInto;
    registerTagServices(services);
  }
  void SetUp() override {
    written.clear();
    failingFiles.clear();
    cancelAfter = nullptr;
    library.listener = &listener;
  }
  void TearDown() override {
    library.listener = nullptr;
    // The switch is global, so it is put back here even when a failed assertion ends a test early.
    tagWritingOff = false;
  }

  // The flags are added to whatever placeSong set. The Engine parameter lets a test fill a library
  // other than the fixture's.
  static Song* song(Engine& in, const std::wstring& file, uint32_t flags,
                    const std::wstring& album) {
    Song* made = doubles::placeSong(in, {.file = file, .album = album});
    made->flags |= flags;
    return made;
  }
  Song* song(const std::wstring& file, uint32_t flags, const std::wstring& album) {
    return song(library, file, flags, album);
  }
  static bool pending(const Song* s) { return (s->flags & Song::kArchivePending) != 0; }

  doubles::RecordingListener listener;
  Engine library;
};

TEST_F(ArchiveSongsTest, WhatEachModeWrites) {
  const std::pair<int, std::vector<std::wstring>> cases[] = {
      {0, {L"done.mp3", L"unprocessed.mp3"}},  // every analysed pending song
      {1, {L"done.mp3"}},                      // processed ones only
      {2, {L"done.mp3"}},
      {3, {L"done.mp3", L"unprocessed.mp3"}},
  };
  for (const auto& [mode, expected] : cases) {
    SCOPED_TRACE(mode);
    // A pass clears flags, so each mode gets a library of its own. The songs sit in separate
    // albums, which keeps mode 2's album rule out of the result.
    Engine fresh;
    written.clear();
    Song* done = song(fresh, L"done.mp3", kDonePending, L"A");
    Song* unprocessed = song(fresh, L"unprocessed.mp3", kAnalysedPending, L"B");
    // Processed but not analysed, so the lacking analysis alone holds it back.
    Song* unanalysed = song(fresh, L"unanalysed.mp3", kPending | Song::kProcessed, L"C");
    Song* notPending = song(fresh, L"quiet.mp3", Song::kAnalysed | Song::kProcessed, L"D");
    // The count covers written songs only: modes 1 and 2 return 1, though they also clear the flag
    // of unprocessed.mp3.
    EXPECT_EQ(fresh.archiveSongs(mode, 0), static_cast<int>(expected.size()));
    EXPECT_EQ(written, expected);
    EXPECT_FALSE(pending(done));
    EXPECT_FALSE(pending(unprocessed)) << "written, or its flag cleared without writing";
    EXPECT_TRUE(pending(unanalysed)) << "unanalysed songs are left for later";
    EXPECT_FALSE(pending(notPending));
  }
}

TEST_F(ArchiveSongsTest, ModeTwoWaitsForAnUnfinishedAlbum) {
  Song* waiting = song(L"1.mp3", kDonePending, L"Open");
  // Not pending itself, yet it holds back 1.mp3 of the same album. In Closed, the failed 4.mp3 and
  // the processed 5.mp3 both count as finished.
  song(L"2.mp3", Song::kAnalysed, L"Open");  // neither processed nor failed
  Song* finished = song(L"3.mp3", kDonePending, L"Closed");
  song(L"4.mp3", Song::kFailed, L"Closed");
  song(L"5.mp3", Song::kProcessed, L"Closed");
  EXPECT_EQ(library.archiveSongs(2, 0), 1);
  EXPECT_EQ(written, (std::vector<std::wstring>{L"3.mp3"}));
  EXPECT_TRUE(pending(waiting));
  EXPECT_FALSE(pending(finished));

  // Mode 1 has no album rule.
  written.clear();
  // 1.mp3 kept its flag while it waited, so it is written now; 3.mp3 lost its flag in the first
  // pass and is not written again.
  EXPECT_EQ(library.archiveSongs(1, 0), 1);
  EXPECT_EQ(written, (std::vector<std::wstring>{L"1.mp3"}));
}

TEST_F(ArchiveSongsTest, FailuresAndBlockedWritesAreNotCounted) {
  Song* failing = song(L"bad.mp3", kDonePending, L"A");
  Song* fine = song(L"good.mp3", kDonePending, L"B");
  failingFiles = {L"bad.mp3"};
  EXPECT_EQ(library.archiveSongs(1, 0), 1);
  EXPECT_TRUE(pending(failing));
  EXPECT_FALSE(pending(fine));

  written.clear();
  tagWritingOff = true;
  EXPECT_EQ(library.archiveSongs(0, 0), 0);
  // bad.mp3 would fail again and give 0 anyway, so it is the empty list that shows the song was
  // not even attempted.
  EXPECT_TRUE(written.empty());
  EXPECT_TRUE(pending(failing));
}

TEST_F(ArchiveSongsTest, CancellationStopsAfterTheSongBeingWritten) {
  Song* first = song(L"1.mp3", kDonePending, L"A");
  Song* second = song(L"2.mp3", kDonePending, L"B");
  cancelAfter = &listener;
  EXPECT_EQ(library.archiveSongs(0, 0), 1);
  EXPECT_EQ(written, (std::vector<std::wstring>{L"1.mp3"}));
  EXPECT_FALSE(pending(first));
  EXPECT_TRUE(pending(second));

  // Cancelled before the pass: the first song is still written.
  written.clear();
  cancelAfter = nullptr;
  // The listener's cancelled flag is still true from the first pass.
  EXPECT_EQ(library.archiveSongs(0, 0), 1);
  EXPECT_EQ(written, (std::vector<std::wstring>{L"2.mp3"}));
}

}  // namespace
}  // namespace Corvanta
