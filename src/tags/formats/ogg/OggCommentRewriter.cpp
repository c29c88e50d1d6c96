/*
 * Replaces the comment header of a Vorbis stream in an Ogg file and carries the audio packets over
 * without decoding them. Opening reads the three header packets, keeps the first and third as
 * bytes and leaves the comments decoded for the caller to edit. Writing then sends out the kept
 * headers around a rebuilt comment packet, repages the audio and copies whatever follows the first
 * logical stream. Both steps share one sync buffer and one input position, so the order is open,
 * edit, write once, and the input must stay open until the write is done.
 */
#include "tags/formats/ogg/OggCommentRewriter.h"

#include <cstring>

namespace {

constexpr long kChunk = 4096;

const char* const kTruncated = "Input truncated or empty.";
const char* const kNotOgg = "Input is not an Ogg bitstream.";
const char* const kFirstPage = "Error reading first page of Ogg bitstream.";
const char* const kInitialHeader = "Error reading initial header packet.";
const char* const kNotVorbis = "Ogg bitstream does not contain vorbis data.";
const char* const kCorruptSecondary = "Corrupt secondary header.";
const char* const kHeadersEof = "EOF before end of vorbis headers.";
const char* const kCorruptData = "Corrupt or missing data, continuing...";
const char* const kWriteError =
    "Error writing stream to output. Output stream may be corrupted or truncated.";

std::size_t fileRead(void* buffer, std::size_t size, std::size_t count, void* input) {
  return std::fread(buffer, size, count, static_cast<FILE*>(input));
}
std::size_t fileWrite(const void* buffer, std::size_t size, std::size_t count, void* output) {
  return std::fwrite(buffer, size, count, static_cast<FILE*>(output));
}
bool fileFailed(void* input) { return std::ferror(static_cast<FILE*>(input)) != 0; }

// One chunk of input into the sync buffer; the byte count (0 at the end).
long readChunk(RewriterState& s) {
  char* buffer = ogg_sync_buffer(&s.sync, kChunk);
  if (!buffer) return 0;
  const std::size_t n = s.read(buffer, 1, std::size_t(kChunk), s.input);
  // A short read means either the end or a failure, and callers see 0 for both in the end;
  // readError keeps the difference for writeStream.
  if (n < std::size_t(kChunk) && s.readFailed && s.readFailed(s.input)) s.readError = true;
  ogg_sync_wrote(&s.sync, long(n));
  return long(n);
}

// Packet memory belongs to the libogg stream and is reused by later calls on it, so headers needed
// at write time are copied out.
std::vector<unsigned char> copyPacket(const ogg_packet& p) {
  if (!p.packet || p.bytes <= 0) return {};
  return std::vector<unsigned char>(p.packet, p.packet + p.bytes);
}

// rewriterClear resets lastError, so the message can only be stored after it.
int failOpen(RewriterState& s, const char* message) {
  rewriterClear(s);
  s.lastError = message;  // kept so that the caller can tell why
  return -1;
}

bool writeBytes(RewriterState& s, const unsigned char* data, long length, void* output) {
  if (length <= 0) return true;
  return s.write(data, 1, std::size_t(length), output) == std::size_t(length);
}

bool writePage(RewriterState& s, const ogg_page& page, void* output) {
  return writeBytes(s, page.header, page.header_len, output) &&
         writeBytes(s, page.body, page.body_len, output);
}

// The next packet of the first logical stream. False at its end, or when a
// page of another stream was met (extraPage set, the page left in page).
bool nextPacket(RewriterState& s, ogg_packet& packet, ogg_page& page) {
  for (;;) {
    int r;
    while ((r = ogg_stream_packetout(&s.stream, &packet)) != 0) {
      if (r > 0) return true;  // r < 0: a gap in the data, passed over
    }
    // Tested only after the packets have been drained, so those of the last page are still
    // delivered.
    if (s.endOfInput) return false;
    // A negative result means bytes were skipped to find a page, and the search goes on; only 0
    // calls for more input.
    while ((r = ogg_sync_pageout(&s.sync, &page)) <= 0) {
      if (r == 0 && readChunk(s) == 0) return false;
    }
    // The serial is tested first: a page of another stream is never fed to
    // this one, even when it ends its own stream.
    if (ogg_page_serialno(&page) != s.serial) {
      s.endOfInput = true;
      s.extraPage = true;
      return false;
    }
    if (ogg_page_eos(&page)) s.endOfInput = true;
    ogg_stream_pagein(&s.stream, &page);
  }
}

// Frees the libogg state on each of writeStream's early returns.
struct OutStream {
  ogg_stream_state state{};
  explicit OutStream(int serial) { ogg_stream_init(&state, serial); }
  ~OutStream() { ogg_stream_clear(&state); }
  OutStream(const OutStream&) = delete;
  OutStream& operator=(const OutStream&) = delete;
};

// Lowest byte first: 258 becomes 2, 1, 0, 0.
void putLittle32(std::vector<unsigned char>& out, uint32_t v) {
  out.push_back(static_cast<unsigned char>(v));
  out.push_back(static_cast<unsigned char>(v >> 8));
  out.push_back(static_cast<unsigned char>(v >> 16));
  out.push_back(static_cast<unsigned char>(v >> 24));
}

// Writes the stream; true when every write succeeded.
bool writeStream(RewriterState& s, void* output) {
  OutStream out(s.serial);
  // Built at write time, so edits made through rewriterComments up to this call are included.
  std::vector<unsigned char> commentBytes = buildCommentPacket(s.vendor, s.comments);

  ogg_packet mainHeader{};
  mainHeader.packet = s.mainPacket.data();
  mainHeader.bytes = long(s.mainPacket.size());
  mainHeader.b_o_s = 1;
  ogg_packet commentHeader{};
  commentHeader.packet = commentBytes.data();
  commentHeader.bytes = long(commentBytes.size());
  commentHeader.packetno = 1;
  ogg_packet setupHeader{};
  setupHeader.packet = s.setupPacket.data();
  setupHeader.bytes = long(s.setupPacket.size());
  setupHeader.packetno = 2;
  ogg_stream_packetin(&out.state, &mainHeader);
  ogg_stream_packetin(&out.state, &commentHeader);
  ogg_stream_packetin(&out.state, &setupHeader);

  ogg_page page{};
  // Flushing forces the headers out completely, so the first audio packet starts on a fresh page
  // as Vorbis in Ogg requires.
  while (ogg_stream_flush(&out.state, &page))
    if (!writePage(s, page, output)) return false;

  // Audio packets: granule positions follow from the block sizes.
  ogg_int64_t granule = 0;
  bool flushNext = false, pageNext = false;
  ogg_packet packet{};
  ogg_page inPage{};
  while (nextPacket(s, packet, inPage)) {
    long blockSize = vorbis_packet_blocksize(&s.info, &packet);
    if (blockSize > 0) {  // anything else is not an audio packet: no samples
      // Each block overlaps its neighbour, so a packet completes a quarter of the two sizes added:
      // 2048 after 256 gives 576 samples. The first audio packet completes none.
      if (s.previousBlockSize != 0) granule += (blockSize + s.previousBlockSize) / 4;
      s.previousBlockSize = int32_t(blockSize);
    }
    // The flags were set by the previous packet. Acting on them before the new packet goes in lets
    // a page end with that previous packet, whose position is the one the page must carry.
    if (flushNext) {
      if (ogg_stream_flush(&out.state, &page) && !writePage(s, page, output)) return false;
    } else if (pageNext) {
      if (ogg_stream_pageout(&out.state, &page) && !writePage(s, page, output)) return false;
    }
    // libogg reports -1 for a packet that is not the last to end on its input page; the counted
    // position fills the gap, because the new page may end at a different packet.
    if (packet.granulepos == -1) {
      packet.granulepos = granule;
      ogg_stream_packetin(&out.state, &packet);
      flushNext = pageNext = false;
    } else if (packet.granulepos < granule) {
      // A shortened last block: its own position holds, on a page of its own.
      ogg_stream_packetin(&out.state, &packet);
      // Counting resumes from the stored position: with granule at 5760 and a packet marked 5000,
      // it becomes 5000.
      granule = packet.granulepos;
      flushNext = true;
      pageNext = false;
    } else {
      ogg_stream_packetin(&out.state, &packet);
      pageNext = true;
      flushNext = false;
    }
  }
  // nextPacket answers false for a failed read as well as for the end; without this test a cut-off
  // input would pass as a finished stream.
  if (s.readError) return false;

  // Set before the flush so that the last page written from the pending packets carries the
  // end-of-stream mark.
  out.state.e_o_s = 1;
  while (ogg_stream_flush(&out.state, &page))
    if (!writePage(s, page, output)) return false;

  // nextPacket has already taken this page out of the sync buffer, so the loop below would miss
  // it. It points into that buffer and must be written before the next read.
  if (s.extraPage && !writePage(s, inPage, output)) return false;

  // Whatever follows the first logical stream, page by page.
  for (;;) {
    const int r = ogg_sync_pageout(&s.sync, &page);
    if (r == 0) {
      if (readChunk(s) == 0) {
        s.endOfInput = true;
        break;
      }
      continue;
    }
    if (r < 0) {
      // Does not fail the write: rewriterWrite can answer 0 with this message still set.
      s.lastError = kCorruptData;
      continue;
    }
    if (!writeBytes(s, page.header, page.header_len, output)) {
      std::fputs("Bumming out\n", stderr);
      return false;
    }
    if (!writeBytes(s, page.body, page.body_len, output)) {
      std::fputs("Bumming out 2\n", stderr);
      return false;
    }
  }
  return s.endOfInput && !s.readError;
}

}  // namespace

RewriterState::~RewriterState() { rewriterClear(*this); }

std::unique_ptr<RewriterState> rewriterNew() { return std::make_unique<RewriterState>(); }

// The three ready flags tell which library structures were set up, so this works after a partly
// failed open and may be called repeatedly.
void rewriterClear(RewriterState& s) {
  if (s.vorbisReady) {
    vorbis_comment_clear(&s.comments);
    vorbis_info_clear(&s.info);
  }
  if (s.streamReady) ogg_stream_clear(&s.stream);
  if (s.syncReady) ogg_sync_clear(&s.sync);
  s.sync = ogg_sync_state{};
  s.stream = ogg_stream_state{};
  s.comments = vorbis_comment{};
  s.info = vorbis_info{};
  s.read = nullptr;
  s.write = nullptr;
  s.readFailed = nullptr;
  s.input = nullptr;
  s.serial = 0;
  s.mainPacket.clear();
  s.mainPacket.shrink_to_fit();
  s.setupPacket.clear();
  s.setupPacket.shrink_to_fit();
  s.lastError = nullptr;
  s.vendor.clear();
  s.previousBlockSize = 0;
  s.extraPage = s.endOfInput = s.readError = false;
  s.syncReady = s.streamReady = s.vorbisReady = false;
}

void rewriterFree(std::unique_ptr<RewriterState> state) { state.reset(); }

// Answers 0, or -1 with lastError set and the state cleared, which makes a later write refuse.
// Nothing here closes the input.
int rewriterOpenWith(RewriterState& s, void* input, RewriterRead read, RewriterWriteFunction write,
                     RewriterReadFailed readFailed) {
  rewriterClear(s);
  s.input = input;
  s.read = read;
  s.write = write;
  s.readFailed = readFailed;
  ogg_sync_init(&s.sync);
  s.syncReady = true;

  const long first = readChunk(s);
  ogg_page page{};
  // The first page must lie at the very start and fit in one chunk. Without it, a 100-byte input
  // counts as truncated, while a full 4096-byte chunk counts as not Ogg.
  if (ogg_sync_pageout(&s.sync, &page) != 1)
    return failOpen(s, first < kChunk ? kTruncated : kNotOgg);

  s.serial = ogg_page_serialno(&page);
  ogg_stream_init(&s.stream, s.serial);
  s.streamReady = true;
  vorbis_info_init(&s.info);
  vorbis_comment_init(&s.comments);
  s.vorbisReady = true;

  if (ogg_stream_pagein(&s.stream, &page) < 0) return failOpen(s, kFirstPage);
  ogg_packet packet{};
  if (ogg_stream_packetout(&s.stream, &packet) != 1) return failOpen(s, kInitialHeader);
  if (vorbis_synthesis_headerin(&s.info, &s.comments, &packet) < 0) return failOpen(s, kNotVorbis);
  s.mainPacket = copyPacket(packet);

  // The comment and setup headers.
  int got = 0;
  // The inner loops use up the buffered pages and packets before the outer one reads more. got is
  // 0 while waiting for the comment header and 1 for the setup header.
  while (got < 2) {
    while (got < 2) {
      int r = ogg_sync_pageout(&s.sync, &page);
      if (r == 0) break;
      if (r < 0) continue;
      ogg_stream_pagein(&s.stream, &page);
      while (got < 2) {
        r = ogg_stream_packetout(&s.stream, &packet);
        if (r == 0) break;
        if (r < 0) return failOpen(s, kCorruptSecondary);
        vorbis_synthesis_headerin(&s.info, &s.comments, &packet);
        // Only the setup header is kept as bytes; the comment header lives on decoded in
        // s.comments.
        if (got == 1) s.setupPacket = copyPacket(packet);
        ++got;
      }
    }
    // The read happens even when both headers are in; its bytes wait in the sync buffer for the
    // write, and an end of input is then no error.
    if (readChunk(s) == 0 && got < 2) return failOpen(s, kHeadersEof);
  }

  s.vendor = s.comments.vendor ? s.comments.vendor : "";
  return 0;
}

int rewriterOpen(RewriterState& state, FILE* input) {
  return rewriterOpenWith(state, input, fileRead, fileWrite, fileFailed);
}

// Points into the state, so it must not be used after the state is freed. Entries should be
// changed through libvorbis, which frees them on clearing. A changed vendor field has no effect:
// the copy taken at opening is written.
vorbis_comment* rewriterComments(RewriterState& state) { return &state.comments; }

int rewriterWrite(RewriterState& s, void* output) {
  if (!s.syncReady || !s.write) {  // never opened, or written already
    s.lastError = kWriteError;
    return -1;
  }
  s.endOfInput = false;
  s.extraPage = false;
  const bool ok = writeStream(s, output);
  // A state is written at most once.
  s.mainPacket.clear();
  s.mainPacket.shrink_to_fit();
  s.setupPacket.clear();
  s.setupPacket.shrink_to_fit();
  // The null function is what turns a second call away; syncReady stays set until the state is
  // cleared.
  s.write = nullptr;
  if (!ok) {
    // Covers failed reads too, and replaces a corrupt-data message set on the way.
    s.lastError = kWriteError;
    return -1;
  }
  return 0;
}

std::vector<unsigned char> buildCommentPacket(const std::string& vendor,
                                              const vorbis_comment& comments) {
  const int count = comments.comments > 0 ? comments.comments : 0;
  // Counts type byte and name, vendor length and text, comment count and framing byte. Vendor
  // "abc" with the one comment "A=b" gives 19 + 7 = 26 bytes.
  std::size_t size = 7 + 4 + vendor.size() + 4 + 1;
  for (int i = 0; i < count; ++i)
    if (comments.user_comments[i]) size += 4 + std::size_t(comments.comment_lengths[i]);
  std::vector<unsigned char> out;
  // The extra 4 bytes per comment leave room for the length fields of null entries, which the sum
  // above passes over.
  out.reserve(size + 4 * std::size_t(count));
  out.push_back(3);
  for (const char c : {'v', 'o', 'r', 'b', 'i', 's'}) out.push_back(static_cast<unsigned char>(c));
  putLittle32(out, uint32_t(vendor.size()));
  out.insert(out.end(), vendor.begin(), vendor.end());
  putLittle32(out, uint32_t(count));
  for (int i = 0; i < count; ++i) {
    const char* text = comments.user_comments[i];
    // A null entry is written with length 0 rather than dropped, so the count written before the
    // list stays true.
    const int length = text && comments.comment_lengths[i] > 0 ? comments.comment_lengths[i] : 0;
    putLittle32(out, uint32_t(length));
    out.insert(out.end(), text, text + length);
  }
  out.push_back(1);  // framing bit, padded to a whole byte
  return out;
}
