// The MP4 decoder against a scripted stand-in of the tag tool, which logs
// every call and answers from files the test prepares; the real tool is
// exercised in QuickTimeTool_test.cpp.

#include "tags/formats/mp4/QuickTimeDecoder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/Log.h"
#include "base/TempFolder.h"
#include "base/WideString.h"
#include "library/FrontEndServices.h"
#include "support/WavFixtures.h"
#include "tags/formats/mp4/MovieDuration.h"

namespace Corvanta {
namespace {

using wavfix::Bytes;

// Appends the value high byte first, as MP4 boxes store numbers: 1000 becomes 00 00 03 E8.
void put32(Bytes& b, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<uint8_t>(v >> s));
}

Bytes box(const std::string& type, const Bytes& payload) {
  Bytes b;
  // A box's size counts its own eight bytes of size and type, so a payload of 64 bytes is
  // announced as 72.
  put32(b, static_cast<uint32_t>(payload.size() + 8));
  b.insert(b.end(), type.begin(), type.end());
  b.insert(b.end(), payload.begin(), payload.end());
  return b;
}

// Builds a version 0 movie header: the scale lands at payload offset 12 and the duration at 16,
// both 32 bits wide. The length in seconds is duration divided by scale.
Bytes mvhd0(uint32_t scale, uint32_t duration) {
  Bytes p(12, 0);  // version 0, flags, creation, modification
  put32(p, scale);
  put32(p, duration);
  // Zeros fill the remaining fields up to the full 100 bytes of a version 0 header.
  p.resize(100, 0);
  return box("mvhd", p);
}

// ftyp, an mdat and a moov whose movie header says scale and duration.
Bytes mp4File(uint32_t scale, uint32_t duration) {
  Bytes ftyp{'M', '4', 'A', ' ', 0, 0, 0, 0, 'M', '4', 'A', ' '};
  return wavfix::concat(
      {box("ftyp", ftyp), box("mdat", Bytes(64, 7)), box("moov", mvhd0(scale, duration))});
}

// A file that does not exist gives an empty string, which lets calls() report no calls when the
// tool has not run.
std::string readText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The calls of the stand-in tool, one argument per line, each call ended by
// a line "--".
std::vector<std::vector<std::string>> calls(const wavfix::TempDir& dir) {
  std::vector<std::vector<std::string>> out;
  std::istringstream in(readText(dir.file("calls")));
  std::vector<std::string> current;
  for (std::string line; std::getline(in, line);) {
    // An empty argument is kept as an empty string. Lines after the last "--" would be dropped, so
    // a call counts once its end mark is written.
    if (line == "--") {
      out.push_back(current);
      current.clear();
    } else {
      current.push_back(line);
    }
  }
  return out;
}

class QuickTimeDecoderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setTempFolder(toWideString(tmp.path()));
    // The script logs its arguments before it looks for the fail file, so failed calls are logged
    // too. For a read it copies result to its second argument, and for an image it copies image to
    // its third. A write appends one W to the audio file, skipping over -ts. A missing result
    // still ends with exit code 0, which is how a test gets a run without a listing.
    const std::string script =
        "#!/bin/sh\n"
        "d='" +
        tools.path() +
        "'\n"
        "for a in \"$@\"; do printf '%s\\n' \"$a\"; done >> \"$d/calls\"\n"
        "echo -- >> \"$d/calls\"\n"
        "[ -f \"$d/fail\" ] && exit 1\n"
        "case \"$1\" in\n"
        "  -readtags|-out) [ -f \"$d/result\" ] && cp \"$d/result\" \"$2\" ;;\n"
        "  -image) [ -f \"$d/image\" ] && cp \"$d/image\" \"$3\" ;;\n"
        "  -writetags) f=\"$2\"; [ \"$2\" = -ts ] && f=\"$3\"; printf W >> \"$f\" ;;\n"
        "esac\n"
        "exit 0\n";
    wavfix::writeBytes(tools.file("ZEDOvaVeveze"), Bytes(script.begin(), script.end()));
    ::chmod(tools.file("ZEDOvaVeveze").c_str(), 0755);
    // The decoder is given the folder, not the program, so the script has to carry the tool's
    // exact name.
    setZedOvaVevezePath(toWideString(tools.path()));
    setAacWriteCallback(nullptr);
    setAacSafeSave(false);
    setQuickValidateHandler(nullptr);
    audio = files.file("song.m4a");
    // 300500 units at 1000 per second are 300.5 seconds, which the decoder reports as 300.
    wavfix::writeBytes(audio, mp4File(1000, 300500));
    result("");  // the tool lists no tags unless a test gives some
  }
  void TearDown() override {
    setAacWriteCallback(nullptr);
    setAacSafeSave(false);
    setQuickValidateHandler(nullptr);
  }
  // Sets the listing for the next read. The decoder reads when it is constructed, so this has to
  // come before open().
  void result(const std::string& text) {
    wavfix::writeBytes(tools.file("result"), Bytes(text.begin(), text.end()));
  }
  std::unique_ptr<QuickTimeDecoder> open() {
    return std::make_unique<QuickTimeDecoder>(toWideString(audio));
  }

  // The tool's own files are kept apart from the audio files, so tests that look beside the audio
  // find nothing of the script's.
  wavfix::TempDir tools;
  wavfix::TempDir files;
  wavfix::TempDir tmp;
  std::string audio;
};

TEST_F(QuickTimeDecoderTest, ReadsTheResultKeys) {
  const std::string longValue(5000, 'x');
  // A line is a key, one space and the value. The listing mixes proper lines with a carriage
  // return, trailing blanks, a repeated key, a bad byte, a key without a value and a key in the
  // wrong case.
  result(
      "name Song \xC3\xA9t\xC3\xA9\n"
      "artist Ann\r\n"
      "album First\n"
      "album Second\n"  // a repeated key overwrites
      "genre Rock   \n"
      "track 07/12\n"
      "year 1999\n"
      "composer C\xFF\n"  // not UTF-8
      "conductor D\n"
      "orchestra O\n"
      "lyricist " +
      longValue +
      "\n"
      "seconds 215\n"
      "bitrate 128000\n"
      "channels 2\n"
      "custom:analysis Corvanta DataAAAA\\nBB\n"
      "custom:fingerprint FP\\\\x\n"
      "custom:velmora_data EXT\n"
      "custom:velmora_zynt 0011-22\n"
      "\n"
      "image\n"  // no space: ignored
      "Name ignored\n"
      "readonly 1\n");
  auto d = open();
  EXPECT_EQ(d->getTitle(), L"Song \u00e9t\u00e9");
  EXPECT_EQ(d->getArtist(), L"Ann");
  EXPECT_EQ(d->getAlbum(), L"Second");
  EXPECT_EQ(d->getGenre(), L"Rock");
  EXPECT_EQ(d->getTrack(), L"07/12");
  // The number is read as decimal up to the slash, so the leading zero of "07/12" does no harm.
  EXPECT_EQ(d->getTrackNumber(), 7);
  EXPECT_EQ(d->getYear(), 1999);
  // A byte that is not valid UTF-8 turns into the replacement character and the rest of the value
  // survives.
  EXPECT_EQ(d->getComposer(), L"C\uFFFD");
  EXPECT_EQ(d->getConductor(), L"D");
  EXPECT_EQ(d->getOrchestra(), L"O");
  // 5000 characters show that a long line is neither cut nor split.
  EXPECT_EQ(d->getLyricist(), toWideString(longValue));
  // The listing's 215 wins over the 300 seconds in the movie header.
  EXPECT_EQ(d->getDuration(), 215);
  EXPECT_EQ(d->getBitrate(), 128000);
  EXPECT_EQ(d->getChannels(), 2);
  const uint8_t* data = nullptr;
  int32_t length = 0;
  // Starts as true so that the false expected below must have been set by the getter.
  bool zeroSeparated = true;
  ASSERT_TRUE(d->getAnalysisData(data, length, zeroSeparated));
  // The listing holds a backslash and an n here, and the decoder turns the pair into a real line
  // break.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(data), size_t(length)),
            "Corvanta DataAAAA\nBB");
  EXPECT_FALSE(zeroSeparated);
  ASSERT_TRUE(d->getFingerprintData(data, length, zeroSeparated));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(data), size_t(length)), "FP\\x");
  EXPECT_EQ(d->getExtDataText(), "EXT");
  EXPECT_EQ(d->getZyntText(), "0011-22");
  EXPECT_FALSE(d->hasImage());
  EXPECT_TRUE(d->isReadOnly());
  EXPECT_TRUE(d->isValid());
  EXPECT_EQ(d->formatKind, TagDecoder::kFormatMP4);

  const auto c = calls(tools);
  // One run of the tool answers all the getters above.
  ASSERT_EQ(c.size(), 1u);
  ASSERT_EQ(c[0].size(), 4u);
  EXPECT_EQ(c[0][0], "-out");
  EXPECT_EQ(c[0][2], "-readtags");
  EXPECT_EQ(c[0][3], audio);
  struct stat record;
  EXPECT_NE(::stat(c[0][1].c_str(), &record), 0) << "the result file is removed";
}

TEST_F(QuickTimeDecoderTest, DurationFallsBackToTheMovieHeader) {
  struct Case {
    const char* lines;
    int seconds;
  } cases[] = {{"seconds 215\n", 215}, {"seconds 0\n", 300}, {"name x\n", 300}};
  // A listed duration of 0 counts as none, just like a missing line, and the header's 300 is used
  // instead.
  for (const Case& c : cases) {
    result(c.lines);
    EXPECT_EQ(open()->getDuration(), c.seconds) << c.lines;
  }
  // A failing tool: no tags, the header's duration, a log line.
  const std::string log = tmp.file("log.txt");
  setLogFilePath(toWideString(log));
  // The fail file has to exist before open(), because the tool runs during construction. The log
  // path is set around that one call for the same reason.
  wavfix::writeBytes(tools.file("fail"), {});
  auto d = open();
  setLogFilePath(nullptr);
  EXPECT_EQ(d->getDuration(), 300);
  EXPECT_TRUE(d->getTitle().empty());
  EXPECT_NE(readText(log).find("AAC tag read failed: " + audio), std::string::npos);
}

// Tags the tool could not list are never overwritten by the empty fields
// the decoder holds: the save is refused and the tool is not asked to write.
TEST_F(QuickTimeDecoderTest, ASaveAfterAFailedReadIsRefused) {
  const Bytes original = wavfix::readBytes(audio);
  // Covers both ways a read can fail: the tool reports an error, or it succeeds and leaves no
  // result file.
  for (const bool toolFails : {true, false}) {
    if (toolFails) {
      wavfix::writeBytes(tools.file("fail"), {});
    } else {
      // The tool ran but left no listing.
      std::filesystem::remove(tools.file("result"));
    }
    auto d = open();
    // The tool works again from here on, so the refusals below must come from the decoder
    // remembering its failed read.
    std::filesystem::remove(tools.file("fail"));
    result("");
    for (const bool safe : {false, true}) {
      setAacSafeSave(safe);
      EXPECT_EQ(d->savePendingChanges(false), TagResult::kCannotRead) << toolFails << safe;
    }
    EXPECT_EQ(d->savePendingChangesTo(toWideString(files.file("copy.m4a")), false),
              TagResult::kCannotRead);
    EXPECT_EQ(wavfix::readBytes(audio), original);
    // The refusal has to come before any write call, not after one that happened to fail.
    for (const auto& call : calls(tools)) EXPECT_NE(call.front(), "-writetags");
    // Empties the log so that the second round looks at its own calls.
    std::filesystem::remove(tools.file("calls"));
  }
}

TEST_F(QuickTimeDecoderTest, FilesWithoutTheMp4MarkRunNothing) {
  // An empty file, one that ends a byte short of the full mark, and one of ordinary size without
  // it.
  for (const Bytes& bytes : {Bytes{}, Bytes{0, 0, 0, 8, 'f', 't', 'y'}, Bytes(64, 'a')}) {
    wavfix::writeBytes(audio, bytes);
    auto d = open();
    EXPECT_EQ(d->getDuration(), 0);
    EXPECT_TRUE(d->isValid());
  }
  auto missing = std::make_unique<QuickTimeDecoder>(toWideString(files.file("none.m4a")));
  EXPECT_EQ(missing->getDuration(), 0);
  // No log file exists at this point, which calls() turns into an empty list.
  EXPECT_TRUE(calls(tools).empty());
}

TEST_F(QuickTimeDecoderTest, MovieHeaderReaderRejectsDamagedBoxes) {
  Bytes ftyp = box("ftyp", Bytes(8, 'a'));
  // A version 1 header has 64-bit times: four bytes of version and flags plus two times of eight
  // bytes put the scale at offset 20. The duration follows as a high half of 0 and a low half of
  // 6000, and 6000 / 600 gives 10 seconds.
  Bytes v1(4, 0);
  v1[0] = 1;
  v1.resize(20, 0);  // creation and modification
  put32(v1, 600);
  put32(v1, 0);
  put32(v1, 6000);  // 64-bit duration 6000 at scale 600
  // The moov box claims almost 4 GB while the data ends right after its type.
  Bytes huge = ftyp;
  put32(huge, 0xFFFFFF00u);
  huge.insert(huge.end(), {'m', 'o', 'o', 'v'});
  // Seconds are rounded down, so 95 units at 10 per second give 9. A duration with all bits set
  // means unknown and gives 0, as does each kind of damage. The truncated case keeps 16 bytes of
  // ftyp and 14 of moov, which ends inside the mvhd box's own header.
  struct Case {
    const char* what;
    Bytes bytes;
    int seconds;
  } cases[] = {
      {"plain", wavfix::concat({ftyp, box("moov", mvhd0(10, 95))}), 9},
      {"version 1", wavfix::concat({ftyp, box("moov", box("mvhd", v1))}), 10},
      {"zero scale", wavfix::concat({ftyp, box("moov", mvhd0(0, 95))}), 0},
      {"unknown duration", wavfix::concat({ftyp, box("moov", mvhd0(10, 0xFFFFFFFFu))}), 0},
      {"no moov", ftyp, 0},
      {"box larger than the file", huge, 0},
      {"truncated header", wavfix::slice(wavfix::concat({ftyp, box("moov", mvhd0(10, 95))}), 0, 30),
       0},
      {"box size below its header", wavfix::concat({ftyp, Bytes{0, 0, 0, 3, 'm', 'o', 'o', 'v'}}),
       0},
  };
  for (const Case& c : cases) {
    // The same bytes go through both entry points, once from memory and once from a file, and must
    // give the same answer.
    EXPECT_EQ(movieDurationOf(c.bytes.data(), int64_t(c.bytes.size())), c.seconds) << c.what;
    wavfix::writeBytes(audio, c.bytes);
    EXPECT_EQ(movieDuration(toWideString(audio)), c.seconds) << c.what;
  }
}

TEST_F(QuickTimeDecoderTest, WriteArguments) {
  result("custom:velmora_zynt old\n");
  auto d = open();
  d->setTitle(L"T");
  d->setArtist(L"A");
  d->setAlbum(L"Al");
  d->setGenre(L"G");
  d->setTrack(L"3/9");
  d->setYear(L"2001");
  d->setComposer(L"Co");
  d->setLyricist(L"Ly");
  d->setOrchestra(L"Or");
  d->setConductor(L"Cn");
  // The setters for publisher and part of set report success, yet neither value shows up among the
  // expected arguments.
  EXPECT_TRUE(d->setPublisher(L"never passed"));
  EXPECT_TRUE(d->setPartOfSet(L"1/2"));
  // The zero byte in the middle ends the text that is passed on: of the 22 bytes handed over, the
  // 16 before it reach the tool.
  const char analysis[] = "Corvanta DataXYZ\0tail";
  auto buffer = std::make_unique<uint8_t[]>(sizeof analysis);
  std::memcpy(buffer.get(), analysis, sizeof analysis);
  EXPECT_TRUE(d->setAnalysisData(std::move(buffer), sizeof analysis));
  EXPECT_TRUE(d->setZyntText("1234"));
  EXPECT_EQ(d->savePendingChanges(true), TagResult::kSaved);
  const auto c = calls(tools);
  ASSERT_EQ(c.size(), 2u);
  // The whole argument list is compared, so its order counts as well. The file's path stands right
  // after the optional -ts, and the custom keys come last.
  const std::vector<std::string> expected{"-writetags",
                                          "-ts",
                                          audio,
                                          "artist=A",
                                          "name=T",
                                          "composer=Co",
                                          "conductor=Cn",
                                          "orchestra=Or",
                                          "lyricist=Ly",
                                          "album=Al",
                                          "genre=G",
                                          "track=3/9",
                                          "year=2001",
                                          "custom:analysis=Corvanta DataXYZ",
                                          "custom:velmora_zynt=1234"};
  EXPECT_EQ(c[1], expected);

  // Without keepTimes no "-ts"; empty texts are still passed.
  auto empty = open();
  // The listing still holds an old value for this key. Emptied, the key is left out of the
  // arguments, unlike the standard fields, which are passed with nothing after the equals sign.
  empty->setZyntText("");
  EXPECT_EQ(empty->savePendingChanges(false), TagResult::kSaved);
  const std::vector<std::string> bare{
      "-writetags", audio,       "artist=", "name=",  "composer=", "conductor=",
      "orchestra=", "lyricist=", "album=",  "genre=", "track=",    "year="};
  EXPECT_EQ(calls(tools).back(), bare);
}

TEST_F(QuickTimeDecoderTest, SavesAreRefusedWhileWritingIsOff) {
  auto d = open();
  // Set after open(), so the one read is already in the log.
  setAacWriteCallback([] { return false; });
  struct stat before;
  ASSERT_EQ(::stat(audio.c_str(), &before), 0);
  const Bytes bytes = wavfix::readBytes(audio);
  EXPECT_EQ(d->savePendingChanges(false), TagResult::kWritingOff);
  EXPECT_EQ(d->savePendingChangesTo(toWideString(files.file("sub/copy.m4a")), false),
            TagResult::kWritingOff);
  EXPECT_EQ(calls(tools).size(), 1u);  // the read only
  struct stat after;
  ASSERT_EQ(::stat(audio.c_str(), &after), 0);
  // Nanoseconds would reveal even a rewrite with the same bytes within the same second.
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  EXPECT_EQ(wavfix::readBytes(audio), bytes);
  // The refusal comes before the target's folder is made.
  EXPECT_NE(::access(files.file("sub").c_str(), F_OK), 0);
  setAacWriteCallback([] { return true; });
  EXPECT_EQ(d->savePendingChanges(false), TagResult::kSaved);
}

// The copies beside the audio file ("<audio>-saving.XXXXXX").
std::vector<std::string> copiesBeside(const std::string& audio) {
  std::vector<std::string> found;
  const std::filesystem::path file(audio);
  // Compares the start of each name in the audio file's folder, so a copy is found whatever its
  // random ending is.
  for (const auto& entry : std::filesystem::directory_iterator(file.parent_path()))
    if (entry.path().filename().string().rfind(file.filename().string() + "-saving", 0) == 0)
      found.push_back(entry.path().string());
  return found;
}

TEST_F(QuickTimeDecoderTest, SafeSaveReplacesTheFileOnlyWithACheckedCopy) {
  setAacSafeSave(true);
  const Bytes original = wavfix::readBytes(audio);
  // A file of the old fixed name beside the song is never touched.
  const std::string neighbour = audio + "-saving.m4a";
  wavfix::writeBytes(neighbour, {'n'});

  // The check turns the finished copy down, so the save must discard it and leave the song as it
  // was.
  setQuickValidateHandler([](const std::wstring&) { return false; });
  auto d = open();
  EXPECT_EQ(d->savePendingChanges(true), TagResult::kUnchecked);
  EXPECT_EQ(wavfix::readBytes(audio), original);
  EXPECT_EQ(copiesBeside(audio), std::vector<std::string>{neighbour});
  const auto rejected = calls(tools).back();
  ASSERT_GE(rejected.size(), 2u);
  // The argument after -writetags is the copy's path; with -ts passed it would be that switch
  // instead, even though keepTimes is true here.
  EXPECT_EQ(rejected[1].rfind(audio + "-saving.kestrune-", 0), 0u)
      << "the copy is written, never with -ts";
  // The 17 characters of "-saving.kestrune-" and six random ones make 23.
  EXPECT_EQ(rejected[1].size(), audio.size() + 23);

  // Static, so the lambda below can store into it without a capture.
  static std::wstring checked;
  setQuickValidateHandler([](const std::wstring& p) {
    checked = p;
    return true;
  });
  EXPECT_EQ(d->savePendingChanges(true), TagResult::kSaved);
  // The path handed to the check must be the very copy the tool wrote, not the song.
  EXPECT_EQ(toUTF8String(checked), calls(tools).back()[1]);
  // A single W shows that the copy was made from the untouched song and that nothing of the
  // rejected save got through.
  Bytes expected = original;
  expected.push_back('W');
  EXPECT_EQ(wavfix::readBytes(audio), expected);
  EXPECT_EQ(copiesBeside(audio), std::vector<std::string>{neighbour});

  // A failing tool leaves no copy behind either.
  wavfix::writeBytes(tools.file("fail"), {});
  EXPECT_EQ(d->savePendingChanges(false), TagResult::kWriteFailed);
  EXPECT_EQ(wavfix::readBytes(audio), expected);
  EXPECT_EQ(copiesBeside(audio), std::vector<std::string>{neighbour});
  EXPECT_EQ(wavfix::readBytes(neighbour), Bytes{'n'});
}

TEST_F(QuickTimeDecoderTest, SaveToATargetWritesACopy) {
  auto d = open();
  const Bytes original = wavfix::readBytes(audio);
  // The folders a and b do not exist yet and are made by the save.
  const std::string target = files.file("a/b/copy.m4a");
  EXPECT_EQ(d->savePendingChangesTo(toWideString(target), true), TagResult::kSaved);
  EXPECT_EQ(wavfix::readBytes(audio), original);
  Bytes expected = original;
  expected.push_back('W');
  EXPECT_EQ(wavfix::readBytes(target), expected);
  EXPECT_EQ(calls(tools).back()[1], target) << "a target save never carries -ts";
  // A target that cannot be made.
  wavfix::writeBytes(files.file("plain"), {1});
  EXPECT_EQ(d->savePendingChangesTo(toWideString(files.file("plain/x/copy.m4a")), false),
            TagResult::kCannotOpen);
}

TEST_F(QuickTimeDecoderTest, Images) {
  result("image yes\n");
  wavfix::writeBytes(tools.file("image"), {0xFF, 0xD8, 0xFF, 0xE0});
  auto d = open();
  ASSERT_TRUE(d->hasImage());
  std::string mime;
  int32_t size = 0;
  // The second round has to be answered from the decoder's own copy of the image: the log then
  // holds one read and one image call.
  for (int i = 0; i < 2; ++i) {
    auto image = d->getImage(size, mime);
    ASSERT_TRUE(image);
    EXPECT_EQ(size, 4);
    EXPECT_EQ(image[1], 0xD8);
  }
  EXPECT_EQ(calls(tools).size(), 2u) << "the image is fetched once";

  const std::string empty = files.file("empty.jpg");
  wavfix::writeBytes(empty, {});
  // An empty picture is refused before the tool is run, so the number of calls stays the same.
  EXPECT_FALSE(d->setImage(toWideString(empty)));
  EXPECT_EQ(calls(tools).size(), 2u);
  const std::string cover = files.file("cover.jpg");
  wavfix::writeBytes(cover, {1, 2, 3});
  // Images are written straight away, without waiting for a save.
  EXPECT_TRUE(d->setImage(toWideString(cover)));
  EXPECT_EQ(calls(tools).back(), (std::vector<std::string>{"-writeimage", audio, cover}));
  EXPECT_EQ(d->getImage(size, mime)[2], 3) << "the cache holds the new bytes";
  EXPECT_TRUE(d->clearImages());
  EXPECT_EQ(calls(tools).back(), (std::vector<std::string>{"-clearimages", audio}));

  result("name x\n");
  auto plain = open();
  EXPECT_FALSE(plain->getImage(size, mime));
  // The size was 3 from the earlier picture, so 0 shows that it is reset when there is none.
  EXPECT_EQ(size, 0);
}

TEST_F(QuickTimeDecoderTest, SmallAnswers) {
  // No files are made for these paths; the name alone decides. The extension is compared without
  // regard to case, and a name that is nothing but ".m4p" does not count as having one.
  struct Protected {
    const wchar_t* path;
    bool expected;
  } paths[] = {{L"/m/song.M4P", true}, {L"a.m4p", true}, {L".m4p", false}, {L"/m/a.m4a", false}};
  for (const auto& p : paths)
    EXPECT_EQ(QuickTimeDecoder(p.path).isProtected(), p.expected) << toUTF8(p.path);

  auto d = open();
  // Leading blanks and a sign are accepted, and reading stops at the first character that is not a
  // digit. A number too large for 32 bits is held at the maximum.
  struct Track {
    const wchar_t* text;
    int number;
  } tracks[] = {{L"07/12", 7}, {L"", 0}, {L"  -3x", -3}, {L"x7", 0}, {L"99999999999", INT32_MAX}};
  for (const auto& t : tracks) {
    d->setTrack(t.text);
    EXPECT_EQ(d->getTrackNumber(), t.number) << toUTF8(t.text);
  }
  // A comment is reported as not stored but can still be read back from the decoder, whereas
  // lyrics are dropped altogether.
  EXPECT_FALSE(d->setComment(L"note"));
  EXPECT_EQ(d->getComment(), L"note");
  EXPECT_FALSE(d->setLyrics(L"words"));
  EXPECT_TRUE(d->getLyrics().empty());
  // Null data is accepted whatever the length says and leaves the decoder without analysis data.
  EXPECT_TRUE(d->setAnalysisData(nullptr, 5));
  EXPECT_FALSE(d->hasAnalysisData());
  EXPECT_FALSE(d->usesVorbisComments());
  EXPECT_EQ(d->getTrackGain(), 0.0);
}

TEST(ToolValueEscapes, AreUndone) {
  // An unknown pair such as \q and a lone backslash at the end stay as they are. The length of 12
  // is spelled out because the expected text contains a zero byte, which would otherwise end it
  // early.
  EXPECT_EQ(unescapeToolValue("a\\nb\\rc\\\\d\\0e\\q\\"), std::string("a\nb\rc\\d\0e\\q\\", 12));
  EXPECT_EQ(unescapeToolValue("plain"), "plain");
}

}  // namespace
}  // namespace Corvanta
