// What every decoder of the tag interface answers the same way, checked on
// the MP3 and the WAV decoder, both reached through the format registry.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "base/WideString.h"
#include "support/WavFixtures.h"
#include "tags/FileFormat.h"
#include "tags/TagWriter.h"
#include "tags/formats/id3/ID3Reader.h"
#include "tags/formats/wav/WaveFormat.h"

namespace Corvanta {
namespace {

using wavfix::Bytes;

// Stands in for the MP4 entry's MP3 switch: ".mp3" paths get the ID3 reader.
class Mp3Format : public FileFormat {
 public:
  const wchar_t* getName() const override { return L"MP3"; }
  const wchar_t* const* getExtensions() const override {
    static constexpr const wchar_t* kExtensions[] = {L".mp3", nullptr};
    return kExtensions;
  }
  bool acceptsPath(const wchar_t* path, int32_t length) const override {
    return pathHasExtension(path, length, L".mp3");
  }
  std::unique_ptr<TagWriter> createDecoder(const std::wstring& path, bool tagsOnly) override {
    return std::make_unique<ID3Reader>(path, tagsOnly);
  }
  bool canWriteCopy() const override { return false; }
  bool callFormatHook(void*, const std::wstring&, void*) override { return false; }
};

void registerFormatsOnce() {
  static const bool registered = [] {
    static Mp3Format mp3;
    registerFileFormat(nullptr, &mp3);
    registerWaveFormat();
    return true;
  }();
  (void)registered;
}

Bytes tagWithTitle(const std::string& title, size_t padding) {
  return wavfix::id3Tag(3, {wavfix::id3Frame(3, "TIT2", wavfix::latin1Text(title))}, padding);
}

struct Kind {
  const char* extension;
  int32_t formatKind;
  Bytes (*file)(const Bytes& tag);
};

const Kind kKinds[] = {
    {".mp3", TagDecoder::kFormatID3,
     [](const Bytes& tag) {
       return wavfix::concat({tag, wavfix::filler(500)});
     }},
    {".wav", TagDecoder::kFormatWave,
     [](const Bytes& tag) {
       wavfix::WavSpec spec;
       spec.dataBytes = 400;
       spec.after = tag;
       return wavfix::buildWav(spec);
     }},
};

class TagInterface : public ::testing::TestWithParam<Kind> {
 protected:
  void SetUp() override { registerFormatsOnce(); }
  std::unique_ptr<TagWriter> open(const std::string& name, const Bytes& tag) {
    const std::string path = dir.file(name + GetParam().extension);
    wavfix::writeBytes(path, GetParam().file(tag));
    const std::wstring widePath = toWideString(path);
    FileFormat* format = getFileFormat(widePath.c_str());
    if (format == nullptr) return nullptr;
    return format->createDecoder(widePath, true);
  }
  std::string pathOf(const std::string& name) const {
    return dir.file(name + GetParam().extension);
  }
  wavfix::TempDir dir;
};

TEST_P(TagInterface, MissingDataLeavesOutputsUntouched) {
  auto decoder = open("plain", tagWithTitle("Title", 64));
  ASSERT_NE(decoder, nullptr);
  EXPECT_EQ(decoder->formatKind, GetParam().formatKind);
  EXPECT_TRUE(decoder->isValid());
  EXPECT_FALSE(decoder->isReadOnly());

  const uint8_t sentinel = 0;
  const uint8_t* data = &sentinel;
  int32_t length = 77;
  bool zeroSeparated = false;
  EXPECT_FALSE(decoder->getAnalysisData(data, length, zeroSeparated));
  EXPECT_EQ(data, &sentinel);
  EXPECT_EQ(length, 77);
  EXPECT_FALSE(decoder->getFingerprintData(data, length, zeroSeparated));
  EXPECT_EQ(data, &sentinel);
  EXPECT_EQ(length, 77);
  EXPECT_FALSE(decoder->hasAnalysisData());
  EXPECT_FALSE(decoder->hasFingerprintData());

  // Removing what is not there changes nothing.
  EXPECT_TRUE(decoder->setAnalysisData(nullptr, 0));
  EXPECT_FALSE(decoder->hasAnalysisData());

  int32_t size = 5;
  std::string mime = "x";
  EXPECT_EQ(decoder->getImage(size, mime), nullptr);
  EXPECT_EQ(size, 0);
  EXPECT_FALSE(decoder->hasImage());
}

TEST_P(TagInterface, SetDataIsOwnedAndAnsweredByTheDecoder) {
  auto decoder = open("data", tagWithTitle("Title", 64));
  ASSERT_NE(decoder, nullptr);
  const std::string payload = std::string(kFingerprintDescription) + '\0' + "blob";
  auto buffer = std::make_unique<uint8_t[]>(payload.size());
  std::memcpy(buffer.get(), payload.data(), payload.size());
  EXPECT_TRUE(decoder->setFingerprintData(std::move(buffer), int32_t(payload.size())));
  const uint8_t* data = nullptr;
  int32_t length = 0;
  bool zeroSeparated = false;
  ASSERT_TRUE(decoder->getFingerprintData(data, length, zeroSeparated));
  EXPECT_TRUE(zeroSeparated);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(data), size_t(length)), payload);
  EXPECT_TRUE(decoder->hasFingerprintData());
  EXPECT_FALSE(decoder->hasAnalysisData());
}

TEST_P(TagInterface, SaveEqualsSaveToAnEmptyTarget) {
  for (size_t padding : {size_t(40), size_t(0)}) {  // in place, then rewritten
    const std::string suffix = std::to_string(padding);
    auto first = open("first" + suffix, tagWithTitle("Old", padding));
    auto second = open("second" + suffix, tagWithTitle("Old", padding));
    ASSERT_NE(first, nullptr);
    first->setTitle(L"New and longer");
    second->setTitle(L"New and longer");
    const int32_t a = first->savePendingChanges(false);
    const int32_t b = second->savePendingChangesTo(std::wstring(), false);
    EXPECT_EQ(a, TagResult::kSaved);
    EXPECT_EQ(a, b);
    EXPECT_EQ(wavfix::readBytes(pathOf("first" + suffix)),
              wavfix::readBytes(pathOf("second" + suffix)));
  }
}

INSTANTIATE_TEST_SUITE_P(Decoders, TagInterface, ::testing::ValuesIn(kKinds),
                         [](const ::testing::TestParamInfo<Kind>& info) {
                           return std::string(info.param.extension + 1);
                         });

TEST(TagInterfaceRegistry, Mp3PathsInAnyCaseReachTheID3Reader) {
  registerFormatsOnce();
  for (const wchar_t* path : {L"/m/a.mp3", L"/m/A.MP3", L"b.Mp3"}) {
    FileFormat* format = getFileFormat(path);
    ASSERT_NE(format, nullptr);
    EXPECT_STREQ(format->getName(), L"MP3");
  }
  EXPECT_EQ(getFileFormat(L".mp3"), nullptr);
  EXPECT_EQ(getFileFormat(L"/m/a.mp3x"), nullptr);
}

}  // namespace
}  // namespace Corvanta
