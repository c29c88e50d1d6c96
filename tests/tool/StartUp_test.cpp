#include "tool/StartUp.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "base/WideString.h"
#include "library/Engine.h"
#include "library/MixServices.h"
#include "support/LibraryDoubles.h"
#include "tool/JobStore.h"
#include "tool/WorkerSettings.h"

namespace {

namespace fs = std::filesystem;

std::string installDir() {
  const wchar_t* dir = getInstallDir();
  return dir ? Corvanta::toUTF8(dir) : std::string("(unset)");
}

class InstallDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = fs::temp_directory_path() / ("kestrune-startup-" + std::to_string(::getpid()));
    fs::create_directories(folder / "bin");
    std::ofstream(folder / "bin" / "kestrune-on-path") << "#!/bin/sh\n";
    const char* path = std::getenv("PATH");
    savedPath = path ? path : "";
    setInstallDir(nullptr);
  }
  void TearDown() override {
    ::setenv("PATH", savedPath.c_str(), 1);
    setInstallDir(nullptr);
    fs::remove_all(folder);
  }
  fs::path folder;
  std::string savedPath;
};

TEST_F(InstallDirTest, FromArgumentZero) {
  // A bare name found on the search path.
  ::setenv("PATH", ("/nonexistent:" + (folder / "bin").string()).c_str(), 1);
  findInstallDir("kestrune-on-path");
  EXPECT_EQ(installDir(), (folder / "bin").string());

  // An absolute path, and a relative one made absolute against the
  // current folder (one "../" takes one folder off).
  findInstallDir("/opt/kestrune/bin/kestrune");
  EXPECT_EQ(installDir(), "/opt/kestrune/bin");
  const fs::path saved = fs::current_path();
  fs::current_path(folder / "bin");
  findInstallDir("../tools/kestrune");
  fs::current_path(saved);
  EXPECT_EQ(installDir(), (folder / "tools").string());

  // A bare name that is nowhere on the path: the current folder.
  setInstallDir(nullptr);
  fs::current_path(folder);
  findInstallDir("not-on-path-anywhere");
  fs::current_path(saved);
  EXPECT_EQ(installDir(), fs::canonical(folder).string());
}

// The run's services include the work's removal observer: a song the
// library removes leaves the work lists before it is deleted.
TEST(RunServices, RemovedSongsLeaveTheWork) {
  registerRunServices();
  Corvanta::Engine library;
  Corvanta::Song* song = Corvanta::doubles::placeSong(library, {.file = L"gone.mp3"});
  submitList.push_back(song);
  ASSERT_TRUE(library.removeSong(song, 0));
  EXPECT_TRUE(submitList.empty());
  Corvanta::setRemovalObserver(nullptr);
}

TEST(DefaultTexts, AreEmpty) {
  EXPECT_EQ(getDefaultText(0), L"");
  EXPECT_EQ(getDefaultText(1234), L"");
}

}  // namespace
