/*
 * Checks how the MP4, FLAC and Ogg format objects recognise paths and create decoders, and how
 * they answer once registered. The first tests build the objects directly; the last one goes
 * through getFileFormat, formatCanWriteCopy and openTagDecoder, which pick a format by path.
 * Registration is shared by the whole process, so the last test must be the first caller of
 * registerToolFormats there for its folder to count.
 */
#include "tags/FormatEntries.h"

#include <gtest/gtest.h>

#include <cwchar>

#include "base/TempFolder.h"
#include "base/WideString.h"
#include "support/WavFixtures.h"
#include "tags/SongTags.h"
#include "tags/formats/flac/FLACDecoder.h"
#include "tags/formats/id3/ID3Reader.h"
#include "tags/formats/mp4/QuickTimeDecoder.h"
#include "tags/formats/mp4/QuickTimeFormat.h"
#include "tags/formats/ogg/OggDecoder.h"

namespace Corvanta {
namespace {

bool accepts(const FileFormat& format, const wchar_t* path) {
  return format.acceptsPath(path, static_cast<int32_t>(std::wcslen(path)));
}

// Relies on getExtensions ending its array with a null pointer.
std::vector<std::wstring> extensions(const FileFormat& format) {
  std::vector<std::wstring> out;
  for (const wchar_t* const* e = format.getExtensions(); *e; ++e) out.emplace_back(*e);
  return out;
}

TEST(FormatEntries, NamesAndAcceptedPaths) {
  QuickTimeFormat mp4;
  FLACFormat flac;
  OggFormat ogg;
  EXPECT_STREQ(mp4.getName(), L"AAC");
  EXPECT_STREQ(flac.getName(), L"FLAC");
  EXPECT_STREQ(ogg.getName(), L"Ogg Vorbis");
  // The extension is matched without regard to case and needs a name before it, so .m4a alone
  // fails. FLAC also takes a # suffix on the file name: disc.flac#2 passes, disc.flac2 does not,
  // and dir.flac#/x.mp3 fails because the # belongs to a folder.
  struct Case {
    const FileFormat* format;
    const wchar_t* path;
    bool accepted;
  } cases[] = {
      {&mp4, L"/m/a.m4a", true},     {&mp4, L"/m/a.AAC", true},
      {&mp4, L"a.mp4", true},        {&mp4, L"a.m4p", true},
      {&mp4, L".m4a", false},        {&mp4, L"x.MP3", false},
      {&flac, L"song.FLAC", true},   {&flac, L"song.fla", true},
      {&flac, L"disc.flac#2", true}, {&flac, L"disc.FLAC#", true},
      {&flac, L"disc.flac2", false}, {&flac, L".fla", false},
      {&flac, L"a.fl", false},       {&flac, L"dir.flac#/x.mp3", false},
      {&ogg, L"a.ogg", true},        {&ogg, L"/m/A.OGG", true},
      {&ogg, L".ogg", false},        {&ogg, L"a.oga", false},
  };
  for (const Case& c : cases) EXPECT_EQ(accepts(*c.format, c.path), c.accepted) << toUTF8(c.path);
  EXPECT_EQ(extensions(flac), (std::vector<std::wstring>{L".flac", L".fla"}));
  EXPECT_EQ(extensions(ogg), (std::vector<std::wstring>{L".ogg"}));
  EXPECT_FALSE(mp4.canWriteCopy());
  EXPECT_FALSE(flac.canWriteCopy());
  EXPECT_TRUE(ogg.canWriteCopy());
  int dummy = 0;
  for (FileFormat* f : std::initializer_list<FileFormat*>{&mp4, &flac, &ogg})
    EXPECT_FALSE(f->callFormatHook(&dummy, L"/m/a.ogg", &dummy));
}

TEST(FormatEntries, TheMp3FlagHandsMp3FilesToTheID3Reader) {
  QuickTimeFormat mp4;
  // The flag also changes the name from AAC to QuickTime and adds .mp3 as the last extension.
  mp4.handlesMp3 = true;
  EXPECT_STREQ(mp4.getName(), L"QuickTime");
  EXPECT_TRUE(accepts(mp4, L"x.MP3"));
  EXPECT_FALSE(accepts(mp4, L".mp3"));
  EXPECT_EQ(extensions(mp4).back(), L".mp3");
  wavfix::TempDir dir;
  // No such file exists in dir; the extension alone decides the class of the decoder.
  auto mp3 = mp4.createDecoder(toWideString(dir.file("x.MP3")), true);
  ASSERT_TRUE(mp3);
  EXPECT_NE(dynamic_cast<ID3Reader*>(mp3.get()), nullptr);
  auto aac = mp4.createDecoder(toWideString(dir.file("x.m4a")), true);
  EXPECT_NE(dynamic_cast<QuickTimeDecoder*>(aac.get()), nullptr);
  mp4.destroyDecoder(std::move(aac));
  mp4.destroyDecoder(nullptr);
}

TEST(FormatEntries, DecodersOfUnreadableFilesAreEmptyButValid) {
  wavfix::TempDir dir;
  setTempFolder(toWideString(dir.path()));
  FLACFormat flac;
  OggFormat ogg;
  auto f = flac.createDecoder(toWideString(dir.file("none.flac")), false);
  auto o = ogg.createDecoder(toWideString(dir.file("none.ogg")), false);
  ASSERT_TRUE(f && o);
  EXPECT_NE(dynamic_cast<FLACDecoder*>(f.get()), nullptr);
  EXPECT_NE(dynamic_cast<OggDecoder*>(o.get()), nullptr);
  // Valid does not mean readable: a decoder without a file still reports true, with an empty
  // title.
  EXPECT_TRUE(f->isValid() && o->isValid());
  EXPECT_TRUE(f->getTitle().empty() && o->getTitle().empty());
}

TEST(FormatEntries, ToolRegistrationOrder) {
  registerToolFormats(L"/opt/kestrune");
  registerToolFormats(L"/elsewhere");  // once per process
  EXPECT_EQ(getZedOvaVevezePath(), L"/opt/kestrune/ZEDOvaVeveze");
  // The .mp3 row yields QuickTime, so registration hands MP3 files to that format, with its flag
  // set.
  struct Case {
    const wchar_t* path;
    const wchar_t* format;
  } cases[] = {{L"/m/a.mp3", L"QuickTime"},
               {L"/m/a.m4a", L"QuickTime"},
               {L"/m/a.wav", L"Wave"},
               {L"/m/a.flac", L"FLAC"},
               {L"/m/a.ogg", L"Ogg Vorbis"}};
  for (const Case& c : cases) {
    FileFormat* format = getFileFormat(c.path);
    ASSERT_NE(format, nullptr) << toUTF8(c.path);
    EXPECT_STREQ(format->getName(), c.format);
  }
  // A path that no format accepts gives null or false from these calls rather than a failure.
  EXPECT_EQ(getFileFormat(L"/m/a.txt"), nullptr);
  EXPECT_TRUE(formatCanWriteCopy(L"/m/a.ogg"));
  EXPECT_FALSE(formatCanWriteCopy(L"/m/a.flac"));
  EXPECT_FALSE(formatCanWriteCopy(L"/m/a.txt"));
  EXPECT_EQ(openTagDecoder(L"/m/a.txt", true), nullptr);
}

}  // namespace
}  // namespace Corvanta
