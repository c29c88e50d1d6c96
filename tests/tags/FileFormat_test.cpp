/*
 * Checks how a path is matched to a file format: the extension comparison, the registry lookup
 * built on it, and the WaveFormat entry with its optional hook. StubFormat supplies formats with
 * chosen extensions, so overlaps and registration order can be tested without real decoders. The
 * registry and the hook are process-wide state. For that reason the registry test runs its steps
 * in a fixed order, and the hook test puts the pointer back at its end.
 */
#include "tags/FileFormat.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tags/formats/wav/WaveFormat.h"

namespace Corvanta {
namespace {

// A format claiming fixed extensions; makes no decoders.
class StubFormat : public FileFormat {
 public:
  StubFormat(const wchar_t* name, std::vector<const wchar_t*> extensions)
      : name(name), exts(std::move(extensions)) {
    // Ends the list with a null entry, because acceptsPath walks the array until it meets one.
    exts.push_back(nullptr);
  }
  const wchar_t* getName() const override { return name; }
  const wchar_t* const* getExtensions() const override { return exts.data(); }
  bool acceptsPath(const wchar_t* path, int32_t length) const override {
    for (const wchar_t* const* e = exts.data(); *e != nullptr; ++e)
      if (pathHasExtension(path, length, *e)) return true;
    return false;
  }
  std::unique_ptr<TagWriter> createDecoder(const std::wstring&, bool) override { return nullptr; }
  bool canWriteCopy() const override { return false; }
  bool callFormatHook(void*, const std::wstring&, void*) override { return false; }

 private:
  // Just the pointers are kept, so the strings passed in must outlive the format; the string
  // literals used here do.
  const wchar_t* name;
  std::vector<const wchar_t*> exts;
};

TEST(PathHasExtension, NeedsACharacterBeforeTheDotAndIgnoresCase) {
  struct Case {
    const wchar_t* path;
    const wchar_t* ext;
    bool expected;
  };
  // ".ogg" alone is refused because nothing stands before the dot, and "a.ogg." because the
  // comparison looks at the very end of the path.
  const Case cases[] = {
      {L"/m/a.ogg", L".ogg", true}, {L"/m/a.OGG", L".ogg", true}, {L"x.Mp3", L".mp3", true},
      {L".ogg", L".ogg", false},    {L"a.ogg", L".mp3", false},   {L"", L".ogg", false},
      {L"aogg", L".ogg", false},    {L"a.ogg.", L".ogg", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pathHasExtension(c.path, static_cast<int32_t>(std::wcslen(c.path)), c.ext),
              c.expected)
        << std::wstring(c.path).size();
  }
  // Only the given length counts: the end of "a.ogg" inside a longer buffer.
  EXPECT_TRUE(pathHasExtension(L"a.ogg.tmp", 5, L".ogg"));
}

// The registry is process-wide and never emptied, so one test fills it once
// and checks the lookups in order.
TEST(FileFormatRegistry, FirstAcceptingFormatWinsInRegistrationOrder) {
  EXPECT_EQ(getFileFormat(L"/music/song.mp4"), nullptr);  // empty registry

  // Static, because the registry keeps pointing at these objects after the test body has returned.
  static StubFormat first(L"First", {L".mp4", L".aac"});
  static StubFormat shadowed(L"Second", {L".aac", L".ogg"});
  static WaveFormat wave;
  registerFileFormat(nullptr, &first);
  registerFileFormat(nullptr, &shadowed);
  registerFileFormat(nullptr, &wave);

  EXPECT_EQ(getFileFormat(L"/music/song.mp4"), &first);
  EXPECT_EQ(getFileFormat(L"/music/song.AAC"), &first);  // claimed by both: the earlier wins
  EXPECT_EQ(getFileFormat(L"/music/song.ogg"), &shadowed);
  EXPECT_EQ(getFileFormat(L"/music/Song.WAVE"), &wave);
  EXPECT_EQ(getFileFormat(L"/music/song.flac"), nullptr);
  EXPECT_EQ(getFileFormat(L""), nullptr);
  EXPECT_EQ(getFileFormat(nullptr), nullptr);
  EXPECT_EQ(getFileFormat(L".ogg"), nullptr);
  EXPECT_EQ(getFileFormat(L".mp4"), nullptr);
  // With length 0 the path counts as empty, whatever the buffer holds.
  EXPECT_EQ(findFileFormat(L"a.ogg", 0), nullptr);
  // The length given, not the terminator, bounds the comparison.
  EXPECT_EQ(findFileFormat(L"a.ogg.flac", 5), &shadowed);

  first.destroyDecoder(nullptr);  // ignored
}

TEST(WaveFormatEntry, NameExtensionsAndPathRule) {
  WaveFormat format;
  EXPECT_STREQ(format.getName(), L"Wave");
  const wchar_t* const* ext = format.getExtensions();
  ASSERT_NE(ext[0], nullptr);
  EXPECT_STREQ(ext[0], L".wav");
  EXPECT_STREQ(ext[1], L".wave");
  // The null entry marks the end for code that walks the list.
  EXPECT_EQ(ext[2], nullptr);
  EXPECT_TRUE(format.canWriteCopy());

  struct Case {
    const wchar_t* path;
    bool accepted;
  };
  const Case cases[] = {{L"a.wav", true},   {L"/x/B.WAV", true}, {L"a.Wave", true},
                        {L".wav", false},   {L".wave", false},   {L"a.wave", true},
                        {L"a.wav2", false}, {L"a.mp3", false},   {L"wave", false}};
  for (const Case& c : cases) {
    EXPECT_EQ(format.acceptsPath(c.path, static_cast<int32_t>(std::wcslen(c.path))), c.accepted)
        << static_cast<int>(std::wcslen(c.path));
  }
}

TEST(WaveFormatEntry, HookGetsTheUtf8PathAndAnswersFalseWithoutOne) {
  WaveFormat format;
  int marker = 0;
  // With no hook installed, the call answers false.
  EXPECT_FALSE(format.callFormatHook(&marker, L"/m/caf\u00e9.wav", nullptr));

  static std::string seenPath;
  static void* seenFirst = nullptr;
  // The lambda captures nothing, so static variables carry what it received out to the checks
  // below.
  waveFormatHook = [](void* first, const char* path, void*) -> int {
    seenFirst = first;
    seenPath = path;
    return 7;
  };
  // The hook's nonzero result, here 7, is turned into true.
  EXPECT_TRUE(format.callFormatHook(&marker, L"/m/caf\u00e9.wav", nullptr));
  EXPECT_EQ(seenFirst, &marker);
  // The single character U+00E9 reaches the hook as the two UTF-8 bytes C3 A9.
  EXPECT_EQ(seenPath, "/m/caf\xc3\xa9.wav");
  // Removes the hook, so later calls in this process do not reach this test's lambda.
  waveFormatHook = nullptr;
}

}  // namespace
}  // namespace Corvanta
