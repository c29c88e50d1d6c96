// ID3v2 layouts that older taggers write (extended headers, a CRC,
// unsynchronisation of the whole tag or of single frames with a data length
// indicator, the ID3v2.4 footer), in MP3 files and in the "id3 " chunk of
// WAV files, and frames other taggers write oddly; each saved with several
// changes, then read by readers we did not write: the decoded audio is the
// same (ffmpeg's MD5), the container is whole, and mutagen reads every value
// that did not change as before. Files whose tags cannot be rewritten
// faithfully are refused and left byte for byte as they were.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "InteropHarness.h"
#include "support/AudioFixtures.h"
#include "support/ID3LayoutFixtures.h"
#include "support/WavFixtures.h"

namespace interop {
namespace {

using wavfix::Bytes;

struct Row {
  std::string name;
  std::string extension;
  std::function<Bytes(Sources&)> make;
  bool saves = true;  // false: the save is refused and the file stays as it was
  // A file whose values mutagen reads for this one, where mutagen cannot
  // read the file itself: it reads an extended header in a WAV chunk past
  // the chunk's end. Null for the file itself.
  std::function<Bytes(Sources&)> readableTwin;
};

void PrintTo(const Row& row, std::ostream* out) { *out << row.name; }

Bytes layoutFile(Sources& s, id3layouts::Layout layout, bool wave) {
  const Bytes tag = id3layouts::layoutTag(layout);
  if (wave) return id3layouts::withId3Chunk(wavfix::readBytes(s.wav()), tag);
  return wavfix::concat({tag, wavfix::readBytes(s.mp3())});
}

Bytes utf16WithBom(const std::u16string& text) { return audiofix::utf16(text, false, true, false); }

// A ripper's comment: UTF-16, language 00 65 00, an empty description.
Bytes rippedComment(Sources& s) {
  const Bytes comment = wavfix::concat(
      {Bytes{1, 0, 'e', 0}, Bytes{0xFF, 0xFE, 0, 0}, utf16WithBom(u"Ripped by THSLIVE")});
  const Bytes tag = wavfix::id3Tag(3,
                                   {wavfix::id3Frame(3, "TIT2", wavfix::latin1Text("Title")),
                                    wavfix::id3Frame(3, "COMM", comment)},
                                   100);
  return wavfix::concat({tag, wavfix::readBytes(s.mp3())});
}

// An ID3v1 block beside a tag whose only comment has a description.
Bytes describedCommentAndId3v1(Sources& s) {
  const std::string comment(
      "\0engiTunes_CDDB_TrackNumber\0"
      "3",
      29);
  const Bytes tag =
      wavfix::id3Tag(3,
                     {wavfix::id3Frame(3, "TIT2", wavfix::latin1Text("Title")),
                      wavfix::id3Frame(3, "COMM", Bytes(comment.begin(), comment.end()))},
                     100);
  return wavfix::concat(
      {tag, wavfix::readBytes(s.mp3()),
       wavfix::id3v1Block("v1 title", "v1 artist", "v1 album", "2001", "v1 comment", 5, 17)});
}

// A FLAC file whose comment block states 10 bytes fewer than its comments
// take: libFLAC reads only the first comment, mutagen reads both.
Bytes shortCommentBlock(Sources& s) {
  const std::string path = s.folder() + "/short-block.flac";
  if (outside::shell("flac -s -f --no-padding -o '" + path + "' '" + s.wav() +
                     "' && metaflac "
                     "--set-tag=TITLE=Old --set-tag=ARTIST=Someone --set-tag=ALBUM=Kept '" +
                     path + "'")
          .status != 0)
    return {};
  Bytes bytes = wavfix::readBytes(path);
  for (size_t at = 4; at + 4 <= bytes.size();) {
    const size_t length = size_t(bytes[at + 1]) << 16 | size_t(bytes[at + 2]) << 8 | bytes[at + 3];
    if ((bytes[at] & 0x7F) == 4) {
      bytes[at + 3] = uint8_t(bytes[at + 3] - 10);  // the comments are longer than 10 bytes
      return bytes;
    }
    if (bytes[at] & 0x80) break;
    at += 4 + length;
  }
  return {};
}

std::vector<Row> rows() {
  std::vector<Row> all;
  for (const id3layouts::LayoutName& l : id3layouts::allLayouts())
    for (const bool wave : {false, true}) {
      const bool extended = l.layout == id3layouts::Layout::extended23 ||
                            l.layout == id3layouts::Layout::crc23 ||
                            l.layout == id3layouts::Layout::extended24;
      Row row{std::string(wave ? "wav_" : "mp3_") + l.name, wave ? ".wav" : ".mp3",
              [l, wave](Sources& s) { return layoutFile(s, l.layout, wave); }, true, nullptr};
      if (wave && extended)
        row.readableTwin = [l](Sources& s) { return layoutFile(s, l.layout, false); };
      all.push_back(row);
    }
  all.push_back({"mp3_v23_utf16_comment_language_00_65_00", ".mp3", rippedComment, true, nullptr});
  all.push_back(
      {"mp3_id3v1_beside_a_described_comment", ".mp3", describedCommentAndId3v1, true, nullptr});
  all.push_back(
      {"flac_comment_block_shorter_than_its_comments", ".flac", shortCommentBlock, false, nullptr});
  return all;
}

struct Change {
  const char* name;
  std::function<void(Corvanta::TagWriter&)> apply;
  std::vector<Field> fields;
};

const std::vector<Change>& changes() {
  static const std::vector<Change> all = {
      {"fits", [](Corvanta::TagWriter& t) { t.setTitle(L"Fits"); }, {Field::title}},
      {"grows",
       [](Corvanta::TagWriter& t) { t.setTitle(std::wstring(6000, L'g')); },
       {Field::title}},
      {"archive data",
       [](Corvanta::TagWriter& t) {
         t.setZyntText("0f3c9a7e-1b2d-4c5e-8f90-123456789abc");
         t.setExtDataText("ext=1;mood=calm");
       },
       {Field::zynt, Field::extData}},
  };
  return all;
}

using Id3Layouts = ToolRowTest<Row>;

TEST_P(Id3Layouts, SavedWithoutLossOrRefusedUntouched) {
  const Row& row = GetParam();
  Sources sources(dir.path());
  const Bytes pristine = row.make(sources);
  ASSERT_FALSE(pristine.empty());
  const std::string file = dir.file("song" + row.extension);
  wavfix::writeBytes(file, pristine);
  const std::string md5 = outside::audioMd5(file);
  ASSERT_FALSE(md5.empty());
  KeyedTags before;
  if (row.readableTwin) {
    const std::string twin = dir.file("twin.mp3");
    wavfix::writeBytes(twin, row.readableTwin(sources));
    before = keyed(outside::mutagenTags(twin));
    before.erase("!length");
  } else {
    before = keyed(outside::mutagenTags(file));
  }
  ASSERT_FALSE(before.count("!error")) << before.at("!error")[0];

  // What the tool reads is what mutagen reads.
  if (row.saves) {
    auto tags = decoderFor(file);
    ASSERT_NE(tags, nullptr);
    const std::vector<std::pair<const char*, std::wstring>> read = {
        {"TIT2", tags->getTitle()}, {"TPE1", tags->getArtist()}, {"TALB", tags->getAlbum()},
        {"TCON", tags->getGenre()}, {"TITLE", tags->getTitle()}, {"ARTIST", tags->getArtist()}};
    for (const auto& [key, value] : read)
      if (before.count(key)) {
        EXPECT_EQ(Corvanta::toUTF8(value), before.at(key).front()) << key;
      }
  }

  for (const Change& change : changes()) {
    SCOPED_TRACE(change.name);
    wavfix::writeBytes(file, pristine);
    int32_t result = -1;
    {
      auto tags = decoderFor(file);
      ASSERT_NE(tags, nullptr);
      change.apply(*tags);
      result = tags->savePendingChanges(false);
    }
    if (!row.saves) {
      EXPECT_EQ(result, Corvanta::TagResult::kCannotRead);
      EXPECT_TRUE(wavfix::readBytes(file) == pristine) << "a refused save changed the file";
      continue;
    }
    ASSERT_EQ(result, Corvanta::TagResult::kSaved);
    EXPECT_EQ(outside::audioMd5(file), md5) << "decoded audio changed";
    EXPECT_EQ(outside::containerErrors(file), "");
    KeyedTags after = keyed(outside::mutagenTags(file));
    if (row.readableTwin) after.erase("!length");
    std::set<std::string> changing;
    for (Field f : change.fields) {
      const std::string key = keyOf(f, row.extension);
      changing.insert(key);
      EXPECT_TRUE(after.count(key)) << key << " not written";
    }
    EXPECT_EQ(unexpectedChanges(before, after, changing), std::vector<std::string>{});
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, Id3Layouts, ::testing::ValuesIn(rows()),
                         [](const ::testing::TestParamInfo<Row>& info) { return info.param.name; });

}  // namespace
}  // namespace interop
