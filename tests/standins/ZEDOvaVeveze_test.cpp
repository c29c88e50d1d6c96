// Runs the built MP4 tag tool on small AAC files made by ffmpeg in a private
// temporary folder.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "support/ChildProcess.h"

namespace {

// KESTRUNE_BIN_DIR is a string literal set by the build, so the tests run the tool from that
// build's output folder.
const std::string kTool = std::string(KESTRUNE_BIN_DIR) + "/ZEDOvaVeveze";

using testproc::haveProgram;
using testproc::run;

// The bytes of a regular file; "" for anything else.
std::string readFile(const std::string& path) {
  struct stat st;
  // The tests also pass a missing path and the folder itself; both give "" here, so a before and
  // after comparison works for them too.
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The unnamed stream is closed at the end of the statement, so the bytes are in the file before a
// tool is started on it. An existing file is replaced.
void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// True for a folder as well. It tells a missing file from an empty one, which readFile cannot, as
// both give "".
bool exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// What a reader of result lines does: the four escape pairs back to bytes.
std::string unescape(const std::string& v) {
  std::string out;
  for (size_t i = 0; i < v.size(); ++i) {
    // A backslash that ends the text has no partner and is kept as it is.
    if (v[i] != '\\' || i + 1 == v.size()) {
      out += v[i];
      continue;
    }
    const char c = v[++i];
    // A character other than n, r and 0 stands for itself, which is how a doubled backslash
    // becomes one: the six characters a\\b\n come back as a, a backslash, b and a line break.
    out += c == 'n' ? '\n' : c == 'r' ? '\r' : c == '0' ? '\0' : c;
  }
  return out;
}

using Tags = std::map<std::string, std::string>;

// Built from a list of four chars, so zero bytes stay in the string: 16 gives the bytes 00 00 00
// 10.
std::string bigEndian32(uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
          static_cast<char>(v)};
}

// The size field counts its own eight bytes of size and name as well: a body of 2 bytes gives 10.
std::string atom(const std::string& name, const std::string& body) {
  return bigEndian32(static_cast<uint32_t>(8 + body.size())) + name + body;
}

// The length is passed because a plain literal would end at its first zero byte. Eight bytes of
// body make an atom of 16.
const std::string kFtyp = atom("ftyp", std::string("M4A \0\0\0\0", 8));

// name, atom name nested depth times, each a header and skip zero bytes.
std::string nested(const std::string& name, int depth, int skip) {
  // Each atom's size runs to the end of the file, so it covers all the atoms inside it. With depth
  // 3 and skip 4, per is 12 and the sizes are 36, 24 and 12. Writing the headers from the outside
  // in takes one pass, where calling atom at each level would copy the body again and again. The
  // deepest file used here, 200000 levels of 16 bytes, is 3.2 million bytes and fits the 32-bit
  // size.
  const uint32_t per = 8 + skip;
  std::string out = kFtyp;
  for (int i = 0; i < depth; ++i)
    out += bigEndian32(per * (depth - i)) + name + std::string(skip, '\0');
  return out;
}

// The folder and the two ffmpeg files are made once and shared by the whole suite. Tests work on
// copies made by song, so one test's tags do not reach another's file.
class ZEDOvaVevezeTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    haveFfmpeg_ = haveProgram("ffmpeg") && haveProgram("ffprobe");
    std::string tmpl = (std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp");
    tmpl += "/zedova-test-XXXXXX";
    // mkdtemp writes the final name over the X characters, so it needs a buffer it may change,
    // ended by a zero byte.
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    ASSERT_NE(mkdtemp(buf.data()), nullptr);
    dir_ = buf.data();
    // Returning without a failure leaves it to SetUp to skip the tests.
    if (!haveFfmpeg_) return;
    // One second of a sine, once mono and once stereo. The channel count is part of the name, and
    // song picks the file by it.
    for (int channels : {1, 2}) {
      const std::string path = dir_ + "/fixture" + std::to_string(channels) + ".m4a";
      ASSERT_EQ(run({"ffmpeg", "-v", "error", "-nostdin", "-f", "lavfi", "-i",
                     "sine=frequency=440:duration=1", "-ac", std::to_string(channels), "-c:a",
                     "aac", "-b:a", "32k", path}),
                0);
    }
  }

  static void TearDownTestSuite() {
    // dir_ stays empty when mkdtemp failed, and then there is nothing to remove.
    if (!dir_.empty()) run({"rm", "-rf", dir_});
  }

  void SetUp() override {
    if (!haveFfmpeg_) GTEST_SKIP() << "ffmpeg missing";
  }

  // A fresh copy of a fixture under a name of its own.
  std::string song(const std::string& name, int channels = 1) {
    // The name may hold a subfolder, which must already exist. Using a name again replaces the
    // earlier copy with an untagged one.
    const std::string path = dir_ + "/" + name;
    writeFile(path, readFile(dir_ + "/fixture" + std::to_string(channels) + ".m4a"));
    return path;
  }

  // Gives a name without making the file, so a test can check afterwards whether the tool created
  // it.
  std::string resultPath() { return dir_ + "/" + uniqueName() + ".txt"; }

  std::string uniqueName() {
    // googletest builds a new object for each test, so the counter starts at 0 again each time;
    // the test's name keeps the files of different tests apart.
    const ::testing::TestInfo* t = ::testing::UnitTest::GetInstance()->current_test_info();
    return std::string(t->name()) + "-" + std::to_string(counter_++);
  }

  // The result text of -readtags, or "" after a failed run.
  std::string readText(const std::string& audio) {
    const std::string out = resultPath();
    if (run({kTool, "-out", out, "-readtags", audio}) != 0) return {};
    std::string text = readFile(out);
    unlink(out.c_str());
    return text;
  }

  // Lines are split before unescaping, since a break inside a value is still the pair \n at that
  // point. A failed run gives an empty map.
  Tags readTags(const std::string& audio) {
    Tags tags;
    const std::string text = readText(audio);
    size_t at = 0;
    while (at < text.size()) {
      size_t end = text.find('\n', at);
      if (end == std::string::npos) end = text.size();
      const std::string line = text.substr(at, end - at);
      // The first space ends the key; later ones belong to the value, as in "album two words".
      const size_t space = line.find(' ');
      if (space != std::string::npos)
        tags[line.substr(0, space)] = unescape(line.substr(space + 1));
      at = end + 1;
    }
    return tags;
  }

  // Static, because the suite's setup fills them before a test object exists.
  static bool haveFfmpeg_;
  static std::string dir_;
  int counter_ = 0;
};

bool ZEDOvaVevezeTest::haveFfmpeg_ = false;
std::string ZEDOvaVevezeTest::dir_;

// The values hold what could break a line format: four-byte UTF-8, line breaks, a carriage return,
// quotes, and a real backslash followed by n, which would come back as a line break if the tool
// did not escape the backslash.
const Tags kAllKeys = {
    {"name", "Tëst \xF0\x9F\x98\x80 title"},
    {"artist", "Ärtist"},
    {"composer", "Composer"},
    {"conductor", "Conductor"},
    {"orchestra", "Orchestra"},
    {"lyricist", "Lyricist"},
    {"album", "Album\nwith two lines"},
    {"genre", "Rock"},
    {"track", "7/12"},
    {"year", "2004"},
    {"custom:analysis", "0 12 -3 44\r\n5 6"},
    {"custom:fingerprint", "AQID\\n not a break"},
    {"custom:velmora_data", "<data a=\"1\"/>"},
    {"custom:velmora_zynt", "ZYNT-0001"},
};

std::vector<std::string> writeArgs(const std::string& audio, const Tags& tags) {
  std::vector<std::string> args = {kTool, "-writetags", audio};
  // One value contains "=" itself, so the round trip also needs the tool to split at the first
  // one.
  for (const auto& [k, v] : tags) args.push_back(k + "=" + v);
  return args;
}

TEST_F(ZEDOvaVevezeTest, EveryKeyRoundTripsAndOtherPlayersStillReadTheFile) {
  const std::string f = song("all.m4a");
  ASSERT_EQ(run(writeArgs(f, kAllKeys)), 0);
  Tags tags = readTags(f);
  EXPECT_EQ(tags["seconds"], "1");
  EXPECT_EQ(tags["channels"], "1");
  EXPECT_GT(std::atoi(tags["bitrate"].c_str()), 16000);
  // These three describe the audio and were not written as tags. With them gone, comparing the
  // whole maps also catches a line nobody asked for.
  tags.erase("seconds");
  tags.erase("channels");
  tags.erase("bitrate");
  EXPECT_EQ(tags, kAllKeys);

  // The standard atoms are what other players show, and the audio still decodes.
  const std::string probe = dir_ + "/probe.txt";
  ASSERT_EQ(
      run({"ffprobe", "-v", "error", "-show_entries",
           "format_tags=title,artist,album,genre,track,date,composer", "-of", "default=nw=1", f},
          probe),
      0);
  const std::string shown = readFile(probe);
  for (const char* want :
       {"TAG:title=Tëst \xF0\x9F\x98\x80 title", "TAG:artist=Ärtist", "TAG:genre=Rock",
        "TAG:track=7/12", "TAG:date=2004", "TAG:composer=Composer"})
    EXPECT_NE(shown.find(want), std::string::npos) << want << "\n" << shown;
  // With -xerror ffmpeg stops with a failure at an error, so this decodes the whole track and
  // would show audio data lost or misplaced when the tags were written.
  EXPECT_EQ(run({"ffmpeg", "-v", "error", "-nostdin", "-xerror", "-i", f, "-f", "null", "-"}), 0);
}

TEST_F(ZEDOvaVevezeTest, ResultLinesAreExactAndNeverSplit) {
  const std::string f = song("golden.m4a", 2);
  ASSERT_EQ(run({kTool, "-writetags", f, "name=a\\b\nc\rd", "artist=Ärtist", "track=3",
                 "custom:velmora_zynt=Z1"}),
            0);
  const std::string text = readText(f);
  // The bit rate depends on the encoder, so it is cut out of the result and put into the expected
  // text. With the line at 50 and its break at 63, the value starts at 58 and is 63 - 50 - 8 = 5
  // characters long. Everything else, including the order of the lines, must match exactly.
  const size_t b = text.find("bitrate ");
  ASSERT_NE(b, std::string::npos);
  const std::string bitrate = text.substr(b + 8, text.find('\n', b) - b - 8);
  EXPECT_EQ(text,
            "name a\\\\b\\nc\\rd\n"
            "artist Ärtist\n"
            "track 3\n"
            "seconds 1\n"
            "bitrate " +
                bitrate +
                "\n"
                "channels 2\n"
                "custom:velmora_zynt Z1\n");
  EXPECT_EQ(readTags(f)["name"], "a\\b\nc\rd");
}

TEST_F(ZEDOvaVevezeTest, EmptyValuesRemoveAndKeysNotPassedStay) {
  const std::string f = song("remove.m4a");
  ASSERT_EQ(run(writeArgs(f, kAllKeys)), 0);
  ASSERT_EQ(run({kTool, "-writetags", f, "name=", "album=", "track=", "custom:analysis="}), 0);
  const Tags tags = readTags(f);
  for (const char* gone : {"name", "album", "track", "custom:analysis"})
    EXPECT_EQ(tags.count(gone), 0u) << gone;
  // at throws for a missing key, so a tag lost by the removal fails the test as well.
  for (const char* kept : {"artist", "genre", "year", "custom:fingerprint", "custom:velmora_zynt"})
    EXPECT_EQ(tags.at(kept), kAllKeys.at(kept)) << kept;
}

TEST_F(ZEDOvaVevezeTest, TrackTextsBecomeNumberAndTotal) {
  const struct {
    const char* written;
    const char* read;  // "" = no track line
  } cases[] = {{"7/12", "7/12"}, {"07/12", "7/12"}, {"7", "7"},    {" 3 / 10", "3/10"},
               {"", ""},         {"x", ""},         {"/9", "0/9"}, {"99999", "32767"}};
  const std::string f = song("track.m4a");
  // All cases use one file, so an empty text also has to remove the number left by the case before
  // it. Numbers are stored, not text: "07/12" loses its zero, "/9" reads as number 0, and 99999 is
  // held to 32767, the largest signed 16-bit value.
  for (const auto& c : cases) {
    ASSERT_EQ(run({kTool, "-writetags", f, std::string("track=") + c.written}), 0) << c.written;
    const Tags tags = readTags(f);
    const auto it = tags.find("track");
    EXPECT_EQ(it == tags.end() ? "" : it->second, c.read) << c.written;
  }
}

TEST_F(ZEDOvaVevezeTest, ImagesAreWrittenReadReplacedAndCleared) {
  const std::string f = song("image.m4a");
  const std::string png = dir_ + "/cover.png", jpeg = dir_ + "/cover.jpg";
  static constexpr char kPng[] = "\x89PNG\r\n\x1a\n\0\0\0\rIHDR-png-bytes";
  static constexpr char kJpeg[] = "\xFF\xD8\xFF\xE0\0\x10JFIF\0jpeg-bytes";
  // The explicit size keeps the zero bytes inside the literal, and the 1 taken off is the
  // literal's own terminator.
  writeFile(png, std::string(kPng, sizeof kPng - 1));
  writeFile(jpeg, std::string(kJpeg, sizeof kJpeg - 1));
  const std::string out = resultPath();

  ASSERT_EQ(run({kTool, "-writeimage", f, png}), 0);
  EXPECT_EQ(readTags(f).count("image"), 1u);
  ASSERT_EQ(run({kTool, "-image", f, out}), 0);
  EXPECT_EQ(readFile(out), readFile(png));

  ASSERT_EQ(run({kTool, "-writeimage", f, jpeg}), 0);
  ASSERT_EQ(run({kTool, "-image", f, out}), 0);
  EXPECT_EQ(readFile(out), readFile(jpeg));
  // The second image must have replaced the first, not joined it.
  EXPECT_EQ(readTags(f)["image"], "1");

  ASSERT_EQ(run({kTool, "-clearimages", f}), 0);
  EXPECT_EQ(readTags(f).count("image"), 0u);
  // The old result has to go first, or the check below could not tell whether the failing run made
  // a file.
  unlink(out.c_str());
  EXPECT_EQ(run({kTool, "-image", f, out}), 1);
  EXPECT_FALSE(exists(out));
  // Clearing a file that has no images counts as success.
  EXPECT_EQ(run({kTool, "-clearimages", f}), 0);

  // An empty or missing image file changes nothing.
  const std::string before = readFile(f), empty = dir_ + "/empty.png";
  writeFile(empty, "");
  EXPECT_EQ(run({kTool, "-writeimage", f, empty}), 1);
  EXPECT_EQ(run({kTool, "-writeimage", f, dir_ + "/no-such.png"}), 1);
  EXPECT_EQ(readFile(f), before);
}

TEST_F(ZEDOvaVevezeTest, KeepTimesOptionLeavesTheModificationTime) {
  const std::string png = dir_ + "/keep.png";
  writeFile(png, "\x89PNGkeep");
  // The first entry is the command; the rest are the arguments that follow the file name.
  const std::vector<std::vector<std::string>> operations = {
      {"-writetags", "name=Kept"}, {"-writeimage", png}, {"-clearimages"}};
  for (const auto& op : operations) {
    for (bool keep : {true, false}) {
      const std::string f = song("times.m4a");
      if (op[0] == "-clearimages") {
        // Gives the command something to remove. It has to come before the times are set, as it
        // writes the file itself.
        ASSERT_EQ(run({kTool, "-writeimage", f, png}), 0);
      }
      // A time far in the past, so a write made now differs from it clearly even in whole seconds.
      const timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
      ASSERT_EQ(utimensat(AT_FDCWD, f.c_str(), old, 0), 0);
      // The option goes between command and file, as in -writetags -ts times.m4a name=Kept.
      std::vector<std::string> args = {kTool, op[0]};
      if (keep) args.push_back("-ts");
      args.push_back(f);
      args.insert(args.end(), op.begin() + 1, op.end());
      ASSERT_EQ(run(args), 0) << op[0];
      struct stat st;
      ASSERT_EQ(stat(f.c_str(), &st), 0);
      if (keep) {
        EXPECT_EQ(st.st_mtim.tv_sec, 1000000000) << op[0];
      } else {
        EXPECT_GT(st.st_mtim.tv_sec, 1000000000) << op[0];
      }
    }
  }
}

TEST_F(ZEDOvaVevezeTest, MissingAndForeignFilesFailAndStayUntouched) {
  const std::string text = dir_ + "/notes.m4a", wav = dir_ + "/sound.m4a",
                    noMoov = dir_ + "/nomoov.m4a";
  writeFile(text, "just some words, not a movie\n");
  writeFile(wav, "RIFF\x24\0\0\0WAVEfmt " + std::string(40, '\x01'));
  // Well-formed atoms of 16, 10 and 72 bytes with no moov among them, so the refusal cannot come
  // from broken sizes.
  writeFile(noMoov, kFtyp + atom("free", "xx") + atom("mdat", std::string(64, '\x7f')));
  const std::string png = dir_ + "/foreign.png";
  writeFile(png, "\x89PNGforeign");
  for (const std::string& f : {dir_ + "/missing.m4a", text, wav, noMoov, dir_}) {
    const std::string before = readFile(f), out = resultPath();
    EXPECT_EQ(run({kTool, "-out", out, "-readtags", f}), 1) << f;
    EXPECT_FALSE(exists(out)) << f;
    EXPECT_EQ(run({kTool, "-image", f, out}), 1) << f;
    EXPECT_FALSE(exists(out)) << f;
    EXPECT_EQ(run({kTool, "-writetags", f, "name=x"}), 1) << f;
    EXPECT_EQ(run({kTool, "-writeimage", f, png}), 1) << f;
    EXPECT_EQ(run({kTool, "-clearimages", f}), 1) << f;
    EXPECT_EQ(readFile(f), before) << f;
  }
  // None of the writing commands may have created the missing file.
  EXPECT_FALSE(exists(dir_ + "/missing.m4a"));
}

TEST_F(ZEDOvaVevezeTest, WrongArgumentsAreRefusedBeforeTheFileIsTouched) {
  const std::string f = song("usage.m4a"), out = resultPath();
  const std::string before = readFile(f);
  // The file itself is good, so the arguments alone cause the refusal. In one case a valid pair
  // comes before the bad argument; the comparison at the end shows that it was not written either.
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"-bogus", f},
      {"-readtags", f},
      {"-out", out, "-readtags"},
      {"-out", out, "-writetags", f},
      {"-writetags"},
      {"-writetags", "-ts"},
      {"-writetags", f, "title=x"},
      {"-writetags", f, "name=ok", "name"},
      {"-image", f},
      {"-writeimage", f},
      {"-clearimages", f, "extra"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {kTool};
    args.insert(args.end(), c.begin(), c.end());
    // Status 2 means wrong arguments, as opposed to the 1 that the other tests expect for a file
    // the tool cannot handle.
    EXPECT_EQ(run(args), 2) << (c.empty() ? "(none)" : c[0]) << " " << c.size();
  }
  EXPECT_EQ(readFile(f), before);
  EXPECT_FALSE(exists(out));
}

TEST_F(ZEDOvaVevezeTest, DamagedFilesNeverCrashTheTool) {
  // Containers nested far deeper than any real file: refused, not recursed.
  const std::string deep = dir_ + "/deep.m4a";
  for (const auto& [name, skip] : std::vector<std::pair<std::string, int>>{
           {"moov", 0}, {"meta", 4}, {"stsd", 8}, {"stsd", 0}, {"ilst", 0}}) {
    writeFile(deep, nested(name, 200000, skip));
    EXPECT_EQ(run({kTool, "-out", resultPath(), "-readtags", deep}), 1) << name << skip;
    EXPECT_EQ(run({kTool, "-writetags", deep, "name=x"}), 1) << name << skip;
  }
  // meta and stsd chains that double the readings to follow stay bounded too.
  writeFile(deep, nested("meta", 60, 0));
  // Doubling at each of 60 levels would come to 2^60 readings, which no run could finish.
  EXPECT_EQ(run({kTool, "-out", resultPath(), "-readtags", deep}), 1);

  // Truncations and flipped bytes of a tagged file with an image.
  const std::string tagged = song("damaged-source.m4a");
  const std::string png = dir_ + "/damaged.png";
  writeFile(png, "\x89PNG" + std::string(300, 'p'));
  ASSERT_EQ(run(writeArgs(tagged, kAllKeys)), 0);
  ASSERT_EQ(run({kTool, "-writeimage", tagged, png}), 0);
  const std::string good = readFile(tagged);
  const std::string bad = dir_ + "/damaged.m4a";
  // A fixed seed gives the same sequence of random numbers in each run.
  std::mt19937 random(20261226);
  for (int i = 0; i < 40; ++i) {
    std::string bytes = good;
    if (i < 20) {
      // Cuts at steps of a twentieth plus 0 to 63 bytes: i = 0 leaves less than 64 bytes, i = 10
      // about half the file.
      bytes.resize(bytes.size() * i / 20 + random() % 64);
    } else {
      for (int k = 0; k < 8; ++k) bytes[random() % bytes.size()] = static_cast<char>(random());
    }
    // Written anew for each round, so damage does not add up. The image is read after the tag
    // write, from whatever that left.
    writeFile(bad, bytes);
    const int read = run({kTool, "-out", resultPath(), "-readtags", bad});
    // Whether the damage reaches something the tool reads depends on where it falls, so success
    // and an orderly failure both pass, and any other status does not.
    EXPECT_TRUE(read == 0 || read == 1) << i << " " << read;
    const int write = run({kTool, "-writetags", bad, "name=x"});
    EXPECT_TRUE(write == 0 || write == 1) << i << " " << write;
    const int image = run({kTool, "-image", bad, resultPath()});
    EXPECT_TRUE(image == 0 || image == 1) << i << " " << image;
  }
}

TEST_F(ZEDOvaVevezeTest, ReadOnlyFilesAreReportedAndNotWritten) {
  // Root may write any file, so as root the tool runs as nobody.
  std::vector<std::string> prefix;
  if (geteuid() == 0) {
    if (!haveProgram("setpriv")) GTEST_SKIP() << "running as root without setpriv";
    // Dropping the extra groups as well keeps root's group rights from reaching the tool.
    prefix = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
  }
  const std::string shared = dir_ + "/shared";
  ASSERT_EQ(mkdir(shared.c_str(), 0777), 0);
  // mkdir's mode is reduced by the umask, for example to 0755 with 022, so chmod sets it in full.
  // The outer folder was made by mkdtemp with 0700 and must be opened too, or another user could
  // not reach the file.
  ASSERT_EQ(chmod(shared.c_str(), 0777), 0);
  ASSERT_EQ(chmod(dir_.c_str(), 0755), 0);
  const std::string f = song("shared/readonly.m4a"), out = shared + "/readonly.txt";
  // The folder stays writable, so the refusal has to rest on the file's own mode, even for a tool
  // that would rename a new file over the old one.
  ASSERT_EQ(chmod(f.c_str(), 0444), 0);
  const std::string before = readFile(f);
  // The tool goes in front of the arguments and then the prefix in front of the tool; an empty
  // prefix adds nothing.
  auto tool = [&](std::vector<std::string> args) {
    args.insert(args.begin(), kTool);
    args.insert(args.begin(), prefix.begin(), prefix.end());
    return run(args);
  };
  ASSERT_EQ(tool({"-out", out, "-readtags", f}), 0);
  // The breaks on both sides make sure it is a line of its own and not part of a value.
  EXPECT_NE(readFile(out).find("\nreadonly 1\n"), std::string::npos) << readFile(out);
  EXPECT_EQ(tool({"-writetags", f, "name=x"}), 1);
  EXPECT_EQ(tool({"-clearimages", f}), 1);
  EXPECT_EQ(readFile(f), before);
  // Write permission for everyone, since the tool may be running as a user who does not own the
  // file.
  ASSERT_EQ(chmod(f.c_str(), 0666), 0);
  ASSERT_EQ(tool({"-out", out, "-readtags", f}), 0);
  EXPECT_EQ(readFile(out).find("readonly"), std::string::npos);
  chmod(dir_.c_str(), 0700);
}

}  // namespace
