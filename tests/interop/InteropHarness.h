#pragma once

// What the interop tests share: the tag layer set up as the tool sets it up
// (every format, MP4 saves through the built tag tool, checked copies), a
// decoder for a path, and the checks that readers we did not write make
// after a save.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/WideString.h"
#include "base/platform/Platform.h"
#include "library/FrontEndServices.h"
#include "support/InteropFiles.h"
#include "support/OutsideTools.h"
#include "tags/FileFormat.h"
#include "tags/FormatEntries.h"
#include "tags/TagWriter.h"

namespace interop {

namespace fs = std::filesystem;

// The tool's set-up. The checked MP4 copy is checked by ffprobe instead of
// the analyser (the end-to-end test runs the analyser's check); a program
// that checks every saved file with ffmpeg afterwards anyway may accept
// every copy and save the time of one ffprobe run per save.
enum class CopyCheck { ffprobe, acceptAll };
inline void setUpTagLayer(CopyCheck check = CopyCheck::ffprobe) {
  static const bool done = [check] {
    Corvanta::initTempDirectory();
    Corvanta::registerToolFormats(Corvanta::toWideString(KESTRUNE_BIN_DIR));
    Corvanta::setAacWriteEnabledHandler([] { return true; });
    if (check == CopyCheck::ffprobe)
      Corvanta::setQuickValidateHandler([](const std::wstring& path) {
        return outside::ffprobeErrors(Corvanta::toUTF8(path)).empty();
      });
    else
      Corvanta::setQuickValidateHandler([](const std::wstring&) { return true; });
    return true;
  }();
  (void)done;
}

inline std::unique_ptr<Corvanta::TagWriter> decoderFor(const std::string& path) {
  const std::wstring wide = Corvanta::toWideString(path);
  Corvanta::FileFormat* format = Corvanta::getFileFormat(wide.c_str());
  return format ? format->createDecoder(wide, false) : nullptr;
}

// A private folder for the test's files, removed with the object. It lies in
// /dev/shm where there is one: the saves flush every file to disk, which on
// a busy disk costs more than everything else the tests do.
class ScratchDir {
 public:
  ScratchDir() {
    std::error_code error;
    const char* tmp = std::getenv("TMPDIR");
    std::string base = fs::is_directory("/dev/shm", error) && ::access("/dev/shm", W_OK) == 0
                           ? "/dev/shm"
                           : (tmp && *tmp ? tmp : "/tmp");
    std::string pattern = base + "/kestrune-interop-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    dir = pattern;
  }
  ~ScratchDir() {
    std::error_code ignored;
    fs::remove_all(dir, ignored);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::string& path() const { return dir; }
  std::string file(const std::string& name) const { return dir + "/" + name; }

 private:
  std::string dir;
};

// A test over rows of P that needs the outside tools (skipped without them),
// with the tag layer set up and a scratch folder of its own.
template <class P>
class ToolRowTest : public ::testing::TestWithParam<P> {
 protected:
  void SetUp() override {
    const std::string missing = outside::missingTool();
    if (!missing.empty()) GTEST_SKIP() << missing << " not installed";
    setUpTagLayer();
  }
  ScratchDir dir;
};

// mutagen's key of a field in a file of that extension.
enum class Field { title, artist, album, genre, composer, track, year, zynt, extData };
inline std::string keyOf(Field field, const std::string& extension) {
  const int f = extension == ".mp3" || extension == ".wav" ? 0 : extension == ".m4a" ? 2 : 1;
  static const std::map<Field, std::array<const char*, 3>> keys = {
      {Field::title, {"TIT2", "TITLE", "\xC2\xA9nam"}},
      {Field::artist,
       {"TPE1", "ARTIST",
        "\xC2\xA9"
        "ART"}},
      {Field::album,
       {"TALB", "ALBUM",
        "\xC2\xA9"
        "alb"}},
      {Field::genre, {"TCON", "GENRE", "\xC2\xA9gen"}},
      {Field::composer, {"TCOM", "COMPOSER", "\xC2\xA9wrt"}},
      {Field::track, {"TRCK", "TRACKNUMBER", "trkn"}},
      {Field::year,
       {"TYER", "DATE",
        "\xC2\xA9"
        "day"}},
      {Field::zynt, {"TXXX:Velmora ZYNT", "VELMORA_ZYNT", "----:com.velmora:velmora_zynt"}},
      {Field::extData, {"TXXX:Velmora Data", "VELMORA_DATA", "----:com.velmora:velmora_data"}},
  };
  return keys.at(field)[size_t(f)];
}

using outside::keyed;
using outside::KeyedTags;
using outside::unexpectedChanges;

// The names in a folder.
inline std::set<std::string> namesIn(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename());
  return names;
}

inline struct stat statusOf(const std::string& path, bool followLink = true) {
  struct stat st {};
  if (followLink)
    ::stat(path.c_str(), &st);
  else
    ::lstat(path.c_str(), &st);
  return st;
}

}  // namespace interop
