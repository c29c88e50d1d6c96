// Every tag layout that outside tools write, saved with every kind of change,
// then read back by readers we did not write: the decoded audio is the same
// (ffmpeg's MD5), the container is whole (ffprobe, flac -t, ogginfo, a RIFF
// walk), every tag and picture not changed is still there (mutagen), the
// mode and owner are kept, a symbolic link stays a link, hard links stay
// one file, files beside it are not touched and nothing is left behind.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "InteropHarness.h"
#include "support/WavFixtures.h"

namespace interop {
namespace {

struct Change {
  const char* name;
  std::function<void(Corvanta::TagWriter&)> apply;
  std::vector<Field> fields;          // what changes
  std::vector<std::string> expected;  // each field's new value ("" removes it)
};

const std::string kLongTitle(10000, 'g');  // beyond every padding

const std::vector<Change>& changes() {
  static const std::vector<Change> all = {
      {"fits", [](Corvanta::TagWriter& t) { t.setTitle(L"Fits"); }, {Field::title}, {"Fits"}},
      {"grows",
       [](Corvanta::TagWriter& t) { t.setTitle(Corvanta::toWideString(kLongTitle)); },
       {Field::title},
       {kLongTitle}},
      {"shrinks", [](Corvanta::TagWriter& t) { t.setTitle(L"T"); }, {Field::title}, {"T"}},
      {"removes", [](Corvanta::TagWriter& t) { t.setTitle(L""); }, {Field::title}, {""}},
      {"archive data",
       [](Corvanta::TagWriter& t) {
         t.setZyntText("0f3c9a7e-1b2d-4c5e-8f90-123456789abc");
         t.setExtDataText("ext=1;mood=calm");
       },
       {Field::zynt, Field::extData},
       {"0f3c9a7e-1b2d-4c5e-8f90-123456789abc", "ext=1;mood=calm"}},
  };
  return all;
}

using TagSaves = ToolRowTest<std::string>;

TEST_P(TagSaves, AudioContainerOtherTagsModeAndLinksKept) {
  const Layout& layout = interop::layout(GetParam());
  Sources sources(dir.path());
  const std::string pristine = dir.file(std::string("pristine") + layout.extension);
  ASSERT_TRUE(layout.make(sources, pristine));
  const std::string md5 = outside::audioMd5(pristine);
  ASSERT_FALSE(md5.empty());
  ASSERT_EQ(outside::containerErrors(pristine), "");
  const KeyedTags before = keyed(outside::mutagenTags(pristine));
  ASSERT_FALSE(before.count("!error")) << before.at("!error")[0];
  const bool root = ::geteuid() == 0;

  int row = 0;
  for (const Change& change : changes()) {
    SCOPED_TRACE(std::string(layout.name) + " / " + change.name);
    // Each change in a folder of its own: the file, and either a symbolic
    // link to it (the save goes through the link) or a second hard link.
    const std::string folder = dir.file(std::string("row") + std::to_string(row));
    fs::create_directory(folder);
    const std::string file = folder + "/song" + layout.extension;
    fs::copy_file(pristine, file);
    ::chmod(file.c_str(), 0640);
    if (root) {
      ASSERT_EQ(::chown(file.c_str(), 4321, 4322), 0);
    }
    const bool viaLink = row++ % 2 == 0;
    const std::string other = folder + (viaLink ? "/link" : "/hard") + layout.extension;
    if (viaLink)
      fs::create_symlink(file, other);
    else
      fs::create_hard_link(file, other);
    // Files that happen to have the names writers used for their temporary
    // files stay as they are.
    const std::vector<std::string> neighbours = {file + ".tmp", file + "-saving.m4a",
                                                 file + ".metadata_edit"};
    for (const std::string& n : neighbours) wavfix::writeBytes(n, {'m', 'i', 'n', 'e'});
    const std::set<std::string> names = namesIn(folder);
    const struct stat was = statusOf(file);

    {
      auto tags = decoderFor(viaLink ? other : file);
      ASSERT_NE(tags, nullptr);
      change.apply(*tags);
      ASSERT_EQ(tags->savePendingChanges(false), Corvanta::TagResult::kSaved);
    }

    EXPECT_EQ(outside::audioMd5(file), md5) << "decoded audio changed";
    EXPECT_EQ(outside::containerErrors(file), "");
    const KeyedTags after = keyed(outside::mutagenTags(file));
    std::set<std::string> changing;
    for (size_t i = 0; i < change.fields.size(); ++i) {
      const std::string key = keyOf(change.fields[i], layout.extension);
      changing.insert(key);
      const auto found = after.find(key);
      if (change.expected[i].empty()) {
        EXPECT_EQ(found, after.end()) << key << " not removed";
      } else {
        EXPECT_TRUE(found != after.end() && found->second.back() == change.expected[i])
            << key << " does not hold the new value";
      }
    }
    EXPECT_EQ(unexpectedChanges(before, after, changing), std::vector<std::string>{});

    const struct stat now = statusOf(file);
    EXPECT_EQ(now.st_mode & 07777, 0640u);
    if (root) {
      EXPECT_EQ(now.st_uid, 4321u);
      EXPECT_EQ(now.st_gid, 4322u);
    }
    if (viaLink) {
      EXPECT_TRUE(fs::is_symlink(other)) << "the link became a file";
      EXPECT_EQ(fs::read_symlink(other), file);
    } else {
      EXPECT_EQ(now.st_ino, was.st_ino) << "the hard links were split";
      EXPECT_EQ(now.st_nlink, 2u);
      EXPECT_EQ(statusOf(other).st_ino, now.st_ino);
    }
    EXPECT_EQ(namesIn(folder), names) << "something was left beside the file";
    for (const std::string& n : neighbours)
      EXPECT_EQ(wavfix::readBytes(n), (wavfix::Bytes{'m', 'i', 'n', 'e'})) << n << " was touched";
  }
}

std::vector<std::string> layoutNames() {
  std::vector<std::string> names;
  for (const Layout& l : layouts()) names.push_back(l.name);
  return names;
}

INSTANTIATE_TEST_SUITE_P(Layouts, TagSaves, ::testing::ValuesIn(layoutNames()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           std::string name;
                           for (char c : info.param) name += std::isalnum(c) ? c : '_';
                           return name;
                         });

}  // namespace
}  // namespace interop
