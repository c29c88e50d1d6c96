// ID3v2 tags in every layout the format allows are read whole and saved into
// a tag in plain form that holds every frame they held; layouts that cannot
// be rewritten faithfully leave the file as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/WideString.h"
#include "support/ID3LayoutFixtures.h"
#include "support/WavFixtures.h"
#include "tags/TagWriter.h"
#include "tags/formats/id3/ID3Reader.h"
#include "tags/formats/wav/WaveDecoder.h"

namespace Corvanta {
namespace {

using id3layouts::Layout;
using wavfix::Bytes;
using wavfix::concat;
using wavfix::filler;
using wavfix::id3Frame;
using wavfix::TempDir;

std::wstring wide(const std::string& s) { return utf8ToWideString(s); }

// Byte-wise search. The needles used here are whole frames or a footer mark, so a hit means the
// bytes stand unbroken and unaltered in the haystack.
bool contains(const Bytes& haystack, const Bytes& needle) {
  return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) !=
         haystack.end();
}

// Gives haystack.size() when the needle is absent, so callers compare the result with the size
// before they index with it.
size_t find(const Bytes& haystack, const std::string& needle) {
  return size_t(std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) -
                haystack.begin());
}

// Joins four bytes of seven bits, highest first: 00 00 02 01 gives 2 * 128 + 1 = 257. Top bits are
// not masked off, so the result is right just for bytes below 0x80.
uint32_t syncsafe(const uint8_t* p) {
  return (uint32_t(p[0]) << 21) | (uint32_t(p[1]) << 14) | (uint32_t(p[2]) << 7) | p[3];
}

Bytes wavWith(const Bytes& tag) {
  wavfix::WavSpec spec;
  spec.dataBytes = 4000;
  return id3layouts::withId3Chunk(wavfix::buildWav(spec), tag);
}

// The title is passed in because it is the one field the round trip changes; the same check then
// serves before the edit and after the file is read back.
void expectAllFields(const TagWriter& t, const std::wstring& title) {
  EXPECT_EQ(t.getTitle(), title);
  EXPECT_EQ(t.getArtist(), wide(id3layouts::kArtist));
  EXPECT_EQ(t.getAlbum(), wide(id3layouts::kAlbum));
  EXPECT_EQ(t.getGenre(), wide(id3layouts::kGenre));
  EXPECT_EQ(t.getComment(), wide(id3layouts::kComment));
}

class ID3Layouts : public ::testing::TestWithParam<id3layouts::LayoutName> {
 protected:
  TempDir dir;
};

// Runs four passes per layout, MP3 and WAV with a short and a long title. A pass reads the tag,
// changes the title and saves, then checks the raw bytes before a second reader checks the fields,
// so that a reader and writer sharing one mistake cannot hide it.
TEST_P(ID3Layouts, ReadWholeAndSavedInPlainFormWithEveryFrame) {
  const Layout layout = GetParam().layout;
  const int version = id3layouts::versionOf(layout);
  const Bytes tag = id3layouts::layoutTag(layout);
  const Bytes audio = filler(3000);
  // The text fields are empty, so a title or artist the reader reports must come from the ID3v2
  // tag. The block's 128 bytes are counted again in the size check below.
  const Bytes v1 = wavfix::id3v1Block("", "", "", "1999", "", 0, 17);
  for (const bool wave : {false, true}) {
    for (const std::wstring& title : {std::wstring(L"New"), std::wstring(3000, L'x')}) {
      SCOPED_TRACE(std::string(wave ? "wav " : "mp3 ") + std::to_string(title.size()));
      const std::string path = dir.file(wave ? "song.wav" : "song.mp3");
      const Bytes original = wave ? wavWith(tag) : concat({tag, audio, v1});
      wavfix::writeBytes(path, original);
      {
        // The inner scope ends this reader before the saved bytes are examined and a second reader
        // opens the same path.
        ID3Reader reader(wide(path), true);
        ASSERT_TRUE(reader.foundID3v2());
        EXPECT_TRUE(reader.canRewriteTag());
        expectAllFields(reader, L"T\u00edtulo");
        reader.setTitle(title);
        ASSERT_EQ(reader.savePendingChanges(false), TagResult::kSaved);
      }
      const Bytes saved = wavfix::readBytes(path);
      // The search is case-sensitive, so in a WAV file it passes over a chunk id written "id3 "
      // and stops at the tag's own mark. In the MP3 case the tag must stand at byte 0.
      const size_t at = wave ? find(saved, "ID3") : 0;
      ASSERT_LT(at + 10, saved.size());
      EXPECT_EQ(saved[at + 3], version);
      EXPECT_EQ(saved[at + 5], 0) << "flags that no longer fit the bytes";
      // The size field, at byte 6 of the tag header, leaves out the 10 header bytes, so they are
      // added to reach the tag's end.
      const size_t end = at + 10 + syncsafe(saved.data() + at + 6);
      ASSERT_LE(end, saved.size());
      const Bytes newTag = wavfix::slice(saved, at, long(end - at));
      // Searches the whole file and not just the new tag, since a stale footer would stand behind
      // the tag's end.
      EXPECT_FALSE(contains(saved, Bytes{'3', 'D', 'I', 4})) << "a footer was left behind";
      // Every frame but the title, byte for byte in plain form.
      for (const Bytes& frame : id3layouts::plainFrames(version))
        if (!std::equal(frame.begin(), frame.begin() + 4, "TIT2")) {
          EXPECT_TRUE(contains(newTag, frame)) << std::string(frame.begin(), frame.begin() + 4);
        }
      if (wave) {
        // Compares from byte 8, past the RIFF size that changes with the tag, up to the 8-byte
        // header of the tag's chunk. With at = 4052, that is 4036 bytes, 8 to 4043.
        EXPECT_TRUE(wavfix::slice(saved, 8, long(at) - 16) ==
                    wavfix::slice(original, 8, long(at) - 16))
            << "audio changed";
      } else {
        // Behind the tag there must be just the audio and the 128-byte ID3v1 block; old tag bytes
        // left in between would make the rest longer.
        ASSERT_EQ(saved.size() - end, audio.size() + 128);
        EXPECT_TRUE(wavfix::slice(saved, end, long(audio.size())) == audio) << "audio changed";
        // The tag took the old one's place when it fitted.
        if (title.size() < 10) {
          EXPECT_EQ(saved.size(), original.size());
        }
      }
      ID3Reader back(wide(path), true);
      expectAllFields(back, title);
      // Read again, the saved tag needs no converted copy, because what is on disk is in plain
      // form already.
      EXPECT_FALSE(back.keepsPlainTag());
    }
  }
}

// The layout's name becomes part of the test name, so names must be unique and hold only
// characters GoogleTest accepts there.
INSTANTIATE_TEST_SUITE_P(Every, ID3Layouts, ::testing::ValuesIn(id3layouts::allLayouts()),
                         [](const auto& info) { return std::string(info.param.name); });

// Covers two outcomes: a tag that is read but cannot be written back, and a tag that is not read
// at all. Saving must fail in both and leave the file's bytes as they were.
TEST(ID3LayoutLimits, LayoutsThatCannotBeRewrittenLeaveTheFileAlone) {
  TempDir dir;
  const Bytes title = id3Frame(4, "TIT2", wavfix::latin1Text("Title"));
  // Flags 0x0009 mark the frame as compressed and as led by a four-byte data length, here 6; the
  // zlib data starts behind it.
  const Bytes compressedTitle = id3Frame(4, "TIT2", {0, 0, 0, 6, 0x78, 0x9C, 1, 2}, 0x0009);
  const Bytes shortForItsLength = id3Frame(4, "TALB", {0, 0, 0}, 0x0001);  // 4 length bytes
  // Passes the extended header in front of the title as if it were a frame and sets flag 0x40 to
  // announce it, so a case can give it any size field.
  const auto extended = [&title](int version, const Bytes& header, size_t padding = 16) {
    return wavfix::id3Tag(version, {header, title}, padding, 0x40);
  };
  struct Case {
    const char* name;
    Bytes file;
    bool tagRead = true;  // false: the tag is refused, yet kept from harm
  };
  const Bytes audio = filler(2000);
  const Bytes appended = id3layouts::layoutTag(Layout::footer24);
  // Version 4 sizes are syncsafe and count the header itself, at least 6 bytes: 7F 7F means 127 *
  // 128 + 127 = 16383, far past the tag. The 20000 bytes of padding matter: 80 06 taken as
  // syncsafe without a check gives 16390, which would fit, so the refusal must come from the set
  // top bit.
  const Case cases[] = {
      {"compressed frame of a kept kind",
       concat({wavfix::id3Tag(4, {title, compressedTitle}, 20), audio})},
      {"frame too short for its data length",
       concat({wavfix::id3Tag(4, {title, shortForItsLength}, 20), audio})},
      {"extended header beyond the tag", concat({extended(4, {0, 0, 0x7F, 0x7F, 1, 0}), audio}),
       false},
      {"extended header of 5 bytes", concat({extended(4, {0, 0, 0, 5, 1, 0}), audio}), false},
      {"extended header size not syncsafe",
       concat({extended(4, {0, 0, 0x80, 6, 1, 0}, 20000), audio}), false},
      {"version 3 extended header of 5 bytes",
       concat({extended(3, {0, 0, 0, 5, 0, 0, 0, 0, 0}), audio}), false},
      {"version 3 extended header beyond the tag",
       concat({extended(3, {0, 0, 0x10, 0, 0, 0, 0, 0, 0, 0}), audio}), false},
      {"tag at the end found by its footer", concat({audio, appended}), false},
      {"tag at the end before an ID3v1 block",
       concat({audio, appended, wavfix::id3v1Block("T", "", "", "", "", 1, 1)}), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.file("song.mp3");
    wavfix::writeBytes(path, c.file);
    ID3Reader reader(wide(path), true);
    EXPECT_EQ(reader.foundID3v2(), c.tagRead);
    EXPECT_FALSE(reader.canRewriteTag());
    // Gives the save something to write; without a pending change the refusal would not be put to
    // the test.
    reader.setArtist(L"Someone");
    EXPECT_EQ(reader.savePendingChanges(false), TagResult::kCannotRead);
    EXPECT_EQ(wavfix::readBytes(path), c.file);
  }
}

TEST(ID3LayoutLimits, EncryptedFramesOfOtherKindsAreKeptAsTheyStand) {
  TempDir dir;
  // Flags 0x0005 mark encryption and a data length: 0x80 is the method byte, 00 00 00 05 the
  // length, and five data bytes follow.
  const Bytes secret = id3Frame(4, "PRIV", {0x80, 0, 0, 0, 5, 1, 2, 3, 4, 5}, 0x0005);
  const Bytes file = concat(
      {wavfix::id3Tag(4, {id3Frame(4, "TIT2", wavfix::latin1Text("T")), secret}, 8), filler(500)});
  const std::string path = dir.file("song.mp3");
  wavfix::writeBytes(path, file);
  {
    ID3Reader reader(wide(path), true);
    ASSERT_TRUE(reader.canRewriteTag());
    // Eleven characters more than "T", which the 8 bytes of padding cannot take in. The tag has to
    // grow, and the encrypted frame must come through that unchanged, header included.
    reader.setTitle(L"Longer title");
    ASSERT_EQ(reader.savePendingChanges(false), TagResult::kSaved);
  }
  EXPECT_TRUE(contains(wavfix::readBytes(path), secret));
  EXPECT_EQ(ID3Reader(wide(path), true).getTitle(), L"Longer title");
}

// The header's size field does not count the footer, so a tag with one needs 10 bytes more in the
// file than header and size add up to.
TEST(ID3LayoutLimits, TagSizesAgainstTheFileAndTheFooter) {
  TempDir dir;
  const Bytes body = id3Frame(4, "TIT2", wavfix::latin1Text("Title"));
  const auto tagOf = [&body](uint8_t flags) { return wavfix::id3Tag(4, {body}, 0, flags); };
  const Bytes footerTag = id3layouts::layoutTag(Layout::footer24, 0);
  struct Case {
    const char* name;
    Bytes file;
    bool read;
  };
  // The two cut files still hold every byte the size field counts; what they lack is 10 bytes or 1
  // byte of the footer, and that alone must get the tag refused.
  const Case cases[] = {
      {"a tag that is the whole file", tagOf(0), true},
      {"a footer tag that is the whole file", footerTag, true},
      {"a footer tag whose footer is missing",
       wavfix::slice(footerTag, 0, long(footerTag.size()) - 10), false},
      {"a footer tag with one footer byte missing",
       wavfix::slice(footerTag, 0, long(footerTag.size()) - 1), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.file("song.mp3");
    wavfix::writeBytes(path, c.file);
    ID3Reader reader(wide(path), true);
    EXPECT_EQ(reader.foundID3v2(), c.read);
    EXPECT_EQ(reader.getTitle().empty(), !c.read);
    // A tag that is there but not read is never hidden behind a new one.
    EXPECT_EQ(reader.canRewriteTag(), c.read);
  }
}

TEST(ID3LayoutLimits, WaveChunkWithAFooterTagIsRewrittenInItsChunk) {
  TempDir dir;
  const std::string path = dir.file("song.wav");
  const Bytes original = wavWith(id3layouts::layoutTag(Layout::footer24, 0));
  wavfix::writeBytes(path, original);
  {
    WaveDecoder decoder(wide(path), true);
    decoder.setTitle(std::wstring(500, L'y'));
    ASSERT_EQ(decoder.savePendingChanges(false), TagResult::kSaved);
  }
  const Bytes saved = wavfix::readBytes(path);
  const size_t chunk = find(saved, "id3 ");
  ASSERT_LT(chunk, saved.size());
  // RIFF sizes are little-endian, unlike the sizes inside the tag.
  const uint32_t chunkSize = uint32_t(saved[chunk + 4]) | uint32_t(saved[chunk + 5]) << 8 |
                             uint32_t(saved[chunk + 6]) << 16 | uint32_t(saved[chunk + 7]) << 24;
  // The chunk must end the file: 8 header bytes, the body and a pad byte when the size is odd.
  EXPECT_EQ(chunk + 8 + chunkSize + (chunkSize & 1), saved.size());
  // Tag header and body must fill the chunk exactly. A footer left in place would make the chunk
  // 10 bytes larger than this sum.
  EXPECT_EQ(10 + syncsafe(saved.data() + chunk + 8 + 6), chunkSize) << "the chunk holds the tag";
  EXPECT_EQ(WaveDecoder(wide(path), true).getTitle(), std::wstring(500, L'y'));
}

}  // namespace
}  // namespace Corvanta
