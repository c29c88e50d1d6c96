#pragma once

#include <ogg/ogg.h>
#include <vorbis/codec.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

// Copies an Ogg Vorbis stream with a new comment header: the identification
// and setup headers as they were, a comment header built from the edited
// comments with the old vendor string, the audio packets of the first logical
// stream re-paged, and every later page copied as it is. One pass, read and
// written in 4096-byte chunks; audio is never decoded.
//
// Order of use: rewriterNew, rewriterOpen, edit rewriterComments,
// rewriterWrite, rewriterFree. The caller opens and closes both files.

using RewriterRead = std::size_t (*)(void* buffer, std::size_t size, std::size_t count,
                                     void* input);
using RewriterWriteFunction = std::size_t (*)(const void* buffer, std::size_t size,
                                              std::size_t count, void* output);
// Asked after a short read: true when the input failed rather than ended.
using RewriterReadFailed = bool (*)(void* input);

struct RewriterState {
  RewriterState() = default;
  RewriterState(const RewriterState&) = delete;
  RewriterState& operator=(const RewriterState&) = delete;
  ~RewriterState();

  ogg_sync_state sync{};
  ogg_stream_state stream{};
  vorbis_comment comments{};  // read from the comment header; the caller edits them
  vorbis_info info{};         // filled from the headers, for block sizes
  RewriterRead read = nullptr;
  RewriterWriteFunction write = nullptr;
  RewriterReadFailed readFailed = nullptr;
  void* input = nullptr;
  int32_t serial = 0;                     // of the first logical stream
  std::vector<unsigned char> mainPacket;  // identification header as read
  std::vector<unsigned char> setupPacket;
  const char* lastError = nullptr;  // a static message, or null
  std::string vendor;
  int32_t previousBlockSize = 0;  // 0 before the first audio packet
  bool extraPage = false;         // a page of another logical stream waits to be written
  bool endOfInput = false;        // the first logical stream (or the input) has ended
  bool readError = false;         // the input failed; a write from it cannot succeed
  bool syncReady = false, streamReady = false, vorbisReady = false;
};

std::unique_ptr<RewriterState> rewriterNew();
// Releases everything the state holds and zeroes it, lastError included.
void rewriterClear(RewriterState& state);
void rewriterFree(std::unique_ptr<RewriterState> state);

// Reads the three headers. 0 on success; -1 on failure, with the state
// cleared except for lastError, which tells why.
int rewriterOpenWith(RewriterState& state, void* input, RewriterRead read,
                     RewriterWriteFunction write, RewriterReadFailed readFailed = nullptr);
// rewriterOpenWith over a stdio file.
int rewriterOpen(RewriterState& state, FILE* input);
vorbis_comment* rewriterComments(RewriterState& state);
// Writes the new stream (once per state). 0 when the input was copied to its
// end; -1 with lastError set when a write or the input failed.
int rewriterWrite(RewriterState& state, void* output);

// The comment header packet (Vorbis I) for vendor and comments.
std::vector<unsigned char> buildCommentPacket(const std::string& vendor,
                                              const vorbis_comment& comments);
