#include "tags/formats/ogg/OggCommentRewriter.h"

#include <gtest/gtest.h>
#include <ogg/ogg.h>
#include <vorbis/codec.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "support/ChildProcess.h"
#include "support/WavFixtures.h"

namespace {

using wavfix::Bytes;
using wavfix::TempDir;

// ---- Memory input and output -------------------------------------------------

struct MemoryInput {
  const Bytes* data = nullptr;
  size_t position = 0;
  size_t failAt = std::numeric_limits<size_t>::max();  // reads fail from this offset on
  bool failed = false;
};

size_t memoryRead(void* buffer, size_t size, size_t count, void* input) {
  auto* in = static_cast<MemoryInput*>(input);
  const size_t end = std::min(in->data->size(), in->failAt);
  if (in->position >= end) {
    in->failed = in->position >= in->failAt;
    return 0;
  }
  const size_t n = std::min(size * count, end - in->position);
  std::memcpy(buffer, in->data->data() + in->position, n);
  in->position += n;
  if (in->position >= in->failAt) in->failed = true;
  return n / size;
}

bool memoryFailed(void* input) { return static_cast<MemoryInput*>(input)->failed; }

struct MemoryOutput {
  Bytes data;
  size_t limit = std::numeric_limits<size_t>::max();  // writes beyond it are short
};

size_t memoryWrite(const void* buffer, size_t size, size_t count, void* output) {
  auto* out = static_cast<MemoryOutput*>(output);
  const size_t room = out->limit > out->data.size() ? out->limit - out->data.size() : 0;
  const size_t n = std::min(size * count, room);
  const auto* p = static_cast<const uint8_t*>(buffer);
  out->data.insert(out->data.end(), p, p + n);
  return n / size;
}

// ---- Fixtures ------------------------------------------------------------------

using testproc::shell;
using testproc::shellQuoted;

Bytes sine(int frames) {
  Bytes b(size_t(frames) * 4);
  for (int i = 0; i < frames; ++i) {
    const auto v = int16_t(4000 * std::sin(i * 0.05) * std::sin(i * 0.0003));
    for (int c = 0; c < 2; ++c) {
      b[size_t(i) * 4 + size_t(c) * 2] = uint8_t(v & 0xFF);
      b[size_t(i) * 4 + size_t(c) * 2 + 1] = uint8_t((v >> 8) & 0xFF);
    }
  }
  return b;
}

// An Ogg Vorbis file made by oggenc; comments are "KEY=value" texts.
Bytes oggenc(const TempDir& dir, int frames, int serial, const std::vector<std::string>& comments) {
  const std::string raw = dir.file("in.raw");
  const std::string out = dir.file("out.ogg");
  wavfix::writeBytes(raw, sine(frames));
  std::string command = "oggenc -Q -r -B 16 -C 2 -R 44100 -q 0 -s " + std::to_string(serial);
  for (const std::string& c : comments) command += " -c " + shellQuoted(c);
  EXPECT_TRUE(shell(command + " -o " + shellQuoted(out) + " " + shellQuoted(raw)));
  return wavfix::readBytes(out);
}

bool haveOggenc() { return wavfix::haveProgram("oggenc"); }
#define REQUIRE_OGGENC() \
  if (!haveOggenc()) GTEST_SKIP() << "oggenc is needed"

// The packets of the first logical stream and facts about its pages.
struct FirstStream {
  int serial = 0;
  std::vector<Bytes> packets;
  int64_t lastGranule = -1;
  bool endsWithEos = false;
  size_t pages = 0;
};

FirstStream firstStream(const Bytes& file) {
  FirstStream s;
  ogg_sync_state sync;
  ogg_sync_init(&sync);
  char* buffer = ogg_sync_buffer(&sync, long(file.size()));
  std::memcpy(buffer, file.data(), file.size());
  ogg_sync_wrote(&sync, long(file.size()));
  ogg_stream_state stream{};
  bool started = false;
  ogg_page page;
  while (ogg_sync_pageout(&sync, &page) == 1) {
    if (!started) {
      s.serial = ogg_page_serialno(&page);
      ogg_stream_init(&stream, s.serial);
      started = true;
    }
    if (ogg_page_serialno(&page) != s.serial) break;
    ++s.pages;
    s.lastGranule = ogg_page_granulepos(&page);
    s.endsWithEos = ogg_page_eos(&page) != 0;
    ogg_stream_pagein(&stream, &page);
    ogg_packet packet;
    while (ogg_stream_packetout(&stream, &packet) == 1)
      s.packets.emplace_back(packet.packet, packet.packet + packet.bytes);
  }
  if (started) ogg_stream_clear(&stream);
  ogg_sync_clear(&sync);
  return s;
}

// Vendor and comments of a comment header packet, as libvorbis reads them.
std::pair<std::string, std::vector<std::string>> parseComments(const FirstStream& s) {
  vorbis_info info;
  vorbis_comment vc;
  vorbis_info_init(&info);
  vorbis_comment_init(&vc);
  for (int i = 0; i < 2 && i < int(s.packets.size()); ++i) {
    ogg_packet p{};
    p.packet = const_cast<unsigned char*>(s.packets[size_t(i)].data());
    p.bytes = long(s.packets[size_t(i)].size());
    p.b_o_s = i == 0;
    EXPECT_EQ(vorbis_synthesis_headerin(&info, &vc, &p), 0) << "header " << i;
  }
  std::pair<std::string, std::vector<std::string>> result;
  result.first = vc.vendor ? vc.vendor : "";
  for (int i = 0; i < vc.comments; ++i) result.second.emplace_back(vc.user_comments[i]);
  vorbis_comment_clear(&vc);
  vorbis_info_clear(&info);
  return result;
}

struct Rewrite {
  int open = -1;
  int write = -1;
  std::string openError, writeError;
  MemoryOutput out;
};

// Opens, lets edit change the comments, writes.
template <class Edit>
Rewrite rewrite(const Bytes& input, Edit edit,
                size_t failReadAt = std::numeric_limits<size_t>::max(),
                size_t writeLimit = std::numeric_limits<size_t>::max()) {
  Rewrite r;
  MemoryInput in;
  in.data = &input;
  in.failAt = failReadAt;
  r.out.limit = writeLimit;
  std::unique_ptr<RewriterState> state = rewriterNew();
  r.open = rewriterOpenWith(*state, &in, memoryRead, memoryWrite, memoryFailed);
  if (state->lastError) r.openError = state->lastError;
  if (r.open == 0) {
    edit(*rewriterComments(*state));
    r.write = rewriterWrite(*state, &r.out);
    if (state->lastError) r.writeError = state->lastError;
  }
  rewriterFree(std::move(state));
  return r;
}

void keep(vorbis_comment&) {}

void replaceWith(vorbis_comment& vc, const std::vector<std::pair<const char*, const char*>>& tags) {
  vorbis_comment_clear(&vc);
  vorbis_comment_init(&vc);
  for (const auto& [key, value] : tags) vorbis_comment_add_tag(&vc, key, value);
}

// ---- Tests ---------------------------------------------------------------------

TEST(OggCommentRewriter, CommentPacketLayout) {
  vorbis_comment vc;
  vorbis_comment_init(&vc);
  vorbis_comment_add_tag(&vc, "A", "bc");
  vorbis_comment_add_tag(&vc, "D", "");
  // A slot without text is written with length 0.
  std::free(vc.user_comments[1]);
  vc.user_comments[1] = nullptr;
  const std::vector<unsigned char> packet = buildCommentPacket("Ven", vc);
  const std::vector<unsigned char> expected = {
      3, 'v', 'o', 'r', 'b', 'i', 's',                   // type and signature
      3, 0,   0,   0,   'V', 'e', 'n',                   // vendor
      2, 0,   0,   0,                                    // comment count
      4, 0,   0,   0,   'A', '=', 'b', 'c', 0, 0, 0, 0,  // the empty slot
      1};                                                // framing bit
  EXPECT_EQ(packet, expected);
  vorbis_comment_clear(&vc);

  vorbis_comment none;
  vorbis_comment_init(&none);
  EXPECT_EQ(
      buildCommentPacket("", none),
      (std::vector<unsigned char>{3, 'v', 'o', 'r', 'b', 'i', 's', 0, 0, 0, 0, 0, 0, 0, 0, 1}));
  vorbis_comment_clear(&none);
}

TEST(OggCommentRewriter, OpenFailuresSayWhy) {
  TempDir dir;
  struct Case {
    const char* name;
    Bytes input;
    const char* message;
  };
  std::vector<Case> cases = {
      {"empty", {}, "Input truncated or empty."},
      {"short noise", wavfix::filler(1000), "Input truncated or empty."},
      {"long noise", wavfix::filler(10000), "Input is not an Ogg bitstream."},
  };
  if (haveOggenc()) {
    const Bytes ogg = oggenc(dir, 4410, 7, {});
    // The identification page is 58 bytes; the comment and setup pages never arrive.
    cases.push_back({"cut after the first page", wavfix::slice(ogg, 0, 58 + 100),
                     "EOF before end of vorbis headers."});
  }
  if (wavfix::haveProgram("flac")) {
    const std::string raw = dir.file("f.raw");
    wavfix::writeBytes(raw, sine(4410));
    ASSERT_TRUE(
        shell("flac -s -f --ogg --force-raw-format --endian=little --sign=signed "
              "--channels=2 --bps=16 --sample-rate=44100 -o " +
              shellQuoted(dir.file("f.oga")) + " " + shellQuoted(raw)));
    cases.push_back({"Ogg FLAC", wavfix::readBytes(dir.file("f.oga")),
                     "Ogg bitstream does not contain vorbis data."});
  }
  for (const Case& c : cases) {
    const Rewrite r = rewrite(c.input, keep);
    EXPECT_EQ(r.open, -1) << c.name;
    EXPECT_EQ(r.openError, c.message) << c.name;
  }
}

TEST(OggCommentRewriter, UnchangedCommentsReproduceEveryPacket) {
  REQUIRE_OGGENC();
  TempDir dir;
  const Bytes input = oggenc(dir, 44100, 11, {"TITLE=Song", "ARTIST=\xC3\x85sa"});
  const Rewrite r = rewrite(input, keep);
  ASSERT_EQ(r.open, 0);
  ASSERT_EQ(r.write, 0) << r.writeError;
  const FirstStream before = firstStream(input);
  const FirstStream after = firstStream(r.out.data);
  EXPECT_EQ(after.serial, 11);
  EXPECT_EQ(after.packets, before.packets);  // headers and audio, byte for byte
  EXPECT_EQ(after.lastGranule, before.lastGranule);
  EXPECT_TRUE(after.endsWithEos);
  EXPECT_EQ(parseComments(after), parseComments(before));

  if (wavfix::haveProgram("ogginfo")) {
    const std::string path = dir.file("rewritten.ogg");
    wavfix::writeBytes(path, r.out.data);
    EXPECT_TRUE(shell("ogginfo " + shellQuoted(path) + " > " + shellQuoted(dir.file("info.txt")) +
                      " 2>&1"));
    const Bytes info = wavfix::readBytes(dir.file("info.txt"));
    const std::string text(info.begin(), info.end());
    EXPECT_EQ(text.find("WARNING"), std::string::npos) << text;
    EXPECT_EQ(text.find("ERROR"), std::string::npos) << text;
  }
}

TEST(OggCommentRewriter, NewCommentsKeepTheVendorAndTheAudio) {
  REQUIRE_OGGENC();
  TempDir dir;
  const Bytes input = oggenc(dir, 30000, 5, {"TITLE=Old"});
  const std::string big(70000, 'x');  // the comment header spans several pages
  const Rewrite r = rewrite(input, [&](vorbis_comment& vc) {
    replaceWith(vc, {{"TITLE", "New"}, {"COVERART", big.c_str()}});
  });
  ASSERT_EQ(r.write, 0) << r.writeError;
  const FirstStream before = firstStream(input);
  const FirstStream after = firstStream(r.out.data);
  const auto [vendorBefore, commentsBefore] = parseComments(before);
  const auto [vendorAfter, commentsAfter] = parseComments(after);
  EXPECT_EQ(vendorAfter, vendorBefore);
  EXPECT_EQ(commentsAfter, (std::vector<std::string>{"TITLE=New", "COVERART=" + big}));
  ASSERT_EQ(after.packets.size(), before.packets.size());
  EXPECT_EQ(after.packets[0], before.packets[0]);
  EXPECT_TRUE(
      std::equal(after.packets.begin() + 2, after.packets.end(), before.packets.begin() + 2));
  EXPECT_EQ(after.lastGranule, before.lastGranule);
}

TEST(OggCommentRewriter, AShortenedLastBlockKeepsItsGranulePosition) {
  REQUIRE_OGGENC();
  TempDir dir;
  // 44100 + 333 samples: the last packet's position lies below the running count.
  const Bytes input = oggenc(dir, 44433, 3, {});
  ASSERT_EQ(firstStream(input).lastGranule, 44433);
  const Rewrite r = rewrite(input, keep);
  ASSERT_EQ(r.write, 0);
  const FirstStream after = firstStream(r.out.data);
  EXPECT_EQ(after.lastGranule, 44433);
  EXPECT_TRUE(after.endsWithEos);
}

TEST(OggCommentRewriter, ChainedStreamsAfterTheFirstAreCopiedPageByPage) {
  REQUIRE_OGGENC();
  TempDir dir;
  const Bytes first = oggenc(dir, 20000, 1, {"TITLE=One"});
  const Bytes second = oggenc(dir, 15000, 2, {"TITLE=Two"});
  const Bytes chained = wavfix::concat({first, second});
  const Rewrite r = rewrite(chained, [](vorbis_comment& vc) {
    replaceWith(vc, {{"TITLE", "Uno"}});
  });
  ASSERT_EQ(r.write, 0) << r.writeError;
  const FirstStream out = firstStream(r.out.data);
  EXPECT_EQ(parseComments(out).second, std::vector<std::string>{"TITLE=Uno"});
  EXPECT_EQ(out.packets.size(), firstStream(first).packets.size());
  ASSERT_GE(r.out.data.size(), second.size());
  EXPECT_TRUE(std::equal(second.begin(), second.end(), r.out.data.end() - long(second.size())));
}

TEST(OggCommentRewriter, ShortWritesAndReadErrorsFailTheWrite) {
  REQUIRE_OGGENC();
  TempDir dir;
  const Bytes first = oggenc(dir, 5 * 44100, 1, {});
  const Bytes chained = wavfix::concat({first, oggenc(dir, 8000, 2, {})});
  const size_t headerBytes = size_t(4096) * 2;  // well past the three header packets
  ASSERT_GT(first.size(), headerBytes + 4096);
  const std::string message =
      "Error writing stream to output. Output stream may be corrupted or truncated.";
  // Writes cut in the header pages, in the audio, and in the copied tail.
  for (const size_t limit : {size_t(10), size_t(4000), first.size() + 100}) {
    const Rewrite r = rewrite(chained, keep, std::numeric_limits<size_t>::max(), limit);
    EXPECT_EQ(r.write, -1) << limit;
    EXPECT_EQ(r.writeError, message) << limit;
    EXPECT_LE(r.out.data.size(), limit);
  }
  // The input failing (not ending) in the audio or in the tail.
  for (const size_t failAt : {headerBytes + 1000, first.size() + 1000}) {
    const Rewrite r = rewrite(chained, keep, failAt);
    ASSERT_EQ(r.open, 0) << failAt;
    EXPECT_EQ(r.write, -1) << failAt;
    EXPECT_EQ(r.writeError, message) << failAt;
  }
  // An input that simply ends early is copied as far as it goes.
  const Bytes cut = wavfix::slice(first, 0, long(first.size() / 2));
  const Rewrite r = rewrite(cut, keep);
  EXPECT_EQ(r.write, 0);
}

TEST(OggCommentRewriter, AStateIsWrittenOnceAndFreedSafely) {
  REQUIRE_OGGENC();
  TempDir dir;
  const Bytes input = oggenc(dir, 4410, 9, {});
  MemoryInput in;
  in.data = &input;
  std::unique_ptr<RewriterState> state = rewriterNew();
  ASSERT_EQ(rewriterOpenWith(*state, &in, memoryRead, memoryWrite, memoryFailed), 0);
  MemoryOutput out;
  EXPECT_EQ(rewriterWrite(*state, &out), 0);
  EXPECT_TRUE(state->mainPacket.empty());
  EXPECT_TRUE(state->setupPacket.empty());
  MemoryOutput again;
  EXPECT_EQ(rewriterWrite(*state, &again), -1);
  EXPECT_TRUE(again.data.empty());
  rewriterClear(*state);
  EXPECT_EQ(state->lastError, nullptr);
  rewriterFree(std::move(state));
  rewriterFree(nullptr);

  std::unique_ptr<RewriterState> never = rewriterNew();
  EXPECT_EQ(rewriterWrite(*never, &out), -1);  // never opened
}

}  // namespace
