// Ogg Vorbis files arrive from anywhere. Whatever the bytes, opening and
// rewriting must not crash or over-read, and a rewrite that succeeds must
// give a stream that opens again with the comments it was given.
//
// Ogg pages carry checksums, so random bytes almost never form a page. The
// first byte therefore chooses: odd, the rest is the file as it is; even, the
// rest is cut into packets (two length bytes, then the bytes) that are paged
// here with valid checksums, the first behind a well-formed identification
// header, with serial numbers, granule positions and page breaks taken from
// the input too.
#include <ogg/ogg.h>
#include <vorbis/codec.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "tags/formats/ogg/OggCommentRewriter.h"

namespace {

using Bytes = std::vector<unsigned char>;

struct Input {
  const unsigned char* data;
  size_t size;
  size_t position = 0;
};

size_t readInput(void* buffer, size_t size, size_t count, void* input) {
  auto* in = static_cast<Input*>(input);
  const size_t n = std::min(size * count, in->size - in->position);
  if (n) std::memcpy(buffer, in->data + in->position, n);
  in->position += n;
  return n / size;
}

size_t writeOutput(const void* buffer, size_t size, size_t count, void* output) {
  auto* out = static_cast<Bytes*>(output);
  if (out->size() > (size_t(64) << 20)) return 0;  // a short write past 64 MiB
  const auto* p = static_cast<const unsigned char*>(buffer);
  out->insert(out->end(), p, p + size * count);
  return count;
}

// Vorbis I identification header: 2 channels, 44100 Hz, block sizes 256 and 2048.
const unsigned char kIdentification[30] = {1,    'v',  'o',  'r',  'b', 'i', 's', 0, 0,    0,
                                           0,    2,    0x44, 0xAC, 0,   0,   0,   0, 0,    0,
                                           0x80, 0x38, 1,    0,    0,   0,   0,   0, 0xB8, 1};

struct Reader {
  const uint8_t* p;
  size_t n;
  size_t at = 0;
  bool more() const { return at < n; }
  uint8_t byte() { return at < n ? p[at++] : 0; }
  Bytes take(size_t count) {
    count = std::min(count, n - at);
    Bytes b(p + at, p + at + count);
    at += count;
    return b;
  }
};

void appendPage(Bytes& file, const ogg_page& page) {
  file.insert(file.end(), page.header, page.header + page.header_len);
  file.insert(file.end(), page.body, page.body + page.body_len);
}

Bytes buildStream(const uint8_t* data, size_t size) {
  Reader r{data, size};
  Bytes file;
  ogg_stream_state os;
  int serial = r.byte();
  ogg_stream_init(&os, serial);
  ogg_packet first{};
  first.packet = const_cast<unsigned char*>(kIdentification);
  first.bytes = sizeof kIdentification;
  first.b_o_s = 1;
  ogg_stream_packetin(&os, &first);
  ogg_page page;
  int64_t granule = 0;
  for (int packets = 0; r.more() && packets < 2000; ++packets) {
    const uint8_t control = r.byte();
    const size_t length = size_t(r.byte()) | size_t(r.byte() & 0x3F) << 8;
    Bytes body = r.take(length);
    ogg_packet p{};
    p.packet = body.data();
    p.bytes = long(body.size());
    granule += control & 0x0F;
    p.granulepos = (control & 0x10) ? -1 : granule;
    p.e_o_s = (control & 0xE0) == 0xE0;
    ogg_stream_packetin(&os, &p);
    if (control & 0x20) {
      while (ogg_stream_flush(&os, &page)) appendPage(file, page);
    } else {
      while (ogg_stream_pageout(&os, &page)) appendPage(file, page);
    }
    if (p.e_o_s) {  // a further logical stream follows
      ogg_stream_clear(&os);
      serial = r.byte() ^ 0x100;
      ogg_stream_init(&os, serial);
    }
  }
  while (ogg_stream_flush(&os, &page)) appendPage(file, page);
  ogg_stream_clear(&os);
  return file;
}

// Opens; on success fills the comments and writes. The output, or empty.
Bytes rewriteOnce(const unsigned char* data, size_t size, int extra, bool keepOld,
                  std::vector<std::string>* written) {
  Input in{data, size};
  std::unique_ptr<RewriterState> state = rewriterNew();
  Bytes out;
  if (rewriterOpenWith(*state, &in, readInput, writeOutput) != 0) {
    if (!state->lastError) std::abort();  // a failed open always says why
    return {};
  }
  vorbis_comment* vc = rewriterComments(*state);
  std::vector<std::string> kept;
  if (keepOld)
    for (int i = 0; i < vc->comments; ++i)
      if (vc->user_comments[i]) kept.emplace_back(vc->user_comments[i]);
  vorbis_comment_clear(vc);
  vorbis_comment_init(vc);
  vorbis_comment_add_tag(vc, "TITLE", "fuzz");
  for (int i = 0; i < extra; ++i) vorbis_comment_add_tag(vc, "X", std::to_string(i).c_str());
  for (const std::string& k : kept) vorbis_comment_add_tag(vc, "OLD", k.c_str());
  if (written)
    for (int i = 0; i < vc->comments; ++i) written->emplace_back(vc->user_comments[i]);
  if (rewriterWrite(*state, &out) != 0) return {};
  rewriterFree(std::move(state));
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  Bytes file;
  if (data[0] & 1)
    file.assign(data + 1, data + size);
  else
    file = buildStream(data + 1, size - 1);

  std::vector<std::string> written;
  const Bytes out =
      rewriteOnce(file.data(), file.size(), data[0] >> 5, (data[0] & 2) != 0, &written);
  if (out.empty()) return 0;

  // The rewritten stream opens again and carries the comments given.
  Input again{out.data(), out.size()};
  std::unique_ptr<RewriterState> state = rewriterNew();
  if (rewriterOpenWith(*state, &again, readInput, writeOutput) != 0) std::abort();
  const vorbis_comment* vc = rewriterComments(*state);
  if (vc->comments != int(written.size())) std::abort();
  for (int i = 0; i < vc->comments; ++i)
    if (written[size_t(i)] != vc->user_comments[i]) std::abort();
  return 0;
}
