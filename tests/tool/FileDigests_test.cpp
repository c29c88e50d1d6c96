#include "tool/FileDigests.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "support/HexText.h"
#include "support/OpenSslSha1.h"
#include "tool/Sha1.h"

namespace {

using testtext::hex;

using Bytes = std::vector<uint8_t>;

constexpr std::size_t kBlock = 8192;
// MPEG-1 Layer III, 128 kbit/s, 44100 Hz: 417 bytes, 418 with padding.
constexpr uint8_t kFrame417[4] = {0xFF, 0xFB, 0x90, 0x00};
constexpr uint8_t kFrame418[4] = {0xFF, 0xFB, 0x92, 0x00};

// Reference digest with the portable block code.
std::string portableSha1(const Bytes& data) {
  Sha1Context c;
  sha1Start(c);
  c.blocks = sha1BlocksPortable;
  sha1Update(c, data.data(), data.size());
  uint8_t d[20];
  sha1Finish(c, d);
  return hex(d);
}

class TempDir {
 public:
  TempDir() {
    path_ = (std::filesystem::temp_directory_path() / "digeststest-XXXXXX").string();
    if (!mkdtemp(path_.data())) path_.clear();
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  std::string write(const std::string& name, const Bytes& bytes) const {
    std::string p = path_ + "/" + name;
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return p;
  }

 private:
  std::string path_;
};

std::wstring wide(const std::string& ascii) { return std::wstring(ascii.begin(), ascii.end()); }

std::string sha1sum(const std::string& path) {
  std::string result;
  if (FILE* p = popen(("sha1sum '" + path + "'").c_str(), "r")) {
    char line[256] = {};
    if (fgets(line, sizeof line, p)) result.assign(line, 40);
    pclose(p);
  }
  return result;
}

// File bytes that never form a frame header (all below 0x80).
Bytes pattern(std::size_t size) {
  Bytes f(size);
  for (std::size_t i = 0; i < size; ++i) f[i] = static_cast<uint8_t>((i * 13 + 5) & 0x7F);
  return f;
}

void putHeader(Bytes& f, std::size_t at, const uint8_t* header = kFrame417) {
  for (int i = 0; i < 4; ++i) f[at + i] = header[i];
}

void append(Bytes& to, const Bytes& f, std::size_t from, std::size_t end) {
  to.insert(to.end(), f.begin() + static_cast<std::ptrdiff_t>(from),
            f.begin() + static_cast<std::ptrdiff_t>(end));
}

TEST(FileDigestsTest, WholeFileDigestMatchesSha1sum) {
  TempDir dir;
  for (std::size_t size : {0u, 1u, 8191u, 8192u, 8193u, 100003u}) {
    std::string path = dir.write("f" + std::to_string(size) + ".bin", pattern(size));
    uint8_t file[20], audio[20];
    ASSERT_EQ(fileDigests(wide(path), file, audio), kFileDigestValid) << size;
    EXPECT_EQ(hex(file), sha1sum(path)) << size;
    if (size == 0) {
      EXPECT_EQ(hex(file), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
    }
  }
}

TEST(FileDigestsTest, OnlyLowerCaseMp3GetsTheAudioDigest) {
  TempDir dir;
  Bytes f = pattern(2000);
  putHeader(f, 100);
  for (const char* name : {"song.MP3", "song.Mp3", "song.mp3x", "song.m4a"}) {
    std::string path = dir.write(name, f);
    uint8_t file[20], audio[20];
    EXPECT_EQ(fileDigests(wide(path), file, audio), kFileDigestValid) << name;
    EXPECT_EQ(hex(file), sha1sum(path)) << name;
  }
  uint8_t file[20], audio[20];
  EXPECT_EQ(fileDigests(wide(dir.write("song.mp3", f)), file, audio), kBothDigestsValid);
  EXPECT_EQ(fileDigests(L"/nonexistent/kestrune/song.mp3", file, audio), kNoDigest);
}

TEST(FileDigestsTest, NonUtf8FileNameIsFound) {
  TempDir dir;
  std::string path = dir.write("caf\xe9.bin", pattern(10));
  std::wstring widePath = wide(path.substr(0, path.size() - 5)) + L"\xDCE9.bin";
  uint8_t file[20], audio[20];
  ASSERT_EQ(fileDigests(widePath, file, audio), kFileDigestValid);
  EXPECT_EQ(hex(file), sha1sum(path));
}

TEST(FileDigestsTest, FrameHeaderRules) {
  struct Case {
    uint8_t h[4];
    bool valid;
    int length;
  } cases[] = {
      {{0xFF, 0xFB, 0x90, 0x00}, true, 417},   // MPEG-1, 128 kbit/s, 44100 Hz
      {{0xFF, 0xFB, 0x92, 0x00}, true, 418},   // with padding
      {{0xFF, 0xF3, 0x80, 0x00}, true, 417},   // MPEG-2, 64 kbit/s, 22050 Hz: factor 1152
      {{0xFF, 0xFA, 0xE8, 0x01}, true, 1440},  // MPEG-1, 320 kbit/s, 32000 Hz, no CRC bit
      {{0xFF, 0xF3, 0x18, 0x03}, true, 72},    // MPEG-2, 8 kbit/s, 16000 Hz
      {{0xFF, 0xFB, 0xF0, 0x00}, false, 0},    // bit-rate index 15
      {{0xFF, 0xFB, 0x00, 0x00}, false, 0},    // bit-rate index 0
      {{0xFF, 0xFB, 0x9C, 0x00}, false, 0},    // sample-rate index 3
      {{0xFF, 0xFB, 0x90, 0x02}, false, 0},    // emphasis 2
      {{0xFF, 0xEB, 0x90, 0x00}, false, 0},    // MPEG-2.5
      {{0xFF, 0xFD, 0x90, 0x00}, false, 0},    // Layer II
      {{0xFF, 0xDB, 0x90, 0x00}, false, 0},    // sync bits incomplete
      {{0xFE, 0xFB, 0x90, 0x00}, false, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(isFrameHeader(c.h, 0, 4), c.valid) << hex(c.h, 4);
    if (c.valid) {
      EXPECT_EQ(frameLength(c.h), c.length) << hex(c.h, 4);
    }
  }
  // Four bytes must fit before the end.
  uint8_t buffer[6] = {0, 0xFF, 0xFB, 0x90, 0x00, 0};
  EXPECT_TRUE(isFrameHeader(buffer, 1, 5));
  EXPECT_FALSE(isFrameHeader(buffer, 1, 4));
}

// Each fixture gives the file's bytes and the audio bytes the frame
// procedure hashes, derived by hand from its block rules.
struct Mp3Case {
  const char* name;
  Bytes file;
  Bytes audio;
};

std::vector<Mp3Case> mp3Cases() {
  std::vector<Mp3Case> cases;
  {
    // Frames inside one block, with a gap and a padded frame.
    Bytes f = pattern(2000);
    putHeader(f, 100);
    putHeader(f, 517);
    putHeader(f, 934);
    putHeader(f, 1500, kFrame418);
    Bytes a;
    append(a, f, 100, 1351);
    append(a, f, 1500, 1918);
    cases.push_back({"frames in one block", f, a});
  }
  {
    // A frame crosses into block 2 (carry 125); block 2 ends without a
    // crossing, so block 3's scan starts at the stale carry and misses the
    // frame at its offset 0.
    Bytes f = pattern(2 * kBlock + 1000);
    putHeader(f, 7900);
    putHeader(f, 8317);
    putHeader(f, 2 * kBlock);
    putHeader(f, 2 * kBlock + 417);
    Bytes a;
    append(a, f, 7900, 8734);
    append(a, f, 2 * kBlock + 417, 2 * kBlock + 834);
    cases.push_back({"carry across blocks", f, a});
  }
  {
    // A frame ends two bytes before the block end: it is not hashed. The
    // next header straddles the boundary; its first two bytes are hashed,
    // then its rest in block 2 twice.
    Bytes f = pattern(9500);
    putHeader(f, 7356);
    putHeader(f, 7773);
    putHeader(f, 8190);
    putHeader(f, 8607);
    Bytes a;
    append(a, f, 7356, 7773);
    append(a, f, 8190, 8192);
    append(a, f, 8192, 8607);
    append(a, f, 8192, 8607);
    append(a, f, 8607, 9024);
    cases.push_back({"header split over blocks", f, a});
  }
  {
    // As above, but no header follows: the negative carry stays, and the
    // header buffer keeps the last header found in block 2, so block 3
    // starting with 90 00 completes a header "FF FB 90 00".
    Bytes f = pattern(2 * kBlock + 600);
    putHeader(f, 7356);
    putHeader(f, 7773);
    putHeader(f, kBlock + 1000);
    f[2 * kBlock] = 0x90;
    f[2 * kBlock + 1] = 0x00;
    Bytes a;
    append(a, f, 7356, 7773);
    append(a, f, kBlock + 1000, kBlock + 1417);
    a.push_back(0xFF);
    a.push_back(0xFB);
    append(a, f, 2 * kBlock, 2 * kBlock + 415);
    append(a, f, 2 * kBlock, 2 * kBlock + 415);
    cases.push_back({"stale header bytes", f, a});
  }
  {
    // A header in the last three bytes of a block is not seen.
    Bytes f = pattern(9100);
    putHeader(f, 7772);
    putHeader(f, 8189);
    putHeader(f, 8606);
    Bytes a;
    append(a, f, 7772, 8189);
    append(a, f, 8606, 9023);
    cases.push_back({"header in last three bytes", f, a});
  }
  {
    // The short last block holds 100 bytes but the carry is 217: the range
    // reaches into bytes 100..217 left over from block 1.
    Bytes f = pattern(kBlock + 100);
    putHeader(f, 7992);
    Bytes a;
    append(a, f, 7992, kBlock + 100);
    append(a, f, 100, 217);
    cases.push_back({"carry past a short last block", f, a});
  }
  return cases;
}

TEST(FileDigestsTest, Mp3AudioFrames) {
  TempDir dir;
  for (const auto& c : mp3Cases()) {
    std::string path = dir.write("song.mp3", c.file);
    uint8_t file[20], audio[20];
    ASSERT_EQ(fileDigests(wide(path), file, audio), kBothDigestsValid) << c.name;
    EXPECT_EQ(hex(file), sha1sum(path)) << c.name;
    EXPECT_EQ(hex(audio), portableSha1(c.audio)) << c.name;
  }
}

TEST(FileDigestsTest, Mp3WithoutFramesGivesOnlyTheFileDigest) {
  TempDir dir;
  for (std::size_t size : {std::size_t{0}, std::size_t{3000}, 3 * kBlock}) {
    std::string path = dir.write("plain.mp3", pattern(size));
    uint8_t file[20], audio[20];
    EXPECT_EQ(fileDigests(wide(path), file, audio), kFileDigestValid) << size;
    EXPECT_EQ(hex(file), sha1sum(path)) << size;
  }
}

TEST(FileDigestsTest, OffsetVariant) {
  TempDir dir;
  const Bytes f = pattern(20000);
  std::string m4a = dir.write("song.m4a", f);
  uint8_t file[20], audio[20];
  struct Case {
    int offset;
    std::size_t from;
  } cases[] = {{0, 0}, {1000, 1000}, {8192, 8192}, {8193, 8193}, {19999, 19999}, {25000, 20000}};
  for (const auto& c : cases) {
    ASSERT_EQ(fileDigestsWithOffset(wide(m4a), file, audio, c.offset), kBothDigestsValid)
        << c.offset;
    EXPECT_EQ(hex(file), sha1sum(m4a));
    EXPECT_EQ(hex(audio),
              portableSha1(Bytes(f.begin() + static_cast<std::ptrdiff_t>(c.from), f.end())))
        << c.offset;
  }
  // Other kinds behave as fileDigests.
  std::string bin = dir.write("song.bin", f);
  EXPECT_EQ(fileDigestsWithOffset(wide(bin), file, audio, 1000), kFileDigestValid);
  const Mp3Case mp3 = mp3Cases()[2];
  std::string mp3Path = dir.write("song.mp3", mp3.file);
  ASSERT_EQ(fileDigestsWithOffset(wide(mp3Path), file, audio, 1000), kBothDigestsValid);
  EXPECT_EQ(hex(audio), portableSha1(mp3.audio));
  EXPECT_EQ(fileDigestsWithOffset(L"/nonexistent/kestrune/a.m4a", file, audio, 0), kNoDigest);
}

// The block procedure as written, one 8192-byte buffer read into again and
// again, hashed by OpenSSL: what the stored digests were made with.
struct Reference {
  int result;
  std::string file, audio;
};

Reference referenceDigests(const Bytes& data) {
  testtext::OpenSslSha1 w, a;
  uint8_t b[kBlock] = {};
  uint8_t h[4] = {};
  int r = 0;
  long frames = 0;
  bool inFrame = false;
  for (std::size_t at = 0;;) {
    const int n = static_cast<int>(std::min(kBlock, data.size() - at));
    if (n < 1) break;
    std::memcpy(b, data.data() + at, static_cast<std::size_t>(n));
    at += static_cast<std::size_t>(n);
    w.update(b, static_cast<std::size_t>(n));
    if (r < 0) {
      const int k = -r;
      std::memcpy(h + k, b, static_cast<std::size_t>(4 - k));
      if (isFrameHeader(h, 0, 4)) {
        ++frames;
        a.update(h, static_cast<std::size_t>(k));
        r += frameLength(h);
        a.update(b, static_cast<std::size_t>(r));
        inFrame = true;
      }
    }
    if (inFrame && r > 0) a.update(b, static_cast<std::size_t>(r));
    int p = r >= 0 ? r : 0;
    if (r < 0) inFrame = false;
    while (p < n) {
      if (!isFrameHeader(b, p, n)) {
        ++p;
        inFrame = false;
        continue;
      }
      ++frames;
      std::memcpy(h, b + p, 4);
      const int e = p + frameLength(h);
      if (e <= n - 3) {
        a.update(b + p, static_cast<std::size_t>(e - p));
        p = e;
        inFrame = true;
        continue;
      }
      r = e - n;
      inFrame = true;
      if (r >= 0)
        a.update(b + p, static_cast<std::size_t>(n - p));
      else
        std::memcpy(h, b + e, static_cast<std::size_t>(n - e));
      break;
    }
  }
  return {frames > 0 ? kBothDigestsValid : kFileDigestValid, w.hexDigest(), a.hexDigest()};
}

std::vector<std::pair<const char*, Sha1BlockFunction>> blockFunctions() {
  std::vector<std::pair<const char*, Sha1BlockFunction>> all{{"portable", sha1BlocksPortable}};
  if (sha1HasShaInstructions()) all.emplace_back("SHA instructions", sha1BlocksShaNi);
  return all;
}

// MPEG-like bytes: runs of frames of several sizes (some back to back, some
// with junk between them, some cut short), junk that holds stray sync bytes.
Bytes mp3Like(std::mt19937& random, std::size_t size) {
  static constexpr uint8_t kHeaders[][4] = {{0xFF, 0xFB, 0x90, 0x00},
                                            {0xFF, 0xFB, 0x92, 0x00},
                                            {0xFF, 0xF3, 0x80, 0x00},
                                            {0xFF, 0xFA, 0xE8, 0x01},
                                            {0xFF, 0xF3, 0x18, 0x03}};
  Bytes f;
  while (f.size() < size) {
    const unsigned choice = random() % 10;
    if (choice < 7) {
      const uint8_t* h = kHeaders[random() % std::size(kHeaders)];
      const int frames = 1 + static_cast<int>(random() % 40);
      for (int i = 0; i < frames; ++i) {
        f.insert(f.end(), h, h + 4);
        for (int j = 4; j < frameLength(h); ++j) f.push_back(static_cast<uint8_t>(random() & 0x7F));
      }
      if (choice == 6) f.resize(f.size() - random() % 60);  // a frame cut short
    } else {
      const std::size_t junk = 1 + random() % 700;
      for (std::size_t j = 0; j < junk; ++j)
        f.push_back(random() % 50 == 0 ? 0xFF : static_cast<uint8_t>(random()));
    }
  }
  f.resize(size);
  return f;
}

// Back-to-back 417-byte frames placed so that one header starts at `at`.
Bytes framesWithHeaderAt(std::size_t at, std::size_t size) {
  Bytes f = pattern(size);
  for (std::size_t p = at % 417; p + 4 <= size; p += 417) putHeader(f, p);
  return f;
}

// Each block function, over files that stress the block rules at block and
// read-chunk boundaries, gives the procedure's two digests.
TEST(FileDigestsTest, Mp3PassOnBothPathsMatchesTheBlockProcedure) {
  TempDir dir;
  std::vector<std::pair<std::string, Bytes>> files;
  // Headers at, just before and just after block boundaries, early ones and
  // those of the 16th and 17th blocks (where reads of larger pieces meet).
  for (std::size_t boundary : {kBlock, 16 * kBlock, 17 * kBlock, 32 * kBlock})
    for (int delta : {-3, -2, -1, 0, 1})
      files.emplace_back("header at " + std::to_string(boundary) + std::to_string(delta),
                         framesWithHeaderAt(boundary + delta, boundary + 3 * kBlock + 11));
  // Short last blocks after those boundaries, with a frame carried past
  // their end.
  for (std::size_t boundary : {16 * kBlock, 32 * kBlock})
    for (std::size_t tail : {1u, 3u, 100u, 4000u})
      files.emplace_back(
          "short block after " + std::to_string(boundary) + "+" + std::to_string(tail),
          framesWithHeaderAt(boundary - 200, boundary + tail));
  std::mt19937 random(1605);
  for (int i = 0; i < 24; ++i) {
    const std::size_t size =
        i < 12 ? random() % (40 * kBlock) : (1 + random() % 3) * 16 * kBlock + random() % 9 - 4;
    files.emplace_back("random " + std::to_string(i), mp3Like(random, size));
  }
  files.emplace_back("empty", Bytes{});

  for (const auto& [name, bytes] : files) {
    const std::string path = dir.write("song.mp3", bytes);
    const Reference expected = referenceDigests(bytes);
    for (const auto& [pathName, blocks] : blockFunctions()) {
      uint8_t file[20], audio[20];
      ASSERT_EQ(fileDigests(wide(path), file, audio, blocks), expected.result)
          << name << " " << pathName;
      EXPECT_EQ(hex(file), expected.file) << name << " " << pathName;
      if (expected.result == kBothDigestsValid) {
        EXPECT_EQ(hex(audio), expected.audio) << name << " " << pathName;
      }
    }
  }
}

TEST(FileDigestsTest, WholeFileAndOffsetDigestsMatchOpenSslAcrossReadBoundaries) {
  TempDir dir;
  std::mt19937 random(3);
  Bytes f(40 * kBlock + 5);
  for (auto& b : f) b = static_cast<uint8_t>(random());
  for (std::size_t size : {kBlock - 1, 16 * kBlock - 1, 16 * kBlock, 16 * kBlock + 1,
                           17 * kBlock + 3, 32 * kBlock, f.size()}) {
    const Bytes bytes(f.begin(), f.begin() + static_cast<std::ptrdiff_t>(size));
    const std::string path = dir.write("data.bin", bytes);
    const std::string expected = testtext::openSslSha1(bytes.data(), bytes.size());
    for (const auto& [pathName, blocks] : blockFunctions()) {
      uint8_t file[20], audio[20];
      ASSERT_EQ(fileDigests(wide(path), file, audio, blocks), kFileDigestValid) << size;
      EXPECT_EQ(hex(file), expected) << size << " " << pathName;
    }
  }
  const std::string m4a = dir.write("song.m4a", f);
  for (int offset : {1, 16 * 8192 - 1, 16 * 8192, 16 * 8192 + 1, 300001}) {
    uint8_t file[20], audio[20];
    ASSERT_EQ(fileDigestsWithOffset(wide(m4a), file, audio, offset), kBothDigestsValid);
    EXPECT_EQ(hex(file), testtext::openSslSha1(f.data(), f.size()));
    EXPECT_EQ(hex(audio), testtext::openSslSha1(f.data() + offset, f.size() - offset)) << offset;
  }
}

// Reads cut short and interrupted (as a signal or a network file system
// does) give the same digests; so does a file that grows while it is read:
// the pass stops at the size taken when the file was opened.
namespace readfaults {
int calls = 0;
std::string grow;  // appended to this file by the first read
ssize_t shortAndInterrupted(int fd, void* buffer, size_t n) {
  ++calls;
  if (!grow.empty()) {
    std::ofstream(grow, std::ios::binary | std::ios::app) << std::string(5000, 'x');
    grow.clear();
  }
  if (calls % 3 == 0) {
    errno = EINTR;
    return -1;
  }
  return ::read(fd, buffer, std::min<size_t>(n, 1 + (calls * 977) % 9000));
}
}  // namespace readfaults

TEST(FileDigestsTest, ShortInterruptedAndGrowingReadsGiveTheSameDigests) {
  TempDir dir;
  std::mt19937 random(77);
  Bytes f(3 * 16 * kBlock + 1234);
  for (auto& b : f) b = static_cast<uint8_t>(random());
  const Mp3Case mp3 = mp3Cases()[2];
  const std::string data = dir.write("data.bin", f);
  const std::string m4a = dir.write("song.m4a", f);
  const std::string mp3Path = dir.write("song.mp3", mp3.file);
  digestReadFunction = &readfaults::shortAndInterrupted;
  uint8_t file[20], audio[20];
  EXPECT_EQ(fileDigests(wide(data), file, audio), kFileDigestValid);
  EXPECT_EQ(hex(file), testtext::openSslSha1(f.data(), f.size()));
  for (int offset : {5000, 16 * 8192 + 7}) {
    EXPECT_EQ(fileDigestsWithOffset(wide(m4a), file, audio, offset), kBothDigestsValid);
    EXPECT_EQ(hex(audio), testtext::openSslSha1(f.data() + offset, f.size() - offset)) << offset;
  }
  EXPECT_EQ(fileDigests(wide(mp3Path), file, audio), kBothDigestsValid);
  EXPECT_EQ(hex(audio), portableSha1(mp3.audio));
  readfaults::grow = data;
  EXPECT_EQ(fileDigests(wide(data), file, audio), kFileDigestValid);
  EXPECT_EQ(hex(file), testtext::openSslSha1(f.data(), f.size()));
  digestReadFunction = nullptr;
  EXPECT_GT(readfaults::calls, 100);
}

// Only regular files are read: a FIFO does not block, a link to a device
// that never ends is not followed into it.
TEST(FileDigestsTest, FifosAndDevicesGiveNoDigest) {
  TempDir dir;
  const std::string some = dir.write("x.bin", pattern(10));
  const std::string folder = std::filesystem::path(some).parent_path().string();
  ASSERT_EQ(::mkfifo((folder + "/fifo.mp3").c_str(), 0600), 0);
  std::filesystem::create_symlink("/dev/zero", folder + "/zero.wav");
  uint8_t file[20], audio[20];
  EXPECT_EQ(fileDigests(wide(folder + "/fifo.mp3"), file, audio), kNoDigest);
  EXPECT_EQ(fileDigests(wide(folder + "/zero.wav"), file, audio), kNoDigest);
  EXPECT_EQ(fileDigestsWithOffset(wide(folder + "/zero.wav"), file, audio, 0), kNoDigest);
}

}  // namespace
