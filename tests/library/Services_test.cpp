// The seams through which the library reaches the filter and mixing layers:
// what a call answers before those layers register, and that a registration
// takes over only the operations it fills in.
#include <gtest/gtest.h>

#include <functional>

#include "base/DataInput.h"
#include "base/Exception.h"
#include "base/StringTable.h"
#include "library/FilterServices.h"
#include "library/MixServices.h"

namespace Corvanta {
namespace {

// Returns the message of an Exception, or an empty text if nothing was thrown. Exceptions of other
// types pass through to the test.
std::string thrownText(const std::function<void()>& f) {
  try {
    f();
  } catch (const Exception& e) {
    return e.what();
  }
  return "";
}

// Holds only while nothing has registered in this process, because a later registration with nulls
// does not bring the defaults back.
TEST(FilterServicesTest, DefaultsBeforeTheFilterLayerRegisters) {
  const unsigned char none[1] = {0};
  // The input has length 0, so the messages expected below cannot depend on its contents.
  BufferDataInput in("x", none, 0);
  bool error = false;
  EXPECT_EQ(parseExpression("title = 1", 0), nullptr);
  EXPECT_EQ(newSongFilter(2), nullptr);
  // With no filter layer present, matching lets everything through, while questions about
  // references and columns are answered with false.
  EXPECT_TRUE(songFilterMatches(nullptr, nullptr, nullptr));
  EXPECT_TRUE(songFilterMatchesFile(nullptr, L"/a.mp3", 0, 0));
  EXPECT_FALSE(songFilterRefersTo(nullptr, nullptr, L"x"));
  EXPECT_FALSE(hasPowerColumn(33));
  EXPECT_EQ(formatSongField(nullptr, 3, 1), L"");
  EXPECT_EQ(thrownText([&] { readSongFilter(nullptr, in, &error); }),
            "Unsupported version (SongFilter)");
  EXPECT_EQ(thrownText([&] { readUserPlaylist(nullptr, in, &error); }),
            "Unsupported version (UserPlaylist)");

  std::wstring out;
  bool relative = false;
  resolvePlaylistPath(out, nullptr, L"/abs/a.mp3", &relative);
  EXPECT_EQ(out, L"/abs/a.mp3");
  EXPECT_FALSE(relative);
  EXPECT_STREQ(coreGenreNames[22], L"Soundtrack");
  // A genre's bit is its index in coreGenreNames, here 22; the names and the constants must stay
  // in step.
  EXPECT_EQ(kGenreSoundtrack, 1 << 22);
}

bool never(SongFilter*, Engine*, Song*) { return false; }

TEST(FilterServicesTest, RegistrationReplacesOnlyWhatItFills) {
  FilterServices services;
  services.songFilterMatches = never;
  registerFilterServices(services);
  EXPECT_FALSE(songFilterMatches(nullptr, nullptr, nullptr));
  EXPECT_TRUE(songFilterMatchesFile(nullptr, L"/a.mp3", 0, 0));
  registerFilterServices(FilterServices{});  // nulls keep what is there
  EXPECT_FALSE(songFilterMatches(nullptr, nullptr, nullptr));
}

// Counts its own destruction through a pointer to the test's variable, so it must be destroyed
// before that variable goes out of scope.
struct CountingObserver : RemovalObserver {
  explicit CountingObserver(int* deleted) : deleted(deleted) {}
  ~CountingObserver() override { ++*deleted; }
  void genreRemoved(Genre*) override {}
  void artistRemoved(Artist*) override {}
  void albumRemoved(Album*) override {}
  void songRemoved(Song*) override {}
  int* deleted;
};

TEST(MixServicesTest, DefaultsAndTheRemovalObserver) {
  // Half of pi, rounded to ten decimals. The comparison allows only a few units in the last place,
  // so a more exact value would fail.
  EXPECT_DOUBLE_EQ(profileAngle(nullptr, nullptr), 1.5707963268);
  EXPECT_EQ(newLyricIndex(), nullptr);
  const unsigned char bytes[1] = {1};
  BufferDataInput in("x", bytes, 1);
  StringTable strings;
  bool error = false;
  EXPECT_EQ(thrownText([&] { readLyricData(in, strings, &error); }), "unsupported version");

  int deleted = 0;
  EXPECT_EQ(removalObserver(), nullptr);
  setRemovalObserver(std::make_unique<CountingObserver>(&deleted));
  ASSERT_NE(removalObserver(), nullptr);
  setRemovalObserver(std::make_unique<CountingObserver>(&deleted));
  EXPECT_EQ(deleted, 1);  // the one installed before
  // Removes the observer while the counter still exists, and leaves none behind for later tests.
  setRemovalObserver(nullptr);
  EXPECT_EQ(deleted, 2);
}

}  // namespace
}  // namespace Corvanta
