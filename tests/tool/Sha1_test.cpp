/*
 * Checks the SHA-1 code against published vectors, the sha1sum program, OpenSSL and its own
 * portable version. A context carries a pointer to its block function, and the tests replace that
 * pointer after sha1Start to force one implementation. Input is fed whole, in fixed pieces or in
 * random pieces, alone or as two streams side by side, because the block buffer between updates is
 * where splits matter. Code that needs the processor's SHA instructions is entered only after a
 * check that they exist.
 */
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
#include "support/OpenSslSha1.h"

namespace {

using testtext::hex;

// A null block function keeps the one the context started with, and a piece of 0 means a single
// update with everything. Empty input makes no update at all, so it tests start followed directly
// by finish.
std::string digestHex(const void* data, std::size_t length, Sha1BlockFunction blocks = nullptr,
                      std::size_t piece = 0) {
  Sha1Context c;
  sha1Start(c);
  // Must follow sha1Start, so that starting the context cannot undo the choice.
  if (blocks) c.blocks = blocks;
  const auto* p = static_cast<const uint8_t*>(data);
  // The piece must end up above zero or the loop below would not advance; for empty input it
  // becomes 1 and the loop is skipped.
  if (piece == 0) piece = length ? length : 1;
  for (std::size_t done = 0; done < length; done += piece)
    sha1Update(c, p + done, std::min(piece, length - done));
  uint8_t d[kSha1DigestSize];
  sha1Finish(c, d);
  return hex(d, sizeof d);
}

// Gets an independent digest by running sha1sum on a temporary file. A failure shows as a result
// that is not 40 characters long, which the caller checks before comparing.
std::string sha1sumOf(const std::string& bytes) {
  std::string dir = (std::filesystem::temp_directory_path() / "sha1test-XXXXXX").string();
  // mkdtemp replaces the six X characters in place, so it needs the string's own writable buffer.
  if (!mkdtemp(dir.data())) return "mkdtemp failed";
  std::string path = dir + "/data";
  // The unnamed stream is closed at the end of this statement, so the bytes are in the file before
  // sha1sum reads it.
  std::ofstream(path, std::ios::binary) << bytes;
  std::string result;
  if (FILE* p = popen(("sha1sum '" + path + "'").c_str(), "r")) {
    char line[128] = {};
    // The line starts with the 40 hex digits of the digest; the file name after them is dropped.
    if (fgets(line, sizeof line, p)) result.assign(line, 40);
    pclose(p);
  }
  std::filesystem::remove_all(dir);
  return result;
}

// The second entry is added only where the processor can run it, since calling it elsewhere would
// stop the test with an illegal instruction.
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
        // Pieces of 1 and 7 would need a million and about 143,000 updates for the longest input,
        // so that input gets just the larger pieces.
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
    // The step 31 is odd, so no byte value repeats within 128 bytes and a swapped or skipped byte
    // changes the input.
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
  // A fixed seed gives the same data on every run, so a failing round can be repeated.
  std::mt19937 random(20240611);
  std::vector<uint8_t> data(std::size_t{64} * 40);
  for (int round = 0; round < 200; ++round) {
    for (auto& b : data) b = static_cast<uint8_t>(random());
    // Block runs of several lengths from random chaining words.
    uint32_t a[5], b[5];
    // Both arrays start equal because the block functions update the chaining words in place.
    for (int i = 0; i < 5; ++i) a[i] = b[i] = static_cast<uint32_t>(random());
    // From 1 to 40 blocks, which never runs past the 40-block buffer.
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

// The block functions of each path on this processor: the single-stream
// one and its two-stream partner.
struct Path {
  const char* name;
  Sha1BlockFunction blocks;
  // Takes both chaining states and both inputs but a single block count, so the two streams always
  // advance by the same number of blocks.
  Sha1PairBlockFunction pair;
};

std::vector<Path> paths() {
  std::vector<Path> all{{"portable", sha1BlocksPortable, sha1BlocksPortablePair}};
  if (sha1HasShaInstructions())
    all.push_back({"SHA instructions", sha1BlocksShaNi, sha1BlocksShaNiPair});
  return all;
}

// Finishing consumes the context, so call this once, after the last update.
std::string finishHex(Sha1Context& c) {
  uint8_t d[kSha1DigestSize];
  sha1Finish(c, d);
  return hex(d, sizeof d);
}

TEST(Sha1Test, TwoStreamBlocksMatchOneStreamBlocks) {
  std::mt19937 random(7);
  std::vector<uint8_t> first(std::size_t{64} * 33), second(first.size());
  for (const Path& path : paths()) {
    for (int round = 0; round < 50; ++round) {
      for (auto& b : first) b = static_cast<uint8_t>(random());
      for (auto& b : second) b = static_cast<uint8_t>(random());
      uint32_t a1[5], b1[5], a2[5], b2[5];
      for (int i = 0; i < 5; ++i) {
        a1[i] = a2[i] = static_cast<uint32_t>(random());
        b1[i] = b2[i] = static_cast<uint32_t>(random());
      }
      // From 0 to 33 blocks. With 0, both states must come back unchanged.
      const std::size_t blocks = random() % 34;
      path.pair(a1, first.data(), b1, second.data(), blocks);
      // The portable single-stream code is the reference for every path, including the pair built
      // on SHA instructions.
      sha1BlocksPortable(a2, first.data(), blocks);
      sha1BlocksPortable(b2, second.data(), blocks);
      ASSERT_EQ(std::vector<uint32_t>(a1, a1 + 5), std::vector<uint32_t>(a2, a2 + 5))
          << path.name << " " << round;
      ASSERT_EQ(std::vector<uint32_t>(b1, b1 + 5), std::vector<uint32_t>(b2, b2 + 5))
          << path.name << " " << round;
    }
  }
}

// Each path, fed in pieces of odd and block-boundary lengths, one stream
// alone and two side by side with different lengths, gives OpenSSL's values.
TEST(Sha1Test, BothPathsMatchOpenSslAtEveryLengthAndSplit) {
  std::mt19937 random(11);
  std::vector<uint8_t> data(3 * 8192 + 77);
  for (auto& b : data) b = static_cast<uint8_t>(random());
  const std::size_t lengths[] = {0,    1,    3,    55,        56,    57,    63,    64,
                                 65,   119,  120,  127,       128,   129,   4095,  4096,
                                 8191, 8192, 8193, 8192 + 63, 16384, 16385, 24576, data.size()};
  const std::size_t pieces[] = {1, 7, 63, 64, 65, 1000, 8192};
  for (const Path& path : paths()) {
    for (std::size_t length : lengths) {
      const std::string expected = testtext::openSslSha1(data.data(), length);
      for (std::size_t piece : pieces) {
        // Keeps the smallest pieces away from the inputs of 16384 bytes and more.
        if (piece < 63 && length > 9000) continue;
        Sha1Context c;
        sha1Start(c);
        c.blocks = path.blocks;
        for (std::size_t done = 0; done < length; done += piece)
          sha1Update(c, data.data() + done, std::min(piece, length - done));
        ASSERT_EQ(finishHex(c), expected) << path.name << " " << length << "/" << piece;
      }
    }
    // Two streams: the second starts elsewhere and takes different pieces,
    // so the two block buffers fill at different offsets.
    for (int round = 0; round < 300; ++round) {
      const std::size_t firstLength = lengths[random() % std::size(lengths)];
      const std::size_t secondStart = random() % 100;
      // Starting up to 99 bytes in leaves less data, so the length is cut to fit: from offset 50,
      // the full 24653 bytes become 24603.
      const std::size_t secondLength =
          std::min(lengths[random() % std::size(lengths)], data.size() - secondStart);
      const uint8_t* second = data.data() + secondStart;
      Sha1Context a, b;
      sha1Start(a);
      sha1Start(b);
      a.blocks = b.blocks = path.blocks;
      // Contexts on different block functions are fed one after the other.
      if (round % 10 == 9) b.blocks = sha1BlocksPortable;
      std::size_t doneA = 0, doneB = 0;
      while (doneA < firstLength || doneB < secondLength) {
        // A take may be 0, and is always 0 once its stream is used up, so the pair update is also
        // run with one side empty while the other goes on.
        const std::size_t takeA = std::min<std::size_t>(random() % 9000, firstLength - doneA);
        const std::size_t takeB = std::min<std::size_t>(random() % 9000, secondLength - doneB);
        // About a quarter of the steps use single updates, so bytes left in a block buffer by one
        // kind of update must be picked up correctly by the other.
        if (random() % 4 == 0) {
          sha1Update(a, data.data() + doneA, takeA);
          sha1Update(b, second + doneB, takeB);
        } else {
          sha1UpdatePair(a, data.data() + doneA, takeA, b, second + doneB, takeB);
        }
        doneA += takeA;
        doneB += takeB;
      }
      ASSERT_EQ(finishHex(a), testtext::openSslSha1(data.data(), firstLength))
          << path.name << " round " << round;
      ASSERT_EQ(finishHex(b), testtext::openSslSha1(second, secondLength))
          << path.name << " round " << round;
    }
  }
}

}  // namespace
