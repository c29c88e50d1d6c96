/*
 * Checks how a song is written as text and as XML, from the status word and the escaped path up to
 * whole track elements and the document's root. The fixture holds a one-song library, and each
 * fixture test changes that song's flags or the global print settings and then compares the exact
 * output. Writers that take a FILE run through a memory stream, so whole strings are compared,
 * spaces and line ends included. The settings are shared by the process, which is why the fixture
 * resets them on both sides of a test.
 */
#include "tool/Output.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/WideString.h"
#include "library/Engine.h"
#include "library/Song.h"
#include "support/LibraryDoubles.h"
#include "tool/Options.h"

namespace {

using Corvanta::Song;

// Runs a writer against a stream that grows in memory. The pointer and size are dependable only
// after a flush or close, so the text is copied after fclose, and the buffer then belongs to the
// caller and is freed here.
std::string captured(const std::function<void(std::FILE*)>& write) {
  char* text = nullptr;
  size_t size = 0;
  std::FILE* out = open_memstream(&text, &size);
  write(out);
  std::fclose(out);
  std::string result(text, size);
  std::free(text);
  return result;
}

class OutputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    resetRunSettings();
    // The folder and file names carry an ampersand and angle brackets so that the text form and
    // the XML form of the path differ.
    song = Corvanta::doubles::placeSong(library, {.folder = L"/music/a&b", .file = L"x<1>.mp3"});
  }
  void TearDown() override { resetRunSettings(); }

  void identify() {
    // The bytes print in array order as two hex digits each, with dashes after bytes 4, 6, 8 and
    // 10: 01 23 45 67 becomes "01234567", then "-89ab" and so on.
    const uint8_t bytes[16] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef,
                               0x10, 0x32, 0x54, 0x76, 0x98, 0xba, 0xdc, 0xfe};
    song->setZYNT(bytes);
  }

  Corvanta::Engine library;
  Song* song = nullptr;
};

TEST(ExtractTrackBody, Cases) {
  struct Case {
    const char* reply;
    const char* body;
  };
  // Space around the body is trimmed but space inside it would stay. A missing start or end tag
  // gives an empty body, the same answer as an empty element.
  const Case cases[] = {
      {"<reply><track>\n  <title>T</title>\n</track></reply>", "<title>T</title>"},
      {"<track><a/></track>", "<a/>"},
      {"<track> \t\n</track>", ""},
      {"<track></track>", ""},
      {"no element here", ""},
      {"<track><a/>", ""},
      {"", ""},
      // The last end tag closes the body.
      {"<track><a>1</a></track><x/></track>", "<a>1</a></track><x/>"},
  };
  for (const Case& c : cases) EXPECT_EQ(extractTrackBody(c.reply), c.body) << c.reply;
}

TEST_F(OutputTest, StatusTableInOrder) {
  struct Case {
    uint32_t flags;
    bool analysis;
    const char* status;
  };
  // The order of the checks matters: the first row is both analysed and failed and still reads
  // "pending", and a failed song reads "unanalyzable" even with analysis off.
  const Case cases[] = {
      {Song::kAnalysed | Song::kFailed, true, "pending"},
      {Song::kFailed | Song::kFailedForResources, true, "unanalyzable (insufficient resources)"},
      {Song::kFailed, true, "unanalyzable"},
      {0, false, "unavailable"},
      {Song::kFailed, false, "unanalyzable"},
      {0, true, "unknown"},
  };
  for (const Case& c : cases) {
    // Assigned rather than or-ed, so no flag of the previous row survives.
    song->flags = c.flags;
    analysisEnabled = c.analysis;
    EXPECT_STREQ(songStatusText(song), c.status) << std::hex << c.flags;
  }
}

TEST_F(OutputTest, PathsEscapedAndFileNameOnly) {
  EXPECT_EQ(getOutputPath(song), "/music/a&b/x<1>.mp3");
  EXPECT_EQ(getOutputPathXml(song), "/music/a&amp;b/x&lt;1&gt;.mp3");
  printFileNameOnly = true;
  EXPECT_EQ(getOutputPathXml(song), "x&lt;1&gt;.mp3");
}

// A name byte that is not UTF-8 stays a byte in text and is U+FFFD in
// XML; so is a bad byte in the service's metadata.
TEST_F(OutputTest, XmlStaysUtf8) {
  // The lone byte E9 is not valid UTF-8, yet it must survive the trip to wide text and back for
  // the first check to hold.
  const std::wstring name = Corvanta::toWideString("caf\xE9.mp3");
  Song* odd = Corvanta::doubles::placeSong(library, {.folder = L"/m", .file = name});
  EXPECT_EQ(getOutputPath(odd), "/m/caf\xE9.mp3");
  EXPECT_EQ(getOutputPathXml(odd), "/m/caf\xEF\xBF\xBD.mp3");
  // The metadata is already markup, so its tags pass through unescaped while the bad byte FF is
  // still replaced.
  EXPECT_EQ(captured([&](std::FILE* out) { writeSongXml(out, odd, "<t>\xFF</t>"); }),
            "  <track file=\"/m/caf\xEF\xBF\xBD.mp3\" status=\"unknown\">\n"
            "    <t>\xEF\xBF\xBD</t>\n"
            "  </track>\n");
}

TEST_F(OutputTest, XmlTrackElements) {
  EXPECT_EQ(captured([&](std::FILE* out) { writeSongXml(out, song, ""); }),
            "  <track file=\"/music/a&amp;b/x&lt;1&gt;.mp3\" status=\"unknown\"></track>\n");

  // Once the song has an identifier, the zynt attribute takes the place of the status attribute.
  identify();
  EXPECT_EQ(captured([&](std::FILE* out) { writeSongXml(out, song, "<title>T</title>"); }),
            "  <track file=\"/music/a&amp;b/x&lt;1&gt;.mp3\" "
            "zynt=\"01234567-89ab-cdef-1032-547698badcfe\">\n"
            "    <title>T</title>\n"
            "  </track>\n");

  // Data and print only when asked and present.
  printAnalysisData = true;
  printFingerprint = true;
  // Both settings are on, but the song is neither analysed nor has a fingerprint, so the element
  // stays empty and closes on the same line.
  EXPECT_EQ(captured([&](std::FILE* out) { writeSongXml(out, song, ""); }),
            "  <track file=\"/music/a&amp;b/x&lt;1&gt;.mp3\" "
            "zynt=\"01234567-89ab-cdef-1032-547698badcfe\"></track>\n");
  song->flags |= Song::kAnalysed;
  song->fingerprint = std::make_unique<Corvanta::Fingerprint>();
  const std::string xml = captured([&](std::FILE* out) { writeSongXml(out, song, ""); });
  // The expected values come from the song's own text methods, so this pins the tags, their order
  // and the indent, not the encoding of the data.
  const std::string data = "  <data>" + song->getAnalysisText() + "</data>\n";
  const std::string print = "  <print>" + song->getFingerprintText() + "</print>\n";
  EXPECT_EQ(xml,
            "  <track file=\"/music/a&amp;b/x&lt;1&gt;.mp3\" "
            "zynt=\"01234567-89ab-cdef-1032-547698badcfe\">\n" +
                data + print + "  </track>\n");
}

TEST_F(OutputTest, TextBlocks) {
  EXPECT_EQ(captured([&](std::FILE* out) { writeSongText(out, song); }), "/music/a&b/x<1>.mp3\n");
  identify();
  song->flags |= Song::kAnalysed;
  printAnalysisData = true;
  printFileNameOnly = true;
  // The fingerprint setting is off here, so the block ends after the data line.
  EXPECT_EQ(captured([&](std::FILE* out) { writeSongText(out, song); }),
            "x<1>.mp3\n zynt: 01234567-89ab-cdef-1032-547698badcfe\n data: " +
                song->getAnalysisText() + "\n");
}

TEST(XmlDocument, RootAndEnd) {
  EXPECT_EQ(captured([](std::FILE* out) {
              writeXmlStart(out, 1234);
              writeXmlEnd(out);
            }),
            "<kestrune songs=\"1234\" xmlns:vlm=\"" + vlmNamespaceURI + "\">\n</kestrune>\n");
}

}  // namespace
