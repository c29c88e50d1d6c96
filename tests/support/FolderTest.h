#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "base/FileUtils.h"
#include "base/SafeReplace.h"
#include "base/WideString.h"

namespace Corvanta {

// A test with a fresh folder of its own, removed afterwards, and small
// helpers for the files in it.
class FolderTest : public ::testing::Test {
 protected:
  explicit FolderTest(const char* prefix = "folder-test") {
    std::string pattern = std::string("/tmp/") + prefix + "-XXXXXX";
    folder = ::mkdtemp(pattern.data());
  }
  ~FolderTest() override { std::filesystem::remove_all(folder); }

  std::string file(const std::string& name) const { return folder + "/" + name; }
  static void write(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
  }
  static std::string read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  std::set<std::string> names() const {
    std::set<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(folder))
      out.insert(e.path().filename());
    return out;
  }
  // Replaces the content of path with text through a SafeReplace.
  static bool replace(const std::string& path, const std::string& text) {
    SafeReplace r(toWideString(path));
    return r.create() && writeAll(r.descriptor(), text.data(), text.size()) && r.commit();
  }

  std::string folder;
};

}  // namespace Corvanta
