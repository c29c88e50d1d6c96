#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "E2ESupport.h"

namespace e2e {

// A temporary folder with an install folder of the built programs and an
// empty music folder; kestrune runs in the temporary folder.
class ToolTest : public ::testing::Test {
 protected:
  ToolTest() : temp(::testing::UnitTest::GetInstance()->current_test_info()->name()) {}

  void SetUp() override {
    install = temp.path() / "install";
    makeInstallFolder(install);
    music = temp.path() / "music";
    fs::create_directories(music);
  }

  RunResult kestrune(std::vector<std::string> args, const fs::path& program = {}) {
    const fs::path exe = program.empty() ? install / "kestrune" : program;
    return runProgram(exe.string(), args, temp.path());
  }
  // The key, the service and the arguments.
  RunResult identify(const StandInService& service, std::vector<std::string> args) {
    std::vector<std::string> all{kDemoKey, "-host", service.host()};
    all.insert(all.end(), args.begin(), args.end());
    return kestrune(all);
  }
  fs::path tone(const std::string& name, double hz, int padding = 0) {
    const fs::path path = music / name;
    writeToneWav(path, hz, 12, padding);
    return path;
  }

  // An install folder whose analyser only records its calls in calls.txt
  // and fails.
  fs::path recordingInstall() {
    const fs::path folder = temp.path() / "recording-install";
    if (fs::exists(folder)) return folder;
    makeInstallFolder(folder, {"kestrune", "ZEDOvaVeveze"});
    {
      std::ofstream script(folder / "dareroz");
      script << "#!/bin/sh\necho \"$@\" >> " << calls().string() << "\nexit 1\n";
    }
    fs::permissions(folder / "dareroz", fs::perms::owner_all);
    return folder;
  }
  fs::path calls() const { return temp.path() / "calls.txt"; }

  TempFolder temp;
  fs::path install;
  fs::path music;
};

}  // namespace e2e
