// A fuzz-style round of random tag edits (1,000 per format, fixed seeds) on
// files made by outside tools. Each shard edits a batch of files in rounds:
// every file gets one random edit per round, saved and read back by our own
// reader at once; then, once per round, readers we did not write check every
// file of the batch in one run each (ffmpeg's decoded MD5, flac -t or
// ogginfo, a RIFF walk, mutagen), along with mode, links and leftovers. So
// every edit is followed by the outside checks, at the cost of one run of
// each tool per round rather than per edit. Shards are separate test cases,
// so ctest runs them side by side.

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "InteropHarness.h"
#include "support/WavFixtures.h"

namespace interop {
namespace {

constexpr int kRounds = 10;

struct FuzzFormat {
  const char* extension;
  std::vector<const char*> layouts;  // shard k uses layouts[k % size]
  int shards;
  int files;  // per shard: shards x files x rounds = 1,000 edits
};

const std::map<std::string, FuzzFormat>& formats() {
  static const std::map<std::string, FuzzFormat> all = {
      {"mp3",
       {".mp3",
        {"mp3-v23-cover-padding-v1", "mp3-id3v2tool-v23-v1", "mp3-v24-no-padding",
         "mp3-ffmpeg-v24-v1", "mp3-v22"},
        5,
        20}},
      {"wav", {".wav", {"wav-id3-chunk", "wav-ffmpeg-list"}, 5, 20}},
      {"flac", {".flac", {"flac-picture-seektable", "flac-no-padding"}, 5, 20}},
      {"ogg", {".ogg", {"ogg-repeated", "ogg-many-pages"}, 5, 20}},
      {"m4a", {".m4a", {"m4a-cover-freeform"}, 10, 10}},
  };
  return all;
}

// Texts a tag may hold: plain, accented, other scripts, above U+FFFF, the
// Vorbis separator, an "=", long ones; never a leading or trailing blank,
// a slash (ID3v2.3 readers split on it), parentheses (ID3 genre numbers)
// or control characters.
class Texts {
 public:
  explicit Texts(uint32_t seed) : random(seed) {}
  std::string value() {
    static const std::vector<std::string> words = {"Song",
                                                   "Caf\xC3\xA9",
                                                   "\xC3\x84rger",
                                                   "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E",
                                                   "x;y",
                                                   "a=b",
                                                   "\xF0\x9F\x98\x80",
                                                   "\xCE\x95\xCE\xBB\xCE\xBB\xCE\xAC\xCF\x82",
                                                   "it's",
                                                   "\"quoted\"",
                                                   "\xD0\x9C\xD0\xB8\xD1\x80",
                                                   "Na\xC3\xAFve",
                                                   "12",
                                                   "-"};
    if (pick(8) == 0) return "";  // removes the field
    std::string out;
    const int count = pick(6) == 0 ? 200 + pick(400) : 1 + pick(4);
    for (int i = 0; i < count; ++i) {
      if (i > 0) out += ' ';
      out += words[size_t(pick(int(words.size())))];
    }
    return out;
  }
  // The system's own data, as archiving writes it: ASCII, never empty.
  std::string zynt() {
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (int i = 0; i < 32; ++i) {
      if (i == 8 || i == 12 || i == 16 || i == 20) out += '-';
      out += hex[pick(16)];
    }
    return out;
  }
  std::string extData() {
    std::string out = "v=" + std::to_string(pick(1000));
    for (int i = pick(30); i > 0; --i) out += ";k" + std::to_string(pick(50)) + "=x";
    return out;
  }
  std::string track() {
    if (pick(8) == 0) return "";
    const int number = 1 + pick(40);
    return std::to_string(number) + "/" + std::to_string(number + pick(20));
  }
  // A genre of digits alone would be read as an ID3v1 genre number.
  std::string genre() {
    std::string v = value();
    if (!v.empty() && v.find_first_not_of("0123456789") == std::string::npos) v += " Band";
    return v;
  }
  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); }

 private:
  std::mt19937 random;
};

// The field's value as our reader answers it.
std::string readBack(Corvanta::TagWriter& t, Field f) {
  switch (f) {
    case Field::title:
      return Corvanta::toUTF8(t.getTitle());
    case Field::artist:
      return Corvanta::toUTF8(t.getArtist());
    case Field::album:
      return Corvanta::toUTF8(t.getAlbum());
    case Field::genre:
      return Corvanta::toUTF8(t.getGenre());
    case Field::composer:
      return Corvanta::toUTF8(t.getComposer());
    case Field::track:
      return Corvanta::toUTF8(t.getTrack());
    case Field::year:
      return Corvanta::toUTF8(t.getYearText());
    case Field::zynt:
      return t.getZyntText();
    case Field::extData:
      return t.getExtDataText();
  }
  return {};
}

void write(Corvanta::TagWriter& t, Field f, const std::string& v) {
  const std::wstring w = Corvanta::toWideString(v);
  switch (f) {
    case Field::title:
      t.setTitle(w);
      break;
    case Field::artist:
      t.setArtist(w);
      break;
    case Field::album:
      t.setAlbum(w);
      break;
    case Field::genre:
      t.setGenre(w);
      break;
    case Field::composer:
      t.setComposer(w);
      break;
    case Field::track:
      t.setTrack(w);
      break;
    case Field::year:
      t.setYear(w);
      break;
    case Field::zynt:
      t.setZyntText(v);
      break;
    case Field::extData:
      t.setExtDataText(v);
      break;
  }
}

struct Param {
  std::string format;
  int shard;
};
void PrintTo(const Param& p, std::ostream* out) { *out << p.format << " shard " << p.shard; }

class TagFuzz : public ::testing::TestWithParam<Param> {
 protected:
  void SetUp() override {
    const std::string missing = outside::missingTool();
    if (!missing.empty()) GTEST_SKIP() << missing << " not installed";
    // Every saved file is decoded by ffmpeg after each round.
    setUpTagLayer(CopyCheck::acceptAll);
  }
  ScratchDir dir;
};

TEST_P(TagFuzz, RandomEditsLeaveFilesWhole) {
  const FuzzFormat& format = formats().at(GetParam().format);
  const int shard = GetParam().shard;
  const Layout& layout = interop::layout(format.layouts[size_t(shard) % format.layouts.size()]);
  const std::string ext = format.extension;
  const bool id3 = ext == ".mp3" || ext == ".wav";

  Sources sources(dir.path());
  const std::string pristine = dir.file(std::string("pristine") + ext);
  ASSERT_TRUE(layout.make(sources, pristine));
  const std::string md5 = outside::audioMd5(pristine);
  ASSERT_FALSE(md5.empty());
  const KeyedTags baseline = keyed(outside::mutagenTags(pristine));
  ASSERT_FALSE(baseline.count("!error"));

  // The year frame has no one mutagen key across ID3 versions: left out there.
  std::vector<Field> fields = {Field::title,    Field::artist, Field::album, Field::genre,
                               Field::composer, Field::track,  Field::zynt,  Field::extData};
  if (!id3) fields.push_back(Field::year);

  // The batch: plain files, files reached through a symbolic link and files
  // with a second hard link.
  const std::string folder = dir.file("batch");
  fs::create_directory(folder);
  std::vector<std::string> files, opened;
  std::vector<ino_t> inodes;
  for (int i = 0; i < format.files; ++i) {
    const std::string file = folder + "/f" + std::to_string(i) + ext;
    fs::copy_file(pristine, file);
    ::chmod(file.c_str(), 0640);
    std::string open = file;
    if (i % 3 == 1) fs::create_symlink(file, open = folder + "/link" + std::to_string(i) + ext);
    if (i % 3 == 2) fs::create_hard_link(file, folder + "/hard" + std::to_string(i) + ext);
    files.push_back(file);
    opened.push_back(open);
    inodes.push_back(statusOf(file).st_ino);
  }
  const std::set<std::string> names = namesIn(folder);
  std::vector<std::map<Field, std::string>> expected(files.size());

  // A fixed seed for each shard of each format.
  const uint32_t formatNumber =
      uint32_t(std::distance(formats().begin(), formats().find(GetParam().format)));
  Texts texts(0x5eed0000u + formatNumber * 64 + uint32_t(shard));
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    for (size_t i = 0; i < files.size(); ++i) {
      std::map<Field, std::string> edit;
      const int count = 1 + texts.pick(4);
      for (int k = 0; k < count; ++k) {
        const Field f = fields[size_t(texts.pick(int(fields.size())))];
        edit[f] = f == Field::track     ? texts.track()
                  : f == Field::zynt    ? texts.zynt()
                  : f == Field::extData ? texts.extData()
                  : f == Field::genre   ? texts.genre()
                                        : texts.value();
      }
      {
        auto tags = decoderFor(opened[i]);
        ASSERT_NE(tags, nullptr);
        for (const auto& [f, v] : edit) write(*tags, f, v);
        ASSERT_EQ(tags->savePendingChanges(false), Corvanta::TagResult::kSaved) << files[i];
      }
      for (const auto& [f, v] : edit) expected[i][f] = v;
      auto reread = decoderFor(files[i]);
      for (const auto& [f, v] : expected[i])
        ASSERT_EQ(readBack(*reread, f), v) << files[i] << " " << keyOf(f, ext);
    }

    // The outside checks over the whole batch.
    const std::vector<std::string> md5s = outside::audioMd5(files);
    if (ext == ".flac") {
      EXPECT_EQ(outside::flacErrors(files), "");
    }
    if (ext == ".ogg") {
      EXPECT_EQ(outside::oggErrors(files), "");
    }
    const std::map<std::string, outside::Tags> dumps = outside::mutagenTags(files);
    for (size_t i = 0; i < files.size(); ++i) {
      SCOPED_TRACE(files[i]);
      EXPECT_EQ(md5s[i], md5) << "decoded audio changed";
      if (ext == ".wav") {
        EXPECT_EQ(outside::riffErrors(files[i]), "");
      }
      const KeyedTags after = keyed(dumps.at(files[i]));
      std::set<std::string> changing;
      for (const auto& [f, v] : expected[i]) {
        const std::string key = keyOf(f, ext);
        changing.insert(key);
        const auto found = after.find(key);
        if (v.empty()) {
          EXPECT_EQ(found, after.end()) << key;
        } else {
          EXPECT_TRUE(found != after.end() && found->second == std::vector<std::string>{v})
              << key << " should hold " << v.substr(0, 80);
        }
      }
      EXPECT_EQ(unexpectedChanges(baseline, after, changing), std::vector<std::string>{});
      const struct stat now = statusOf(files[i]);
      EXPECT_EQ(now.st_mode & 07777, 0640u);
      if (i % 3 == 1) {
        EXPECT_TRUE(fs::is_symlink(opened[i]));
      }
      if (i % 3 == 2) {
        EXPECT_EQ(now.st_ino, inodes[i]);
      }
    }
    EXPECT_EQ(namesIn(folder), names);
    if (HasFailure()) return;  // one round's failures tell enough
  }
}

std::vector<Param> params() {
  std::vector<Param> out;
  for (const auto& [name, format] : formats())
    for (int shard = 0; shard < format.shards; ++shard) out.push_back({name, shard});
  return out;
}

INSTANTIATE_TEST_SUITE_P(Shards, TagFuzz, ::testing::ValuesIn(params()),
                         [](const ::testing::TestParamInfo<Param>& info) {
                           return info.param.format + "_" + std::to_string(info.param.shard);
                         });

}  // namespace
}  // namespace interop
