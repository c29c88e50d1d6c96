// Pattern fields of single files, read from the tags of small MP3 files.

#include "tags/FileFieldProvider.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/TempFolder.h"
#include "base/WideString.h"
#include "support/AudioFixtures.h"
#include "support/WavFixtures.h"
#include "tags/FormatEntries.h"

namespace Corvanta {
namespace {

using wavfix::Bytes;

// An MP3 file: an ID3v2.3 tag of text frames, then a few audio frames.
void writeMp3(const std::string& path,
              const std::vector<std::pair<std::string, std::string>>& tags) {
  std::vector<Bytes> frames;
  for (const auto& [id, text] : tags)
    frames.push_back(wavfix::id3Frame(3, id, wavfix::latin1Text(text)));
  const Bytes tag = wavfix::id3Tag(3, frames, 64);
  wavfix::writeBytes(path, wavfix::concat({tag, audiofix::mpegFrames(audiofix::MpegSpec{}, 20)}));
}

// Gives each test its own folders, one for the audio files and one for temporary files, and
// registers the formats before a provider looks for a decoder.
class FileFieldProviderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setTempFolder(toWideString(tmp.path()));
    registerToolFormats(toWideString(tmp.path()));
  }

  std::wstring field(FileFieldProvider& provider, const char* key, bool expectFound = true) {
    // Starts at the opposite of the expected answer, so a getField that leaves the flag untouched
    // fails the check.
    bool found = !expectFound;
    std::wstring value = provider.getField(nullptr, key, &found);
    EXPECT_EQ(found, expectFound) << key;
    return value;
  }

  wavfix::TempDir dir;
  wavfix::TempDir tmp;
};

TEST_F(FileFieldProviderTest, TaggedFile) {
  const std::string path = dir.file("help.mp3");
  // The blanks around the title are deliberate: the field must come back trimmed.
  writeMp3(path, {{"TIT2", " Help "},
                  {"TPE1", "The Beatles"},
                  {"TALB", "Help!"},
                  {"TCON", "Rock"},
                  {"TRCK", "3/12"},
                  {"TYER", "1965"},
                  {"TCOM", "Lennon"}});
  FileFieldProvider provider(toWideString(path));
  ASSERT_NE(provider.decoder, nullptr);
  EXPECT_EQ(provider.getProviderKind(), FieldProvider::kFileProvider);
  EXPECT_EQ(provider.getProviderObject(), &provider);
  // Keys match in any case, as "Artist" shows. The track "3/12" loses its total and gives 3, or 03
  // with the zero prefix. For "abc2" the leading article is passed over, so The Beatles gives Be.
  const std::pair<const char*, const wchar_t*> cases[] = {
      {"title", L"Help"},  {"Artist", L"The Beatles"},
      {"album", L"Help!"}, {"g", L"Rock"},
      {"t", L"3"},         {"0t", L"03"},
      {"y", L"1965"},      {"composer", L"Lennon"},
      {"abc2", L"Be"},     {"f", L"help.mp3"},
      {"ext", L"mp3"},
  };
  for (const auto& [key, value] : cases) EXPECT_EQ(field(provider, key), value) << key;

  bool ok = false;
  EXPECT_EQ(expandPatternForFile("%artist - %0t %title", toWideString(path), &ok, false),
            "The Beatles - 03 Help");
  EXPECT_TRUE(ok);
}

TEST_F(FileFieldProviderTest, FallbacksForMissingTags) {
  std::filesystem::create_directories(dir.file("Disc.One"));
  const std::string path = dir.file("Disc.One/01 Intro.mp3");
  // An artist made of blanks counts as missing, so the fallback name is used, and "abc2" is then
  // taken from that fallback.
  writeMp3(path, {{"TPE1", "   "}});
  FileFieldProvider provider(toWideString(path));
  ASSERT_NE(provider.decoder, nullptr);
  EXPECT_EQ(field(provider, "artist"), L"Various Artists");
  EXPECT_EQ(field(provider, "abc2"), L"Va");
  EXPECT_EQ(field(provider, "name"), L"01 Intro");
  EXPECT_EQ(field(provider, "album"), L"Miscellaneous");
  EXPECT_EQ(field(provider, "genre"), L"Miscellaneous");
  // Key "1" gives the folder that holds the file, with the dot in its name kept.
  EXPECT_EQ(field(provider, "1"), L"Disc.One");
  // These keys have no fallback: they report not found along with an empty value.
  for (const char* key : {"composer", "lyricist", "conductor", "orchestra", "y", "track", "0track",
                          "4", "9", "si", "unknown"})
    EXPECT_EQ(field(provider, key, false), L"") << key;

  // The name has nothing before the extension, so no title can be taken from it and the fixed text
  // is used.
  const std::string bare = dir.file(".mp3");
  writeMp3(bare, {});
  FileFieldProvider untitled(toWideString(bare));
  EXPECT_EQ(field(untitled, "title"), L"Untitled");
}

TEST_F(FileFieldProviderTest, ExtensionComesFromTheWholePath) {
  FileFieldProvider provider(L"/music/my.dir/noext");
  EXPECT_EQ(provider.decoder, nullptr);
  // The last dot of the whole path counts, even one in a folder name, so everything after "my." is
  // returned.
  EXPECT_EQ(field(provider, "x"), L"dir/noext");
  FileFieldProvider dotted(L"/music/a.");
  // A dot with nothing after it gives no extension, just like a path without a dot.
  field(dotted, "x", false);
  FileFieldProvider none(L"/music/a");
  field(none, "ext", false);
}

TEST_F(FileFieldProviderTest, FileWithoutReaderExpandsToNothing) {
  const std::string path = dir.file("notes.txt");
  wavfix::writeBytes(path, Bytes{'h', 'i'});
  // Starts as true, so the expansion itself has to report the failure.
  bool ok = true;
  EXPECT_EQ(expandPatternForFile("%title", toWideString(path), &ok, false), "");
  EXPECT_FALSE(ok);
}

}  // namespace
}  // namespace Corvanta
