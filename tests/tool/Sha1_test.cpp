#include "tool/Sha1.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "support/HexText.h"

namespace {

using testtext::hex;

std::string digestHex(const void* data, std::size_t length, Sha1BlockFunction blocks = nullptr,
                      std::size_t piece = 0) {
  Sha1Context c;
  sha1Start(c);
  if (blocks) c.blocks = blocks;
  const auto* p = static_cast<const uint8_t*>(data);
  if (piece == 0) piece = length ? length : 1;
  for (std::size_t done = 0; done < length; done += piece)
    sha1Update(c, p + done, std::min(piece, length - done));
  uint8_t d[kSha1DigestSize];
  sha1Finish(c, d);
  return hex(d, sizeof d);
}

std::string sha1sumOf(const std::string& bytes) {
  std::string dir = (std::filesystem::temp_directory_path() / "sha1test-XXXXXX").string();
  if (!mkdtemp(dir.data())) return "mkdtemp failed";
  std::string path = dir + "/data";
  std::ofstream(path, std::ios::binary) << bytes;
  std::string result;
  if (FILE* p = popen(("sha1sum '" + path + "'").c_str(), "r")) {
    char line[128] = {};
    if (fgets(line, sizeof line, p)) result.assign(line, 40);
    pclose(p);
  }
  std::filesystem::remove_all(dir);
  return result;
}

std::vector<Sha1BlockFunction> implementations() {
  std::vector<Sha1BlockFunction> all{sha1BlocksPortable};
  if (sha1HasShaInstructions()) all.push_back(sha1BlocksShaNi);
  return all;
}

TEST(Sha1Test, StandardVectors) {
  struct Case {
    std::string input;
    const char* digest;
  } cases[] = {
      {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
      {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
      {std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
  };
  for (auto blocks : implementations()) {
    for (const auto& c : cases) {
      EXPECT_EQ(digestHex(c.input.data(), c.input.size(), blocks), c.digest) << c.input.size();
      // Split updates leave and refill the block buffer at every offset.
      for (std::size_t piece : {1u, 7u, 63u, 64u, 65u}) {
        if (c.input.size() > 100000 && piece < 63) continue;
        EXPECT_EQ(digestHex(c.input.data(), c.input.size(), blocks, piece), c.digest)
            << c.input.size() << "/" << piece;
      }
    }
  }
}

TEST(Sha1Test, PaddingBoundariesMatchSha1sum) {
  // Lengths where the padding and the bit count need one or two extra blocks.
  for (std::size_t length : {1u, 55u, 56u, 57u, 63u, 64u, 65u, 119u, 120u, 128u}) {
    std::string input(length, '\0');
    for (std::size_t i = 0; i < length; ++i) input[i] = static_cast<char>(i * 31 + 7);
    const std::string expected = sha1sumOf(input);
    ASSERT_EQ(expected.size(), 40u);
    for (auto blocks : implementations())
      EXPECT_EQ(digestHex(input.data(), length, blocks), expected) << length;
  }
}

TEST(Sha1Test, ShaInstructionsMatchPortableCode) {
  if (!sha1HasShaInstructions()) GTEST_SKIP() << "processor has no SHA instructions";
  EXPECT_EQ(sha1BestBlockFunction(), &sha1BlocksShaNi);
  std::mt19937 random(20240611);
  std::vector<uint8_t> data(std::size_t{64} * 40);
  for (int round = 0; round < 200; ++round) {
    for (auto& b : data) b = static_cast<uint8_t>(random());
    // Block runs of several lengths from random chaining words.
    uint32_t a[5], b[5];
    for (int i = 0; i < 5; ++i) a[i] = b[i] = static_cast<uint32_t>(random());
    const std::size_t blocks = 1 + random() % 40;
    sha1BlocksPortable(a, data.data(), blocks);
    sha1BlocksShaNi(b, data.data(), blocks);
    ASSERT_EQ(std::vector<uint32_t>(a, a + 5), std::vector<uint32_t>(b, b + 5)) << round;
    // Whole digests of random lengths.
    const std::size_t length = random() % data.size();
    ASSERT_EQ(digestHex(data.data(), length, sha1BlocksPortable),
              digestHex(data.data(), length, sha1BlocksShaNi));
  }
}

}  // namespace
